// The gain-change follower: its dB mapping, the lane rule of the two-lane block, the instant/smoothed
// choice by direction, and silence settling on exact zeros.
#include "dsp/design/Envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vantrel::dsp;

namespace envelope_tests
{
namespace
{
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

AudioBlock constantBlock (double g, int count = kMaxBlockSamples)
{
    AudioBlock b;
    for (int i = 0; i < count; ++i)
        b.samples[i] = g;
    b.count = count;
    return b;
}

// A follower that passes the block through (so m is the block's minimum) and smooths release
// with a slow one-pole of DC gain 1.
GainMeterState passThroughFollower()
{
    GainMeterState s;
    s.b0 = 1.0;
    s.b1 = 0.0;
    s.a1 = 0.0;
    s.c0 = 0.05;
    s.c1 = 0.05;
    s.c2 = 0.9;
    return s;
}

bool subnormal (double v) { return std::fpclassify (v) == FP_SUBNORMAL; }
} // namespace

TEST (Envelope, GainToDb)
{
    struct Case { double m; double db; double tolerance; };
    const Case cases[] = {
        { 1.0, -0.053, 0.0005 }, { 1.02, 8.685889638065035 * std::log (1.02), 1e-12 }, { 0.0, -100.0, 1e-9 },
        { -1.0, -100.0, 1e-9 }, { kNan, -100.0, 1e-9 }, { 1e-5, -100.0, 1e-9 }, { 1e-7, -100.0, 1e-9 },
        { 0.05, 20.0 * std::log10 (0.05), 1e-9 }, { 3.0, 20.0 * std::log10 (3.0), 1e-9 },
    };
    for (const auto& k : cases)
        EXPECT_NEAR (envelopeGainToDb (k.m), k.db, k.tolerance) << "m = " << k.m;
    EXPECT_NEAR (envelopeGainToDb (1.02), 0.172, 0.0005);
    // The polynomial follows 20·log10 within about 0.1 dB over its range.
    for (double m = 0.1; m <= 1.01; m += 0.001)
        EXPECT_NEAR (envelopeGainToDb (m), 20.0 * std::log10 (m), 0.11) << "m = " << m;
}

TEST (Envelope, TwoLaneBlockMetersTheMeanOfTheLaneMinima)
{
    GainMeterState s = passThroughFollower();
    AudioBlock2 b;
    b.count = 4;
    const double left[] = { 0.8, 0.5, 0.9, 1.0 };
    const double right[] = { 0.9, 1.0, 0.95, 0.92 };
    for (int i = 0; i < 4; ++i)
        b.samples[i] = Lanes2 (left[i], right[i]);
    const EnvelopeResult r = processEnvelopeBlock (s, b, false);
    EXPECT_NEAR (r.db, envelopeGainToDb (0.7), 1e-12);
    EXPECT_EQ (s.x1, Lanes2 (1.0, 0.92));
    EXPECT_EQ (s.y1, Lanes2 (1.0, 0.92));
}

TEST (Envelope, SingleLaneKeepsTheSecondLaneClear)
{
    GainMeterState s = passThroughFollower();
    processEnvelopeBlock (s, constantBlock (0.5), false);
    EXPECT_EQ (s.x1.right, 0.0);
    EXPECT_EQ (s.y1.right, 0.0);
    EXPECT_EQ (s.y1.left, 0.5);
}

// A change in the direction of the attack shows at once, the release goes through the smoother.
TEST (Envelope, AttackIsInstantReleaseIsSmoothed)
{
    struct Case { bool risingFlag; double from; double to; bool smoothed; };
    const Case cases[] = {
        { false, 1.0, 0.5, false }, // compressor: the gain falls (attack) → instant
        { false, 0.5, 1.0, true },  // compressor: the gain recovers (release) → smoothed
        { true, 0.5, 1.0, false },  // expander: the gain rises (attack) → instant
        { true, 1.0, 0.5, true },   // expander: the gain falls back (release) → smoothed
    };
    for (const auto& k : cases)
    {
        GainMeterState s = passThroughFollower();
        processEnvelopeBlock (s, constantBlock (k.from), k.risingFlag);
        s.held = s.value = s.lastDb = envelopeGainToDb (k.from); // settled on `from`
        const EnvelopeResult r = processEnvelopeBlock (s, constantBlock (k.to), k.risingFlag);
        const double target = envelopeGainToDb (k.to);
        EXPECT_EQ (r.smoothed, k.smoothed) << k.risingFlag << " " << k.from << " → " << k.to;
        EXPECT_EQ (r.db, target);
        EXPECT_EQ (s.lastDb, target);
        EXPECT_EQ (s.held, s.value);
        if (k.smoothed)
            EXPECT_NEAR (s.value, 0.05 * target + 0.95 * envelopeGainToDb (k.from), 1e-12);
        else
            EXPECT_EQ (s.value, target);
    }
}

TEST (Envelope, EmptyAndOversizedBlocks)
{
    GainMeterState s = passThroughFollower();
    processEnvelopeBlock (s, constantBlock (0.5), false);
    AudioBlock empty;
    empty.count = 0;
    const EnvelopeResult r = processEnvelopeBlock (s, empty, false);
    EXPECT_EQ (r.db, envelopeGainToDb (0.5)); // re-shows the last smoothed value

    AudioBlock oversized = constantBlock (0.5);
    oversized.samples[kMaxBlockSamples] = 0.01; // the spare slot is never read
    oversized.count = 1000;
    EXPECT_EQ (processEnvelopeBlock (s, oversized, false).db, envelopeGainToDb (0.5));
}

// Gains of 0 (a closed gate) through a slow smoothing section: the state decays to exact zeros
// without passing through subnormal numbers, and a NaN gain does not stick in the state.
TEST (Envelope, SilenceStaysSilence)
{
    GainMeterState s = passThroughFollower();
    s.b0 = s.b1 = 0.001;
    s.a1 = 0.998;
    processEnvelopeBlock (s, constantBlock (1.0), false);
    bool sawSubnormal = false;
    for (int block = 0; block < 400000 && s.y1.left != 0.0; ++block)
    {
        const EnvelopeResult r = processEnvelopeBlock (s, constantBlock (0.0), false);
        sawSubnormal = sawSubnormal || subnormal (s.y1.left) || subnormal (s.x1.left) || subnormal (s.value)
                       || subnormal (r.db);
    }
    EXPECT_EQ (s.y1.left, 0.0);
    EXPECT_FALSE (sawSubnormal);
    EXPECT_NEAR (processEnvelopeBlock (s, constantBlock (0.0), false).db, -100.0, 1e-9);

    processEnvelopeBlock (s, constantBlock (kNan), false);
    EXPECT_TRUE (std::isfinite (s.y1.left));
    EXPECT_TRUE (std::isfinite (s.value));
    processEnvelopeBlock (s, constantBlock (1.0), false);
    EXPECT_TRUE (std::isfinite (s.value));
}
} // namespace envelope_tests
