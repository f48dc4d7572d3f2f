// Parsing of the render host's command line.
#include "tools/render/RenderOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vantrel::render
{
bool parseStrictDouble (const juce::String& text, double& out)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;
    const std::string s = trimmed.toStdString();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod (s.c_str(), &end);
    if (end != s.c_str() + s.size() || errno == ERANGE || ! std::isfinite (v))
        return false;
    out = v;
    return true;
}

bool parseStrictInt (const juce::String& text, int& out)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;
    const std::string s = trimmed.toStdString();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol (s.c_str(), &end, 10);
    if (end != s.c_str() + s.size() || errno == ERANGE || v < std::numeric_limits<int>::min()
        || v > std::numeric_limits<int>::max())
        return false;
    out = (int) v;
    return true;
}

juce::String renderUsageText()
{
    return "Usage: tirnel-render [options] INPUT|--demo SECONDS OUTPUT.wav\n"
           "       tirnel-render [options] (with --info, --list-presets, --list-parameters or --plot alone)\n"
           "\n"
           "Renders an audio file (WAV, AIFF, FLAC, Ogg) or a built-in test signal through the\n"
           "Tirnel XE processor into a 32-bit float WAV file.\n"
           "\n"
           "Options:\n"
           "  --demo SECONDS              render the built-in test signal (noise, transients, tones)\n"
           "  --rate HZ                   sample rate of the test signal (default 48000)\n"
           "  --preset NAME               start from a factory or user preset\n"
           "  --set ID=TEXT               set a parameter by id from its display text (repeatable)\n"
           "  --state CODE                apply a state copy code (one line of XML)\n"
           "  --sidechain FILE            external sidechain signal (same sample rate as the input)\n"
           "  --block N                   host block size in samples (default 512)\n"
           "  --no-latency-compensation   keep the processor's latency in the output\n"
           "  --host aax                  render through the AAX plug-in in the stand-in host\n"
           "  --info                      print latency, quality and oversampling factor\n"
           "  --list-presets              print the preset names\n"
           "  --list-parameters           print every parameter's id, name, value and range\n"
           "  --plot FILE.png             draw the static and dynamic response curves\n"
           "  --help                      print this text\n"
           "\n"
           "Settings apply in this order: preset, state code, then each --set.\n";
}

namespace
{
juce::String takeValue (const juce::StringArray& args, int& i, juce::String& error)
{
    if (i + 1 >= args.size())
    {
        error = args[i] + " needs a value";
        return {};
    }
    return args[++i];
}
} // namespace

ParsedArguments parseRenderArguments (const juce::StringArray& args)
{
    ParsedArguments parsed;
    auto& o = parsed.options;
    auto& error = parsed.error;
    juce::StringArray positional;

    auto once = [&error] (bool& given, const juce::String& name) {
        if (given)
            error = name + " given more than once";
        given = true;
    };
    bool blockGiven = false, sidechainGiven = false, plotGiven = false;

    for (int i = 0; i < args.size() && error.isEmpty(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "--help" || arg == "-h")
            o.help = true;
        else if (arg == "--demo")
        {
            bool given = o.demo;
            once (given, arg);
            o.demo = true;
            const auto v = takeValue (args, i, error);
            if (error.isEmpty()
                && (! parseStrictDouble (v, o.demoSeconds) || o.demoSeconds <= 0.0 || o.demoSeconds > kMaxDemoSeconds))
                error = "--demo needs a duration in seconds above 0 and at most "
                        + juce::String (kMaxDemoSeconds, 0) + ", not \"" + v + "\"";
        }
        else if (arg == "--rate")
        {
            once (o.demoRateGiven, arg);
            const auto v = takeValue (args, i, error);
            int rate = 0;
            if (error.isEmpty() && (! parseStrictInt (v, rate) || rate < kMinDemoRate || rate > kMaxDemoRate))
                error = "--rate needs a sample rate in Hz from " + juce::String ((int) kMinDemoRate) + " to "
                        + juce::String ((int) kMaxDemoRate) + ", not \"" + v + "\"";
            o.demoRate = rate;
        }
        else if (arg == "--preset")
        {
            once (o.presetGiven, arg);
            o.presetName = takeValue (args, i, error);
            if (error.isEmpty() && o.presetName.trim().isEmpty())
                error = "--preset needs a preset name";
        }
        else if (arg == "--set")
        {
            const auto v = takeValue (args, i, error);
            const int eq = v.indexOfChar ('=');
            if (error.isEmpty() && (eq <= 0 || v.substring (0, eq).trim().isEmpty()))
                error = "--set needs ID=TEXT, not \"" + v + "\"";
            else if (error.isEmpty())
                o.parameterTexts.emplace_back (v.substring (0, eq).trim(), v.substring (eq + 1).trim());
        }
        else if (arg == "--state")
        {
            once (o.stateGiven, arg);
            o.stateCode = takeValue (args, i, error);
            if (error.isEmpty() && o.stateCode.trim().isEmpty())
                error = "--state needs a state code";
        }
        else if (arg == "--sidechain")
        {
            once (sidechainGiven, arg);
            o.sidechainPath = takeValue (args, i, error);
            if (error.isEmpty() && o.sidechainPath.isEmpty())
                error = "--sidechain needs a file";
        }
        else if (arg == "--block")
        {
            once (blockGiven, arg);
            const auto v = takeValue (args, i, error);
            if (error.isEmpty() && (! parseStrictInt (v, o.blockSize) || o.blockSize < 1 || o.blockSize > kMaxBlockSize))
                error = "--block needs a block size from 1 to " + juce::String (kMaxBlockSize) + " samples, not \"" + v
                        + "\"";
        }
        else if (arg == "--plot")
        {
            once (plotGiven, arg);
            o.plotPath = takeValue (args, i, error);
            if (error.isEmpty() && ! o.plotPath.endsWithIgnoreCase (".png"))
                error = "--plot needs a file name ending in .png, not \"" + o.plotPath + "\"";
        }
        else if (arg == "--host")
        {
            o.host = takeValue (args, i, error);
            if (error.isEmpty() && o.host != "aax")
                error = "--host knows only aax, not \"" + o.host + "\"";
        }
        else if (arg == "--info")
            o.info = true;
        else if (arg == "--list-presets")
            o.listPresets = true;
        else if (arg == "--list-parameters")
            o.listParameters = true;
        else if (arg == "--no-latency-compensation")
            o.compensateLatency = false;
        else if (arg.startsWith ("-") && arg.length() > 1)
            error = "unknown option " + arg;
        else
            positional.add (arg);
    }
    if (! error.isEmpty() || o.help)
        return parsed;

    if (o.demo)
    {
        if (positional.size() > 1)
            error = "--demo takes the place of INPUT: give only OUTPUT.wav";
        else if (positional.size() == 1)
            o.outputPath = positional[0];
        else
            error = "--demo needs an OUTPUT.wav";
    }
    else
    {
        if (o.demoRateGiven)
            error = "--rate applies only to --demo";
        else if (positional.size() == 1)
            error = "missing OUTPUT.wav after the input \"" + positional[0] + "\"";
        else if (positional.size() > 2)
            error = "too many file arguments (expected INPUT OUTPUT.wav)";
        else if (positional.size() == 2)
        {
            o.inputPath = positional[0];
            o.outputPath = positional[1];
        }
    }
    if (! error.isEmpty())
        return parsed;

    if (o.rendersAudio() && ! o.outputPath.endsWithIgnoreCase (".wav"))
        error = "the output is written as WAV: give a file name ending in .wav, not \"" + o.outputPath + "\"";
    else if (! o.rendersAudio() && o.sidechainPath.isNotEmpty())
        error = "--sidechain needs something to render (INPUT|--demo SECONDS OUTPUT.wav)";
    else if (! o.rendersAudio() && ! o.info && ! o.listPresets && ! o.listParameters && o.plotPath.isEmpty())
        error = "nothing to do: give INPUT|--demo SECONDS OUTPUT.wav, or --info, --list-presets, --list-parameters or --plot";
    return parsed;
}
} // namespace vantrel::render
