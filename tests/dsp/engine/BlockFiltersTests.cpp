// The blend weights of the detectors: the form that divides only near the blend gives the
// weight of the quotient to the bit, at the edges of the blend, inside it, at silence and beyond.
#include "dsp/engine/BlockFilters.h"
#include "dsp/engine/ChainConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace vantrel::dsp;

namespace
{
void expectSameWeight (double x, double reference, double offset, double span)
{
    SCOPED_TRACE (testing::Message() << "x " << x << " reference " << reference << " offset " << offset);
    const double quotient = excessWeight (x / reference - offset, span);
    EXPECT_EQ (quotientExcessWeight (x, reference, offset, span), quotient);
    if (offset == 1.0)
    {
        EXPECT_EQ (quotientExcessWeight (x, reference, span), quotient);
    }
}
} // namespace

TEST (QuotientExcessWeight, EqualsTheWeightOfTheQuotientToTheBit)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan ("");
    const double denormal = std::numeric_limits<double>::denorm_min();
    for (const double offset : { 1.0, 10.0, kReleaseSpeedUp })
    {
        const double span = offset == 1.0 ? 0.025 : 10.0;
        // The edges of the blend and their neighbours, silence, signs, infinities, not a number.
        for (const double reference : { 1.0, 0.37, 3.0e-12, 2.5e7, 1.0e-290, 2.0e-308, denormal, 0.0, -1.0, inf, nan })
            for (const double q : { 0.0, 0.5, offset, offset + span, 1.5 * (offset + span), -2.0, inf, nan })
                for (const double nudge : { -1.0, 0.0, 1.0 })
                {
                    const double x = q * reference;
                    const double step = nudge == 0.0 || ! std::isfinite (x) ? x : std::nextafter (x, nudge * inf);
                    expectSameWeight (step, reference, offset, span);
                }

        // Inside and around the blend at random.
        std::mt19937 random (3);
        std::uniform_real_distribution<double> ratio (0.9 * offset, 1.1 * (offset + span));
        std::uniform_real_distribution<double> exponent (-30.0, 5.0);
        for (int i = 0; i < 20000; ++i)
        {
            const double reference = std::pow (10.0, exponent (random));
            expectSameWeight (ratio (random) * reference, reference, offset, span);
        }
    }
}
