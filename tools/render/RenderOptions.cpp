// Parsing of the render host's command line.
#include "tools/render/RenderOptions.h"

#include "analysis/SmartOperation.h"

#include "tools/render/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace vantrel::render
{
// Accepts only a text that is a finite number from its first to its last character once trimmed.
// "1.5" passes, while "1.5 s", "nan" and the empty text fail. On failure out keeps its old value,
// so a default survives a bad argument; the caller has to look at the return value.
bool parseStrictDouble (const juce::String& text, double& out)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;
    const std::string s = trimmed.toStdString();
    char* end = nullptr;
    // strtod sets errno on a range error but does not reset it on success, so a value left by an
    // earlier call would otherwise reject a good number.
    errno = 0;
    const double v = std::strtod (s.c_str(), &end);
    // end stops at the first character that is not part of the number, so anything left over fails
    // here. "1e999" is caught by ERANGE, and a typed "inf" or "nan" by isfinite.
    if (end != s.c_str() + s.size() || errno == ERANGE || ! std::isfinite (v))
        return false;
    out = v;
    return true;
}

// Integer counterpart of parseStrictDouble with the same contract: the whole trimmed text has to
// be a decimal number that fits an int, and out is written only on success. "512" passes; "512.0"
// and "0x200" fail because parsing stops at the '.' or the 'x'.
bool parseStrictInt (const juce::String& text, int& out)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;
    const std::string s = trimmed.toStdString();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol (s.c_str(), &end, 10);
    // long is 64 bits wide on some platforms and 32 on others. ERANGE catches what overflows a
    // long, and the int limits catch what fits a 64-bit long but would be cut by the cast below.
    if (end != s.c_str() + s.size() || errno == ERANGE || v < std::numeric_limits<int>::min()
        || v > std::numeric_limits<int>::max())
        return false;
    out = (int) v;
    return true;
}

// The defaults and limits named here are plain text, not built from the constants the parser
// checks against. Whoever changes an option, a default or a range in parseRenderArguments has to
// change this text with it.
juce::String renderUsageText()
{
    return "Usage: tirnel-render [options] INPUT|--demo SECONDS OUTPUT.wav\n"
           "       tirnel-render [options] (with --info, --list-presets, --list-parameters or --plot alone)\n"
           "\n"
           "Renders an audio file (WAV, AIFF, FLAC, Ogg) or a built-in test signal through the\n"
           "Tirnel XE processor into a 32-bit float WAV file.\n"
           "\n"
           "Options:\n"
           "  --demo SECONDS              render the built-in test signal (noise, transients, tones);\n"
           "                              at least one block long\n"
           "  --rate HZ                   sample rate of the test signal (default 48000)\n"
           "  --preset NAME               start from a factory or user preset\n"
           "  --set ID=TEXT               set a parameter by id from its display text (repeatable)\n"
           "  --state CODE                apply a state copy code (one line of XML)\n"
           "  --sidechain FILE            external sidechain signal (same sample rate as the input)\n"
           "  --block N                   host block size in samples (default 512)\n"
           "  --automation FILE           change parameters while rendering: each line FRAME ID TEXT sets\n"
           "                              ID from TEXT (as --set) before the first block that starts at\n"
           "                              or after input frame FRAME; lines are taken in frame order (the\n"
           "                              file's order at one frame); blank lines and lines starting\n"
           "                              with # are skipped\n"
           "  --no-latency-compensation   keep the processor's latency in the output\n"
           "  --host aax                  render through the AAX plug-in in the stand-in host\n"
           "  --info                      print latency, quality and oversampling factor\n"
           "  --list-presets              print the preset names\n"
           "  --list-parameters           print every parameter's id, name, value and range\n"
           "  --plot FILE.png             draw the static and dynamic response curves (with the learned\n"
           "                              and reference curves beside them when there are any)\n"
           "  --learn                     learn the input while rendering and print its curves (49\n"
           "                              frequencies with average, gated mean and upper level)\n"
           "  --save-reference FILE.tirnelxeref\n"
           "                              save the learned curves as a reference file\n"
           "  --reference FILE            reference curves from a reference file or an audio file\n"
           "  --smart NAME                learn the input, run the smart operation (\"Auto HP/LP\"),\n"
           "                              print its result and render with it applied; the names are\n"
           "                              \"Static Match\", \"Dynamic Match\" (both need --reference),\n"
           "                              \"Static Deresonate\", \"Dynamic Deresonate\",\n"
           "                              \"Generate Starting Point\", \"Generate Multiband\", \"Auto HP/LP\"\n"
           "  --range LOW-HIGH            the operation's frequency range in Hz (default 20-20000)\n"
           "  --amount PERCENT            how far the operation goes (default 100; negative inverts)\n"
           "  --match-loudness            match the loudness of the result to the reference\n"
           "  --targets I,II,...,WB,HP,LP the bands and filters the operation may set (default, as in\n"
           "                              the panel: I to VI and WB; HP and LP only when named)\n"
           "  --help                      print this text\n"
           "\n"
           "Settings apply in this order: preset, state code, then each --set; --automation's changes\n"
           "come while rendering.\n";
}

namespace
{
// The option that ends without its value, from CLI11's "--name: 1 required TEXT missing".
juce::String optionMissingItsValue (const CLI::ParseError& e)
{
    const auto what = text (e.what());
    // The part before the first colon is the option's name: "--rate: 1 required TEXT missing"
    // gives "--rate".
    return what.upToFirstOccurrenceOf (":", false, false).trim();
}
} // namespace

// Works in stages: CLI11 splits the arguments, each option's value is checked, the file arguments
// are assigned, and last the combination is checked. The first problem found goes into error and
// stops the rest, so options may be only partly filled then; read error before using them. Preset
// names and parameter ids are taken as text here, without looking them up.
ParsedArguments parseRenderArguments (const juce::StringArray& args)
{
    ParsedArguments parsed;
    auto& o = parsed.options;
    auto& error = parsed.error;

    CLI::App app { "tirnel-render" };
    // Removing CLI11's built-in help flag also frees the names -h and --help, which are registered
    // below as an ordinary flag.
    app.set_help_flag(); // the usage text is ours
    // With extras allowed, an unknown option does not throw but ends up in remaining(), where the
    // loop after parsing reports it in this tool's own words.
    app.allow_extras (true);
    // Options are collected in vectors even where one value is allowed, so that a repeated option
    // can be seen and refused by single instead of one value silently winning. Only --set uses all
    // its entries.
    std::vector<std::string> demo, rate, preset, set, state, sidechain, automation, block, plot, saveReference, reference, smart,
        range, amount, targets, host, files;
    bool help = false;
    app.add_flag ("-h,--help", help);
    valueOption (app, "--demo", demo);
    valueOption (app, "--rate", rate);
    valueOption (app, "--preset", preset);
    valueOption (app, "--set", set);
    valueOption (app, "--state", state);
    valueOption (app, "--sidechain", sidechain);
    valueOption (app, "--automation", automation);
    valueOption (app, "--block", block);
    valueOption (app, "--plot", plot);
    valueOption (app, "--save-reference", saveReference);
    valueOption (app, "--reference", reference);
    valueOption (app, "--smart", smart);
    valueOption (app, "--host", host);
    valueOption (app, "--range", range);
    valueOption (app, "--amount", amount);
    valueOption (app, "--targets", targets);
    app.add_flag ("--match-loudness", o.smartMatchLoudness);
    app.add_flag ("--info", o.info);
    app.add_flag ("--list-presets", o.listPresets);
    app.add_flag ("--list-parameters", o.listParameters);
    app.add_flag ("--learn", o.learn);
    bool noCompensation = false;
    app.add_flag ("--no-latency-compensation", noCompensation);
    // A name without dashes makes this a positional option, which collects the file arguments.
    app.add_option ("files", files);

    try
    {
        app.parse (cliArguments (args));
    }
    catch (const CLI::ArgumentMismatch& e)
    {
        // ArgumentMismatch derives from ParseError, so this handler has to stand before the
        // general one to be reached.
        error = optionMissingItsValue (e) + " needs a value";
        return parsed;
    }
    catch (const CLI::ParseError& e)
    {
        error = text (e.what());
        return parsed;
    }
    // Reached only when parsing succeeded: a malformed command line is reported as an error even
    // when --help is on it.
    o.help = help;
    o.compensateLatency = ! noCompensation;

    for (const auto& extra : app.remaining())
        if (extra.size() > 1 && extra[0] == '-')
        {
            // A lone "-" is too short to count as an option and passes on as a file argument.
            error = "unknown option " + text (extra);
            return parsed;
        }

    // Takes the one value of an option; false (with the error set) when it was given twice.
    const auto single = [&error] (const std::vector<std::string>& values, const char* name, juce::String& out) {
        // An absent option and a repeated one both return false; only the repeated one sets error.
        // That is why the callers below test error before each call: it keeps the first message
        // from being overwritten.
        if (values.empty())
            return false;
        if (values.size() > 1)
        {
            error = juce::String (name) + " given more than once";
            return false;
        }
        out = text (values[0]);
        return true;
    };

    juce::String v;
    if (single (demo, "--demo", v))
    {
        o.demo = true;
        // The parse comes first in the condition, so the limits are tested only on a value that
        // was really read. The upper limit itself is allowed.
        if (! parseStrictDouble (v, o.demoSeconds) || o.demoSeconds <= 0.0 || o.demoSeconds > kMaxDemoSeconds)
            error = "--demo needs a duration in seconds above 0 and at most " + juce::String (kMaxDemoSeconds, 0)
                    + ", not \"" + v + "\"";
    }
    if (error.isEmpty() && single (rate, "--rate", v))
    {
        o.demoRateGiven = true;
        // Stays 0 when the text is no integer; error is set in that case, so the demoRate stored
        // below is not to be used.
        int r = 0;
        if (! parseStrictInt (v, r) || r < kMinDemoRate || r > kMaxDemoRate)
            error = "--rate needs a sample rate in Hz from " + juce::String ((int) kMinDemoRate) + " to "
                    + juce::String ((int) kMaxDemoRate) + ", not \"" + v + "\"";
        o.demoRate = r;
    }
    if (error.isEmpty() && single (preset, "--preset", o.presetName))
    {
        o.presetGiven = true;
        if (o.presetName.trim().isEmpty())
            error = "--preset needs a preset name";
    }
    for (const auto& s : set)
    {
        // Leaves at the first bad entry, and also when an earlier option has already failed.
        if (! error.isEmpty())
            break;
        const auto value = text (s);
        const int eq = value.indexOfChar ('=');
        // indexOfChar gives -1 without a '=' and 0 when nothing stands before it; the second test
        // catches an id of blanks. Only the first '=' splits, so "id=a=b" sets id to "a=b". An
        // empty text after the '=' is let through here. Entries keep the order of the command
        // line.
        if (eq <= 0 || value.substring (0, eq).trim().isEmpty())
            error = "--set needs ID=TEXT, not \"" + value + "\"";
        else
            o.parameterTexts.emplace_back (value.substring (0, eq).trim(), value.substring (eq + 1).trim());
    }
    if (error.isEmpty() && single (state, "--state", o.stateCode))
    {
        o.stateGiven = true;
        if (o.stateCode.trim().isEmpty())
            error = "--state needs a state code";
    }
    // single has filled the path by the time isEmpty is tested, so this fails only for an option
    // given with an empty value, not for an absent one. The options below follow the same pattern.
    if (error.isEmpty() && single (sidechain, "--sidechain", o.sidechainPath) && o.sidechainPath.isEmpty())
        error = "--sidechain needs a file";
    if (error.isEmpty() && single (automation, "--automation", o.automationPath) && o.automationPath.isEmpty())
        error = "--automation needs a file";
    if (error.isEmpty() && single (block, "--block", v)
        && (! parseStrictInt (v, o.blockSize) || o.blockSize < 1 || o.blockSize > kMaxBlockSize))
        error = "--block needs a block size from 1 to " + juce::String (kMaxBlockSize) + " samples, not \"" + v + "\"";
    if (error.isEmpty() && single (plot, "--plot", o.plotPath) && ! o.plotPath.endsWithIgnoreCase (".png"))
        error = "--plot needs a file name ending in .png, not \"" + o.plotPath + "\"";
    if (error.isEmpty() && single (saveReference, "--save-reference", o.saveReferencePath)
        && ! o.saveReferencePath.endsWithIgnoreCase (".tirnelxeref"))
        error = "--save-reference needs a file name ending in .tirnelxeref, not \"" + o.saveReferencePath + "\"";
    if (error.isEmpty() && single (reference, "--reference", o.referencePath) && o.referencePath.isEmpty())
        error = "--reference needs a file";
    // Compared with case, unlike the names of --smart: "AAX" is refused.
    if (error.isEmpty() && single (host, "--host", o.host) && o.host != "aax")
        error = "--host knows only aax, not \"" + o.host + "\"";
    if (error.isEmpty() && single (smart, "--smart", o.smartOperation))
    {
        // The names are quoted as they are collected because the same list serves the error
        // message; the lookup therefore quotes the given name too. Empty entries are skipped, so
        // an empty --smart value is refused, and an empty smartOperation later means the option
        // was not given.
        juce::StringArray names;
        for (const auto& name : smartOperationNames())
            if (name.isNotEmpty())
                names.add ("\"" + name + "\"");
        if (! names.contains ("\"" + o.smartOperation + "\"", true))
            error = "--smart needs one of " + names.joinIntoString (", ") + ", not \"" + o.smartOperation + "\"";
    }
    juce::String smartValue;
    if (error.isEmpty() && single (range, "--range", smartValue))
    {
        // Remembered so that an operation setting without --smart can be refused below, once all
        // of them have been read.
        o.smartOptionsGiven = true;
        // The parser returns its message, or an empty string on success, which leaves error empty.
        error = parseFrequencyRange (smartValue, o.smartLowestHz, o.smartHighestHz);
    }
    if (error.isEmpty() && single (amount, "--amount", smartValue))
    {
        o.smartOptionsGiven = true;
        if (! parseStrictDouble (smartValue, o.smartAmountPercent) || std::abs (o.smartAmountPercent) > 100.0)
            error = "--amount needs a percentage from -100 to 100, not \"" + smartValue + "\"";
    }
    if (error.isEmpty() && single (targets, "--targets", smartValue))
    {
        o.smartOptionsGiven = o.smartTargetsGiven = true;
        error = parseTargetList (smartValue, o.smartTargets);
    }
    // --match-loudness is a flag that CLI11 writes straight into the options, so it has no value
    // step of its own to record this.
    if (error.isEmpty() && o.smartMatchLoudness)
        o.smartOptionsGiven = true;
    if (error.isEmpty() && o.smartOptionsGiven && o.smartOperation.isEmpty())
        error = "--range, --amount, --match-loudness and --targets need --smart NAME";
    // Help skips the checks on files and combinations, so --help alone is not answered with
    // "nothing to do". A bad option value found above still comes first.
    if (! error.isEmpty() || o.help)
        return parsed;

    // Leftover arguments are appended after those CLI11 assigned to files; from here on the
    // position alone tells INPUT from OUTPUT.
    juce::StringArray positional;
    for (const auto& f : files)
        positional.add (text (f));
    for (const auto& extra : app.remaining())
        if (extra != "--")
            positional.add (text (extra));

    // A signal shorter than one block would render nothing.
    if (o.demo && std::llround (o.demoSeconds * o.demoRate) < o.blockSize)
        error = "--demo " + juce::String (o.demoSeconds) + " lasts " + juce::String (std::llround (o.demoSeconds * o.demoRate))
                + " samples at " + juce::String ((int) o.demoRate) + " Hz, less than one block (" + juce::String (o.blockSize)
                + " samples); give at least " + juce::String ((double) o.blockSize / o.demoRate, 6) + " s";
    else if (o.demo)
    {
        // Reached only when the rounded length fills a block, which needs rate and block size both
        // read. At 48000 Hz with blocks of 512, 0.01 s gives 480 samples and is refused above,
        // while 0.01066 s gives 511.68, rounds to 512 and passes. With --demo an output is
        // required even beside --info or --plot.
        if (positional.size() > 1)
            error = "--demo takes the place of INPUT: give only OUTPUT.wav";
        else if (positional.size() == 1)
            o.outputPath = positional[0];
        else
            error = "--demo needs an OUTPUT.wav";
    }
    else
    {
        // No file at all is no error in this branch, since --info, the lists and --plot work
        // alone; the last checks decide whether anything is left to do.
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

    // Only the wording of the message below depends on this. When several learning options are
    // given, --smart is named before --learn, and --learn before --save-reference.
    const auto learnOption = o.smartOperation.isNotEmpty() ? "--smart" : (o.learn ? "--learn" : "--save-reference");
    // The order decides which message appears: options that make sense only while rendering are
    // named first, and the general "nothing to do" comes last, when no listing, info or plot was
    // asked for either.
    if (o.rendersAudio() && ! o.outputPath.endsWithIgnoreCase (".wav"))
        error = "the output is written as WAV: give a file name ending in .wav, not \"" + o.outputPath + "\"";
    else if (! o.rendersAudio() && o.sidechainPath.isNotEmpty())
        error = "--sidechain needs something to render (INPUT|--demo SECONDS OUTPUT.wav)";
    else if (! o.rendersAudio() && o.automationPath.isNotEmpty())
        error = "--automation needs something to render (INPUT|--demo SECONDS OUTPUT.wav)";
    else if (! o.rendersAudio() && o.learns())
        error = juce::String (learnOption) + " needs something to render (INPUT|--demo SECONDS OUTPUT.wav)";
    else if (! o.rendersAudio() && ! o.info && ! o.listPresets && ! o.listParameters && o.plotPath.isEmpty())
        error = "nothing to do: give INPUT|--demo SECONDS OUTPUT.wav, or --info, --list-presets, --list-parameters or --plot";
    return parsed;
}
} // namespace vantrel::render

namespace vantrel::render
{
// Returns an empty string on success and the message otherwise; low and high are written together
// and only on success. "20-20000" splits at index 2 into 20 and 20000.
juce::String parseFrequencyRange (const juce::String& text, double& low, double& high)
{
    const auto bad = "--range needs LOW-HIGH in Hz from 10 to 40000 with LOW below HIGH, not \"" + text + "\"";
    const auto t = text.trim();
    // Searching from index 1 makes "-20-100" split into -20 and 100, which the range check then
    // refuses, rather than into an empty text and "20-100". The trim before it makes sure a sign
    // really stands at index 0.
    const int dash = t.indexOfChar (1, '-'); // a leading sign is no separator
    if (dash < 0)
        return bad;
    double a = 0.0, b = 0.0;
    if (! parseStrictDouble (t.substring (0, dash).trim(), a) || ! parseStrictDouble (t.substring (dash + 1).trim(), b))
        return bad;
    // Both limits are included, and equal ends such as "100-100" are refused. Testing a against
    // the lower and b against the upper limit is enough, as a < b bounds the other sides.
    if (! (a >= 10.0 && b <= 40000.0 && a < b))
        return bad;
    low = a;
    high = b;
    return {};
}

// Returns an empty string on success and the message otherwise. The given list replaces the whole
// previous choice rather than adding to it: "I,vi,HP" sets entries 0, 5 and 7 and clears the other
// six.
juce::String parseTargetList (const juce::String& text, std::array<bool, 9>& targets)
{
    // The order is the meaning of the indices in targets: bands at 0 to 5, then WB, HP and LP at
    // 6, 7 and 8. Reordering the labels would silently change what a list selects.
    static const char* const labels[9] = { "I", "II", "III", "IV", "V", "VI", "WB", "HP", "LP" };
    std::array<bool, 9> chosen {};
    juce::StringArray items;
    // Empty entries are kept, so "I,,II" fails below as an unknown target instead of being read as
    // "I,II".
    items.addTokens (text, ",", "");
    items.trim();
    // A text of blanks still yields one empty item, so the text is tested as well to give this
    // clearer message.
    if (items.isEmpty() || text.trim().isEmpty())
        return "--targets needs a list such as I,II,WB,HP, not \"" + text + "\"";
    for (const auto& item : items)
    {
        int found = -1;
        // Whole labels are compared, so "I" does not match "II"; as the labels differ, at most one
        // index can be found.
        for (int i = 0; i < 9; ++i)
            if (item.equalsIgnoreCase (labels[i]))
                found = i;
        if (found < 0)
            return "--targets: unknown target \"" + item + "\" (use I, II, III, IV, V, VI, WB, HP, LP)";
        // Matching ignores case, so "wb,WB" counts as naming a target twice. The index is valid
        // here because an unknown item has already returned.
        if (chosen[(size_t) found])
            return "--targets: \"" + item + "\" is named twice";
        chosen[(size_t) found] = true;
    }
    // Copied only after every item was accepted, so a bad list leaves the caller's defaults as
    // they were.
    targets = chosen;
    return {};
}
} // namespace vantrel::render
