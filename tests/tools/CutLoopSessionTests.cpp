// Sessions of dynamic cut bands whose shared loop is unstable at rest, rendered through the product
// as the render host sets them: the loop must never sound, so the output stays at what the drawn
// response gives for the input, from the first frame on and between the kicks (the loop of the
// formulas runs away there, and once climbed to 45 at the start and to 23 on every kick).
#include "product/processor/ProductDataIds.h"
#include "product/processor/TirnelProcessor.h"
#include "tests/dsp/engine/CutLoopReference.h"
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

// Dynamic cuts whose shared loop is unstable at rest, set as the render host sets them, before the
// processor is prepared, on the built-in signal: the formulas run away, so the loop's output must
// never stand more than 12 dB over the cascade of single inverses with the same gains (what the
// response is drawn from). The first runs away from the first frame after the reset: judged by its
// growth from there, as a loop that has sounded is, it climbed to 6.8 times the cascade's peak. In
// the others the gains' swings left the loop stable for a block or two at a time after it had been
// sent to the cascade: returning at once, it climbed again each time, to 6.7, 7.4 and 8.9 times.
// Two of them are also reached by a move while playing: the wide gain starts at 0 dB, where the
// loop is stable at rest, and is raised to its value after some blocks. Judged by its growth as the
// swings of a loop unstable at rest are, the loop climbed to 7.4 and 9.1 times the cascade's peak.
struct StartSession
{
    const char* name;
    double rate;
    int block;
    std::vector<const char*> settings; // id=text, as --set takes them
    int raiseWideAfter = 0;            // blocks at a wide gain of 0 dB first (0: none)
};

void PrintTo (const StartSession& s, std::ostream* os) { *os << s.name; }

class CutLoopStart : public test::AppDataTest,
                     public ::testing::WithParamInterface<StartSession>
{
};

TEST_P (CutLoopStart, ARunawayStaysNearTheCascade)
{
    const auto& s = GetParam();
    VantrelTirnelXEAudioProcessor p;
    auto control = makeProcessorControl (p);
    juce::String wide;
    for (const juce::String setting : s.settings)
    {
        const auto id = setting.upToFirstOccurrenceOf ("=", false, false);
        auto text = setting.fromFirstOccurrenceOf ("=", false, false);
        if (id == "bandGain_wide" && s.raiseWideAfter > 0)
        {
            wide = text;
            text = "0";
        }
        const auto result = control->setParameterText (id, text);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    }
    p.setNonRealtime (true);
    p.setRateAndBufferSizeDetails (s.rate, s.block);
    p.prepareToPlay (s.rate, s.block);
    auto& engine = p.getEngine();
    dsp::test::CutLoopReference<double> mono;
    dsp::test::CutLoopReference<dsp::Lanes2> stereo;
    mono.attach (engine.mono.core.staticSet);
    stereo.attach (engine.stereo.core.staticSet);

    const auto in = makeDemoSignal (0.4 + s.raiseWideAfter * s.block / s.rate, s.rate);
    juce::MidiBuffer midi;
    // The tap's runs from the session's settings on (those of the move's block and after).
    std::size_t monoFrom = 0, stereoFrom = 0;
    for (int start = 0, index = 0; start < in.getNumSamples(); start += s.block, ++index)
    {
        if (index == s.raiseWideAfter && s.raiseWideAfter > 0)
        {
            ASSERT_TRUE (control->setParameterText ("bandGain_wide", wide).wasOk());
            monoFrom = mono.engine[0].size();
            stereoFrom = stereo.engine[0].size();
        }
        const int n = std::min (s.block, in.getNumSamples() - start);
        juce::AudioBuffer<float> io (2, n);
        for (int ch = 0; ch < 2; ++ch)
            io.copyFrom (ch, 0, in, ch, start, n);
        p.processBlock (io, midi);
    }
    engine.mono.core.staticSet.cutLoopTap = nullptr;
    engine.stereo.core.staticSet.cutLoopTap = nullptr;

    ASSERT_GT (mono.runs + stereo.runs, 0);
    double loop = 0.0, formulas = 0.0, cascade = 0.0;
    auto scan = [&] (const auto& reference, std::size_t lanes, std::size_t from) {
        for (std::size_t l = 0; l < lanes; ++l)
            for (std::size_t i = from; i < reference.engine[l].size(); ++i)
            {
                loop = std::max (loop, std::fabs (reference.engine[l][i]));
                formulas = std::max (formulas, std::fabs (reference.reference[l][i]));
                cascade = std::max (cascade, std::fabs (reference.cascadeOutput[l][i]));
            }
    };
    scan (mono, 1, monoFrom);
    scan (stereo, 2, stereoFrom);
    RecordProperty ("loop", juce::String (loop, 4).toStdString());
    RecordProperty ("cascade", juce::String (cascade, 4).toStdString());
    EXPECT_GT (formulas, 100.0 * cascade) << "the formulas' loop no longer runs away";
    EXPECT_LE (loop, 4.0 * cascade);
}

// Three cuts under a static wide +9.8 dB, Stereo, and under a static wide +12.5 dB, Dual Mono.
const std::vector<const char*> kThreeCutsStereo {
    "qualityParam=Precise-", "channelsParam=Stereo", "filterModeParam=Musical", "bandActive_6=On",
    "bandType_6=High S", "bandFreq_6=10724.7", "bandQ_6=1.18", "bandGain_6=-15.76",
    "bandDynActive_6=On", "bandDynThreshold_6=-28.5", "bandDynRatio_6=0.5", "bandDynAttack_6=3.76",
    "bandDynRelease_6=79.1", "bandDynDirection_6=Below T", "bandActive_1=On", "bandType_1=Low S",
    "bandFreq_1=434.7", "bandQ_1=0.61", "bandGain_1=-15.13", "bandDynActive_1=On",
    "bandDynThreshold_1=-24.6", "bandDynRatio_1=inf", "bandDynAttack_1=0.68", "bandDynRelease_1=393.2",
    "bandDynDirection_1=Below T", "bandActive_3=On", "bandType_3=Low S", "bandFreq_3=6209.3",
    "bandQ_3=0.45", "bandGain_3=-13.89", "bandDynActive_3=On", "bandDynThreshold_3=-33.2",
    "bandDynRatio_3=0.7", "bandDynAttack_3=0.19", "bandDynRelease_3=15.0", "bandDynDirection_3=Below T",
    "bandActive_5=Off", "bandActive_2=Off", "bandActive_4=Off", "bandGain_wide=9.80",
    "bandDynActive_wide=Off"
};
const std::vector<const char*> kThreeCutsDualMono {
    "qualityParam=Precise-", "channelsParam=Dual Mono", "filterModeParam=Surgical", "bandActive_2=On",
    "bandType_2=High S", "bandFreq_2=2567.5", "bandQ_2=1.12", "bandGain_2=-15.57",
    "bandDynActive_2=On", "bandDynThreshold_2=-23.8", "bandDynRatio_2=2", "bandDynAttack_2=30.31",
    "bandDynRelease_2=10.3", "bandDynDirection_2=Below T", "bandActive_1=On", "bandType_1=Low S",
    "bandFreq_1=57.2", "bandQ_1=1.31", "bandGain_1=-12.13", "bandDynActive_1=On",
    "bandDynThreshold_1=-17.9", "bandDynRatio_1=0.5", "bandDynAttack_1=4.58", "bandDynRelease_1=229.1",
    "bandDynDirection_1=Above T", "bandActive_5=On", "bandType_5=Bell", "bandFreq_5=1922.2",
    "bandQ_5=0.43", "bandGain_5=-14.37", "bandDynActive_5=On", "bandDynThreshold_5=-16.2",
    "bandDynRatio_5=0.5", "bandDynAttack_5=0.18", "bandDynRelease_5=14.2", "bandDynDirection_5=Below T",
    "bandActive_3=Off", "bandActive_4=Off", "bandActive_6=Off", "bandGain_wide=12.50",
    "bandDynActive_wide=Off"
};

const char* const kStartNames[] = { "FourCutsDualMonoFromTheStart", "FourCutsMono", "ThreeCutsStereo", "ThreeCutsDualMono",
                                    "ThreeCutsStereoWideRaisedWhilePlaying", "ThreeCutsDualMonoWideRaisedWhilePlaying" };

INSTANTIATE_TEST_SUITE_P (
    Sessions, CutLoopStart,
    ::testing::Values (
        // Under a wide +17.2 dB expanding above its threshold, 96 kHz, block 4 096.
        StartSession { "four cuts under a wide +17.2 dB Above T, Eco, Dual Mono, 96 kHz, block 4096", 96000.0, 4096,
                       { "qualityParam=Eco", "channelsParam=Dual Mono", "filterModeParam=Musical", "bandActive_1=On",
                         "bandType_1=Bell", "bandFreq_1=3041.6", "bandQ_1=0.93", "bandGain_1=-12.65", "bandDynActive_1=On",
                         "bandDynThreshold_1=-43.3", "bandDynRatio_1=0.5", "bandDynAttack_1=0.37", "bandDynRelease_1=353.8",
                         "bandDynDirection_1=Above T", "bandActive_6=On", "bandType_6=Bell", "bandFreq_6=52.0",
                         "bandQ_6=1.43", "bandGain_6=-12.07", "bandDynActive_6=On", "bandDynThreshold_6=-18.2",
                         "bandDynRatio_6=8", "bandDynAttack_6=9.92", "bandDynRelease_6=66.9", "bandDynDirection_6=Above T",
                         "bandActive_5=On", "bandType_5=Bell", "bandFreq_5=6056.0", "bandQ_5=0.40", "bandGain_5=-13.52",
                         "bandDynActive_5=On", "bandDynThreshold_5=-30.3", "bandDynRatio_5=8", "bandDynAttack_5=1.21",
                         "bandDynRelease_5=19.8", "bandDynDirection_5=Above T", "bandActive_2=On", "bandType_2=High S",
                         "bandFreq_2=236.5", "bandQ_2=1.52", "bandGain_2=-8.37", "bandDynActive_2=On",
                         "bandDynThreshold_2=-23.1", "bandDynRatio_2=inf", "bandDynAttack_2=3.22", "bandDynRelease_2=35.7",
                         "bandDynDirection_2=Below T", "bandActive_3=Off", "bandActive_4=Off", "bandGain_wide=17.20",
                         "bandDynActive_wide=On", "bandDynThreshold_wide=-41.6", "bandDynRatio_wide=0.5",
                         "bandDynDirection_wide=Above T" } },
        // Under a wide +9.4 dB expanding below its threshold, Surgical, 192 kHz, block 4 096.
        StartSession { "four cuts under a wide +9.4 dB Below T, Precise-, Surgical, Mono, 192 kHz, block 4096", 192000.0,
                       4096,
                       { "qualityParam=Precise-", "channelsParam=Mono", "filterModeParam=Surgical", "bandActive_4=On",
                         "bandType_4=Bell", "bandFreq_4=595.7", "bandQ_4=0.60", "bandGain_4=-6.27", "bandDynActive_4=On",
                         "bandDynThreshold_4=-35.2", "bandDynRatio_4=0.7", "bandDynAttack_4=1.62", "bandDynRelease_4=160.6",
                         "bandDynDirection_4=Below T", "bandActive_5=On", "bandType_5=Bell", "bandFreq_5=1098.0",
                         "bandQ_5=1.59", "bandGain_5=-7.61", "bandDynActive_5=On", "bandDynThreshold_5=-36.9",
                         "bandDynRatio_5=8", "bandDynAttack_5=43.72", "bandDynRelease_5=265.4", "bandDynDirection_5=Below T",
                         "bandActive_6=On", "bandType_6=Bell", "bandFreq_6=677.1", "bandQ_6=0.76", "bandGain_6=-6.58",
                         "bandDynActive_6=On", "bandDynThreshold_6=-38.8", "bandDynRatio_6=2", "bandDynAttack_6=1.19",
                         "bandDynRelease_6=22.4", "bandDynDirection_6=Below T", "bandActive_3=On", "bandType_3=Low S",
                         "bandFreq_3=77.4", "bandQ_3=1.32", "bandGain_3=-11.92", "bandDynActive_3=On",
                         "bandDynThreshold_3=-31.5", "bandDynRatio_3=0.7", "bandDynAttack_3=0.11", "bandDynRelease_3=78.1",
                         "bandDynDirection_3=Below T", "bandActive_2=Off", "bandActive_1=Off", "bandGain_wide=9.42",
                         "bandDynActive_wide=On", "bandDynThreshold_wide=-45.4", "bandDynRatio_wide=2",
                         "bandDynDirection_wide=Below T" } },
        // Under a static wide +9.8 dB, 44.1 kHz, block 512.
        StartSession { "three cuts under a static wide +9.8 dB, Precise-, Stereo, 44.1 kHz", 44100.0, 512, kThreeCutsStereo },
        // Under a static wide +12.5 dB, Surgical, 44.1 kHz, block 4 096.
        StartSession { "three cuts under a static wide +12.5 dB, Precise-, Surgical, Dual Mono, 44.1 kHz, block 4096",
                       44100.0, 4096, kThreeCutsDualMono },
        // The same two, the wide gain raised from 0 dB while playing.
        StartSession { "three cuts, Stereo, the wide gain raised to +9.8 dB after 4 blocks", 44100.0, 512,
                       kThreeCutsStereo, 4 },
        StartSession { "three cuts, Dual Mono, the wide gain raised to +12.5 dB after 16 blocks", 44100.0, 4096,
                       kThreeCutsDualMono, 16 }),
    [] (const ::testing::TestParamInfo<StartSession>& info) { return std::string (kStartNames[info.index]); });
} // namespace cut_loop_session_tests
} // namespace vantrel::render
