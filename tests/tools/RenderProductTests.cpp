// The render host end to end with the real product loaded through its plug-in factory: the demo
// render with a preset and its curve plot, --info against what the processor really runs, latency
// compensation of the product's own latency, and parameter texts, state codes and bad ones.
#include "framework/processor/VantrelAudioProcessor.h"
#include "product/processor/TirnelProcessor.h"
#include "tests/tools/RenderTestSupport.h"
#include "tools/render/AaxHostRenderer.h"
#include "tools/render/ProcessorControl.h"

#include <cmath>
#include <limits>
#include <regex>
#include <sstream>

namespace vantrel::render
{
namespace render_product_tests
{
namespace
{
ProcessorFactory productFactory()
{
    return [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); };
}

class RenderProductTest : public RenderFolderTest
{
protected:
    ToolRun run (const juce::StringArray& args) { return runWith (args, productFactory()); }

    // The value after "label: " in --info's output, or -1.
    static int infoNumber (const std::string& out, const std::string& label)
    {
        std::smatch m;
        if (! std::regex_search (out, m, std::regex (label + ": ([0-9]+)")))
            return -1;
        return std::stoi (m[1].str());
    }

    // Index of the sample of largest magnitude in a channel.
    static int peakIndex (const juce::AudioBuffer<float>& b, int ch)
    {
        int best = 0;
        for (int i = 1; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (ch, i)) > std::abs (b.getSample (ch, best)))
                best = i;
        return best;
    }

    static double differenceRms (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        double sum = 0.0;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                sum += juce::square ((double) a.getSample (ch, i) - (double) b.getSample (ch, i));
        return std::sqrt (sum / std::max (1, a.getNumChannels() * a.getNumSamples()));
    }
};

//==============================================================================
// Geometry of the plot as drawResponsePlot lays it out at its default size: the 0 dB line sits
// halfway down the curve area whatever dB span the curves need.
constexpr float kPlotLeft = 56.0f, kPlotRight = 984.0f, kPlotTop = 36.0f, kPlotBottom = 468.0f;

int plotColumnOf (double hz)
{
    return (int) std::lround (kPlotLeft + (kPlotRight - kPlotLeft) * std::log (hz / 20.0) / std::log (1000.0));
}

// Mean row of the pixels of a curve colour in a column of the curve area, or -1 when none.
template <typename IsColour>
double curveRowAt (const juce::Image& image, int x, IsColour isColour)
{
    double sum = 0.0;
    int count = 0;
    for (int y = (int) kPlotTop; y <= (int) kPlotBottom; ++y)
        if (isColour (image.getPixelAt (x, y)))
        {
            sum += y;
            ++count;
        }
    return count > 0 ? sum / count : -1.0;
}

bool isDynamicColour (juce::Colour c) // the orange dynamic curve
{
    return c.getRed() > 200 && c.getGreen() > 120 && c.getBlue() < 140;
}
bool isStaticColour (juce::Colour c) // the blue static curve
{
    return c.getBlue() > 200 && c.getRed() < 150;
}

TEST_F (RenderProductTest, DemoThroughTheDeEsserWritesAudioAndACurveThatDipsAtItsBand)
{
    constexpr double seconds = 3.0;
    const auto r = run ({ "--demo", juce::String (seconds), "--preset", "De-ess (split)", "out.wav", "--plot", "out.png" });
    ASSERT_EQ (r.exitCode, kExitOk) << r.err;

    double rate = 0.0;
    const auto audio = readWav (dir.getChildFile ("out.wav"), &rate);
    EXPECT_EQ (rate, 48000.0);
    ASSERT_EQ (audio.getNumChannels(), 2);
    ASSERT_EQ (audio.getNumSamples(), (int) (seconds * 48000.0));
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (ch, i))) << "channel " << ch << " sample " << i;
        // Every second carries signal, and the de-esser never pushes it past full scale.
        for (int second = 0; second < (int) seconds; ++second)
            EXPECT_GT (audio.getRMSLevel (ch, second * 48000, 48000), 0.02f) << "channel " << ch << " second " << second;
        EXPECT_LT (audio.getMagnitude (ch, 0, audio.getNumSamples()), 1.0f);
    }

    const auto image = juce::ImageFileFormat::loadFrom (dir.getChildFile ("out.png"));
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 1000);
    ASSERT_EQ (image.getHeight(), 500);
    const double zeroRow = 0.5 * (kPlotTop + kPlotBottom);
    // The preset's static curve is flat; the dynamic one (the gain in use after the render) covers
    // it in the lows and dips well below it around the 7 kHz band, where the static one shows.
    EXPECT_NEAR (curveRowAt (image, plotColumnOf (7000.0), isStaticColour), zeroRow, 3.0);
    const double low = curveRowAt (image, plotColumnOf (100.0), isDynamicColour);
    const double band = curveRowAt (image, plotColumnOf (7000.0), isDynamicColour);
    const double above = curveRowAt (image, plotColumnOf (18000.0), isDynamicColour);
    ASSERT_GT (low, 0.0);
    ASSERT_GT (band, 0.0);
    EXPECT_NEAR (low, zeroRow, 3.0);
    EXPECT_GT (band, zeroRow + 40.0) << "no dip at the band";
    EXPECT_GT (band, above + 10.0) << "the dip is no deeper at the band than above it";
}

//==============================================================================
struct InfoCase
{
    juce::StringArray args;
    const char* quality;
    int oversampling;
    int rate;
};

TEST_F (RenderProductTest, InfoReportsTheQualityOversamplingAndRateInUse)
{
    const InfoCase cases[] = {
        { { "--info" }, "Precise-", 4, 48000 },
        { { "--info", "--set", "qualityParam=Eco" }, "Eco", 2, 48000 },
        // Quality belongs to the session, not to presets: only a state code or --set changes it.
        { { "--info", "--preset", "LF to HF Expansion" }, "Precise-", 4, 48000 },
        { { "--info", "--state", "<ZELTirnelXE qualityParam=\"Insane-\"/>" }, "Insane-", 8, 48000 },
        { { "--info", "--set", "qualityParam=Insane", "--demo", "0.1", "--rate", "96000", "o.wav" }, "Insane", 4, 96000 },
        { { "--info", "--set", "qualityParam=Precise", "--demo", "0.1", "--rate", "192000", "o.wav" }, "Precise", 1, 192000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto r = run (c.args);
        ASSERT_EQ (r.exitCode, kExitOk) << r.err;
        EXPECT_EQ (r.out.rfind ("latency: ", 0), 0u) << "latency comes first:\n" << r.out;
        EXPECT_GT (infoNumber (r.out, "latency"), 0) << r.out;
        EXPECT_NE (r.out.find ("\nquality: " + std::string (c.quality) + "\n"), std::string::npos) << r.out;
        EXPECT_EQ (infoNumber (r.out, "oversampling"), c.oversampling) << r.out;
        EXPECT_EQ (infoNumber (r.out, "sample rate"), c.rate) << r.out;
    }
}

//==============================================================================
struct LatencyCase
{
    const char* quality;
    int block;
    int impulseAt;
};

TEST_F (RenderProductTest, ImpulseComesBackInPlaceOrAtTheReportedLatency)
{
    constexpr int length = 6000;
    const LatencyCase cases[] = { { "Precise-", 512, 1000 }, { "Eco", 64, 17 }, { "Insane", 1000, 4000 }, { "Precise", 333, 2500 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.quality) + ", block " + juce::String (c.block));
        const juce::String quality = juce::String ("qualityParam=") + c.quality;
        const juce::String block (c.block);
        // Below full scale, so saturation at the qualities that have it stays out of the way.
        writeWav ("imp.wav", impulse (2, length, c.impulseAt, 0.25f), 48000.0, 32);

        const auto info = run ({ "--set", quality, "--block", block, "--info" });
        const int latency = infoNumber (info.out, "latency");
        ASSERT_GT (latency, 0) << info.out << info.err;
        ASSERT_LT (c.impulseAt + latency, length);

        ASSERT_EQ (run ({ "--set", quality, "--block", block, "imp.wav", "comp.wav" }).exitCode, kExitOk);
        const auto compensated = readWav (dir.getChildFile ("comp.wav"));
        ASSERT_EQ (compensated.getNumSamples(), length);

        ASSERT_EQ (run ({ "--set", quality, "--block", block, "--no-latency-compensation", "imp.wav", "raw.wav" }).exitCode, kExitOk);
        const auto raw = readWav (dir.getChildFile ("raw.wav"));
        ASSERT_EQ (raw.getNumSamples(), length);

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (peakIndex (compensated, ch), c.impulseAt) << "channel " << ch;
            EXPECT_NEAR (compensated.getSample (ch, c.impulseAt), 0.25f, 0.05f) << "channel " << ch;
            EXPECT_EQ (peakIndex (raw, ch), c.impulseAt + latency) << "channel " << ch;
            // The compensated file is the raw one moved earlier by exactly the latency.
            for (int i = 0; i + latency < length; i += 7)
                ASSERT_EQ (compensated.getSample (ch, i), raw.getSample (ch, i + latency)) << "channel " << ch << " sample " << i;
        }
    }
}

// Input the engine's guard takes for broken (100000 or more, or not finite) is rendered as silence
// in the blocks that hold it: said once, with the count, on each road; clean input says nothing.
TEST_F (RenderProductTest, InputTheEngineSilencesIsSaidOnce)
{
    struct Case
    {
        const char* name;
        float value;
        int count;
    };
    const Case cases[] { { "1e5", 100000.0f, 3 }, { "-2e5", -200000.0f, 3 }, { "infinity", std::numeric_limits<float>::infinity(), 3 },
                         { "clean", 0.5f, 0 } };
    for (const auto& c : cases)
        for (const char* host : { "", "aax" })
        {
            SCOPED_TRACE (juce::String (c.name) + " " + host);
            auto input = impulse (2, 9600, 100, 0.25f);
            input.setSample (0, 2000, c.value);
            input.setSample (1, 2001, c.value);
            input.setSample (0, 7000, c.value);
            writeWav ("loud.wav", input, 48000.0, 32);
            juce::StringArray args { "loud.wav", "out.wav" };
            if (juce::String (host).isNotEmpty())
                args.addArray (juce::StringArray { "--host", host });
            std::ostringstream out, err;
            ToolRun r;
            r.exitCode = runRenderTool (args, productFactory(), out, err, RunEnvironment {}, standardRenderHosts());
            r.err = err.str();
            EXPECT_EQ (r.exitCode, kExitOk) << r.err;
            const std::string said = "the input holds " + std::to_string (c.count) + " samples that are not finite or reach 100000";
            const auto at = r.err.find ("the input holds");
            if (c.count == 0)
            {
                EXPECT_EQ (at, std::string::npos) << r.err;
            }
            else
            {
                EXPECT_NE (r.err.find (said), std::string::npos) << r.err;
                EXPECT_EQ (r.err.find ("the input holds", at + 1), std::string::npos) << r.err; // once
            }
        }
}

//==============================================================================
TEST_F (RenderProductTest, ParameterTextsAndTheProcessorsOwnStateCodeChangeTheOutput)
{
    // 1.5 s of the demo signal with the extra arguments, into the file named last.
    auto demo = [this] (juce::StringArray extra) {
        extra.insert (0, "1.5");
        extra.insert (0, "--demo");
        return run (extra);
    };
    auto r = demo ({ "plain.wav" });
    ASSERT_EQ (r.exitCode, kExitOk) << r.err;

    // The state code a product instance gives out for the same change as the --set below.
    juce::String code;
    {
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        auto* product = dynamic_cast<VantrelAudioProcessor*> (processor.get());
        ASSERT_NE (product, nullptr);
        ASSERT_TRUE (makeProcessorControl (*processor)->setParameterText ("bandGain_1", "6.0").wasOk());
        code = product->getStateManager().getStateCode (VantrelAudioProcessor::kProductName);
    }
    ASSERT_TRUE (code.startsWith (juce::String ("<") + VantrelAudioProcessor::kStateTag)) << code;

    r = demo ({ "--set", "bandGain_1=6.0", "set.wav" });
    ASSERT_EQ (r.exitCode, kExitOk) << r.err;
    r = demo ({ "--state", code, "state.wav" });
    ASSERT_EQ (r.exitCode, kExitOk) << r.err;

    const auto plain = readWav (dir.getChildFile ("plain.wav"));
    const auto viaSet = readWav (dir.getChildFile ("set.wav"));
    const auto viaState = readWav (dir.getChildFile ("state.wav"));
    ASSERT_EQ (viaSet.getNumSamples(), plain.getNumSamples());
    ASSERT_EQ (viaState.getNumSamples(), plain.getNumSamples());
    // A 6 dB boost at 50 Hz under a kick drum is far above any rounding.
    EXPECT_GT (differenceRms (viaSet, plain), 1e-3);
    EXPECT_LT (differenceRms (viaState, viaSet), 1e-6);
}

struct BadSettingCase
{
    juce::StringArray args;
    const char* message;
};

TEST_F (RenderProductTest, BadIdsTextsAndCodesFailWithAMessageAndNoFile)
{
    const BadSettingCase cases[] = {
        { { "--set", "bandGain_9=1.0" }, "unknown parameter id \"bandGain_9\"" },
        { { "--set", "bandGain_1=loud" }, "cannot read \"loud\" as a value of bandGain_1" },
        { { "--set", "bandGain_1=" }, "cannot read \"\" as a value of bandGain_1" },
        { { "--set", "bandGain_1=99" }, "\"99\" is outside the range of bandGain_1" },
        { { "--set", "bandGain_1=5abc" }, "cannot read \"5abc\" as a value of bandGain_1" },
        { { "--set", "bandGain_1=0x10" }, "cannot read \"0x10\" as a value of bandGain_1" },
        { { "--set", "bandFreq_1=1e308k" }, "cannot read \"1e308k\" as a value of bandFreq_1" },
        { { "--state", "<ZELTirnelXE>x<?x?>y</ZELTirnelXE>" }, "no state code of this product" },
        { { "--set", "qualityParam=Ultra" }, "cannot read \"Ultra\" as a value of qualityParam (one of \"Eco\"" },
        { { "--preset", "De-ess (sp1it)" }, "unknown preset \"De-ess (sp1it)\"" },
        { { "--state", "<OtherProduct bandGain_1=\"3.0\"/>" }, "no state code of this product" },
        { { "--state", "bandGain_1=3.0" }, "no state code of this product" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        auto args = c.args;
        args.addArray (juce::StringArray { "--demo", "0.5", "out.wav", "--plot", "out.png" });
        const auto r = run (args);
        EXPECT_EQ (r.exitCode, kExitFailure);
        EXPECT_NE (r.err.find ("tirnel-render: error: "), std::string::npos) << r.err;
        EXPECT_NE (r.err.find (c.message), std::string::npos) << r.err;
        EXPECT_TRUE (filesIn().isEmpty()) << "left behind: " << filesIn().joinIntoString (", ");
    }
}

// The product as it is after a preparation that ran short of memory: it passes the audio through.
class UnpreparedProduct final : public VantrelTirnelXEAudioProcessor
{
public:
    bool isShortOfMemory() const noexcept override { return true; }
};

TEST_F (RenderProductTest, AProcessorThatCouldNotPrepareGivesNoOutput)
{
    const ProcessorFactory unprepared = [] { return std::unique_ptr<juce::AudioProcessor> (new UnpreparedProduct()); };
    for (const auto& args : { juce::StringArray { "--demo", "0.5", "out.wav" },
                               juce::StringArray { "--demo", "0.5", "out.wav", "--plot", "out.png" } })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto r = runWith (args, unprepared);
        EXPECT_EQ (r.exitCode, kExitFailure);
        EXPECT_NE (r.err.find ("not enough memory to prepare the processing; no output was written"), std::string::npos) << r.err;
        EXPECT_TRUE (filesIn().isEmpty()) << "left behind: " << filesIn().joinIntoString (", ");
    }
}
} // namespace
} // namespace render_product_tests
} // namespace vantrel::render
