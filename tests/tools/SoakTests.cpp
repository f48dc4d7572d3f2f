// The random-automation soak: every seed that once failed runs again up to the block that failed.
#include "tests/support/TestEnvironment.h"
#include "tools/soak/Soak.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantrel::soak
{
namespace soak_tests
{
namespace
{
struct FailedSeed
{
    std::uint64_t seed;
    std::int64_t blocks; // up to and with the block that failed
    const char* what;
    std::int64_t session = 1; // the first session run (the failing one, where the run is long)
    // The largest output peak over its bound allowed; below 1 where a burst once stayed under the
    // bound (a loop's output climbing 30 dB and more within it).
    double ceiling = 1.0;
};

const FailedSeed kFailedSeeds[] = {
    // A high shelf's corner jumping from 40 kHz to 10 Hz with its states kept: the old output
    // history rang out as a ramp in the new filter's poles next to z = 1 (over 60 dB).
    { 1, 1712, "state hand-over at a jump to a corner next to 0 Hz" },
    // A dynamic band classified as a cut for a block while its gain jumped far above w within it:
    // its inverse with a negative factor, a high shelf's boost design used as a cut, was unstable.
    { 10, 8429, "negative loop factor in a Musical cut block" },
    // A third-order low-pass jumping to 14 Hz with its states kept rang out like the sections did.
    { 25, 3109, "third-order state hand-over" },
    // A Surgical high shelf next to 0 Hz at 768 kHz whose Q-compensation weight extrapolated the
    // two reference designs into a pole beyond z = 1.
    { 129, 1162, "Surgical blend beyond the stable triangle" },
    // Dynamic bands crossing a fast-moving wide gain frame by frame: the section's output changed
    // sign at every crossing (added as a boost, subtracted as a cut) and pumped up its states.
    { 207, 3901, "sign flips of a section crossing w" },
    { 222, 3435, "sign flips of a section crossing w, Surgical" },
    // A lasting low-frequency difference held the Musical hysteresis stage at its clip, where it
    // passes the difference up to 3 times: a gain the bound had not counted (192 kHz, mono, float).
    { 423, 3315, "hysteresis difference stage at its clip" },
    // A redesign of a band running as a cut handed its states over after probing the section on
    // its own; inside the cut's loop (its input −B·y, B = w/g − 1) the same history rang up: a
    // switch to Surgical held the output near 80 dB over the input (44.1 kHz, stereo, quality 4),
    // and a narrow low cut's move under a falling wide gain grew until the guard restarted the
    // chain (48 kHz, mono, quality 0). The hand-over now probes the history in that loop.
    { 1123, 1073, "hand-over of a cut's states probed outside its loop, Surgical switch" },
    { 1149, 2593, "hand-over of a cut's states probed outside its loop, guard restart" },
    // The opposite: a dynamic band redesigned (Q 0.14 to 4.47 at 10 Hz, 118.6 kHz) while its
    // dynamics held it below w inherited the broad design's output slope; probed in the loop and
    // against its inputs (B times the loop's output) it passed, then its gain rose past w and the
    // slope rang out on its own as a 10 Hz wave 45 dB over the signal until the guard restarted it.
    { 19, 4206, "hand-over of a cut's states probed only inside its loop" },
    // A detector reset let a cut's loop factor B = w/g − 1 fall from 42 670 to 14 in one frame
    // (22.05 kHz, stereo, Surgical): the section's states, its response to −B·y of the old loop, no
    // longer fitted, and the delay-free output ran away until the guard restarted it.
    { 19, 40989, "a cut's loop factor collapsing in one frame", 82 },
    // The same over a few frames: B halving frame by frame from 155 to 1.2 (18.9 kHz, stereo,
    // Musical); the loop's input only relaxes at the section's own pace and kept its old size.
    { 630, 1278, "a cut's loop factor falling faster than its loop follows", 3 },
    // A detector switched off lifted a band from a cut 77 dB below w to a boost in one frame
    // (768 kHz, stereo, Surgical): the states the loop had left rang out through the fed-forward
    // section.
    { 1214, 2324, "a cut leaving its loop in one frame", 5 },
    // A Surgical high shelf moved next to 0 Hz at 8 kHz, its history probed against the blend the
    // static structure runs but not against its own design, which the two-lane dynamic bank runs:
    // it rang out as a ramp 50 dB over the input.
    { 626, 2400, "Surgical hand-over probed only against the blend", 6 },
    // Broad cut bands in one loop while the wide gain fell about 30 dB over thousands of samples:
    // their loop factors' memory faded as the product of a bell's real poles, and as a shelf's own
    // pole rather than the loop's, which its zero at 0 Hz holds far longer, so the fall never
    // counted and the output grew as 1/B past its bound (22.05 kHz, mono, Eco; 44.1 kHz, stereo,
    // Eco). Handed over at every eighth of the factor, the output still climbed 18 dB at a time
    // (0.06 and 0.03 of the bound then, 15 dB looser than now); at every half it stays within a
    // twentieth of that bound.
    { 2044, 4012, "a cut loop's memory fading faster than the loop", 7, 0.28 },
    { 2798, 1401, "a cut loop's memory fading faster than the loop, stereo", 4, 0.11 },
    // A band's corner jumping next to 0 Hz (352.8 kHz, mono, Precise) while the dynamic bank ran
    // its cut bands as the cascade on states of its own, which were kept as they stood: they rang
    // out as a ramp until the guard restarted the chain.
    { 2798, 40406, "the cascade's own states kept over a corner's jump next to 0 Hz", 72 },
    // A 96 dB/oct high-pass at ×4 jumping from its top corner to 668 Hz (22.05 kHz, stereo) kept its
    // sections' states, which fitted the new design so badly that the cascade rang to nearly four
    // times what the design gives for the input; three +18 dB bands and the automatic gain took the
    // block to 1.59 of the bound.
    { 35987, 15202, "pass-filter states kept over a redesign they no longer fit", 26 },
    // Dynamic cuts whose shared loop is unstable at rest, given 0.1 s of grace and a limit far above
    // the drawn response, burst to 0.87 of the bound when it was 15 dB looser (82 times the output
    // the cascade gives, the loop never sounding). The whole run: where it burst is not kept.
    { 16, 5000, "a loop of dynamic cuts unstable at rest sounding" },
};

// The case's name in test listings (rather than the record's bytes).
void PrintTo (const FailedSeed& f, std::ostream* os)
{
    *os << "seed " << f.seed << ", " << f.blocks << " blocks";
}

// One case per seed, so that a parallel run spreads them.
class SoakRegression : public test::AppDataTest,
                       public ::testing::WithParamInterface<FailedSeed>
{
};

TEST_P (SoakRegression, SeedThatOnceFailedPasses)
{
    const auto& f = GetParam();
    SCOPED_TRACE (std::string (f.what) + ", seed " + std::to_string (f.seed));
    std::ostringstream log;
    const auto summary = runSoak ({ f.seed, f.blocks, false, f.session }, log);
    EXPECT_TRUE (summary.passed) << log.str();
    EXPECT_EQ (summary.blocks, f.blocks);
    EXPECT_LT (summary.largestRatio, f.ceiling);
}

INSTANTIATE_TEST_SUITE_P (Seeds, SoakRegression, ::testing::ValuesIn (kFailedSeeds),
                          [] (const ::testing::TestParamInfo<FailedSeed>& info) {
                              return "seed" + std::to_string (info.param.seed) + "_block"
                                     + std::to_string (info.param.blocks);
                          });
} // namespace
} // namespace soak_tests
} // namespace vantrel::soak
