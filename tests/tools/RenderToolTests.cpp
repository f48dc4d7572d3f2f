// The render host end to end against stand-in processors: bad input stops with a message, a
// non-zero exit and no file; latency is compensated to the sample; runs repeat bit for bit;
// presets, parameter texts, state codes and the curve plot reach the processor.
#include "tests/tools/RenderStandIns.h"
#include "tests/tools/RenderTestSupport.h"
#include "tools/render/DemoSignal.h"
#include "tools/render/OfflineRenderer.h"
#include "tools/render/RenderOptions.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

namespace vantrel::render
{
namespace render_tool_tests
{
namespace
{
// Picks the processor each run renders through. Arguments can be bare file names because the base
// fixture makes its fresh folder the working directory.
class RenderToolTest : public RenderFolderTest
{
protected:
    // An empty factory stands for GainDelayStandIn with its default delay. That default is where
    // the 37 samples in the latency expectations below come from, so the two have to change
    // together.
    ToolRun run (const juce::StringArray& args, ProcessorFactory factory = {})
    {
        if (! factory)
            factory = [] { return std::make_unique<test::GainDelayStandIn>(); };
        return runWith (args, factory);
    }

    // For cases that need state codes or a plot: GainDelayStandIn gets "not available in this
    // build" for both, as the bad input cases check.
    static ProcessorFactory frameworkFactory()
    {
        return [] { return std::make_unique<test::FrameworkStandIn>(); };
    }
};

//==============================================================================
struct BadInputCase
{
    const char* name;
    juce::StringArray args;
    // Searched for as a part of the error text, so it needs only the words that identify the
    // failure.
    const char* message;
};

TEST_F (RenderToolTest, BadInputStopsWithMessageAndLeavesNoOutput)
{
    writeWav ("in.wav", impulse (2, 1000), 48000.0);
    // Valid in all but its rate, so the sidechain case can fail on nothing but 44100 Hz against
    // the input's 48000 Hz.
    writeWav ("sc44.wav", impulse (1, 1000), 44100.0);
    writeWav ("quad.wav", impulse (4, 100), 48000.0);
    // The name ends in .wav but the content is text, so the refusal has to come from reading the
    // file, not from its extension.
    dir.getChildFile ("text.wav").replaceWithText ("this is not audio");
    // Taken after the input files are written and before the first run: a stray output or a
    // vanished input both make a later list differ.
    const auto before = filesIn();

    const BadInputCase cases[] = {
        { "missing input", { "nothere.wav", "out.wav" }, "no such file" },
        { "input is a folder", { ".", "out.wav" }, "is a folder" },
        { "not audio", { "text.wav", "out.wav" }, "not an audio file in a supported format" },
        { "too many channels", { "quad.wav", "out.wav" }, "only mono and stereo" },
        { "output is input", { "in.wav", "in.wav" }, "would overwrite the input" },
        { "unknown preset", { "--preset", "Loud", "in.wav", "out.wav" }, "unknown preset \"Loud\"" },
        { "unknown id", { "--set", "volume=3", "in.wav", "out.wav" }, "unknown parameter id \"volume\"" },
        { "unparsable number", { "--set", "gain=loud", "in.wav", "out.wav" }, "cannot read \"loud\" as a value of gain" },
        { "number out of range", { "--set", "gain=99", "in.wav", "out.wav" }, "cannot read \"99\"" },
        { "unknown choice", { "--set", "mode=Hot", "in.wav", "out.wav" }, "cannot read \"Hot\"" },
        { "sidechain rate", { "--sidechain", "sc44.wav", "in.wav", "out.wav" }, "sample rate (44100 Hz) differs" },
        { "sidechain missing", { "--sidechain", "nosc.wav", "in.wav", "out.wav" }, "sidechain: " },
        { "no state code outside the product", { "--state", "<X/>", "in.wav", "out.wav" }, "not available in this build" },
        { "bad block", { "--block", "0", "in.wav", "out.wav" }, "--block needs a block size" },
        { "bad demo", { "--demo", "x", "out.wav" }, "--demo needs a duration" },
        { "plot not served", { "--plot", "p.png" }, "not available in this build" },
    };
    for (const auto& c : cases)
    {
        // The checks below are EXPECTs, so the loop goes on after a failure and this name tells
        // which case it was.
        SCOPED_TRACE (c.name);
        const auto r = run (c.args);
        EXPECT_NE (r.exitCode, 0);
        EXPECT_NE (r.err.find (c.message), std::string::npos) << r.err;
        EXPECT_NE (r.err.find ("tirnel-render: error: "), std::string::npos);
        // Compared after every case, so the first one to fail here is the one that left the file.
        // Later cases then fail too, as the list in before is not refreshed.
        EXPECT_EQ (filesIn(), before) << "left behind: " << filesIn().joinIntoString (", ");
    }
}

TEST_F (RenderToolTest, UsageErrorsExitWithTwoOtherFailuresWithOne)
{
    // There is no in.wav in this test's folder. The usage code is still expected, so the bad block
    // size has to be reported ahead of the missing input.
    EXPECT_EQ (run ({ "--block", "x", "in.wav", "out.wav" }).exitCode, kExitUsage);
    EXPECT_EQ (run ({ "nothere.wav", "out.wav" }).exitCode, kExitFailure);
    const auto help = run ({ "--help" });
    EXPECT_EQ (help.exitCode, kExitOk);
    EXPECT_NE (help.out.find ("Usage: tirnel-render"), std::string::npos);
}

//==============================================================================
struct LatencyCase
{
    int block;
    int length;
    // Sample index of the 1.0 in the input; it has to be below length, as impulse() writes there
    // unchecked.
    int impulseAt;
};

TEST_F (RenderToolTest, LatencyCompensationPutsTheImpulseBackInPlace)
{
    // Against a delay of 37 samples: block 1 spreads the latency over 37 blocks, block 7 ends it
    // inside one (5 * 7 + 2), and 4096 takes the whole file at once. An impulse at 999 leaves the
    // processor at 1036, so it is found only if the host keeps feeding blocks after the input
    // ends. The last file, 20 samples long, is shorter than the latency itself.
    const LatencyCase cases[] = { { 512, 1000, 0 }, { 1, 300, 0 }, { 7, 300, 5 }, { 4096, 1000, 999 }, { 16, 20, 3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("block ") + juce::String (c.block) + ", length " + juce::String (c.length));
        writeWav ("imp.wav", impulse (2, c.length, c.impulseAt), 44100.0, 32); // float, so the 1.0 is exact
        const auto block = juce::String (c.block);

        ASSERT_EQ (run ({ "--block", block, "imp.wav", "out.wav" }).exitCode, 0);
        double rate = 0.0;
        const auto compensated = readWav (dir.getChildFile ("out.wav"), &rate);
        EXPECT_EQ (rate, 44100.0);
        // Compensation must not change the length: the 37 leading samples are dropped and as many
        // are fetched from beyond the end.
        ASSERT_EQ (compensated.getNumSamples(), c.length);
        ASSERT_EQ (compensated.getNumChannels(), 2);
        // Exact comparison is possible because the gain is 0 dB, a factor of exactly 1, and the
        // file is float on both sides.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.length; ++i)
                ASSERT_EQ (compensated.getSample (ch, i), i == c.impulseAt ? 1.0f : 0.0f) << "channel " << ch << " sample " << i;

        ASSERT_EQ (run ({ "--block", block, "--no-latency-compensation", "imp.wav", "raw.wav" }).exitCode, 0);
        const auto raw = readWav (dir.getChildFile ("raw.wav"));
        ASSERT_EQ (raw.getNumSamples(), c.length);
        // Without compensation the impulse stays late and the file is still cut at the input's
        // length. From 5 it moves to 42; from 999 it would land on 1036 of 1000 samples, so no
        // index matches and the loop then demands pure silence.
        const int delayedAt = c.impulseAt + 37;
        for (int i = 0; i < c.length; ++i)
            ASSERT_EQ (raw.getSample (0, i), i == delayedAt ? 1.0f : 0.0f) << "sample " << i;
    }
}

TEST_F (RenderToolTest, MonoFilesStayMonoAndTheSidechainReachesItsBus)
{
    writeWav ("mono.wav", impulse (1, 200, 10), 48000.0, 32);
    // Both channels carry 1.0 at sample 50 while the sidechain bus is mono. The 1.0 expected below
    // means the mix-down keeps the level: adding the channels up would give 2.0.
    writeWav ("sc.wav", impulse (2, 100, 50), 48000.0, 32);
    ASSERT_EQ (run ({ "--sidechain", "sc.wav", "mono.wav", "out.wav" }).exitCode, 0);
    const auto out = readWav (dir.getChildFile ("out.wav"));
    ASSERT_EQ (out.getNumChannels(), 1);
    // The stand-in adds the (mixed-down) sidechain undelayed; after compensation it sits 37 early.
    EXPECT_EQ (out.getSample (0, 10), 1.0f);
    // The main path is delayed by 37 and the sidechain is not, so taking 37 samples off the front
    // moves the sidechain's impulse from 50 to 13.
    EXPECT_EQ (out.getSample (0, 50 - 37), 1.0f);
    // Output sample 100 leaves the processor at 137, when the sidechain's 100 samples have run
    // out; the input goes on and the missing sidechain has to count as silence.
    EXPECT_EQ (out.getSample (0, 100), 0.0f);
}

TEST_F (RenderToolTest, PresetsAndParameterTextsReachTheProcessor)
{
    writeWav ("imp.wav", impulse (2, 100), 48000.0);
    // The program is called "Quiet", so this also checks that preset names match regardless of
    // case. Selecting it sets the gain to -6 dB, a factor of about 0.501.
    ASSERT_EQ (run ({ "--preset", "quiet", "imp.wav", "q.wav" }).exitCode, 0);
    // The tolerance is needed because the input is 24-bit, which cannot hold 1.0 exactly: full
    // scale is one step below it, about 1.2e-7 less.
    EXPECT_NEAR (readWav (dir.getChildFile ("q.wav")).getSample (0, 0), std::pow (10.0, -6.0 / 20.0), 1e-6);

    // --set comes after the preset whatever the order on the command line.
    ASSERT_EQ (run ({ "--set", "gain=-12 dB", "--preset", "Quiet", "imp.wav", "s.wav" }).exitCode, 0);
    // About 0.251 for -12 dB; had the preset been applied last, this would be 0.501.
    EXPECT_NEAR (readWav (dir.getChildFile ("s.wav")).getSample (1, 0), std::pow (10.0, -12.0 / 20.0), 1e-6);

    // No audio files are named: listing and info work on their own. The mode set here has to show
    // up as the current value in the parameter list.
    const auto listed = run ({ "--list-presets", "--list-parameters", "--set", "mode=Warm", "--info" });
    EXPECT_EQ (listed.exitCode, 0) << listed.err;
    EXPECT_NE (listed.out.find ("Default\nQuiet\n"), std::string::npos) << listed.out;
    EXPECT_NE (listed.out.find ("mode\tMode\tWarm\tClean|Warm"), std::string::npos) << listed.out;
    EXPECT_NE (listed.out.find ("latency: 37 samples"), std::string::npos) << listed.out;
}

TEST_F (RenderToolTest, IdenticalRunsWriteIdenticalFiles)
{
    for (const auto* name : { "a.wav", "b.wav" })
        ASSERT_EQ (run ({ "--demo", "1.5", "--set", "gain=-3", "--block", "100", name }, frameworkFactory()).exitCode, 0);
    juce::MemoryBlock a, b;
    ASSERT_TRUE (dir.getChildFile ("a.wav").loadFileAsData (a));
    ASSERT_TRUE (dir.getChildFile ("b.wav").loadFileAsData (b));
    // 1.5 s * 48000 frames * 2 channels * 4 bytes is 576000 bytes, and the header comes on top.
    // Without this check two empty or cut-off files would also count as identical.
    EXPECT_GT (a.getSize(), 1.5 * 48000 * 2 * 4);
    EXPECT_TRUE (a == b);
}

TEST_F (RenderToolTest, FrameworkProcessorTakesIdsStateCodesAndPlots)
{
    writeWav ("imp.wav", impulse (2, 100), 48000.0);

    // Texts go through the parameter's own parser; the limits are the parameter's.
    auto r = run ({ "--set", "gain=-6.0", "imp.wav", "g.wav" }, frameworkFactory());
    ASSERT_EQ (r.exitCode, 0) << r.err;
    auto out = readWav (dir.getChildFile ("g.wav"));
    EXPECT_NEAR (out.getSample (0, 0), std::pow (10.0, -6.0 / 20.0), 1e-6);
    // The neighbouring sample stays zero, so the impulse is scaled and not smeared, and the 23
    // samples of latency are fully removed.
    EXPECT_EQ (out.getSample (0, 1), 0.0f);

    // This parameter set limits gain to -18 .. 18 dB, as the listing further down shows, so 40 is
    // a readable number that is still refused.
    r = run ({ "--set", "gain=40", "imp.wav", "x.wav" }, frameworkFactory());
    EXPECT_EQ (r.exitCode, kExitFailure);
    EXPECT_NE (r.err.find ("outside the range of gain"), std::string::npos) << r.err;
    r = run ({ "--set", "mode=Turbo", "imp.wav", "x.wav" }, frameworkFactory());
    EXPECT_NE (r.err.find ("one of \"Eco\", \"Precise\", \"Insane\""), std::string::npos) << r.err;
    // Both refused runs above named x.wav as output, so one check covers them.
    EXPECT_FALSE (dir.getChildFile ("x.wav").exists());

    // The state copy code: the presets' vocabulary in one element named after the product.
    r = run ({ "--state", "<ZELTirnelXE gain=\"-12.0\"/>", "imp.wav", "st.wav" }, frameworkFactory());
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_NEAR (readWav (dir.getChildFile ("st.wav")).getSample (0, 0), std::pow (10.0, -12.0 / 20.0), 1e-6);
    // Well-formed, with a valid parameter in it: the element's name alone has to be enough for the
    // refusal.
    r = run ({ "--state", "<OtherProduct gain=\"-12.0\"/>", "imp.wav", "x.wav" }, frameworkFactory());
    EXPECT_NE (r.err.find ("no state code of this product"), std::string::npos) << r.err;
    r = run ({ "--state", "not xml", "imp.wav", "x.wav" }, frameworkFactory());
    EXPECT_EQ (r.exitCode, kExitFailure);

    // Presets are the framework's factory presets (and user presets in use), by name.
    r = run ({ "--list-presets" }, frameworkFactory());
    EXPECT_NE (r.out.find ("Default\nBright\nGentle\nHard\n"), std::string::npos) << r.out;
    EXPECT_EQ (r.out.find ("USER001"), std::string::npos);
    r = run ({ "--preset", "Bright", "--list-parameters" }, frameworkFactory());
    EXPECT_NE (r.out.find ("gain\tGain\t3.5 dB\t-18.0 dB .. 18.0 dB"), std::string::npos) << r.out;

    // The plot: static curve always, dynamic one only when served.
    r = run ({ "--set", "gain=6", "--plot", "curves/p.png" }, frameworkFactory());
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto image = juce::ImageFileFormat::loadFrom (dir.getChildFile ("curves/p.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1000);
    EXPECT_EQ (image.getHeight(), 500);
}

TEST (DemoSignal, IsDeterministicBoundedAndBusy)
{
    const auto a = makeDemoSignal (3.0, 48000.0);
    const auto b = makeDemoSignal (3.0, 48000.0);
    ASSERT_EQ (a.getNumChannels(), 2);
    ASSERT_EQ (a.getNumSamples(), 144000);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * 144000), 0);
    // Channels differ (noise and panning), levels stay below -1 dBFS, every second has signal.
    EXPECT_NE (std::memcmp (a.getReadPointer (0), a.getReadPointer (1), sizeof (float) * 144000), 0);
    // -1 dBFS is 10^(-1/20), about 0.8913; the limit leaves a little room for rounding.
    EXPECT_LE (a.getMagnitude (0, a.getNumSamples()), 0.8915f);
    // Measured second by second, as a loud stretch would hide a silent one in an average over the
    // whole signal.
    for (int second = 0; second < 3; ++second)
        EXPECT_GT (a.getRMSLevel (0, second * 48000, 48000), 0.03f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (a.getSample (ch, i)));
    EXPECT_EQ (makeDemoSignal (0.5, 44100.0, 1).getNumSamples(), 22050);
}

TEST (DemoSignal, TheRendersSourceMakesTheSameSamplesAsItIsRead)
{
    // The fades at both ends and the level pass before the first read.
    const double seconds = 4.0, rate = 44100.0;
    const auto whole = makeDemoSignal (seconds, rate);
    DemoSignalSource source (seconds, rate);
    // Has to come before the first read, since the source's level is settled here; makeDemoSignal
    // returns samples that are already levelled.
    ASSERT_TRUE (source.measurePeak ({}));
    ASSERT_EQ (source.getLengthInSamples(), whole.getNumSamples());
    EXPECT_LE (whole.getMagnitude (0, whole.getNumSamples()), 0.8915f);

    // Odd blocks in order, a read from the start again, and a jump ahead; past the end is silence.
    juce::AudioBuffer<float> block (2, 1000);
    // Reads n frames into the start of block, so n may be at most its 1000 samples. A failed
    // ASSERT leaves only this lambda, and the reads after it still run.
    const auto expectSame = [&] (juce::int64 from, int n) {
        ASSERT_TRUE (source.read (block, 0, from, n));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto at = from + i;
                const float wanted = at < whole.getNumSamples() ? whole.getSample (ch, (int) at) : 0.0f;
                ASSERT_EQ (block.getSample (ch, i), wanted) << "channel " << ch << " frame " << at;
            }
    };
    // Sixteen reads, the last from 4995 to 5328, each starting where the one before ended.
    for (juce::int64 at = 0; at < 5000; at += 333)
        expectSame (at, 333);
    // Going back means the source must restart whatever it carries from sample to sample, or the
    // opening would come out different.
    expectSame (0, 700);
    // Skips about 145000 frames that were never read; the samples must not depend on the reads
    // that came before.
    expectSame (150000, 1000);
    // Straddles the end: 400 frames of signal followed by 600 of silence, and the read still has
    // to succeed.
    expectSame (whole.getNumSamples() - 400, 1000);
}

// The render host in a process of its own, as a user starts it: a signal during the demo signal ends
// it at once with 128 + the signal and no output, and the signal is never held in memory.
TEST_F (RenderToolTest, ASignalStopsALongDemoSignalAtOnceAtAHighRate)
{
    // Text after the colon, such as "5120 kB", of which getLargeIntValue takes the leading digits.
    // It is empty, and so counts as 0, when the process or the key is not there.
    const auto statusField = [] (pid_t pid, const char* key) {
        juce::StringArray lines;
        lines.addLines (juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString());
        for (const auto& line : lines)
            if (line.startsWith (key))
                return line.fromFirstOccurrenceOf (":", false, false).trim();
        return juce::String();
    };
    // User time from /proc/<pid>/stat. The process name in parentheses may contain spaces, so the
    // split starts after the last ")". The first field is then the third of the line, and index 11
    // is the 14th, the user time in clock ticks.
    const auto cpuSeconds = [] (pid_t pid) {
        juce::StringArray fields;
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        fields.addTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        fields.removeEmptyStrings();
        return fields.size() > 12 ? (double) fields[11].getLargeIntValue() / (double) ::sysconf (_SC_CLK_TCK) : 0.0;
    };
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (signal);
        // The child starts with this process's pages: only its growth is its own.
        const auto parentKb = statusField (::getpid(), "VmRSS:").getLargeIntValue();
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            // Made in the child only, and kept for the whole run, so the parent's own signal
            // handling stays as it was.
            const StopSignals routed;
            std::ostringstream out, err;
            // 600 s at 384000 Hz is 230.4 million frames, long enough for the signal to arrive in
            // mid-work. The code goes straight to _exit, so the child never returns into the test
            // runner or runs the fixture's TearDown on the shared folder.
            const int code = runRenderTool ({ "--demo", "600", "--rate", "384000", "out.wav" },
                                            [] { return std::make_unique<test::GainDelayStandIn>(); }, out, err);
            ::_exit (code);
        }
        // The event: the child works on the signal (a tenth of a second of its own time), well
        // inside the minute its level measurement takes at this rate.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        while (cpuSeconds (child) < 0.1 && juce::Time::getMillisecondCounterHiRes() - started < 60000.0)
            juce::Thread::sleep (2);
        // Read before the signal is sent, because an ended process no longer reports its memory.
        const auto residentKb = statusField (child, "VmRSS:").getLargeIntValue();
        ASSERT_EQ (::kill (child, signal), 0);
        const auto sent = juce::Time::getMillisecondCounterHiRes();
        int status = 0;
        // With WNOHANG waitpid gives 0 while the child runs and its pid once it has ended, so 0
        // after the loop means the time ran out.
        pid_t ended = 0;
        // Generous: the child answers in a few milliseconds; before, it took two minutes.
        while ((ended = ::waitpid (child, &status, WNOHANG)) == 0 && juce::Time::getMillisecondCounterHiRes() - sent < 10000.0)
            juce::Thread::sleep (1);
        const auto answered = juce::Time::getMillisecondCounterHiRes() - sent;
        // The child is killed and reaped before FAIL returns, or it would go on rendering after
        // the test.
        if (ended == 0)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
            FAIL() << "the signal was not honoured within 10 s";
        }
        std::cout << "signal " << signal << " honoured after " << juce::roundToInt (answered) << " ms, resident "
                  << (residentKb - parentKb) / 1024 << " MB more than at its start\n";
        // A child killed by the signal's default action would not count as exited; it has to catch
        // the signal and leave by itself.
        ASSERT_TRUE (WIFEXITED (status));
        // 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP.
        EXPECT_EQ (WEXITSTATUS (status), 128 + signal);
        // Held whole the signal takes 1.8 GB.
        EXPECT_LT (residentKb - parentKb, 64 * 1024) << "the signal is made as it is read, not held whole";
        EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
        // Counts folders as well, so temporary files under any name and in any subfolder are
        // noticed.
        EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing left behind";
    }
}
// A signal while the plot is made, after the audio was written: the run stops there with 128 + the
// signal, keeps the whole WAV and says which outputs it wrote and which not.
TEST_F (RenderToolTest, ASignalWhileThePlotIsMadeKeepsTheWrittenOutputAndSaysSo)
{
    const auto wav = dir.getChildFile ("out.wav"), png = dir.getChildFile ("curves.png");
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (signal);
        // Has to exist before the run: the signal is raised in the test process itself, and its
        // default action would end the whole test program.
        const StopSignals routed;
        // The hook fires inside getData when the static curve is read, so the signal falls exactly
        // into the plotting step with no waiting or timing involved.
        const auto r = run ({ "--demo", "1", "out.wav", "--plot", "curves.png" }, [signal] {
            auto p = std::make_unique<test::FrameworkStandIn>();
            p->onCurveServed = [signal] { std::raise (signal); };
            return p;
        });
        EXPECT_EQ (r.exitCode, 128 + signal) << r.err;
        EXPECT_NE (r.err.find ("stopped by signal " + std::to_string (signal) + "; the output "
                               + wav.getFullPathName().toStdString() + " was written, the plot "
                               + png.getFullPathName().toStdString() + " was not"),
                   std::string::npos)
            << r.err;
        EXPECT_EQ (readWav (wav).getNumSamples(), juce::roundToInt (kDefaultDemoRate)) << "the whole second";
        EXPECT_FALSE (png.exists());
        // The next signal's run has to write its own WAV; a leftover would satisfy the length
        // check without it.
        wav.deleteFile();
    }
}
} // namespace
} // namespace render_tool_tests
} // namespace vantrel::render
