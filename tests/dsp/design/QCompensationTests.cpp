// Surgical Q-compensation weights against their tabulated values, and the detector level measure
// against flat, scaled and band-limited responses.
#include "dsp/design/QCompensation.h"
#include "dsp/design/Weighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace vantrel::dsp;

namespace
{
constexpr double kPi = 3.141592653589793;

// A bank with its plain weighting and its points at a core rate, as a prepared core has them.
template <typename T>
std::unique_ptr<BandBankT<T>> preparedBank (double rate)
{
    auto bank = std::make_unique<BandBankT<T>>();
    initResponseWeighting (bank->plainWeighting, false, 10.0, 40000.0);
    computeUnitCirclePoints (bank->plainWeightingPoints, bank->plainWeighting.frequencies.data(),
                             bank->plainWeighting.pointCount, rate);
    bank->coreRate = rate;
    return bank;
}

// A band-pass (constant peak gain 1) at f with the given Q, feedback stored added.
template <typename T>
void bandPass (BiquadSectionT<T>& s, double f, double q, double rate)
{
    const double w0 = 2.0 * kPi * f / rate;
    const double alpha = std::sin (w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    s.b0 = alpha / a0;
    s.b1 = 0.0;
    s.b2 = -alpha / a0;
    s.a1 = 2.0 * std::cos (w0) / a0;
    s.a2 = -(1.0 - alpha) / a0;
}
} // namespace

TEST (QCompensation, WeightsMatchTheirTable)
{
    struct Case { std::int32_t code; double gain; double q; double weight; };
    const Case cases[] = {
        { qCompBell, 1.0, 1.0, 0.98151527396 },
        { qCompBell, 2.0, 1.0, 0.47396953277 },
        { qCompBell, 0.5, 1.0, 0.47396953277 },
        { qCompBell, 4.0, 0.3, 0.0015449485760 },
        { qCompBell, 9.0, 7.0, -0.58124205539 },
        { qCompBell, 12.0, 1.0, -0.58124205539 },
        { qCompBell, 1.0 / 12.0, 1.0, -0.58124205539 },
        { qCompShelf, 1.0, 1.0, 1.0135218270 },
        { qCompShelf, 2.0, 1.0, 0.46114226900 },
        { qCompShelf, 4.0, 1.0, -0.0022284390000 },
        { qCompShelf, 8.0, 1.0, -0.0022284390000 },
        { qCompShelf, 0.125, 1.0, -0.0022284390000 },
        { qCompShelf, 1.0, 0.5, 1.0503109835 },
        { qCompShelf, 2.0, 0.5, 0.50178280988 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (qCompensation (c.code, c.gain, c.q), c.weight, 1e-10 * std::max (1.0, std::abs (c.weight)) + 1e-13)
            << "code " << c.code << " gain " << c.gain << " Q " << c.q;
}

TEST (QCompensation, OtherCodesWeighOne)
{
    for (std::int32_t code : { std::int32_t { qCompNone }, 3, -1, 1000 })
        for (double gain : { 0.0, 0.01, 1.0, 4.0, 1e9 })
            for (double q : { 0.1, 1.0, 12.0 })
                EXPECT_EQ (qCompensation (code, gain, q), 1.0);
}

TEST (QCompensation, WeightsStayFiniteForEveryInput)
{
    const double specials[] = { 0.0, -0.0, 1e-320, 1e-12, 0.1, 1.0, 3.99, 100.0, 1e300,
                                std::numeric_limits<double>::infinity(), -2.0,
                                std::numeric_limits<double>::quiet_NaN() };
    for (std::int32_t code : { qCompBell, qCompShelf })
        for (double gain : specials)
            for (double q : { 0.1, 0.5, 3.0, 12.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity() })
                EXPECT_TRUE (std::isfinite (qCompensation (code, gain, q))) << code << " " << gain << " " << q;

    // The folded gain is limited, so beyond the limit a deeper cut weighs like the limit.
    EXPECT_EQ (qCompensation (qCompBell, 0.0, 1.0), qCompensation (qCompBell, 9.0, 1.0));
    EXPECT_EQ (qCompensation (qCompShelf, 0.0, 2.0), qCompensation (qCompShelf, 4.0, 2.0));
}

TEST (QCompensation, LevelOfFlatAndScaledDetectorSections)
{
    auto bank = preparedBank<double> (96000.0);
    // Identity detector: level 1, normalisation 1.
    for (std::uint32_t band = 0; band < 6; ++band)
        EXPECT_NEAR (bandResponseLevel (*bank, band), 1.0, 1e-12);

    // A section of constant magnitude g measures g.
    bank->detectorSections[2].b0 = 0.25;
    EXPECT_NEAR (bandResponseLevel (*bank, 2), 0.25, 1e-12);
    EXPECT_NEAR (detectorLevelNormFor (bandResponseLevel (*bank, 2)), 4.0, 1e-11);

    // Narrower detectors pass less of a 1/f signal: the measure falls with Q.
    double previous = 1.0;
    for (double q : { 0.3, 1.0, 3.0, 10.0 })
    {
        bandPass (bank->detectorSections[0], 1000.0, q, bank->coreRate);
        const double level = bandResponseLevel (*bank, 0);
        EXPECT_LT (level, previous) << q;
        EXPECT_GT (level, 0.0);
        previous = level;
    }
}

TEST (QCompensation, WideBandLevelCountsTheBandsFromStickyOn)
{
    auto bank = preparedBank<double> (48000.0);
    for (std::size_t b = 0; b < 6; ++b)
        bank->detectorComplements[b].b0 = 0.5; // each complement halves the level when it counts

    struct Case { std::array<std::int32_t, 6> modes; double level; };
    const Case cases[] = {
        { { 0, 0, 0, 0, 0, 0 }, 1.0 },
        { { 1, 1, 1, 1, 1, 1 }, 1.0 },
        { { 2, 0, 1, 0, 0, 0 }, 0.5 },
        { { 0, 3, 0, 0, 0, 0 }, 0.5 },
        { { 0, 0, 0, 0, 4, 0 }, 0.5 },
        { { 2, 3, 4, 1, 0, 2 }, 0.0625 },
    };
    for (const auto& c : cases)
    {
        bank->bandMode = c.modes;
        for (std::uint32_t band : { 6u, 7u, 1000u })
            EXPECT_NEAR (bandResponseLevel (*bank, band), c.level, 1e-12) << band;
    }

    // The two-lane bank measures the same.
    auto bank2 = preparedBank<Lanes2> (48000.0);
    bank2->bandMode = cases[5].modes;
    for (std::size_t b = 0; b < 6; ++b)
        bank2->detectorComplements[b].b0 = 0.5;
    bandPass (bank2->detectorSections[3], 300.0, 2.0, 48000.0);
    bandPass (bank->detectorSections[3], 300.0, 2.0, 48000.0);
    EXPECT_EQ (bandResponseLevel (*bank2, 6), bandResponseLevel (*bank, 6));
    EXPECT_EQ (bandResponseLevel (*bank2, 3), bandResponseLevel (*bank, 3));
}

TEST (QCompensation, UnpreparedOrDegenerateBanksNormaliseSafely)
{
    // Before preparation the weighting points are empty: the measure is neutral.
    BandBank fresh;
    EXPECT_EQ (bandResponseLevel (fresh, 0), 1.0);
    EXPECT_EQ (bandResponseLevel (fresh, 6), 1.0);

    // A detector that passes nothing would normalise to infinity; the norm stays 1 instead.
    auto bank = preparedBank<double> (44100.0);
    bank->detectorSections[1].b0 = 0.0;
    const double level = bandResponseLevel (*bank, 1);
    EXPECT_EQ (level, 0.0);
    EXPECT_EQ (detectorLevelNormFor (level), 1.0);
    EXPECT_EQ (detectorLevelNormFor (std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_EQ (detectorLevelNormFor (std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ (detectorLevelNormFor (1e-320), 1.0);
    EXPECT_EQ (detectorLevelNormFor (0.5), 2.0);
}
