// Engine records: what the construction defaults do in a prepared engine, the two-lane layout rule,
// the lane type, the aligned buffers and the codes.
#include "dsp/base/EngineRecords.h"

#include "StereoEngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <memory>

using namespace vantrel::dsp;

namespace engine_records_tests
{
using namespace vantrel::dsp::test;

// What the construction defaults do: a DspEngine left at them and prepared at their rate passes
// a signal on either road unchanged but for its delay: no band, high-pass, low-pass or gain acts,
// the detectors stay out, the default quality oversamples and adds its gentle output stage, and
// the fixed latency the defaults switch on delays the output past the reference latency.
TEST (EngineRecords, APreparedEngineAtItsDefaultsPassesTheSignalDelayed)
{
    const auto engine = std::make_unique<DspEngine>();
    EXPECT_FALSE (monoEngineActive (*engine));
    constructDspEngine (*engine);
    setEngineSampleRate (*engine, engine->stereo.sampleRate);
    resetDspEngine (*engine);
    for (const bool mono : { false, true })
    {
        SCOPED_TRACE (mono ? "mono road" : "stereo road");
        if (mono)
        {
            engine->channelMode = channelMono;
            EXPECT_TRUE (monoEngineActive (*engine));
            updateLatency (*engine);
            resetDspEngine (*engine);
        }
        const std::int32_t factor = mono ? engine->mono.factor : engine->stereo.factor;
        const std::int32_t referenceLatency = mono ? engine->mono.referenceLatency : engine->stereo.referenceLatency;
        EXPECT_EQ (factor, oversamplingFactorFor (qualityPrecise, 44100.0));
        const auto latency = static_cast<std::size_t> (totalLatency (*engine));
        EXPECT_GT (static_cast<std::int32_t> (latency), referenceLatency);

        // An impulse lands at the latency with its height; the lanes keep apart.
        const double heights[2] = { 0.25, -0.125 };
        std::vector<double> outs[2];
        if (mono)
            outs[0] = render (*engine, impulse (latency + 600, heights[0]));
        else
        {
            const auto out = renderStereo (*engine, { impulse (latency + 600, heights[0]), impulse (latency + 600, heights[1]) });
            outs[0] = out.left;
            outs[1] = out.right;
        }
        for (int lane = 0; lane < (mono ? 1 : 2); ++lane)
        {
            EXPECT_EQ (argMaxAbs (outs[lane]), latency) << lane;
            EXPECT_NEAR (outs[lane][latency], heights[lane], 0.02 * std::fabs (heights[lane])) << lane;
        }

        // A tone in the audio band keeps its level, and nothing else comes out.
        resetDspEngine (*engine);
        const std::size_t length = latency + 4410;
        const auto tone = sine (length, 1000.0, 44100.0, 0.1);
        const auto out = mono ? render (*engine, tone) : renderStereo (*engine, { tone, tone }).left;
        const double level = toneAmplitude (out, latency, 4410, 1000.0, 44100.0);
        EXPECT_NEAR (20.0 * std::log10 (level / 0.1), 0.0, 0.01);
        double residual = 0.0;
        for (std::size_t i = latency; i < length; ++i)
            residual = std::max (residual, std::fabs (out[i] - tone[i - latency]));
        EXPECT_LT (residual, 1.0e-3);
    }

    engine->channelMode = channelDualMono;
    engine->perChannelPath = true;
    EXPECT_TRUE (monoEngineActive (*engine));
}

TEST (EngineRecords, TwoLaneRecordsPairTheStatesAndKeepOneSetOfCoefficients)
{
    // States first (pairs, left first), coefficients after them (single).
    static_assert (offsetof (BiquadSection, b0) == 4 * sizeof (double));
    static_assert (offsetof (BiquadSection2, b0) == 4 * sizeof (Lanes2));
    static_assert (sizeof (BiquadSection2) == sizeof (BiquadSection) + 4 * sizeof (double));
    static_assert (offsetof (FirstOrderSection2, x1) == 3 * sizeof (double));
    static_assert (offsetof (ThirdOrderSection2, b0) == 6 * sizeof (Lanes2));
    static_assert (offsetof (Lanes2, left) == 0 && offsetof (Lanes2, right) == sizeof (double));
    static_assert (sizeof (AudioBlock2::samples) == 33 * sizeof (Lanes2));
    static_assert (sizeof (AudioBlock::samples) / sizeof (double) == kMaxBlockSamples + 1);

    // Bank and core numbers stay single in the two-lane forms.
    static_assert (std::is_same_v<decltype (StereoCore::bandGains)::value_type, double>);
    static_assert (std::is_same_v<decltype (StereoBandBank::detectorMeters)::value_type, GainMeterState>);
    static_assert (std::is_same_v<decltype (StereoCore::gainSmoothers)::value_type, FirstOrderSection>);
    static_assert (std::is_same_v<decltype (StereoEngine::ratioSmoother), BiquadSection>);
    static_assert (std::is_same_v<decltype (BandFilterSet2::cachedSectionGains)::value_type, Lanes2>);
    static_assert (std::is_same_v<decltype (StereoEngine::dryMain), DelayLine2>);

    // Cores copy deeply (the smart operations work on private copies).
    ChannelCore core;
    core.bank.lookaheadLine.buffer.allocate (5);
    core.bank.lookaheadLine.length = 5;
    core.bank.lookaheadLine.buffer[2] = 0.5;
    ChannelCore copy = core;
    copy.bank.lookaheadLine.buffer[2] = -1.0;
    EXPECT_EQ (core.bank.lookaheadLine.buffer[2], 0.5);
    EXPECT_NE (copy.bank.lookaheadLine.buffer.data(), core.bank.lookaheadLine.buffer.data());
}

TEST (EngineRecords, LaneArithmeticKeepsTheLanesApart)
{
    const Lanes2 a (1.0, -2.0), b (3.0, 5.0);
    EXPECT_EQ (a + b, Lanes2 (4.0, 3.0));
    EXPECT_EQ (a - b, Lanes2 (-2.0, -7.0));
    EXPECT_EQ (a * b, Lanes2 (3.0, -10.0));
    EXPECT_EQ (0.5 * a, Lanes2 (0.5, -1.0));
    EXPECT_EQ (a * 2.0, Lanes2 (2.0, -4.0));
    EXPECT_EQ (1.0 - a, Lanes2 (0.0, 3.0));
    EXPECT_EQ (laneMin (a, b), Lanes2 (1.0, -2.0));
    EXPECT_EQ (laneMax (Lanes2 (4.0, -1.0), b), Lanes2 (4.0, 5.0));
    EXPECT_EQ (laneMean (b), 4.0);
    EXPECT_EQ (laneMean (7.0), 7.0);
    EXPECT_EQ (Lanes2 (1.5), Lanes2 (1.5, 1.5));
    EXPECT_EQ (laneAt (b, 0), 3.0);
    EXPECT_EQ (laneAt (b, 1), 5.0);
    static_assert (laneCount<double> == 1 && laneCount<Lanes2> == 2);

    // One templated step serves both layouts with identical per-lane results.
    auto step = [] (auto& s, auto x)
    {
        auto y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 + s.a1 * s.y1 + s.a2 * s.y2;
        s.x2 = s.x1; s.x1 = x; s.y2 = s.y1; s.y1 = y;
        return y;
    };
    BiquadSection left, right;
    BiquadSection2 both;
    for (auto* c : { &left, &right })
    {
        c->b0 = 0.3; c->b1 = 0.2; c->b2 = 0.1; c->a1 = 0.5; c->a2 = -0.25;
    }
    both.b0 = 0.3; both.b1 = 0.2; both.b2 = 0.1; both.a1 = 0.5; both.a2 = -0.25;
    for (int n = 0; n < 50; ++n)
    {
        const double l = std::sin (0.1 * n), r = (n % 7) - 3.0;
        const Lanes2 y = step (both, Lanes2 (l, r));
        EXPECT_EQ (y.left, step (left, l));
        EXPECT_EQ (y.right, step (right, r));
    }
}

// The lane pair computes both lanes in one vector register: each lane must give exactly what the
// scalar form gives, also where the choice of operand matters (signed zeros, NaN) for the minimum,
// maximum, root and mask that the detectors and banks use.
TEST (EngineRecords, VectorLaneHelpersMatchTheScalarFormsLaneByLane)
{
    const double nan = std::nan ("");
    const double values[] = { 0.0, -0.0, 1.5, -2.25, 1.0e-300, nan, 3.0 };
    auto same = [] (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    for (const double a : values)
        for (const double b : values)
        {
            SCOPED_TRACE (testing::Message() << a << " " << b);
            const Lanes2 x (a, b), y (b, a);
            EXPECT_TRUE (same (laneMin (x, y).left, std::min (a, b)));
            EXPECT_TRUE (same (laneMin (x, y).right, std::min (b, a)));
            EXPECT_TRUE (same (laneMax (x, y).left, std::max (a, b)));
            EXPECT_TRUE (same (laneMax (x, y).right, std::max (b, a)));
            EXPECT_TRUE (same (laneRootOfPositive (x).left, std::sqrt (a > 0.0 ? a : 0.0)));
            EXPECT_TRUE (same (laneAtMostMask (x, y).left, a <= b ? 1.0 : 0.0));
            EXPECT_TRUE (same (laneAtMostMask (x, y).right, b <= a ? 1.0 : 0.0));
            EXPECT_TRUE (same ((x / y).left, a / b));
            EXPECT_TRUE (same ((x / 3.0).right, b / 3.0));
            EXPECT_TRUE (same ((-x).left, -a));
        }
}

TEST (EngineRecords, AlignedBuffersAreZeroedAlignedAndRoundedUp)
{
    struct Case { std::size_t requested; std::size_t capacity; };
    for (const auto& c : { Case { 0, 0 }, Case { 1, 8 }, Case { 8, 8 }, Case { 23, 24 }, Case { 378, 384 } })
    {
        AlignedBuffer<Lanes2> buffer (c.requested);
        EXPECT_EQ (buffer.capacity(), c.capacity);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (buffer.data()) % 16, 0u);
        for (std::size_t i = 0; i < buffer.capacity(); ++i)
            EXPECT_EQ (buffer[i], Lanes2 {});
    }
    AlignedBuffer<double> a (3);
    a[1] = 2.0;
    AlignedBuffer<double> b = a;
    b[1] = 3.0;
    EXPECT_EQ (a[1], 2.0);
    AlignedBuffer<double> moved = std::move (b);
    EXPECT_TRUE (b.empty());
    EXPECT_EQ (moved[1], 3.0);
    moved.clear();
    EXPECT_EQ (moved[1], 0.0);
    moved.release();
    EXPECT_TRUE (moved.empty());
    EXPECT_EQ (moved.capacity(), 0u);
}

TEST (EngineRecords, CodesAndTheirRules)
{
    struct Case { std::int32_t quality; double rate; std::int32_t factor; };
    const Case cases[] = {
        { qualityEco, 44100, 2 },         { qualityEco, 96000, 1 },          { qualityEco, 192000, 1 },
        { qualityPrecise, 48000, 4 },     { qualityPrecise, 88200, 2 },      { qualityPrecise, 176400, 1 },
        { qualityInsane, 44100, 8 },      { qualityInsane, 96000, 4 },       { qualityInsane, 192000, 2 },
        { qualityPreciseMinus, 44100, 4 }, { qualityInsaneMinus, 48000.5, 4 }, { 17, 44100, 8 },
        { -1, 96000, 4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (oversamplingFactorFor (c.quality, c.rate), c.factor) << c.quality << " at " << c.rate;

    for (std::int32_t mode = 0; mode <= 8; ++mode)
        EXPECT_EQ (runsStereoEngine (mode), mode == 1 || mode == 6) << mode;
    for (std::int32_t mode = 0; mode <= 4; ++mode)
        EXPECT_EQ (hasDynamicGain (mode), mode >= 3) << mode;
    EXPECT_TRUE (hasSaturationStages (qualityPrecise) && hasSaturationStages (qualityInsane));
    EXPECT_FALSE (hasSaturationStages (qualityEco) || hasSaturationStages (qualityPreciseMinus)
                  || hasSaturationStages (qualityInsaneMinus));
    EXPECT_TRUE (hasBaseRateHighPass (qualityEco));
    EXPECT_FALSE (hasBaseRateHighPass (qualityInsaneMinus));
    EXPECT_EQ (kAnalyzerGain, std::exp (kNeperPerDb * -9.708000000000006));
    EXPECT_NEAR (kDbPerNeper * kNeperPerDb, 1.0, 1e-15);
}
} // namespace engine_records_tests
