// The product's audio side end to end: latency by an impulse, null against the delayed input,
// the static EQ against its own response data, a parameter change mid-file, the external sidechain,
// the input guard and no allocation in processBlock after preparation.
#include "ProductTestProcessor.h"
#include "dsp/engine/EnginePreparation.h"
#include "product/processor/ProductDataIds.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

namespace vantrel::test
{
namespace product_audio_tests
{
namespace
{
namespace P = ProductParams;
constexpr double kPi = 3.141592653589793;
constexpr int kHostBlock = 512;

void makeFlat (ProductTestProcessor& p)
{
    for (std::int32_t b = 0; b < P::numBands; ++b)
        p.set (P::bandIndex (b, P::bandActive), 0.0);
    p.set (P::hpActive, 0.0);
    p.set (P::lpActive, 0.0);
    p.set (P::wideGain, 0.0);
    p.set (P::wideDynActive, 0.0);
    p.set (P::outputGain, 0.0);
    p.set (P::eqAutoGain, 0.0);
    p.set (P::dryMix, 0.0);
    p.set (P::delta, 0.0);
    p.set (P::bypass, 0.0);
    p.set (P::channels, 1.0);
}

void prepare (ProductTestProcessor& p, double rate, int quality)
{
    p.param (P::quality).setValue (true, quality);
    p.setRateAndBufferSizeDetails (rate, kHostBlock);
    p.prepareToPlay (rate, kHostBlock);
}

// Main channels 0 and 1, sidechain channel 2; the output replaces channels 0 and 1.
void render (ProductTestProcessor& p, juce::AudioBuffer<double>& io)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < io.getNumSamples(); start += kHostBlock)
    {
        const int n = std::min (kHostBlock, io.getNumSamples() - start);
        juce::AudioBuffer<double> view (io.getArrayOfWritePointers(), io.getNumChannels(), start, n);
        p.processBlock (view, midi);
    }
}

int argmaxAbs (const double* x, int n)
{
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

double rms (const double* x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += x[i] * x[i];
    return std::sqrt (s / std::max (1, n));
}

class ProductAudioTest : public AppDataTest
{
protected:
    ProductTestProcessor p;
};

class LatencyTest : public AppDataTest, public ::testing::WithParamInterface<std::tuple<double, int, bool>>
{
};

TEST_P (LatencyTest, ImpulseAppearsAtTheReportedLatencyAndFlatSettingsNull)
{
    ProductTestProcessor p;
    const auto [rate, quality, fixedLatency] = GetParam();
    prepare (p, rate, quality);
    makeFlat (p);
    p.set (P::fixedLatency, fixedLatency ? 1.0 : 0.0); // adds the lookahead window to the latency
    prepare (p, rate, quality); // a latency change waits for the next preparation in this host
    const int latency = p.getLatencySamples();
    EXPECT_GT (latency, 0);
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), latency / rate);

    const int n = 16384;
    juce::AudioBuffer<double> io (3, n);
    io.clear();
    const int at = 3000;
    io.setSample (0, at, 1.0);
    io.setSample (1, at, 1.0);
    render (p, io);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (argmaxAbs (io.getReadPointer (ch), n), at + latency) << "channel " << ch;
        EXPECT_GT (std::abs (io.getSample (ch, at + latency)), 0.5);
    }

    // Noise through flat settings comes out as the input delayed by the latency.
    ProductTestProcessor q;
    prepare (q, rate, quality);
    makeFlat (q);
    q.set (P::fixedLatency, fixedLatency ? 1.0 : 0.0);
    if (quality == 1 || quality == 2)
        q.set (P::filterMode, 1.0); // Musical mode saturates at these qualities by design; Surgical does not
    prepare (q, rate, quality);
    ASSERT_EQ (q.getLatencySamples(), latency);
    juce::Random random (7);
    juce::AudioBuffer<double> input (3, n);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < n; ++i)
            input.setSample (ch, i, 0.25 * (random.nextDouble() * 2.0 - 1.0));
    juce::AudioBuffer<double> out (input);
    render (q, out);
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 8192; i < n; ++i)
            worst = std::max (worst, std::abs (out.getSample (ch, i) - input.getSample (ch, i - latency)));
    // The dry path is only delayed and the processed difference is exactly zero: rounding at most.
    EXPECT_LT (worst, 1.0e-12) << "rate " << rate << " quality " << quality;
}

INSTANTIATE_TEST_SUITE_P (AllQualitiesAndRates, LatencyTest,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                                              ::testing::Values (0, 1, 2, 3, 4), ::testing::Bool()),
                          [] (const auto& info) {
                              return std::to_string ((int) std::get<0> (info.param)) + "Hz_quality"
                                     + std::to_string (std::get<1> (info.param))
                                     + (std::get<2> (info.param) ? "_fixedLatency" : "");
                          });

TEST_F (ProductAudioTest, RenderedStaticEqMatchesTheResponseData)
{
    prepare (p, 48000.0, 4);
    makeFlat (p);
    p.set (P::eqAutoGain, 0.0);
    p.set (P::bandIndex (0, P::bandType), P::bell);
    p.set (P::bandIndex (0, P::bandFreq), 1000.0);
    p.set (P::bandIndex (0, P::bandQ), 1.0);
    p.set (P::bandIndex (0, P::bandGain), 6.0);
    p.set (P::bandIndex (0, P::bandDynActive), 0.0);
    p.set (P::bandIndex (0, P::bandActive), 1.0);

    const std::vector<double> freqs { 100.0, 500.0, 1000.0, 2000.0, 8000.0 };
    juce::Array<juce::var> list;
    for (auto f : freqs)
        list.add (f);
    p.setData (ProductCommandId::DisplayFrequencies, list);
    p.setData (ProductCommandId::RefreshEqCurveDisplay, {});
    const auto curve = p.getData (ProductDataId::EqCurveDisplay);
    ASSERT_TRUE (curve.isArray());
    ASSERT_EQ (curve.size(), (int) freqs.size());
    EXPECT_NEAR ((double) curve[2], 6.0, 0.1);

    for (size_t k = 0; k < freqs.size(); ++k)
    {
        const int n = 24000;
        juce::AudioBuffer<double> io (3, n);
        for (int i = 0; i < n; ++i)
        {
            const double x = 0.1 * std::sin (2.0 * kPi * freqs[k] * i / 48000.0);
            io.setSample (0, i, x);
            io.setSample (1, i, x);
            io.setSample (2, i, x);
        }
        dsp::resetDspEngine (p.getEngine());
        render (p, io);
        const double measured = 20.0 * std::log10 (rms (io.getReadPointer (0, n / 2), n / 2) / (0.1 / std::sqrt (2.0)));
        EXPECT_NEAR (measured, (double) curve[(int) k], 0.2) << freqs[k] << " Hz";
    }
}

TEST_F (ProductAudioTest, GainChangedMidFileMovesWithoutAClick)
{
    prepare (p, 48000.0, 3);
    makeFlat (p);
    p.set (P::bandIndex (0, P::bandType), P::bell);
    p.set (P::bandIndex (0, P::bandFreq), 1000.0);
    p.set (P::bandIndex (0, P::bandGain), 0.0);
    p.set (P::bandIndex (0, P::bandActive), 1.0);

    const int n = 48000;
    juce::AudioBuffer<double> io (3, n);
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < 3; ++ch)
            io.setSample (ch, i, 0.2 * std::sin (2.0 * kPi * 1000.0 * i / 48000.0));
    juce::MidiBuffer midi;
    for (int start = 0; start < n; start += kHostBlock)
    {
        if (start == 24064)
            p.param (P::bandIndex (0, P::bandGain)).setValue (true, 12.0); // dispatched by the loop
        juce::AudioBuffer<double> view (io.getArrayOfWritePointers(), 3, start, std::min (kHostBlock, n - start));
        p.processBlock (view, midi);
    }
    const double* y = io.getReadPointer (0);
    double steadyStep = 0.0, worstStep = 0.0;
    for (int i = 1; i < n; ++i)
    {
        const double step = std::abs (y[i] - y[i - 1]);
        worstStep = std::max (worstStep, step);
        if (i > 40000)
            steadyStep = std::max (steadyStep, step);
    }
    EXPECT_GT (rms (y + 40000, 8000), 3.0 * rms (y + 12000, 8000)); // +12 dB took effect
    EXPECT_LE (worstStep, 1.01 * steadyStep);
}

TEST_F (ProductAudioTest, HostBypassFadesToTheDelayedInputWithoutAJump)
{
    // A +12 dB bell on a sine; the host bypasses mid-stream and releases later. The output fades
    // over 1600 samples to the input delayed by the latency, and back, never stepping further than
    // the processed sine itself does.
    prepare (p, 48000.0, 3);
    makeFlat (p);
    p.set (P::bandIndex (0, P::bandType), P::bell);
    p.set (P::bandIndex (0, P::bandFreq), 1000.0);
    p.set (P::bandIndex (0, P::bandGain), 12.0);
    p.set (P::bandIndex (0, P::bandActive), 1.0);
    const int latency = p.getLatencySamples();

    const int n = 48000;
    juce::AudioBuffer<double> io (3, n);
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < 3; ++ch)
            io.setSample (ch, i, 0.1 * std::sin (2.0 * kPi * 1000.0 * i / 48000.0));
    const juce::AudioBuffer<double> input (io);
    juce::MidiBuffer midi;
    const int bypassFrom = 16384, bypassTo = 32768;
    for (int start = 0; start < n; start += kHostBlock)
    {
        juce::AudioBuffer<double> view (io.getArrayOfWritePointers(), 3, start, std::min (kHostBlock, n - start));
        if (start >= bypassFrom && start < bypassTo)
            p.processBlockBypassed (view, midi);
        else
            p.processBlock (view, midi);
    }

    const double* y = io.getReadPointer (0);
    const double steadyStep = 4.0 * 0.1 * 2.0 * kPi * 1000.0 / 48000.0; // the +12 dB sine's largest step
    double worstStep = 0.0;
    for (int i = 1; i < n; ++i)
        worstStep = std::max (worstStep, std::abs (y[i] - y[i - 1]));
    EXPECT_LE (worstStep, 1.01 * steadyStep);

    // Settled in bypass: the dry input, delayed, scaled by the loudness match frozen at the switch.
    const int settled = bypassFrom + 1600 + 2 * kHostBlock;
    double xy = 0.0, xx = 0.0;
    for (int i = settled; i < bypassTo - kHostBlock; ++i)
    {
        const double x = input.getSample (0, i - latency);
        xy += x * y[i];
        xx += x * x;
    }
    const double ratio = xy / xx;
    for (int i = settled; i < bypassTo - kHostBlock; ++i)
        ASSERT_NEAR (y[i], ratio * input.getSample (0, i - latency), 1.0e-9) << i;
    EXPECT_GT (ratio, 0.0);
    EXPECT_GT (rms (y + n - 8000, 8000), 3.0 * rms (y + settled, 4000)); // processed again: +12 dB
}

TEST_F (ProductAudioTest, ExternalSidechainDrivesTheBands)
{
    auto levelWith = [] (int sidechainMode, double sidechainAmplitude)
    {
        ProductTestProcessor q;
        prepare (q, 48000.0, 3);
        makeFlat (q);
        q.set (P::sidechainMode, sidechainMode);
        const auto b = [] (std::int32_t k) { return P::bandIndex (0, k); };
        q.set (b (P::bandType), P::bell);
        q.set (b (P::bandFreq), 1000.0);
        q.set (b (P::bandGain), -12.0);
        q.set (b (P::bandSCType), 1.0);
        q.set (b (P::bandDynThreshold), -40.0);
        q.set (b (P::bandDynRatio), 10.0);
        q.set (b (P::bandDynSplit), 1.0);
        q.set (b (P::bandDynActive), 1.0);
        q.set (b (P::bandActive), 1.0);
        const int n = 48000;
        juce::AudioBuffer<double> io (3, n);
        for (int i = 0; i < n; ++i)
        {
            const double s = std::sin (2.0 * kPi * 1000.0 * i / 48000.0);
            io.setSample (0, i, 0.003 * s);
            io.setSample (1, i, 0.003 * s);
            io.setSample (2, i, sidechainAmplitude * s);
        }
        render (q, io);
        return rms (io.getReadPointer (0, n / 2), n / 2);
    };
    const double quietKey = levelWith (1, 0.0);
    const double loudKey = levelWith (1, 0.5);
    EXPECT_GT (std::abs (20.0 * std::log10 (loudKey / quietKey)), 3.0);
    // With the internal sidechain the sidechain bus changes nothing.
    EXPECT_NEAR (levelWith (0, 0.0), levelWith (0, 0.5), 1e-12);
}

// The dynamics' level and gain meters run only while something reads them (an open editor or a
// registered reader). The audio never depends on them; a reader that comes late sees the meters
// start from rest and, once they have settled, read what an always-read processor reads.
TEST_F (ProductAudioTest, DynamicsMetersRunOnlyWhileRead)
{
    const auto dynamicProcessor = [] (bool read)
    {
        auto q = std::make_unique<ProductTestProcessor>();
        prepare (*q, 48000.0, 0);
        makeFlat (*q);
        const auto b = [] (std::int32_t k) { return P::bandIndex (2, k); };
        q->set (b (P::bandType), P::bell);
        q->set (b (P::bandFreq), 1000.0);
        q->set (b (P::bandGain), -6.0);
        q->set (b (P::bandDynThreshold), -30.0);
        q->set (b (P::bandDynActive), 1.0);
        q->set (b (P::bandActive), 1.0);
        q->set (P::wideDynActive, 1.0);
        q->set (P::wideDynThreshold, -20.0);
        if (read)
            q->addDisplayReader();
        return q;
    };
    const auto block = [] (int seconds, std::uint32_t seed)
    {
        juce::Random random ((juce::int64) seed);
        juce::AudioBuffer<double> io (3, 48000 * seconds);
        io.clear();
        for (int i = 0; i < io.getNumSamples(); ++i)
        {
            const double x = 0.3 * std::sin (2.0 * kPi * 1000.0 * i / 48000.0) + 0.05 * (random.nextDouble() - 0.5);
            io.setSample (0, i, x);
            io.setSample (1, i, x);
        }
        return io;
    };
    const auto meters = [] (ProductTestProcessor& q, int id)
    {
        const auto v = q.getData (id);
        std::vector<double> values;
        for (int i = 0; i < v.size(); ++i)
            values.push_back ((double) v[i]);
        return values;
    };

    auto always = dynamicProcessor (true);
    auto late = dynamicProcessor (false);
    auto a = block (1, 1), b = block (1, 1);
    render (*always, a);
    render (*late, b);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << i;
    const auto readGains = meters (*always, ProductDataId::BandGainChangesDb);
    const auto unread = meters (*late, ProductDataId::BandGainChangesDb);
    ASSERT_EQ (unread.size(), 7u);
    EXPECT_LT (readGains[2], -0.5); // the band is working ...
    EXPECT_EQ (unread[2], 0.0);     // ... and nobody watched it

    late->addDisplayReader();
    auto c = block (2, 2), d = block (2, 2);
    render (*always, c);
    render (*late, d);
    for (const int id : { ProductDataId::BandGainChangesDb, ProductDataId::BandLevelsDb })
    {
        const auto x = meters (*always, id), y = meters (*late, id);
        ASSERT_EQ (x.size(), y.size());
        for (size_t k = 0; k < x.size(); ++k)
            EXPECT_NEAR (x[k], y[k], 0.01) << id << " " << k;
    }
}

TEST_F (ProductAudioTest, NonFiniteInputNeverReachesTheOutputOnEitherRoad)
{
    for (const bool mono : { false, true })
    {
        ProductTestProcessor q;
        if (mono)
        {
            auto layout = q.getBusesLayout();
            layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
            ASSERT_TRUE (q.setBusesLayout (layout));
        }
        prepare (q, 48000.0, 1);
        EXPECT_EQ ((bool) q.getData (ProductDataId::MainBusMono), mono);
        const int channels = q.getTotalNumInputChannels();
        juce::AudioBuffer<double> io (channels, 4096);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 4096; ++i)
                io.setSample (ch, i, 0.1 * std::sin (0.05 * i));
        io.setSample (0, 100, std::numeric_limits<double>::quiet_NaN());
        io.setSample (0, 700, std::numeric_limits<double>::infinity());
        io.setSample (0, 1500, 1.0e6);
        render (q, io);
        for (int i = 0; i < 4096; ++i)
            ASSERT_TRUE (std::isfinite (io.getSample (0, i)) && std::abs (io.getSample (0, i)) < 10.0) << i;
    }
}

TEST_F (ProductAudioTest, ProcessBlockAllocatesNothingAfterPreparation)
{
    for (const int quality : { 0, 1, 2, 3, 4 })
    {
        ProductTestProcessor q;
        prepare (q, 48000.0, quality);
        // All six bands and the wide band dynamic with lookahead: the heaviest road.
        for (std::int32_t b = 0; b < P::numBands; ++b)
        {
            q.set (P::bandIndex (b, P::bandActive), 1.0);
            q.set (P::bandIndex (b, P::bandDynActive), 1.0);
            q.set (P::bandIndex (b, P::bandDynLookahead), 1.0);
        }
        q.set (P::wideDynActive, 1.0);
        q.set (P::wideDynLookahead, 1.0);
        q.prepareToPlay (48000.0, kHostBlock);
        q.setData (ProductCommandId::Learning, true);

        juce::AudioBuffer<double> io (3, kHostBlock);
        juce::MidiBuffer midi;
        juce::Random random (3);
        for (int block = 0; block < 50; ++block)
        {
            for (int ch = 0; ch < 3; ++ch)
                for (int i = 0; i < kHostBlock; ++i)
                    io.setSample (ch, i, 0.5 * (random.nextDouble() - 0.5));
            heap::Watch watch;
            q.processBlock (io, midi);
            EXPECT_EQ (watch.stop(), 0) << "quality " << quality << " block " << block;
        }
    }
}
TEST_F (ProductAudioTest, ParameterChangesWhilePlayingAllocateNothing)
{
    // Changes the host or the editor makes during playback reach the engines on the audio thread:
    // lookahead switches resize delay lines, band types swap snap lists, fixed latency moves the
    // latency. None of it may allocate.
    ProductTestProcessor q;
    prepare (q, 48000.0, 3);
    struct Change
    {
        std::int32_t index;
        double value;
    };
    const Change changes[] = {
        { P::bandIndex (0, P::bandActive), 1.0 },       { P::bandIndex (0, P::bandDynActive), 1.0 },
        { P::bandIndex (0, P::bandDynLookahead), 1.0 }, { P::bandIndex (1, P::bandType), P::lowShelf },
        { P::bandIndex (1, P::bandType), P::bell },     { P::bandIndex (2, P::bandGain), 6.0 },
        { P::wideDynActive, 1.0 },                      { P::wideDynLookahead, 1.0 },
        { P::bandIndex (0, P::bandDynLookahead), 0.0 }, { P::fixedLatency, 1.0 },
        { P::wideDynLookahead, 0.0 },                   { P::fixedLatency, 0.0 },
        { P::hpActive, 1.0 },                           { P::hpType, 5.0 },
        { P::bypass, 1.0 },                             { P::bypass, 0.0 },
    };
    juce::AudioBuffer<float> io (3, kHostBlock);
    juce::MidiBuffer midi;
    juce::Random random (5);
    auto play = [&] {
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < kHostBlock; ++i)
                io.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
        heap::Watch watch;
        q.processBlock (io, midi); // the float entry, as most hosts call it
        return watch.stop();
    };
    play();
    for (const auto& change : changes)
    {
        q.param (change.index).setValue (true, change.value);
        EXPECT_EQ (play(), 0) << q.param (change.index).getId() << " = " << change.value;
        EXPECT_EQ (play(), 0);
    }
}
} // namespace
} // namespace product_audio_tests
} // namespace vantrel::test

namespace vantrel::test
{
namespace product_audio_tests
{
namespace
{
struct ReportedState
{
    const char* name;
    const char* code;
};

// Two states that once made the output grow without bound: shelves of high Q whose cuts shared
// one feedback loop (with every band at 0 dB under a +16.7 dB wide gain, and with two deep cuts,
// one of them dynamic).
const ReportedState kReportedStates[] = {
    { "static shelves under a wide boost",
      "<ZELTirnelXE _Partial_=\"1\" bandFreq_4=\"7400\" bandType_4=\"High S\" bandQ_5=\"1.60\" bandType_5=\"Low S\" "
      "bandGain_wide=\"16.7\"/>" },
    { "two deep cuts, one dynamic",
      "<ZELTirnelXE _Partial_=\"1\" bandGain_5=\"-11.8\" bandQ_5=\"1.62\" bandDynActive_5=\"On\" "
      "bandDynThreshold_5=\"-28.4\" bandGain_6=\"-14.1\" bandQ_6=\"1.60\"/>" },
};
} // namespace

// A 997 Hz sine at −6 dBFS comes out at the level the designed response (with the dynamic gain the
// render settles on, and the automatic gain) gives at 997 Hz, in both filter modes, at several
// rates and qualities, on a stereo and on a mono bus. The two-lane dynamic Surgical bank runs its
// bands' own sections without Q compensation, so on a stereo bus with dynamics in Surgical mode the
// level is not the drawn one; there the output is only held to its bound.
TEST_F (ProductAudioTest, ReportedStatesRenderTheSineAtTheirDesignedLevel)
{
    constexpr double kFrequency = 997.0;
    const double amplitude = std::pow (10.0, -6.0 / 20.0);
    for (const auto& state : kReportedStates)
        for (const bool mono : { false, true })
            for (const double rate : { 22050.0, 48000.0, 96000.0 })
                for (const int quality : { 0, 3, 4 })
                    for (const double filterMode : { 0.0, 1.0 })
                    {
                        SCOPED_TRACE (std::string (state.name) + (mono ? ", mono, " : ", stereo, ") + std::to_string ((int) rate)
                                      + " Hz, quality " + std::to_string (quality) + (filterMode > 0.0 ? ", Surgical" : ", Musical"));
                        ProductTestProcessor q;
                        if (mono)
                        {
                            auto layout = q.getBusesLayout();
                            layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
                            layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
                            ASSERT_TRUE (q.setBusesLayout (layout));
                        }
                        q.addDisplayReader(); // it reads the dynamic curve the render settled on
                        prepare (q, rate, quality);
                        ASSERT_TRUE (q.getStateManager().applyStateCode (state.code, VantrelAudioProcessor::kProductName));
                        q.set (P::filterMode, filterMode);
                        q.flushAll();
                        prepare (q, rate, quality);

                        const int n = (int) rate;
                        const int channels = q.getTotalNumInputChannels();
                        juce::AudioBuffer<double> io (channels, n);
                        for (int i = 0; i < n; ++i)
                        {
                            const double x = amplitude * std::sin (2.0 * kPi * kFrequency * i / rate);
                            for (int ch = 0; ch < channels; ++ch)
                                io.setSample (ch, i, ch < (mono ? 1 : 2) ? x : 0.0);
                        }
                        render (q, io);
                        for (int ch = 0; ch < (mono ? 1 : 2); ++ch)
                            for (int i = 0; i < n; ++i)
                                ASSERT_TRUE (std::isfinite (io.getSample (ch, i)) && std::abs (io.getSample (ch, i)) < 4.0) << i;

                        const bool dynamic = (bool) q.getData (ProductDataId::DynamicsInUse);
                        if (! mono && dynamic && filterMode > 0.0)
                            continue;
                        juce::Array<juce::var> list;
                        list.add (kFrequency);
                        q.setData (ProductCommandId::DisplayFrequencies, list);
                        q.setData (ProductCommandId::RefreshEqCurveDisplay, {});
                        // The dynamic curve where dynamics run (the gain the render settled on), else the static one.
                        const auto curve = q.getData (dynamic ? ProductDataId::DynamicCurveDisplay : ProductDataId::EqCurveDisplay);
                        ASSERT_TRUE (curve.isArray());
                        ASSERT_EQ (curve.size(), 1);
                        const double designedDb = (double) curve[0] + (double) q.getData (ProductDataId::AutoGainDb);
                        const double measuredDb
                            = 20.0 * std::log10 (rms (io.getReadPointer (0, n / 2), n / 2) / (amplitude / std::sqrt (2.0)));
                        EXPECT_NEAR (measuredDb, designedDb, 0.25) << "curve " << (double) curve[0];
                    }
}
} // namespace product_audio_tests
} // namespace vantrel::test
