// The guards' block checks on both lane types: bounds strict and inclusive, NaN and infinity in
// either lane, and the largest magnitude ignoring NaN lanes.
#include "dsp/base/Lanes2.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vantrel::dsp
{
namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST (LaneBlockChecks, MagnitudesWithinABound)
{
    struct Case
    {
        Lanes2 odd;   // one value among harmless ones
        bool strict;  // below 2 / at most 2
        bool within;
    };
    const Case cases[] = {
        { { 1.5, -1.5 }, true, true },  { { 2.0, 0.0 }, true, false }, { { 0.0, -2.0 }, false, true },
        { { 0.0, 2.5 }, false, false }, { { kNaN, 0.0 }, false, false }, { { 0.0, kNaN }, true, false },
        { { -kInf, 0.0 }, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.odd.left) + ", " + std::to_string (c.odd.right) + (c.strict ? " strict" : ""));
        // The forms take two samples a turn: the values at every place, the last, unpaired
        // sample of an odd length included.
        for (const std::int32_t n : { 8, 9 })
            for (std::int32_t p = 0; p < n; ++p)
            {
                std::vector<Lanes2> two ((std::size_t) n, Lanes2 { 0.25, -0.5 });
                two[(std::size_t) p] = c.odd;
                EXPECT_EQ (allMagnitudesWithin (two.data(), n, 2.0, c.strict), c.within) << n << " samples, at " << p;
                std::vector<double> one ((std::size_t) n, 0.25);
                one[(std::size_t) p] = c.odd.left;
                one[(std::size_t) ((p + 3) % n)] = c.odd.right;
                EXPECT_EQ (allMagnitudesWithin (one.data(), n, 2.0, c.strict), c.within) << n << " samples, at " << p;
            }
    }
    EXPECT_TRUE (allMagnitudesWithin (static_cast<const Lanes2*> (nullptr), 0, 1.0, true));
}

TEST (LaneBlockChecks, LargestMagnitudeIgnoresNaNLanes)
{
    const std::vector<Lanes2> two { { 0.5, -3.0 }, { kNaN, 1.0 }, { 2.0, kNaN } };
    EXPECT_EQ (largestMagnitude (two.data(), 3, 0.0), 3.0);
    EXPECT_EQ (largestMagnitude (two.data(), 3, 7.0), 7.0);
    EXPECT_EQ (largestMagnitude (two.data() + 1, 2, 0.0), 2.0);
    const std::vector<double> one { 0.5, kNaN, -4.0 };
    EXPECT_EQ (largestMagnitude (one.data(), 3, 1.0), 4.0);
    EXPECT_EQ (largestMagnitude (one.data(), 2, 1.0), 1.0);
    // In either lane of a pair or in the unpaired last sample.
    EXPECT_EQ (largestMagnitude (std::vector<double> { -5.0, 0.5, 1.0 }.data(), 3, 0.0), 5.0);
    EXPECT_EQ (largestMagnitude (std::vector<double> { 0.5, -5.0, 1.0, kNaN }.data(), 4, 0.0), 5.0);
    EXPECT_EQ (largestMagnitude (std::vector<double> { 0.5, 1.0, -6.0 }.data(), 3, 2.0), 6.0);
}
} // namespace

// The two-lane sign of a comparison is the single-lane one in each lane: equal values, signed
// zeros and NaN on either side give 0.
TEST (LaneCompareSign, EachLaneIsTheSingleLaneSign)
{
    const double values[] = { -kInf, -1.5, -0.0, 0.0, 1e-300, 0.999, 2.0, kInf, kNaN };
    for (const double a : values)
        for (const double b : values)
        {
            const Lanes2 s = laneCompareSign (Lanes2 { a, b }, Lanes2 { b, a });
            EXPECT_EQ (s.left, laneCompareSign (a, b)) << a << " vs " << b;
            EXPECT_EQ (s.right, laneCompareSign (b, a)) << b << " vs " << a;
            EXPECT_EQ (laneCompareSign (a, b), a > b ? 1.0 : (a < b ? -1.0 : 0.0));
        }
}

} // namespace vantrel::dsp
