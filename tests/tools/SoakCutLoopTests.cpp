// Soak sessions whose output rose under a falling wide gain (seed 2044, session 7: broad low cuts
// sharing the single-lane loop while the wide gain falls from +30 to −6 dB; seed 2798, session 4: a
// loop of broad cuts the engine runs as a cascade), run with the cut loop's reference beside the
// engine. The loop of the formulas runs away in seed 2798 (its output grows as 1/B as the loop
// factor falls, some 60 dB over its input; in seed 2044 no longer, see RisingSeed); the engine
// takes the cut states down with a fade and holds its own output below the formulas' and within 8
// times the input's peak times the largest wide gain.
#include "tests/dsp/engine/CutLoopReference.h"
#include "tests/support/TestEnvironment.h"
#include "product/processor/TirnelProcessor.h"
#include "tools/soak/Soak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace vantrel::soak
{
namespace soak_cut_loop_tests
{
namespace
{
struct RisingSeed
{
    std::uint64_t seed;
    std::int64_t session, blocks;
    // Whether the formulas' loop still runs away there. Seed 2044's did only after a 48 dB/oct
    // pass filter's kept states rang out to 4.1 times what its new design gives for the input over
    // a redesign; now that they are weighed against the stage's input the loop stays bounded, and
    // the engine gives what the formulas give.
    bool runsAway = true;
};

void PrintTo (const RisingSeed& r, std::ostream* os) { *os << "seed " << r.seed << ", session " << r.session; }

class SoakCutLoop : public test::AppDataTest,
                    public ::testing::WithParamInterface<RisingSeed>
{
};

template <typename R>
double enginePeak (const R& r)
{
    double peak = 0.0;
    for (const auto& lane : r.engine)
        for (const double v : lane)
            peak = std::max (peak, std::fabs (v));
    return peak;
}
} // namespace

TEST_P (SoakCutLoop, EngineHoldsTheLoopWhereTheFormulasRunAway)
{
    const auto& s = GetParam();
    dsp::test::CutLoopReference<double> mono;
    dsp::test::CutLoopReference<dsp::Lanes2> stereo;
    std::ostringstream log;
    const auto summary = runSoak ({ s.seed, s.blocks, false, s.session }, log, [&] (VantrelTirnelXEAudioProcessor& p) {
        mono.attach (p.getEngine().mono.core.staticSet);
        stereo.attach (p.getEngine().stereo.core.staticSet);
    });
    ASSERT_TRUE (summary.passed) << log.str();
    // Both sessions rise in the single-lane core.
    const double reference = mono.departure().peak, engine = enginePeak (mono);
    if (s.runsAway)
        EXPECT_GT (reference, 2.0 * engine);
    else
        EXPECT_NEAR (engine, reference, 1.0e-9 * reference);
    EXPECT_LE (engine, 8.0 * mono.inputPeak * std::max (mono.widePeak, 1.0));
}

INSTANTIATE_TEST_SUITE_P (Seeds, SoakCutLoop, ::testing::Values (RisingSeed { 2044, 7, 4012, false }, RisingSeed { 2798, 4, 1401 }),
                          [] (const ::testing::TestParamInfo<RisingSeed>& info) {
                              return "seed" + std::to_string (info.param.seed) + "_session" + std::to_string (info.param.session);
                          });
} // namespace soak_cut_loop_tests
} // namespace vantrel::soak
