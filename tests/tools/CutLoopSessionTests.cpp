// Sessions of dynamic cut bands whose shared loop is unstable at rest, rendered through the product
// as the render host sets them: the loop must never sound, so the output stays at what the drawn
// response gives for the input, from the first frame on and between the kicks (the loop of the
// formulas runs away there, and once climbed to 45 at the start and to 23 on every kick).
#include "product/processor/ProductDataIds.h"
#include "product/processor/TirnelProcessor.h"
#include "tests/support/TestEnvironment.h"
#include "tools/render/DemoSignal.h"
#include "tools/render/ProcessorControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace vantrel::render
{
namespace cut_loop_session_tests
{
namespace
{
enum class Input
{
    demo,  // the render host's built-in signal
    kicks, // kicks alternating left and right, the right also on every fourth off-beat (peak 0.7)
};

struct Session
{
    const char* name;
    std::vector<const char*> settings; // id=text, as --set takes them
    Input input;
    double seconds, rate;
    int block;
};

void PrintTo (const Session& s, std::ostream* os) { *os << s.name; }

// Kicks with a falling pitch (120 to 50 Hz), a decay of 7/s and a 2 ms noise click.
juce::AudioBuffer<float> kicks (double rate, double seconds)
{
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> b (2, n);
    b.clear();
    std::mt19937 random (11u);
    std::normal_distribution<double> noise;
    auto kick = [&] (int channel, int start, double amp) {
        const int m = std::min (n - start, (int) (0.4 * rate));
        double phase = 0.0;
        for (int i = 0; i < m; ++i)
        {
            const double t = i / rate;
            phase += 2.0 * 3.141592653589793 * (50.0 + 70.0 * std::exp (-25.0 * t)) / rate;
            double v = std::sin (phase) * std::exp (-7.0 * t) * amp;
            if (i < (int) (0.002 * rate))
                v += amp * 0.3 * noise (random) * std::exp (-i / (0.0005 * rate));
            b.addSample (channel, start + i, (float) v);
        }
    };
    for (int k = 0; k < (int) (seconds / 0.5); ++k)
    {
        const int start = (int) ((0.3 + 0.5 * k) * rate);
        kick (k % 2, start, 0.7);
        if (k % 4 == 3)
            kick (1, start + (int) (0.25 * rate), 0.5);
    }
    return b;
}

class CutLoopSession : public test::AppDataTest,
                       public ::testing::WithParamInterface<Session>
{
};
} // namespace

TEST_P (CutLoopSession, OutputStaysAtTheDrawnResponse)
{
    const auto& s = GetParam();
    auto in = s.input == Input::demo ? makeDemoSignal (s.seconds, s.rate) : kicks (s.rate, s.seconds);
    VantrelTirnelXEAudioProcessor p;
    p.setRateAndBufferSizeDetails (s.rate, s.block);
    p.prepareToPlay (s.rate, s.block);
    auto control = makeProcessorControl (p);
    for (const juce::String setting : s.settings)
    {
        const auto result = control->setParameterText (setting.upToFirstOccurrenceOf ("=", false, false),
                                                       setting.fromFirstOccurrenceOf ("=", false, false));
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    }
    control->readDisplays();

    const int length = in.getNumSamples();
    juce::AudioBuffer<float> out (2, length);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += s.block)
    {
        const int n = std::min (s.block, length - start);
        juce::AudioBuffer<float> io (2, n);
        for (int ch = 0; ch < 2; ++ch)
            io.copyFrom (ch, 0, in, ch, start, n);
        p.processBlock (io, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, io, ch, 0, n);
    }

    // The drawn response's largest gain, the automatic gain with it (the output gain stays at 0 dB).
    std::vector<double> frequencies;
    for (double f = 10.0; f < 0.5 * s.rate; f *= 1.02)
        frequencies.push_back (f);
    ResponseCurves curves;
    ASSERT_TRUE (control->fetchResponseCurves (frequencies, curves).wasOk());
    const double drawnDb = *std::max_element (curves.staticDb.begin(), curves.staticDb.end())
                           + (double) p.getData (ProductDataId::AutoGainDb);
    const double inputPeak = std::max (in.getMagnitude (0, 0, length), in.getMagnitude (1, 0, length));
    const double bound = 2.0 * inputPeak * std::pow (10.0, drawnDb / 20.0);

    // The typical level: the median of the 50 ms stretches' peaks.
    std::vector<double> peaks;
    const int stretch = (int) (0.05 * s.rate);
    for (int start = 0; start + stretch <= length; start += stretch)
        peaks.push_back (std::max (out.getMagnitude (0, start, stretch), out.getMagnitude (1, start, stretch)));
    std::nth_element (peaks.begin(), peaks.begin() + (std::ptrdiff_t) peaks.size() / 2, peaks.end());
    const double typical = peaks[peaks.size() / 2];

    double peak = 0.0;
    int peakAt = 0, above = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const double v = std::fabs (out.getSample (ch, i));
            ASSERT_TRUE (std::isfinite (v)) << "at frame " << i;
            if (v > peak)
                peak = v, peakAt = i;
            above += v > 8.0 * typical ? 1 : 0;
        }
    EXPECT_EQ (above, 0) << "frames above 8 times the typical level " << typical << "; peak " << peak << " at frame "
                         << peakAt;
    EXPECT_LE (peak, bound) << "at frame " << peakAt << ": drawn response's largest gain " << drawnDb << " dB, input peak "
                            << inputPeak;
}

const char* const kNames[] = { "TwoShelvesDemo", "TwoShelvesInsane", "KicksMixed" };

INSTANTIATE_TEST_SUITE_P (
    Sessions, CutLoopSession,
    ::testing::Values (
        // Two dynamic shelf cuts under a compressing wide band of +10 dB.
        Session { "two shelves under a wide +10 dB, demo, Eco",
                  { "qualityParam=Eco", "filterModeParam=Musical", "bandActive_1=On", "bandType_1=Low S", "bandFreq_1=1000",
                    "bandQ_1=1.6", "bandGain_1=-15", "bandDynActive_1=On", "bandDynThreshold_1=-30", "bandDynRatio_1=4",
                    "bandDynAttack_1=3", "bandDynRelease_1=80", "bandActive_6=On", "bandType_6=High S", "bandFreq_6=1500",
                    "bandQ_6=1.6", "bandGain_6=-15", "bandDynActive_6=On", "bandDynThreshold_6=-30", "bandDynRatio_6=4",
                    "bandDynAttack_6=3", "bandDynRelease_6=80", "bandGain_wide=10", "bandDynActive_wide=On",
                    "bandDynThreshold_wide=-30", "bandDynRatio_wide=2", "bandDynAttack_wide=5", "bandDynRelease_wide=100" },
                  Input::demo, 2.0, 48000.0, 512 },
        // Two dynamic shelf cuts under a static wide band of +0.7 dB.
        Session { "two shelves under a wide +0.7 dB, demo, Insane, Stereo",
                  { "qualityParam=Insane", "channelsParam=Stereo", "bandActive_1=Off", "bandActive_2=On", "bandType_2=High S",
                    "bandFreq_2=3846.1", "bandQ_2=1.86", "bandGain_2=-14.5", "bandDynActive_2=On", "bandDynThreshold_2=-21.9",
                    "bandDynRatio_2=2.0", "bandActive_3=On", "bandType_3=Low S", "bandFreq_3=5188.2", "bandQ_3=0.68",
                    "bandGain_3=-14.3", "bandDynActive_3=On", "bandDynThreshold_3=-33.5", "bandDynRatio_3=4.0",
                    "bandActive_4=Off", "bandActive_5=Off", "bandActive_6=Off", "bandGain_wide=0.7" },
                  Input::demo, 5.0, 48000.0, 512 },
        // Four dynamic cuts under a wide band of +18 dB expanding below its threshold, static settings.
        Session { "four cuts under a wide +18 dB Below T, kicks, Precise-, Surgical, Sum, block 100",
                  { "qualityParam=Precise-", "filterModeParam=Surgical", "channelsParam=Sum", "bandActive_3=Off", "bandActive_6=Off",
                    "bandActive_5=On", "bandType_5=Low S", "bandFreq_5=8628.32", "bandQ_5=1.108", "bandGain_5=-8.09",
                    "bandDynActive_5=On", "bandDynThreshold_5=-47.15", "bandDynRatio_5=2", "bandDynAttack_5=4.639",
                    "bandDynRelease_5=97.52", "bandActive_2=On", "bandType_2=Bell", "bandFreq_2=37.23", "bandQ_2=2.339",
                    "bandGain_2=-13.99", "bandDynActive_2=On", "bandDynThreshold_2=-44.78", "bandDynRatio_2=inf",
                    "bandDynAttack_2=2.219", "bandDynRelease_2=42.88", "bandActive_4=On", "bandType_4=Bell", "bandFreq_4=43.23",
                    "bandQ_4=0.993", "bandGain_4=-12.55", "bandDynActive_4=On", "bandDynThreshold_4=-28.34",
                    "bandDynRatio_4=inf", "bandDynAttack_4=1.242", "bandDynRelease_4=58.37", "bandActive_1=On",
                    "bandType_1=High S", "bandFreq_1=8343.09", "bandQ_1=0.774", "bandGain_1=-11.12", "bandDynActive_1=On",
                    "bandDynThreshold_1=-45.94", "bandDynRatio_1=4", "bandDynAttack_1=1.211", "bandDynRelease_1=54.93",
                    "bandGain_wide=18.00", "bandDynActive_wide=On", "bandDynThreshold_wide=-46.93", "bandDynRatio_wide=inf",
                    "bandDynDirection_wide=Below T", "bandDynAttack_wide=0.553", "bandDynRelease_wide=22.30" },
                  Input::kicks, 2.5, 48000.0, 100 }),
    [] (const ::testing::TestParamInfo<Session>& info) { return std::string (kNames[info.index]); });
} // namespace cut_loop_session_tests
} // namespace vantrel::render
