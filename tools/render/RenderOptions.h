// The render host's command line: what the user asked for, parsed strictly (CLI11 reads the
// options, the checks here give each mistake its own message), so that a mistyped number or option
// stops the run with a clear message before anything is loaded or written.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <utility>
#include <vector>

namespace vantrel::render
{
constexpr int kDefaultBlockSize = 512;
constexpr int kMaxBlockSize = 65536;
constexpr double kDefaultDemoRate = 48000.0;
// The rates an input file may have: the processor runs at all of them.
constexpr double kMinDemoRate = 8000.0;
constexpr double kMaxDemoRate = 768000.0;
// The demo is generated in memory; ten minutes of stereo is ample for a test signal.
constexpr double kMaxDemoSeconds = 600.0;

struct RenderOptions
{
    juce::String inputPath;   // empty with --demo or when nothing is rendered
    bool demo = false;
    double demoSeconds = 0.0;
    double demoRate = kDefaultDemoRate;
    bool demoRateGiven = false;
    juce::String outputPath;  // empty when nothing is rendered

    juce::String presetName;
    bool presetGiven = false;
    std::vector<std::pair<juce::String, juce::String>> parameterTexts; // --set ID=TEXT, in order
    juce::String stateCode;
    bool stateGiven = false;
    juce::String sidechainPath;
    juce::String automationPath; // --automation FILE: parameter changes at input frames
    int blockSize = kDefaultBlockSize;

    bool learn = false;                // print the learned curves of the input
    juce::String saveReferencePath;    // the learned curves as a reference file
    juce::String referencePath;        // a reference file or an audio file to analyse
    juce::String smartOperation;       // a smart operation's name, as the learn controller lists them
    // The smart-operations panel's options; unset ones take the panel's defaults.
    double smartLowestHz = 20.0, smartHighestHz = 20000.0;
    double smartAmountPercent = 100.0;
    bool smartMatchLoudness = false;
    bool smartTargetsGiven = false;
    std::array<bool, 9> smartTargets {}; // I..VI, WB, HP, LP
    bool smartOptionsGiven = false;      // any of --range, --amount, --match-loudness, --targets

    bool info = false;
    bool listPresets = false;
    bool listParameters = false;
    juce::String plotPath;
    bool compensateLatency = true;
    juce::String host; // empty: the processor itself; "aax": through the plug-in host
    bool help = false;

    bool rendersAudio() const { return outputPath.isNotEmpty(); }
    bool learns() const { return learn || saveReferencePath.isNotEmpty() || smartOperation.isNotEmpty(); }
};

struct ParsedArguments
{
    RenderOptions options;
    juce::String error; // empty when the arguments were good

    bool ok() const { return error.isEmpty(); }
};

// args: the arguments after the program name.
ParsedArguments parseRenderArguments (const juce::StringArray& args);

juce::String renderUsageText();

// Strict number readers: the whole text must be the number (no trailing characters).
bool parseStrictDouble (const juce::String& text, double& out);
bool parseStrictInt (const juce::String& text, int& out);

// "LOW-HIGH" in Hz (10..40000, LOW below HIGH); "I,II,...,WB,HP,LP" (any order, no repeats) into the
// nine target switches. Each returns an error text, empty when the text was good.
juce::String parseFrequencyRange (const juce::String& text, double& low, double& high);
juce::String parseTargetList (const juce::String& text, std::array<bool, 9>& targets);
} // namespace vantrel::render
