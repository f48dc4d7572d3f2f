// The engine's loudness meters: both in one pass of 256-bit vectors give, lane by lane, the bits
// each gives alone, at every block length and also when the two meters have different filters and
// states, silence, negative overshoot and NaN included. The output stage's gain lands on its
// target, and delta or solo listening passes the block through untouched.
#include "ChannelEngineTestSupport.h"

#include "dsp/engine/EnginePreparation.h"
#include "dsp/engine/OutputStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace vantrel::dsp
{
namespace
{
bool sameBits (const LoudnessMeter2& a, const LoudnessMeter2& b)
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

TEST (LoudnessMeterPair, OnePassEqualsTwoPassesToTheBit)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    for (const double rate : { 44100.0, 96000.0 })
        for (const std::int32_t n : { 1, 7, 32 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (n) + " samples");
            LoudnessMeter2 first, second;
            designLoudnessMeterFilters (first, rate);
            designLoudnessMeterFilters (second, rate * 2.0); // other filters in the high half
            for (auto* s : { &first.shelf, &first.highPass, &first.powerSmoother, &first.finalSmoother, &second.shelf,
                             &second.highPass, &second.powerSmoother, &second.finalSmoother })
            {
                s->x1 = { d (random), d (random) };
                s->x2 = { d (random), d (random) };
                s->y1 = { d (random), d (random) };
                s->y2 = { d (random), d (random) };
            }
            std::vector<Lanes2> x ((size_t) n), y ((size_t) n);
            for (std::int32_t i = 0; i < n; ++i)
            {
                x[(size_t) i] = { d (random), i == 2 ? std::numeric_limits<double>::quiet_NaN() : 0.0 };
                y[(size_t) i] = { 0.5 * d (random), -1.0e-3 };
            }

            auto wideFirst = first, wideSecond = second;
            auto wideX = x, wideY = y;
            measureLoudnessPair (wideFirst, wideX.data(), wideSecond, wideY.data(), n, true);
            measureLoudnessPair (first, x.data(), second, y.data(), n, false);
            EXPECT_EQ (std::memcmp (wideX.data(), x.data(), x.size() * sizeof (Lanes2)), 0);
            EXPECT_EQ (std::memcmp (wideY.data(), y.data(), y.size() * sizeof (Lanes2)), 0);
            EXPECT_TRUE (sameBits (wideFirst, first));
            EXPECT_TRUE (sameBits (wideSecond, second));
        }
}
// The single-lane pair (the input and output meters of the single-lane engine) runs as a
// wavefront of its sections across the block; every block length, the edges of the wavefront
// (blocks shorter than its depth) included, gives the lane pair's bits.
TEST (LoudnessMeterPair, SingleLaneWavefrontEqualsTheLanePairToTheBit)
{
    std::mt19937 random (9);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    for (const double rate : { 44100.0, 96000.0 })
    {
        LoudnessMeter first, second;
        designLoudnessMeterFilters (first, rate);
        designLoudnessMeterFilters (second, rate * 2.0);
        for (auto* s : { &first.shelf, &first.highPass, &first.powerSmoother, &first.finalSmoother, &second.shelf,
                         &second.highPass, &second.powerSmoother, &second.finalSmoother })
        {
            s->x1 = d (random), s->x2 = d (random), s->y1 = d (random), s->y2 = d (random);
        }
        auto wideFirst = first, wideSecond = second;
        // One meter after another over the same blocks: the states carried from block to block.
        for (const std::int32_t n : { 1, 2, 3, 4, 5, 7, 32, 1, 31 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (n) + " samples");
            std::vector<double> x ((size_t) n), y ((size_t) n);
            for (std::int32_t i = 0; i < n; ++i)
            {
                x[(size_t) i] = i == 2 ? std::numeric_limits<double>::quiet_NaN() : d (random);
                y[(size_t) i] = i % 3 == 0 ? -1.0e-3 : 0.5 * d (random);
            }
            auto wideX = x, wideY = y;
            measureLoudnessPair (wideFirst, wideX.data(), wideSecond, wideY.data(), n, true);
            measureLoudnessPair (first, x.data(), second, y.data(), n, false);
            EXPECT_EQ (std::memcmp (wideX.data(), x.data(), x.size() * sizeof (double)), 0);
            EXPECT_EQ (std::memcmp (wideY.data(), y.data(), y.size() * sizeof (double)), 0);
            EXPECT_EQ (std::memcmp (&wideFirst, &first, sizeof (first)), 0);
            EXPECT_EQ (std::memcmp (&wideSecond, &second, sizeof (second)), 0);
        }
    }
}
// The nonlinear difference stage: a block in one pass gives what the same samples give one at a
// time (its filters and the element carry their states across blocks), and each lane of the
// two-lane stage gives what a single-lane stage gives on that lane alone.
TEST (HysteresisStage, AnyBlockLengthAndEitherLaneTypeGiveTheSameBits)
{
    auto prepared = [] (auto& stage)
    {
        stage.preFilter.b0 = 0.05;
        stage.preFilter.b1 = 0.05;
        stage.preFilter.a1 = 0.9;
        stage.postFilter.b0 = 0.99;
        stage.postFilter.b1 = -0.99;
        stage.postFilter.a1 = 0.98;
        stage.preGain = 0.7;
        stage.outputTrim = 0.93;
    };
    std::mt19937 random (11);
    std::uniform_real_distribution<double> d (-1.5, 1.5);
    std::vector<Lanes2> input (400);
    for (auto& v : input)
        v = { d (random), 0.01 * d (random) };
    input[123].left = std::numeric_limits<double>::quiet_NaN();

    HysteresisStage2 single;
    prepared (single);
    std::vector<Lanes2> oneByOne = input;
    for (auto& v : oneByOne)
        processHysteresisStage (single, &v, 1, 0.8);

    for (const std::int32_t n : { 5, 32 })
    {
        SCOPED_TRACE (std::to_string (n) + " samples a block");
        HysteresisStage2 stereo;
        HysteresisStage left, right;
        prepared (stereo);
        prepared (left);
        prepared (right);
        std::vector<Lanes2> blocks = input;
        std::vector<double> l (input.size()), r (input.size());
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            l[i] = input[i].left;
            r[i] = input[i].right;
        }
        for (std::size_t i = 0; i < input.size(); i += static_cast<std::size_t> (n))
        {
            const auto m = static_cast<std::int32_t> (std::min<std::size_t> (static_cast<std::size_t> (n), input.size() - i));
            processHysteresisStage (stereo, blocks.data() + i, m, 0.8);
            processHysteresisStage (left, l.data() + i, m, 0.8);
            processHysteresisStage (right, r.data() + i, m, 0.8);
        }
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            ASSERT_EQ (std::memcmp (&blocks[i], &oneByOne[i], sizeof (Lanes2)), 0) << "sample " << i;
            ASSERT_EQ (std::memcmp (&blocks[i].left, &l[i], sizeof (double)), 0) << "sample " << i;
            ASSERT_EQ (std::memcmp (&blocks[i].right, &r[i], sizeof (double)), 0) << "sample " << i;
        }
    }
}

// The banks add the stage's output for their change back onto the input in one pass: the same bits
// as forming the difference, running the stage over it and adding it.
TEST (HysteresisStage, DifferenceFormEqualsTheThreeSteps)
{
    std::mt19937 random (12);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    HysteresisStage2 fused, steps;
    fused.preFilter.b0 = steps.preFilter.b0 = 0.05;
    fused.preFilter.b1 = steps.preFilter.b1 = 0.05;
    fused.preFilter.a1 = steps.preFilter.a1 = 0.9;
    fused.postFilter.b0 = steps.postFilter.b0 = 0.99;
    fused.postFilter.b1 = steps.postFilter.b1 = -0.99;
    fused.postFilter.a1 = steps.postFilter.a1 = 0.98;
    fused.preGain = steps.preGain = 0.7;
    fused.outputTrim = steps.outputTrim = 0.93;
    for (const std::int32_t n : { 32, 1, 17, 32 })
    {
        Lanes2 x[32], y[32], processed[32], difference[32];
        for (std::int32_t i = 0; i < n; ++i)
        {
            x[i] = y[i] = { d (random), d (random) };
            processed[i] = { x[i].left * 1.3 + 0.2 * d (random), x[i].right * 0.4 };
            difference[i] = processed[i] - y[i];
        }
        processHysteresisDifference (fused, processed, x, n, 0.8);
        processHysteresisStage (steps, difference, n, 0.8);
        for (std::int32_t i = 0; i < n; ++i)
        {
            const Lanes2 expected = y[i] + difference[i];
            ASSERT_EQ (std::memcmp (&x[i], &expected, sizeof (Lanes2)), 0) << "block of " << n << ", sample " << i;
        }
    }
}

// The stage sample by sample against its formulas: pre-emphasis y = c0·u + c1·x1 + c2·y1 added
// preGain times; the element u := x·k, v := u/r held to ±0.999, s the sign of v − v_prev,
// m := (m_prev/(1 − s·v_prev) − (v − v_prev))·(1 − s·v), out (m·r + 2·u)/k with k = level/10^(38/20);
// the de-emphasis and the trim. The scale r = 1 and k = 1 drive the element over its whole range,
// rising and falling, into the clamp, where the memory term carries most of the output.
TEST (HysteresisStage, FollowsItsFormulasSampleBySample)
{
    constexpr double kFullDrive = 79.4328234724282; // 10^(38/20): k = 1
    HysteresisStage stage;
    stage.inputScale = 1.0;
    stage.preFilter.b0 = 0.05;
    stage.preFilter.b1 = 0.05;
    stage.preFilter.a1 = 0.9;
    stage.postFilter.b0 = 0.99;
    stage.postFilter.b1 = -0.99;
    stage.postFilter.a1 = 0.98;
    stage.preGain = 0.7;
    stage.outputTrim = 0.93;

    std::mt19937 random (13);
    std::uniform_real_distribution<double> d (-0.6, 0.6);
    std::vector<double> x (600);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.8 * std::sin (0.05 * static_cast<double> (i)) + d (random);
    std::vector<double> y = x;
    for (std::size_t i = 0; i < y.size(); i += 32)
        processHysteresisStage (stage, y.data() + i, static_cast<std::int32_t> (std::min<std::size_t> (32, y.size() - i)), kFullDrive);

    double preX = 0.0, preY = 0.0, postX = 0.0, postY = 0.0, vPrev = 0.0, mPrev = 0.0, largestMemory = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double f = 0.05 * x[i] + 0.05 * preX + 0.9 * preY;
        preX = x[i];
        preY = f;
        const double u = x[i] + 0.7 * f;
        const double v = std::clamp (u, -0.999, 0.999);
        const double s = v < vPrev ? -1.0 : (v > vPrev ? 1.0 : 0.0);
        const double m = (mPrev / (1.0 - s * vPrev) - (v - vPrev)) * (1.0 - s * v);
        vPrev = v;
        mPrev = m;
        largestMemory = std::max (largestMemory, std::fabs (m));
        const double h = m + 2.0 * u;
        const double q = 0.99 * h - 0.99 * postX + 0.98 * postY;
        postX = h;
        postY = q;
        ASSERT_NEAR (y[i], 0.93 * q, 1e-12) << "sample " << i;
    }
    EXPECT_GT (largestMemory, 0.5);
}
} // namespace
} // namespace vantrel::dsp

namespace vantrel::dsp::output_stage_tests
{
namespace
{
template <typename T>
EngineT<T>& engineOf (DspEngine& engine)
{
    if constexpr (std::is_same_v<T, double>)
        return engine.mono;
    else
        return engine.stereo;
}

// A block of noise for the main signal and another for the dry one, as the chain hands them over.
template <typename T>
void fillBlocks (AudioBlockT<T>& dry, AudioBlockT<T>& main, std::mt19937& random)
{
    std::uniform_real_distribution<double> d (-0.5, 0.5);
    dry.count = main.count = 32;
    for (std::int32_t i = 0; i < main.count; ++i)
    {
        if constexpr (std::is_same_v<T, double>)
        {
            dry.samples[i] = d (random);
            main.samples[i] = d (random);
        }
        else
        {
            dry.samples[i] = { d (random), d (random) };
            main.samples[i] = { d (random), d (random) };
        }
    }
}

// Records without padding (samples, meters, saturator states) compare byte by byte.
template <typename T>
bool sameBytes (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

template <typename T>
bool sameSamples (const AudioBlockT<T>& a, const AudioBlockT<T>& b)
{
    return a.count == b.count && std::memcmp (a.samples, b.samples, sizeof (T) * static_cast<std::size_t> (a.count)) == 0;
}

struct GlideCase
{
    double rate, away, back;
};

// The gain moves away for 0.1 s and back for a second: it then stands exactly at its target, so
// at 0 dB the block leaves the stage as it came, bit for bit.
template <typename T>
void expectGlideLands (const GlideCase& c)
{
    auto engine = test::makeEngine ({ qualityInsaneMinus, c.rate, true });
    auto& e = engineOf<T> (*engine);
    ASSERT_EQ (e.appliedOutputGain, 1.0);
    std::mt19937 random (3);
    AudioBlockT<T> dry, main;
    const auto blocks = [&] (double seconds) { return static_cast<int> (seconds * c.rate / 32.0); };
    e.outputGain = c.away;
    for (int b = 0; b < blocks (0.1); ++b)
    {
        fillBlocks (dry, main, random);
        processOutputStage (e, dry, main, false);
    }
    e.outputGain = c.back;
    for (int b = 0; b < blocks (1.0); ++b)
    {
        fillBlocks (dry, main, random);
        processOutputStage (e, dry, main, false);
    }
    EXPECT_EQ (e.appliedOutputGain, c.back) << "short by " << c.back - e.appliedOutputGain;
    fillBlocks (dry, main, random);
    const AudioBlockT<T> in = main;
    processOutputStage (e, dry, main, false);
    for (std::int32_t i = 0; i < main.count; ++i)
    {
        const T expected = in.samples[i] * c.back;
        ASSERT_TRUE (sameBytes (main.samples[i], expected)) << "sample " << i;
    }
}

struct ListeningCase
{
    bool delta, solo;
};

// With delta or solo listening on, the block passes untouched: no saturation, no output gain, and
// neither the meters, the loudness ratio nor the saturator's state move. With both off the same
// setting (a saturating quality in Musical mode, +6 dB) changes the block and the meters.
template <typename T>
void expectListeningPassesThrough (const ListeningCase& c)
{
    auto engine = test::makeEngine ({ qualityPrecise, 48000.0, true });
    auto& e = engineOf<T> (*engine);
    ASSERT_TRUE (hasSaturationStages (e.quality));
    ASSERT_FALSE (e.core.surgical);
    e.outputGain = 2.0;
    e.delta = c.delta;
    e.solo = c.solo;
    const bool listening = c.delta || c.solo;
    std::mt19937 random (4);
    AudioBlockT<T> dry, main;
    for (int b = 0; b < 20; ++b)
    {
        fillBlocks (dry, main, random);
        const AudioBlockT<T> in = main;
        const auto inputMeter = e.inputMeter, outputMeter = e.outputMeter;
        const auto saturators = e.saturators;
        const double ratio = e.loudnessRatio, applied = e.appliedOutputGain;
        processOutputStage (e, dry, main, false);
        EXPECT_EQ (sameSamples (main, in), listening) << "block " << b;
        EXPECT_EQ (sameBytes (e.inputMeter, inputMeter) && sameBytes (e.outputMeter, outputMeter), listening) << "block " << b;
        if (listening)
        {
            EXPECT_EQ (e.loudnessRatio, ratio) << "block " << b;
            EXPECT_TRUE (sameBytes (e.saturators, saturators)) << "block " << b;
            EXPECT_EQ (e.appliedOutputGain, applied) << "block " << b;
        }
    }
}
} // namespace

TEST (OutputStage, GainGlideLandsOnItsTarget)
{
    const GlideCase cases[] = {
        { 48000.0, 2.0, 1.0 }, { 44100.0, 0.25, 1.0 }, { 8000.0, 3.0, 1.0 },
        { 192000.0, 10.0, 1.0 }, { 768000.0, 0.5, 1.0 }, { 48000.0, 1.0, 0.7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, gain " << c.away << " then " << c.back);
        {
            SCOPED_TRACE ("mono");
            expectGlideLands<double> (c);
        }
        {
            SCOPED_TRACE ("stereo");
            expectGlideLands<Lanes2> (c);
        }
    }
}

TEST (OutputStage, DeltaOrSoloListeningPassesTheBlockThrough)
{
    const ListeningCase cases[] = { { true, false }, { false, true }, { true, true }, { false, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "delta " << c.delta << ", solo " << c.solo);
        {
            SCOPED_TRACE ("mono");
            expectListeningPassesThrough<double> (c);
        }
        {
            SCOPED_TRACE ("stereo");
            expectListeningPassesThrough<Lanes2> (c);
        }
    }
}
} // namespace vantrel::dsp::output_stage_tests
