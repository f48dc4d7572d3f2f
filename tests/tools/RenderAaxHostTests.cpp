// tirnel-render --host aax against the direct road: the built plug-in module loaded into the
// stand-in host renders the same samples at the same latency for the same options.
#include "tests/tools/RenderTestSupport.h"
#include "tools/render/AaxHostRenderer.h"

#include <cmath>
#include <cstdlib>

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
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto [direct, hosted] = renderBoth (c.args);
        expectSameSamples (direct, hosted);
    }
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
} // namespace
} // namespace vantrel::render
