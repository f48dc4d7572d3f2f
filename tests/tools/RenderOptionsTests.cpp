// The render host's command line: a table of good argument lists with what they mean, and of
// bad ones with the message they must give.
#include "tools/render/RenderOptions.h"
#include "tools/render/RenderTool.h"

#include <gtest/gtest.h>

namespace vantrel::render
{
namespace
{
// Stands in for a shell: splits a command line at spaces, keeps quoted stretches together and then
// drops the quotes. For example, --preset "De-ess (split)" becomes two arguments, the second being
// De-ess (split).
juce::StringArray split (const char* text)
{
    juce::StringArray args;
    // Tokens keep their quote marks here, which is why the loop below has to strip them.
    args.addTokens (text, " ", "\"");
    // Repeated spaces would otherwise leave empty arguments. An empty text gives an empty list,
    // which the first bad case relies on.
    args.removeEmptyStrings();
    for (auto& a : args)
        a = a.unquoted();
    return args;
}

// One accepted command line and the options it must give. A row that leaves an option out states
// its default: empty paths, 0 seconds, blocks of 512, compensation on.
struct GoodCase
{
    const char* args;
    const char* input;
    const char* output;
    double demoSeconds;
    int block;
    bool compensate;
};

TEST (RenderOptions, GoodArgumentListsParse)
{
    // The rows put options before, between and after the file names, and show that the
    // information, listing and plot requests need no audio files. Several sit on a limit: blocks
    // of 1 and 65536, rates of 8000 and 768000, and an output extension in capitals.
    const GoodCase cases[] = {
        { "in.wav out.wav", "in.wav", "out.wav", 0.0, 512, true },
        { "--demo 10 out.wav", "", "out.wav", 10.0, 512, true },
        { "--demo 0.5 --rate 44100 OUT.WAV --block 64", "", "OUT.WAV", 0.5, 64, true },
        { "--demo 0.01 --rate 8000 --block 80 out.wav", "", "out.wav", 0.01, 80, true }, // exactly one block
        { "--demo 0.01 --rate 768000 out.wav", "", "out.wav", 0.01, 512, true },
        { "--block 1 --no-latency-compensation in.flac out.wav", "in.flac", "out.wav", 0.0, 1, false },
        { "--info", "", "", 0.0, 512, true },
        { "--list-presets --list-parameters", "", "", 0.0, 512, true },
        { "--plot curves.png --preset \"De-ess (split)\"", "", "", 0.0, 512, true },
        { "in.aiff out.wav --block 65536", "in.aiff", "out.wav", 0.0, 65536, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args);
        const auto parsed = parseRenderArguments (split (c.args));
        // A failed parse ends the whole test here, as its options would mean nothing; the rows
        // after it are then not run.
        ASSERT_TRUE (parsed.ok()) << parsed.error;
        EXPECT_EQ (parsed.options.inputPath, c.input);
        EXPECT_EQ (parsed.options.outputPath, c.output);
        // Compared exactly, so the parser must round a text such as 0.01 to the same double as the
        // compiler does.
        EXPECT_EQ (parsed.options.demoSeconds, c.demoSeconds);
        EXPECT_EQ (parsed.options.blockSize, c.block);
        EXPECT_EQ (parsed.options.compensateLatency, c.compensate);
    }
}

// Builds the list directly instead of using split(), which would break the state code and the
// spaced --set text apart at their spaces.
TEST (RenderOptions, SettingsKeepTheirTextsAndOrder)
{
    juce::StringArray args { "--preset", "De-ess (split)", "--set", "bandGain_1=-3.5", "--set", "bandType_2 = High S",
                             "--set", "eqAutoGainParam=", "--state", "<ZELTirnelXE a=\"1\"/>", "--sidechain", "sc.wav",
                             "--demo", "2", "o.wav" };
    const auto parsed = parseRenderArguments (args);
    ASSERT_TRUE (parsed.ok()) << parsed.error;
    const auto& o = parsed.options;
    EXPECT_EQ (o.presetName, "De-ess (split)");
    // Must stop on a wrong count, because the lines below index the entries.
    ASSERT_EQ (o.parameterTexts.size(), 3u);
    EXPECT_EQ (o.parameterTexts[0].first, "bandGain_1");
    EXPECT_EQ (o.parameterTexts[0].second, "-3.5");
    // Spaces around the equals sign belong to neither side, while the one inside "High S" stays.
    EXPECT_EQ (o.parameterTexts[1].first, "bandType_2");
    EXPECT_EQ (o.parameterTexts[1].second, "High S");
    // An empty text after the equals sign is accepted at this stage, unlike an empty ID, which the
    // bad cases refuse.
    EXPECT_EQ (o.parameterTexts[2].second, "");
    EXPECT_EQ (o.stateCode, "<ZELTirnelXE a=\"1\"/>");
    EXPECT_EQ (o.sidechainPath, "sc.wav");
    EXPECT_TRUE (o.demo);
}

struct BadCase
{
    const char* args;
    const char* message; // a part of the error
};

TEST (RenderOptions, BadArgumentListsGiveClearErrors)
{
    // An option takes the next word as its value, so "--preset in.wav" leaves no file and ends in
    // "nothing to do". The duration check works in samples: 0.01 s at 8000 Hz is 80, short of a
    // block of 128. The value 99999999999 does not fit a 32-bit int and must be refused, not
    // wrapped into range.
    const BadCase cases[] = {
        { "", "nothing to do" },
        { "in.wav", "missing OUTPUT.wav" },
        { "a.wav b.wav c.wav", "too many file arguments" },
        { "--demo 10", "--demo needs an OUTPUT.wav" },
        { "--demo 10 in.wav out.wav", "--demo takes the place of INPUT" },
        { "--demo", "--demo needs a value" },
        { "--demo ten out.wav", "--demo needs a duration" },
        { "--demo 0 out.wav", "--demo needs a duration" },
        { "--demo -1 out.wav", "--demo needs a duration" },
        { "--demo 1e9 out.wav", "--demo needs a duration" },
        { "--demo nan out.wav", "--demo needs a duration" },
        { "--demo 1 --demo 2 out.wav", "given more than once" },
        // Shorter than one block renders nothing: refused, at the default block and a given one.
        { "--demo 1e-9 out.wav", "lasts 0 samples at 48000 Hz, less than one block (512 samples)" },
        { "--demo 0.01 --rate 8000 --block 128 out.wav", "lasts 80 samples at 8000 Hz, less than one block (128 samples)" },
        { "--demo 1 --rate 1000 out.wav", "--rate needs a sample rate" },
        { "--demo 1 --rate 768001 out.wav", "--rate needs a sample rate in Hz from 8000 to 768000" },
        { "--demo 1 --rate 48k out.wav", "--rate needs a sample rate" },
        { "--rate 48000 in.wav out.wav", "--rate applies only to --demo" },
        { "--block 0 in.wav out.wav", "--block needs a block size" },
        { "--block -5 in.wav out.wav", "--block needs a block size" },
        { "--block 12abc in.wav out.wav", "--block needs a block size" },
        { "--block 1.5 in.wav out.wav", "--block needs a block size" },
        { "--block 99999999999 in.wav out.wav", "--block needs a block size" },
        { "--block 65537 in.wav out.wav", "--block needs a block size" },
        { "--set gain in.wav out.wav", "--set needs ID=TEXT" },
        { "--set =3 in.wav out.wav", "--set needs ID=TEXT" },
        { "--preset in.wav", "nothing to do" },
        { "--plot curves.jpg", "--plot needs a file name ending in .png" },
        { "in.wav out.flac", "give a file name ending in .wav" },
        { "--sidechain sc.wav --info", "--sidechain needs something to render" },
        { "--frobnicate in.wav out.wav", "unknown option --frobnicate" },
        { "--block", "--block needs a value" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args);
        const auto parsed = parseRenderArguments (split (c.args));
        // Unlike the good cases, a failing row does not stop the rest, so one run shows every
        // wrong message.
        EXPECT_FALSE (parsed.ok());
        EXPECT_TRUE (parsed.error.contains (c.message)) << parsed.error;
    }
}

// The whole text must be one finite number. Spaces around it are allowed, but a unit, an infinity
// or an empty text is not.
TEST (RenderOptions, StrictNumbersRejectTrailingText)
{
    double d = 0.0;
    int i = 0;
    EXPECT_TRUE (parseStrictDouble (" 2.5 ", d));
    // Read before the refusals below, so nothing here depends on what a refused text leaves in the
    // variable.
    EXPECT_EQ (d, 2.5);
    EXPECT_FALSE (parseStrictDouble ("2.5s", d));
    EXPECT_FALSE (parseStrictDouble ("inf", d));
    EXPECT_FALSE (parseStrictDouble ("", d));
    EXPECT_TRUE (parseStrictInt ("-7", i));
    EXPECT_EQ (i, -7);
    // An integer must be written as one: neither a zero fraction nor a hexadecimal prefix is
    // accepted.
    EXPECT_FALSE (parseStrictInt ("7.0", i));
    EXPECT_FALSE (parseStrictInt ("0x10", i));
}
} // namespace
} // namespace vantrel::render

namespace vantrel::render
{
TEST (RenderCommandLine, NamesThatAreNotUtf8AreRefusedWithWhatToDo)
{
    struct Case
    {
        const char* argument;
        bool accepted;
    };
    // The literal before "etc.wav" is closed on purpose: a hex escape takes in all the hex digits
    // that follow, so the e would become part of it. The Latin-1 row fails because its last byte
    // before the dot opens a longer UTF-8 sequence that never continues.
    const Case cases[] { { "in.wav", true },
                         { "caf\xc3\xa9.wav", true },       // UTF-8
                         { "caf\xe9.wav", false },          // Latin-1
                         { "\xc0\xaf" "etc.wav", false },  // an overlong slash
                         { "\xed\xa0\x80.wav", false } };   // a surrogate
    for (const auto& c : cases)
    {
        // The tested name comes last, after plain arguments, so the error has to give the right
        // position and not just the first.
        const char* argv[] { "tirnel-render", "--demo", "1", c.argument };
        juce::StringArray args;
        // The count includes the program name, which is left out of the result: argv[3] arrives as
        // args[2], yet the message calls it argument 3.
        const auto r = argumentsFromCommandLine (4, argv, args);
        EXPECT_EQ (r.wasOk(), c.accepted) << c.argument;
        // An accepted name must come back byte for byte, since toStdString() gives UTF-8. A
        // refused one is checked by the start of its message, so the rest may vary.
        if (c.accepted)
            EXPECT_EQ (args[2].toStdString(), c.argument);
        else
            EXPECT_TRUE (r.getErrorMessage().startsWith ("argument 3 is not valid UTF-8 text; file names must be UTF-8"))
                << r.getErrorMessage();
    }
}
} // namespace vantrel::render
