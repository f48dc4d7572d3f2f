// Random sessions of cut bands under a loud wide band, with every band's frequency, Q and gain and
// the wide gain moved every millisecond (by small steps, by jumps, or both), rendered through the
// product in blocks of 1 ms: the dynamic banks play much of it as the cascade of single inverses,
// which runs on states of its own and has no limit of its own. It must stay bounded: within 8 times
// the input's peak times the largest wide gain while a lane is away from the loop. Over 800 such
// sessions it came to at most 5.2 times (the boosts add to the wide gain); a cascade that runs away
// climbs without end.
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
namespace
{
class CutLoopAutomation : public test::AppDataTest,
                          public ::testing::WithParamInterface<unsigned>
{
};

TEST_P (CutLoopAutomation, TheCascadeStaysBoundedUnderMovesEveryMillisecond)
{
    std::mt19937 r (GetParam() * 104729u + 7u);
    auto U = [&] (double a, double b) { return std::uniform_real_distribution<double> (a, b) (r); };
    auto I = [&] (int a, int b) { return std::uniform_int_distribution<int> (a, b) (r); };
    const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    const double rate = rates[I (0, 3)];
    const int block = (int) std::lround (rate / 1000.0);

    VantrelTirnelXEAudioProcessor p;
    auto control = makeProcessorControl (p);
    auto set = [&] (const juce::String& id, const juce::String& text) {
        const auto result = control->setParameterText (id, text);
        ASSERT_TRUE (result.wasOk()) << id << ": " << result.getErrorMessage();
    };
    set ("qualityParam", std::vector<const char*> { "Eco", "Precise", "Insane" }[(std::size_t) I (0, 2)]);
    set ("channelsParam", std::vector<const char*> { "Stereo", "Mono", "Sum", "Dual Mono" }[(std::size_t) I (0, 3)]);
    set ("filterModeParam", I (0, 1) ? "Surgical" : "Musical");
    struct Band
    {
        int id;
        double frequency, q, gain;
    };
    std::vector<Band> bands;
    const int count = I (2, 6);
    for (int k = 1; k <= 6; ++k)
    {
        const auto b = juce::String (k);
        if (k > count)
        {
            set ("bandActive_" + b, "Off");
            continue;
        }
        const Band band { k, std::exp (U (std::log (30.0), std::log (12000.0))), U (0.3, 2.0), U (-18.0, -3.0) };
        bands.push_back (band);
        set ("bandActive_" + b, "On");
        set ("bandType_" + b, std::vector<const char*> { "Low S", "Bell", "High S" }[(std::size_t) I (0, 2)]);
        set ("bandFreq_" + b, juce::String (band.frequency, 1));
        set ("bandQ_" + b, juce::String (band.q, 2));
        set ("bandGain_" + b, juce::String (band.gain, 2));
        set ("bandDynActive_" + b, I (0, 1) ? "On" : "Off");
        set ("bandDynThreshold_" + b, juce::String (U (-50.0, -15.0), 1));
        set ("bandDynRatio_" + b, std::vector<const char*> { "0.5", "0.7", "2", "4", "8", "inf" }[(std::size_t) I (0, 5)]);
        set ("bandDynAttack_" + b, juce::String (std::exp (U (std::log (0.1), std::log (30.0))), 2));
        set ("bandDynRelease_" + b, juce::String (std::exp (U (std::log (10.0), std::log (200.0))), 1));
        set ("bandDynDirection_" + b, I (0, 1) ? "Below T" : "Above T");
    }
    double wide = U (6.0, 18.0);
    set ("bandGain_wide", juce::String (wide, 2));
    const bool wideDynamic = I (0, 1) == 1;
    set ("bandDynActive_wide", wideDynamic ? "On" : "Off");
    if (wideDynamic)
    {
        set ("bandDynThreshold_wide", juce::String (U (-50.0, -15.0), 1));
        set ("bandDynRatio_wide", std::vector<const char*> { "0.5", "2", "4", "inf" }[(std::size_t) I (0, 3)]);
        set ("bandDynDirection_wide", I (0, 1) ? "Below T" : "Above T");
    }
    const int moves = I (0, 2); // 0: small steps, 1: jumps, 2: small steps and now and then a jump

    p.setNonRealtime (true);
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
    auto& engine = p.getEngine();
    dsp::test::CutLoopReference<double> mono;
    dsp::test::CutLoopReference<dsp::Lanes2> stereo;
    mono.attach (engine.mono.core.staticSet);
    stereo.attach (engine.stereo.core.staticSet);

    const auto in = makeDemoSignal (0.5, rate);
    juce::MidiBuffer midi;
    double awayPeak = 0.0;
    int blocks = 0, awayBlocks = 0;
    for (int start = 0; start < in.getNumSamples(); start += block)
    {
        for (auto& band : bands)
        {
            if (moves == 1 || (moves == 2 && I (0, 9) == 0))
            {
                band.frequency = std::exp (U (std::log (20.0), std::log (20000.0)));
                band.gain = U (-18.0, 6.0);
                band.q = U (0.1, 10.0);
            }
            else
            {
                band.frequency = std::clamp (band.frequency * std::exp (U (-0.3, 0.3)), 20.0, 20000.0);
                band.gain = std::clamp (band.gain + U (-3.0, 3.0), -18.0, 6.0);
                band.q = std::clamp (band.q * std::exp (U (-0.3, 0.3)), 0.1, 10.0);
            }
            const auto b = juce::String (band.id);
            set ("bandFreq_" + b, juce::String (band.frequency, 1));
            set ("bandQ_" + b, juce::String (band.q, 2));
            set ("bandGain_" + b, juce::String (band.gain, 2));
        }
        wide = moves == 1 ? U (0.0, 18.0) : std::clamp (wide + U (-3.0, 3.0), 0.0, 18.0);
        set ("bandGain_wide", juce::String (wide, 2));

        const int n = std::min (block, in.getNumSamples() - start);
        juce::AudioBuffer<float> io (2, n);
        for (int ch = 0; ch < 2; ++ch)
            io.copyFrom (ch, 0, in, ch, start, n);
        const std::size_t monoFrom = mono.engine[0].size(), stereoFrom = stereo.engine[0].size();
        p.processBlock (io, midi);
        // The tap's frames of this block in each lane that is away from the plain loop after it.
        auto peakFrom = [&awayPeak] (const std::vector<double>& frames, std::size_t from) {
            for (std::size_t i = from; i < frames.size(); ++i)
                awayPeak = std::max (awayPeak, std::isfinite (frames[i]) ? std::fabs (frames[i]) : 1.0e30);
        };
        const auto& m = engine.mono.core.staticSet;
        const auto& s = engine.stereo.core.staticSet;
        const bool monoAway = m.cascadeMix > 0.0 || m.cascadeHeading > 0.0;
        const bool leftAway = s.cascadeMix.left > 0.0 || s.cascadeHeading.left > 0.0;
        const bool rightAway = s.cascadeMix.right > 0.0 || s.cascadeHeading.right > 0.0;
        if (monoAway)
            peakFrom (mono.engine[0], monoFrom);
        if (leftAway)
            peakFrom (stereo.engine[0], stereoFrom);
        if (rightAway)
            peakFrom (stereo.engine[1], stereoFrom);
        awayBlocks += monoAway || leftAway || rightAway ? 1 : 0;
        ++blocks;
    }
    engine.mono.core.staticSet.cutLoopTap = nullptr;
    engine.stereo.core.staticSet.cutLoopTap = nullptr;

    ASSERT_GE (awayBlocks, blocks / 10) << "the session no longer plays the cascade much";
    const double inputPeak = std::max (mono.inputPeak, stereo.inputPeak);
    const double widePeak = std::max (mono.widePeak, stereo.widePeak);
    EXPECT_LE (awayPeak, 8.0 * inputPeak * widePeak) << "input peak " << inputPeak << ", wide gain " << widePeak;
}

// Seeds of the random sessions: at each rate one whose cascade plays in half of the blocks or more
// (two at 48 kHz: small steps, and jumps), and 770, the one that came closest (5.2 times).
INSTANTIATE_TEST_SUITE_P (Seeds, CutLoopAutomation, ::testing::Values (468u, 624u, 747u, 215u, 275u, 770u));
} // namespace
} // namespace vantrel::render
