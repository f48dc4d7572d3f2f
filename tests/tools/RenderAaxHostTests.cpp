// tirnel-render --host aax against the direct road: the built plug-in module loaded into the
// stand-in host renders the same samples at the same latency for the same options; a module that
// cannot be loaded is said, and a signal while it loads is a stop.
#include "tests/tools/RenderTestSupport.h"
#include "tools/render/AaxHostRenderer.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace vantrel::render
{
namespace
{
// The plug-in module keeps its own copy of the framework: its configuration goes under $HOME.
class ScopedHome
{
public:
    explicit ScopedHome (const juce::File& folder)
    {
        if (const char* h = std::getenv ("HOME"))
            previous = h;
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHome()
    {
        if (previous.empty())
            ::unsetenv ("HOME");
        else
            ::setenv ("HOME", previous.c_str(), 1);
    }

private:
    std::string previous;
};

class RenderAaxHostTest : public RenderFolderTest
{
protected:
    ToolRun run (const juce::StringArray& args)
    {
        std::ostringstream out, err;
        ToolRun r;
        r.exitCode = runRenderTool (
            args, [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); }, out, err,
            RunEnvironment {}, standardRenderHosts());
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    // Renders the same arguments directly and through the host; both outputs.
    std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> renderBoth (juce::StringArray args)
    {
        auto direct = args, hosted = args;
        direct.add ("direct.wav");
        hosted.add ("hosted.wav");
        hosted.add ("--host");
        hosted.add ("aax");
        const auto a = run (direct);
        const auto b = run (hosted);
        EXPECT_EQ (a.exitCode, 0) << a.err;
        EXPECT_EQ (b.exitCode, 0) << b.err;
        return { readWav (dir.getChildFile ("direct.wav")), readWav (dir.getChildFile ("hosted.wav")) };
    }

    static void expectSameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
        double energy = 0.0;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << " sample " << i;
                energy += double (a.getSample (ch, i)) * a.getSample (ch, i);
            }
        EXPECT_GT (energy, 0.0) << "a silent render proves nothing";
    }

    ScopedHome home { appData.folder() };
};

TEST_F (RenderAaxHostTest, TheHostedPluginRendersTheDirectRoadsSamples)
{
    struct Case
    {
        const char* what;
        juce::StringArray args;
    };
    const std::vector<Case> cases {
        { "defaults", { "--demo", "1" } },
        { "parameters, odd blocks", { "--demo", "1", "--block", "300", "--set", "bandGain_1=6", "--set", "bandFreq_1=1000" } },
        { "blocks above the first preparation", { "--demo", "1", "--block", "2048", "--set", "bandDynActive_1=On",
                                                  "--set", "bandDynThreshold_1=-30" } },
        { "latency kept", { "--demo", "1", "--block", "64", "--no-latency-compensation" } },
        { "automation", { "--demo", "1", "--block", "100", "--automation", "automation.txt" } },
    };
    // Changes of bands, a choice and the bypass (under the host's own id), as a host's lanes send them;
    // the wide band, the output gain and the channels stand elsewhere in the AAX instance's order
    // than in the processor's own.
    ASSERT_TRUE (dir.getChildFile ("automation.txt")
                     .replaceWithText ("0 bandGain_1 6\n4800 bandFreq_1 900\n9600 bandType_2 High S\n9650 bandDynThreshold_1 -30\n"
                                       "12000 bandGain_wide -6\n14000 gain_master -3\n16000 bandDynActive_wide On\n"
                                       "18000 channelsParam Sum\n"
                                       "20000 bypass_master On\n30000 bypass_master Off\n"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto [direct, hosted] = renderBoth (c.args);
        expectSameSamples (direct, hosted);
    }
}

// The plot after a render through the host shows where the automation left the settings, as the
// direct road's does (it drew the settings before the automation).
TEST_F (RenderAaxHostTest, ThePlotShowsWhereTheAutomationEnded)
{
    ASSERT_TRUE (dir.getChildFile ("moves.txt").replaceWithText ("4800 bandGain_2 12\n"));
    const auto direct = run ({ "--demo", "0.5", "--automation", "moves.txt", "direct.wav", "--plot", "direct.png" });
    const auto hosted = run ({ "--demo", "0.5", "--automation", "moves.txt", "hosted.wav", "--plot", "hosted.png", "--host", "aax" });
    ASSERT_EQ (direct.exitCode, 0) << direct.err;
    ASSERT_EQ (hosted.exitCode, 0) << hosted.err;
    juce::MemoryBlock a, b;
    ASSERT_TRUE (dir.getChildFile ("direct.png").loadFileAsData (a));
    ASSERT_TRUE (dir.getChildFile ("hosted.png").loadFileAsData (b));
    EXPECT_TRUE (a == b);
}

TEST_F (RenderAaxHostTest, MonoInputWithAMonoSidechainMatchesToo)
{
    const int n = 24000;
    juce::AudioBuffer<float> main (1, n), side (1, n);
    juce::Random random (7);
    for (int i = 0; i < n; ++i)
    {
        main.setSample (0, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        side.setSample (0, i, 0.8f * std::sin (0.02f * float (i)) * (i > n / 2 ? 1.0f : 0.1f));
    }
    writeWav ("in.wav", main, 48000.0, 32);
    writeWav ("side.wav", side, 48000.0, 32);
    const auto [direct, hosted] = renderBoth ({ "in.wav", "--sidechain", "side.wav", "--set", "bandDynActive_1=On",
                                                "--set", "bandDynThreshold_1=-40" });
    expectSameSamples (direct, hosted);
}

// The AAX host's side chain is mono: a stereo external sidechain reaches the module mixed to one
// channel, with a warning, and gives the direct road's samples for that mix, not for the two
// channels the direct road keeps apart.
TEST_F (RenderAaxHostTest, AStereoSidechainIsMixedToOneChannelAndSaysSo)
{
    const int n = 48000;
    juce::AudioBuffer<float> main (2, n), side (2, n), mixed (1, n);
    juce::Random random (11);
    for (int i = 0; i < n; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            main.setSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        // Sibilant bursts of 7 kHz, loud on the left in the first half and on the right in the second.
        const float burst = std::sin (2.0f * juce::MathConstants<float>::pi * 7000.0f * float (i) / 48000.0f)
                            * ((i / 6000) % 2 == 0 ? 1.0f : 0.05f);
        side.setSample (0, i, (i < n / 2 ? 0.8f : 0.05f) * burst);
        side.setSample (1, i, (i < n / 2 ? 0.05f : 0.8f) * burst);
        mixed.setSample (0, i, 0.5f * (side.getSample (0, i) + side.getSample (1, i)));
    }
    writeWav ("in.wav", main, 48000.0, 32);
    writeWav ("side.wav", side, 48000.0, 32);
    writeWav ("mixed.wav", mixed, 48000.0, 32);
    const juce::StringArray options { "in.wav", "--preset", "De-ess (split)", "--set", "sidechainModeParam=Ext SC" };
    const auto render = [&] (const char* sidechain, const char* output, bool hosted) {
        auto args = options;
        args.addArray (juce::StringArray { "--sidechain", sidechain, output });
        if (hosted)
            args.addArray (juce::StringArray { "--host", "aax" });
        const auto r = run (args);
        EXPECT_EQ (r.exitCode, 0) << r.err;
        return r;
    };
    const auto hosted = render ("side.wav", "hosted.wav", true);
    const auto direct = render ("side.wav", "direct.wav", false);
    render ("mixed.wav", "mixed-direct.wav", false);
    EXPECT_NE (hosted.err.find ("warning: the AAX host's side chain is mono"), std::string::npos) << hosted.err;
    EXPECT_EQ (direct.err, "");
    const auto hostedOut = readWav (dir.getChildFile ("hosted.wav"));
    expectSameSamples (readWav (dir.getChildFile ("mixed-direct.wav")), hostedOut);
    // The direct road's two sidechain channels set each side's de-essing apart.
    const auto directOut = readWav (dir.getChildFile ("direct.wav"));
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < directOut.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (directOut.getSample (ch, i) - hostedOut.getSample (ch, i)));
    EXPECT_GT (largest, 0.01f);
}

TEST_F (RenderAaxHostTest, LearningThroughTheModuleLearnsTheDirectRoadsCurves)
{
    const juce::StringArray args { "--demo", "2", "--learn", "--save-reference" };
    auto direct = args, hosted = args;
    direct.addArray (juce::StringArray { "direct.tirnelxeref", "direct.wav" });
    hosted.addArray (juce::StringArray { "hosted.tirnelxeref", "hosted.wav", "--host", "aax" });
    const auto a = run (direct);
    const auto b = run (hosted);
    ASSERT_EQ (a.exitCode, 0) << a.err;
    ASSERT_EQ (b.exitCode, 0) << b.err;
    EXPECT_EQ (b.err, "") << "no warning that the input was too quiet";
    EXPECT_EQ (b.out, a.out) << "the printed curves";
    EXPECT_NE (a.out.find ("freq_hz"), std::string::npos);
    EXPECT_EQ (dir.getChildFile ("hosted.tirnelxeref").loadFileAsString(), dir.getChildFile ("direct.tirnelxeref").loadFileAsString());
    // The audio still went through the module: the same samples as the direct road.
    expectSameSamples (readWav (dir.getChildFile ("direct.wav")), readWav (dir.getChildFile ("hosted.wav")));
}

TEST_F (RenderAaxHostTest, AMissingModuleFailsWithAMessage)
{
    const auto hosted = [] (const juce::String&) { return makeAaxRenderer ("/nonexistent/ZEL Tirnel XE.so"); };
    std::ostringstream out, err;
    const auto code = runRenderTool ({ "--demo", "1", "out.wav", "--host", "aax" },
                                     [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); }, out, err,
                                     RunEnvironment {}, hosted);
    EXPECT_EQ (code, kExitFailure);
    EXPECT_NE (err.str().find ("could not be loaded"), std::string::npos) << err.str();
    EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
}
// A module that is slow to read (a FIFO here) and a signal while the loader waits for it: the
// loader's read fails (interrupted, or short), and the run ends as the signal asks, not as a module
// that could not be loaded.
TEST_F (RenderAaxHostTest, ASignalWhileTheModuleLoadsEndsTheRunAsTheSignalAsks)
{
    const auto module = dir.getChildFile ("slow.so").getFullPathName().toStdString();
    ASSERT_EQ (::mkfifo (module.c_str(), 0600), 0);
    const auto hosted = [module] (const juce::String&) { return makeAaxRenderer (module); };
    const StopSignals routed;
    const pthread_t renderThread = ::pthread_self();
    std::atomic<bool> ended { false };
    std::thread sender ([&] {
        // The event: the loader has the module open for reading (until then a writer's open fails).
        int fd = -1;
        while (! ended.load() && (fd = ::open (module.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (fd < 0)
            return;
        ::pthread_kill (renderThread, SIGTERM);
        ::close (fd); // the loader's read ends now, if the signal did not end it
    });
    std::ostringstream out, err;
    const auto code = runRenderTool ({ "--demo", "1", "out.wav", "--host", "aax" },
                                     [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); }, out, err,
                                     RunEnvironment {}, hosted);
    ended.store (true);
    sender.join();
    EXPECT_EQ (code, 128 + SIGTERM) << err.str();
    EXPECT_NE (err.str().find ("stopped by signal 15; no output was written"), std::string::npos) << err.str();
    EXPECT_EQ (err.str().find ("could not be loaded"), std::string::npos) << err.str();
    EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
}
} // namespace
} // namespace vantrel::render
