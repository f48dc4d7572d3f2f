// Timing of the dynamics: one-pole coefficients from times against their cutoffs and against the
// decay they promise (10 dB in the set time), and setBandDynamics reaching every detector it names
// in both cores at each core's own rate.
#include "dsp/design/DynamicsTiming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace vantrel::dsp;

namespace
{
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Samples until a unit step's complement (1 − step response) falls by 10 dB.
int samplesToFallTenDb (const TimeSectionCoefficients& c)
{
    // The recurrence starts from rest, and the input is 1 from the first sample on, so n counts
    // that first sample as 1.
    double x1 = 0.0, y1 = 0.0;
    // The complement has fallen 10 dB when 1 − y = 10^(−0.5) ≈ 0.3162, so the step response has to
    // reach about 0.6838.
    const double target = 1.0 - std::pow (10.0, -10.0 / 20.0);
    for (int n = 1; n < 100000000; ++n)
    {
        // The feedback term is added, so a positive a1 is the pole itself and the DC gain is (b0 +
        // b1) / (1 − a1).
        const double y = c.b0 * 1.0 + c.b1 * x1 + c.a1 * y1;
        x1 = 1.0;
        y1 = y;
        if (y >= target)
            return n;
    }
    // A section that does not reach the target ends here; −1 lies far outside the tolerance around
    // any expected count, so the caller's comparison fails.
    return -1;
}
} // namespace

TEST (DynamicsTiming, CutoffAndNormalisedRate)
{
    struct Case { double ms; double rate; double hz; double nu; };
    // A fall of 10 dB in t seconds means exp(−2πft) = 10^(−1/2), hence f = ln(10) / (4πt): 10 ms
    // gives 18.3234 Hz, and divided by 96000 that is 0.000190869. The third case doubles the time
    // and halves the rate, so its normalised rate is the same.
    const Case cases[] = {
        { 10.0, 96000.0, 18.3233899719857, 0.000190868645541518 },
        { 1.0, 44100.0, 183.233899719857, 0.00415496371246841 },
        { 20.0, 48000.0, 9.16169498599285, 0.000190868645541518 },
    };
    for (const auto& k : cases)
    {
        EXPECT_NEAR (timeCutoffHz (k.ms), k.hz, 1e-9 * k.hz);
        const TimeSectionCoefficients c = timeSectionCoefficients (k.ms, k.rate);
        EXPECT_NEAR (c.rate, k.nu, 1e-10 * k.nu);
        // Bilinear one-pole without prewarping: unity gain at DC, coefficients from k = 1/(πν).
        const double kk = 2.0 / (2.0 * 3.141592653589793 * k.nu);
        // For the first case k ≈ 1667.7, so b0 ≈ 0.000599. The coefficients are this small for
        // long times, which is why the bound is absolute and tight.
        EXPECT_NEAR (c.b0, 1.0 / (kk + 1.0), 1e-15);
        EXPECT_EQ (c.b1, c.b0);
        // Unity gain at DC means a steady level comes out unchanged, whatever the time setting.
        EXPECT_NEAR ((c.b0 + c.b1) / (1.0 - c.a1), 1.0, 1e-12);
    }
}

// The time names the 10 dB fall of the release (and rise of the attack).
TEST (DynamicsTiming, SectionFallsTenDbInTheSetTime)
{
    struct Case { double ms; double rate; };
    const Case cases[] = { { 10.0, 96000.0 }, { 80.0, 44100.0 }, { 3000.0, 352800.0 }, { 1.0, 48000.0 } };
    for (const auto& k : cases)
    {
        const int n = samplesToFallTenDb (timeSectionCoefficients (k.ms, k.rate));
        // 10 ms at 96 kHz is 960 samples.
        const double expected = k.ms / 1000.0 * k.rate;
        // One percent covers the bilinear mapping, and the extra sample covers counting in whole
        // samples: 1 ms at 48 kHz expects 48 samples, give or take 1.48.
        EXPECT_NEAR (n, expected, 0.01 * expected + 1.0) << k.ms << " ms at " << k.rate;
    }
}

TEST (DynamicsTiming, TooShortOrInvalidTimesPassThrough)
{
    struct Case { double ms; double rate; };
    // The first two cases are too short for their rate: 0.01 ms is a cutoff of 18323 Hz, which at
    // 22050 Hz is a normalised rate of 0.83, beyond Nyquist at 0.5. The others are times or rates
    // that cannot give a cutoff at all.
    const Case cases[] = {
        { 0.0005, 44100.0 }, { 0.01, 44100.0 * 0.5 }, { 0.0, 44100.0 }, { -5.0, 44100.0 }, { kNan, 44100.0 },
        { kInf, 44100.0 }, { 10.0, 0.0 }, { 10.0, kNan },
    };
    for (const auto& k : cases)
    {
        const TimeSectionCoefficients c = timeSectionCoefficients (k.ms, k.rate);
        // With b0 = 1 and the other two at 0 the section returns its input, so an unusable time
        // acts as an instant one.
        EXPECT_EQ (c.b0, 1.0) << k.ms << " ms at " << k.rate;
        EXPECT_EQ (c.b1, 0.0);
        EXPECT_EQ (c.a1, 0.0);
        EXPECT_TRUE (std::isfinite (c.rate));
        // The reported rate stays finite and at or above 0.5 even for NaN input, consistent with a
        // section that does no smoothing.
        EXPECT_GE (c.rate, 0.5);
    }
    // The attack range 0.01..500 ms and release range 10..3000 ms stay finite at every core rate.
    for (double rate : { 44100.0, 88200.0, 384000.0, 768000.0 })
        for (double ms : { 0.01, 0.1, 1.0, 500.0, 3000.0 })
        {
            // The tightest case is 0.01 ms at 44100 Hz, with a normalised rate of about 0.416,
            // still below 0.5. A pole magnitude under 1 makes the section's memory decay.
            const TimeSectionCoefficients c = timeSectionCoefficients (ms, rate);
            EXPECT_TRUE (std::isfinite (c.b0) && std::isfinite (c.a1) && std::abs (c.a1) < 1.0);
        }
}

TEST (DynamicsTiming, BandDynamicsReachBothCores)
{
    auto engine = std::make_unique<DspEngine>();
    // The two cores get different rates, so coefficients computed once and copied to both would
    // fail one of the two checks.
    engine->stereo.core.bank.coreRate = 176400.0;
    engine->mono.core.bank.coreRate = 88200.0;

    setBandDynamics (*engine, 2, false, 1, 1, 4.0, 5.0, 150.0);

    auto check = [] (const auto& bank, double rate)
    {
        const auto& d = bank.ownDetectors[2];
        const TimeSectionCoefficients attack = timeSectionCoefficients (5.0, rate);
        const TimeSectionCoefficients release = timeSectionCoefficients (150.0, rate);
        // The comparisons are exact because the same function is called with the same time and
        // rate; a rate taken from the wrong core shows up here.
        EXPECT_EQ (d.attackRate, attack.rate);
        EXPECT_EQ (d.attack.b0, attack.b0);
        EXPECT_EQ (d.attack.a1, attack.a1);
        EXPECT_EQ (d.releaseRate, release.rate);
        EXPECT_EQ (d.release.a1, release.a1);
        EXPECT_EQ (d.releaseType, 1);
        EXPECT_EQ (d.direction, 1);
        EXPECT_EQ (d.ratioCurve.row, ratioTableRow (4.0));
        EXPECT_EQ (d.rangeFactor, dynamicsRangeFactor (false, 4.0));
        // Neighbours, the wide band and the wide-linked detectors are untouched.
        EXPECT_EQ (bank.ownDetectors[1].attackRate, 0.0);
        // A rate of 0 is the value these detectors start with, and a valid time gives a rate above
        // 0, so 0 marks a detector that was not written.
        EXPECT_EQ (bank.ownDetectors[kWideBand].attackRate, 0.0);
        for (const auto& linked : bank.wideLinkedDetectors)
            EXPECT_EQ (linked.attackRate, 0.0);
    };
    check (engine->stereo.core.bank, 176400.0);
    check (engine->mono.core.bank, 88200.0);
}

TEST (DynamicsTiming, WideBandAlsoSetsTheLinkedDetectors)
{
    auto engine = std::make_unique<DspEngine>();
    setBandDynamics (*engine, kWideBand, true, 0, 0, 11.0, 8.0, 200.0);

    auto check = [] (const auto& bank)
    {
        const TimeSectionCoefficients attack = timeSectionCoefficients (8.0, bank.coreRate);
        auto expectSet = [&] (const auto& d)
        {
            EXPECT_EQ (d.attackRate, attack.rate);
            EXPECT_EQ (d.attack.b0, attack.b0);
            EXPECT_EQ (d.releaseRate, timeSectionCoefficients (200.0, bank.coreRate).rate);
            EXPECT_TRUE (d.ratioCurve.fixed);
            EXPECT_TRUE (d.powerCurve.fixed);
            EXPECT_EQ (d.direction, 0);
        };
        expectSet (bank.ownDetectors[kWideBand]);
        for (const auto& linked : bank.wideLinkedDetectors)
            expectSet (linked);
        // The ordinary bands have to keep their initial 0; setting the wide band spreads to the
        // linked detectors but not to these.
        for (int b = 0; b < kBandCount; ++b)
            EXPECT_EQ (bank.ownDetectors[static_cast<std::size_t> (b)].attackRate, 0.0);
    };
    check (engine->stereo.core.bank);
    check (engine->mono.core.bank);
}

TEST (DynamicsTiming, BandsOutsideTheBankAreIgnored)
{
    auto engine = std::make_unique<DspEngine>();
    // One index below the range and two above it. Used as a subscript without a check, they would
    // write outside the detector array.
    for (int band : { -1, 7, 1000 })
        setBandDynamics (*engine, band, false, 1, 1, 2.0, 5.0, 100.0);
    for (const auto& d : engine->mono.core.bank.ownDetectors)
        EXPECT_EQ (d.attackRate, 0.0);
    for (const auto& d : engine->stereo.core.bank.wideLinkedDetectors)
        EXPECT_EQ (d.releaseRate, 0.0);
}
