// Small pieces shared by the command-line readers of the render host and the window host.
#pragma once

#include <juce_core/juce_core.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace vantrel::render
{
// One value per occurrence; every occurrence is kept so a repeated option can be reported.
inline CLI::Option* valueOption (CLI::App& app, const char* name, std::vector<std::string>& values)
{
    return app.add_option (name, values)
        ->expected (1)
        ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args (false);
}

// An argument as text; arguments were checked as UTF-8 before they reach an option.
inline juce::String text (const std::string& s)
{
    return juce::String::fromUTF8 (s.c_str(), (int) s.size());
}
// The arguments in the order CLI11's parse takes them (last first).
inline std::vector<std::string> cliArguments (const juce::StringArray& args)
{
    std::vector<std::string> argv;
    for (const auto& a : args)
        argv.push_back (a.toStdString());
    std::reverse (argv.begin(), argv.end());
    return argv;
}
} // namespace vantrel::render
