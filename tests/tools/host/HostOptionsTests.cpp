// The window host's command line: the good forms, each mistake's message, and the exit codes.
#include "tests/support/TestEnvironment.h"
#include "tools/host/HostOptions.h"
#include "tools/host/HostScript.h"
#include "tools/host/HostSession.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <sstream>

namespace vantrel::host
{
namespace
{
// Most of the tests hand an argument list to parseHostArguments and look at what comes back: ok()
// with the options filled in, or an error text, with no host started. The exit code test goes
// through runHostTool instead, with string streams standing in for the program's output, and reads
// both the code and the text. The last test takes the script section out of hostUsageText, runs
// its examples through parseHostScript and holds them against the action names in that reader's
// own error message, so the help and the reader must change together.
juce::StringArray argsOf (std::initializer_list<const char*> list)
{
    juce::StringArray a;
    for (const auto* s : list)
        a.add (s);
    return a;
}

TEST (HostOptions, DefaultsPlayTheDemoOnTheDefaultDevice)
{
    const auto p = parseHostArguments ({});
    ASSERT_TRUE (p.ok()) << p.error;
    EXPECT_EQ (p.options.source, HostOptions::Source::demo);
    EXPECT_TRUE (p.options.useDevice);
    EXPECT_EQ (p.options.rate, kDefaultRate);
    EXPECT_EQ (p.options.block, kDefaultBlock);
    EXPECT_EQ (p.options.scale, 0.0f); // the product's own setting
    EXPECT_EQ (p.options.instances, 1);
}

TEST (HostOptions, ReadsEveryOption)
{
    // --input and --device are left out because they cannot stand beside --file and
    // --no-audio-device; they get a command line of their own below.
    const auto p = parseHostArguments (argsOf ({ "--file", "loop.wav", "--rate", "44100", "--block", "256",
                                                 "--no-audio-device", "--state", "CODE", "--scale", "1.5", "--instances", "3", "--script",
                                                 "s.txt", "--screenshot-dir", "shots", "--quit-after-script",
                                                 "--stopped", "--test-ca", "ca.pem" }));
    ASSERT_TRUE (p.ok()) << p.error;
    const auto& o = p.options;
    EXPECT_EQ (o.source, HostOptions::Source::file);
    EXPECT_EQ (o.filePath, "loop.wav");
    EXPECT_EQ (o.rate, 44100.0);
    EXPECT_EQ (o.block, 256);
    EXPECT_FALSE (o.useDevice);
    EXPECT_TRUE (o.stateGiven);
    EXPECT_EQ (o.stateCode, "CODE");
    EXPECT_EQ (o.scale, 1.5f);
    EXPECT_EQ (o.instances, 3);
    EXPECT_EQ (o.scriptPath, "s.txt");
    EXPECT_EQ (o.screenshotDir, "shots");
    EXPECT_TRUE (o.quitAfterScript);
    EXPECT_TRUE (o.startStopped);
    EXPECT_EQ (o.testAuthorities, "ca.pem");

    const auto live = parseHostArguments (argsOf ({ "--input", "--device", "hw:1" }));
    ASSERT_TRUE (live.ok()) << live.error;
    EXPECT_EQ (live.options.source, HostOptions::Source::input);
    EXPECT_EQ (live.options.deviceName, "hw:1");
}

TEST (HostOptions, ScaleIsOneOfTheEditorsOwnInPerCentOrAsAFactor)
{
    // A bare 1 is the factor, not one per cent, while 125 is per cent and gives 1.25. The three
    // scales are exact in binary, so comparing floats for equality holds.
    const std::pair<const char*, float> cases[] = { { "100", 1.0f }, { "125", 1.25f }, { "150%", 1.5f },
                                                    { "1", 1.0f },   { "1.25", 1.25f }, { "1.5", 1.5f } };
    for (const auto& [text, scale] : cases)
    {
        const auto p = parseHostArguments (argsOf ({ "--scale", text }));
        ASSERT_TRUE (p.ok()) << text << ": " << p.error;
        EXPECT_EQ (p.options.scale, scale) << text;
    }
}

TEST (HostOptions, EachMistakeHasItsMessage)
{
    struct Case
    {
        // An initializer_list does not own its elements. The arrays behind these lists live as
        // long as the cases array they initialise, so a Case must not be kept beyond it.
        std::initializer_list<const char*> args;
        const char* expected;
    };
    // Several rows are near misses. 1e3 would be in range as 1000 but is refused for its form,
    // 130% has a good form but is not an offered scale, and 0 and 17 lie just outside the instance
    // range. The repeated --rate has two valid values, so only the repetition can be at fault.
    const Case cases[] = {
        { { "--rate", "5" }, "--rate needs a sample rate in Hz from 8000 to 384000, not \"5\"" },
        { { "--rate", "48k" }, "--rate needs a sample rate in Hz from 8000 to 384000, not \"48k\"" },
        { { "--block", "8" }, "--block needs a block size from 16 to 8192 samples, not \"8\"" },
        { { "--block", "1e3" }, "--block needs a block size from 16 to 8192 samples, not \"1e3\"" },
        { { "--scale", "nan" }, "--scale takes the interface scale 100, 125 or 150 (per cent; or 1, 1.25, 1.5), not \"nan\"" },
        { { "--scale", "0.75" }, "--scale takes the interface scale 100, 125 or 150 (per cent; or 1, 1.25, 1.5), not \"0.75\"" },
        { { "--scale", "130%" }, "--scale takes the interface scale 100, 125 or 150 (per cent; or 1, 1.25, 1.5), not \"130%\"" },
        { { "--instances", "0" }, "--instances needs a count from 1 to 16, not \"0\"" },
        { { "--instances", "17" }, "--instances needs a count from 1 to 16, not \"17\"" },
        { { "--rate", "44100", "--rate", "48000" }, "--rate given more than once" },
        { { "--file", "" }, "--file needs a value" },
        { { "--file", "a.wav", "--demo" }, "choose one signal: --demo, --file or --input" },
        { { "--input", "--demo" }, "choose one signal: --demo, --file or --input" },
        { { "--input", "--no-audio-device" },
          "--no-audio-device cannot be combined with --input, --device or --list-devices" },
        { { "--device", "hw:0", "--no-audio-device" },
          "--no-audio-device cannot be combined with --input, --device or --list-devices" },
        { { "--quit-after-script" }, "--quit-after-script needs --script" },
        { { "--bogus" }, "unknown option --bogus" },
        { { "stray" }, "unexpected argument stray" },
    };
    for (const auto& c : cases)
    {
        const auto p = parseHostArguments (argsOf (c.args));
        EXPECT_EQ (p.error, c.expected) << (*c.args.begin());
    }
    // Here the value is absent altogether, unlike the empty one given to --file above; only the
    // option's name is required in the message.
    EXPECT_TRUE (parseHostArguments (argsOf ({ "--rate" })).error.contains ("--rate"));
}

TEST (HostOptions, ExitCodesAndMessages)
{
    std::ostringstream out, err;
    EXPECT_EQ (runHostTool (argsOf ({ "--block", "3" }), out, err), kExitUsage);
    EXPECT_NE (err.str().find ("tirnel-host: error: --block needs a block size"), std::string::npos) << err.str();

    // Emptied before the next run, so that a message left from the last one cannot satisfy the
    // search.
    err.str ({});
    // The command line itself is well formed, so a file that is not there counts as a failure of
    // the run and not as a usage error.
    EXPECT_EQ (runHostTool (argsOf ({ "--test-ca", "/nonexistent/ca.pem" }), out, err), kExitFailure);
    EXPECT_NE (err.str().find ("tirnel-host: error: --test-ca: no such file /nonexistent/ca.pem"), std::string::npos)
        << err.str();

    // A FIFO (or a device) is no file of authorities: libcurl would block reading it.
    const auto folder = test::makeUniqueTemporaryFolder ("test-ca");
    const auto fifo = folder.getChildFile ("ca.pem");
    // Asserted because without the FIFO the path would name nothing, and the loop would be testing
    // a file that does not exist.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // All three paths exist, as a FIFO, a character device and a directory, so the answer has to
    // come from the kind of file.
    for (const auto& path : { fifo.getFullPathName(), juce::String ("/dev/null"), folder.getFullPathName() })
    {
        err.str ({});
        auto args = argsOf ({ "--no-audio-device", "--quit-after-script", "--script", "/nonexistent/script", "--test-ca" });
        // Added last, so it becomes the value of the --test-ca that ends the list.
        args.add (path);
        EXPECT_EQ (runHostTool (args, out, err), kExitFailure) << path;
        EXPECT_NE (err.str().find ("tirnel-host: error: --test-ca: not a regular file " + path.toStdString()), std::string::npos)
            << err.str();
    }
    folder.deleteRecursively();

    out.str ({});
    EXPECT_EQ (runHostTool (argsOf ({ "--help" }), out, err), kExitOk);
    EXPECT_NE (out.str().find ("Usage: tirnel-host"), std::string::npos);
}
// --help shows every action the script reader knows, each with an example that it reads.
TEST (HostOptions, TheHelpShowsEveryScriptActionWithAnExampleThatReads)
{
    // The section runs to the first blank line after its heading. If the heading is not found the
    // section is empty, no example is collected, and the checks below fail.
    const auto section = hostUsageText().fromFirstOccurrenceOf ("Script actions", false, false)
                             .upToFirstOccurrenceOf ("\n\n", false, false);
    std::set<std::string> shown;
    for (const auto& line : juce::StringArray::fromLines (section))
    {
        // An example starts two blanks in; its description follows two blanks or more after it.
        if (! line.startsWith ("  ") || line[2] == ' ')
            continue;
        const auto example = line.substring (2).upToFirstOccurrenceOf ("  ", false, false).trim();
        const auto parsed = parseHostScript (example.toStdString() + "\n");
        EXPECT_TRUE (parsed.ok()) << example << ": " << parsed.error;
        // The verb is the first word without its modifiers: shift+click counts as click, and a
        // word with no plus stays whole.
        shown.insert (example.upToFirstOccurrenceOf (" ", false, false).fromLastOccurrenceOf ("+", false, false).toStdString());
    }
    // The actions as the reader names them for one it does not know.
    const auto unknown = juce::String (parseHostScript ("juggle\n").error);
    // The reader's message lists its actions between its last pair of brackets, separated by
    // commas; trimming removes the blanks around each name.
    auto verbs = juce::StringArray::fromTokens (unknown.fromLastOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false), ",", "");
    verbs.trim();
    // Guards the loop below, which would pass without checking anything if the message changed its
    // form and gave no names.
    ASSERT_GE (verbs.size(), 16) << unknown;
    for (const auto& verb : verbs)
        EXPECT_EQ (shown.count (verb.toStdString()), 1u) << verb << " has no example in --help";
    // The set holds verbs without their modifiers, so the modified clicks have to be looked for in
    // the text itself.
    EXPECT_TRUE (section.contains ("shift+click") && section.contains ("alt+click"));
    EXPECT_TRUE (section.contains ("menu \"Analyzer > Range > 96 dB\""));
}
} // namespace
} // namespace vantrel::host
