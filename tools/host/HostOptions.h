// The window host's command line, parsed strictly so that a mistake stops the run with its own
// message before a window or a device opens.
#pragma once

#include <juce_core/juce_core.h>

namespace vantrel::host
{
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1; // a file, the device, the state code or the script failed
constexpr int kExitUsage = 2;   // bad arguments

constexpr double kDefaultRate = 48000.0;
constexpr double kMinRate = 8000.0;
constexpr double kMaxRate = 384000.0;
constexpr int kDefaultBlock = 512;
constexpr int kMinBlock = 16;
constexpr int kMaxBlock = 8192;

struct HostOptions
{
    enum class Source
    {
        demo,
        file,
        input
    };
    Source source = Source::demo;
    juce::String filePath;

    double rate = kDefaultRate;
    int block = kDefaultBlock;
    bool useDevice = true;     // false: --no-audio-device, a paced thread plays instead
    juce::String deviceName;   // empty: the system's default output
    bool listDevices = false;

    juce::String stateCode;
    bool stateGiven = false;
    float scale = 0.0f; // 1, 1.25 or 1.5; 0: the scale the product keeps in its settings
    int instances = 1; // processors on the same signal; the window shows one editor at a time

    juce::String scriptPath;
    juce::String screenshotDir; // empty: the working folder
    bool quitAfterScript = false;
    bool startStopped = false;
    // For tests against a local update server: the PEM file of the only certificate authorities the
    // update check trusts (empty: the system's).
    juce::String testAuthorities;
    bool help = false;
};

struct ParsedHostArguments
{
    HostOptions options;
    juce::String error; // empty when the arguments were good
    bool ok() const { return error.isEmpty(); }
};

// args: the arguments after the program name.
ParsedHostArguments parseHostArguments (const juce::StringArray& args);

juce::String hostUsageText();
} // namespace vantrel::host
