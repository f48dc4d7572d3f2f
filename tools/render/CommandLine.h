// Small pieces shared by the command-line readers of the render host and the window host.
#pragma once

#include <juce_core/juce_core.h>

#include <CLI/CLI.hpp>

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
} // namespace vantrel::render
