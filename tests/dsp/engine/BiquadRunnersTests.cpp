// The biquad block runners: one step per input in the stated summation order, states written
// back, input untouched, shared coefficients, and both lane types alike.
#include "dsp/engine/BiquadRunners.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vantrel::dsp;

namespace
{

// All four states start nonzero and differ, so a runner that ignores the stored history or swaps
// two states gives a different result from the first sample on.
BiquadSection someSection()
{
    BiquadSection s;
    s.x1 = 0.3; s.x2 = -0.2; s.y1 = 0.1; s.y2 = 0.05;
    s.b0 = 0.2; s.b1 = 0.35; s.b2 = 0.15; s.a0 = 1.0; s.a1 = 0.6; s.a2 = -0.3;
    return s;
}

// Reference: the step written out.
void referenceStep (BiquadSection& s, double x)
{
    // The feedback terms are added, so a1 and a2 carry their sign. From the starting states, x =
    // 1.0 gives 0.2 + 0.105 - 0.03 + 0.06 - 0.015 = 0.32. The tests compare with exact equality,
    // so regrouping this sum could change the last bits and fail them.
    const double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 + s.a1 * s.y1 + s.a2 * s.y2;
    // The older states move first: setting x1 or y1 before x2 or y2 would lose the previous value.
    s.x2 = s.x1; s.x1 = x; s.y2 = s.y1; s.y1 = y;
}

} // namespace

TEST (BiquadRunners, MatchTheStepSampleBySampleAndLeaveTheInputAlone)
{
    const std::vector<double> input { 1.0, -0.5, 0.25, 0.75, -1.0, 0.0, 0.125 };
    // Every length from 1 to 7 restarts from fresh sections, so odd, even and single-sample blocks
    // are each checked on their own.
    for (std::uint32_t count = 1; count <= input.size(); ++count)
    {
        auto runner = someSection();
        auto reference = someSection();
        auto copy = input;
        processBiquadBlock (runner, copy.data(), count);
        for (std::uint32_t i = 0; i < count; ++i)
            referenceStep (reference, input[i]);
        EXPECT_EQ (copy, input);
        EXPECT_EQ (runner.x1, reference.x1);
        EXPECT_EQ (runner.x2, reference.x2);
        EXPECT_EQ (runner.y1, reference.y1) << count;
        EXPECT_EQ (runner.y2, reference.y2);
        EXPECT_EQ (runner.b0, reference.b0); // coefficients untouched
        EXPECT_EQ (runner.a2, reference.a2);
    }
}

TEST (BiquadRunners, IdentitySectionKeepsTheLastInputs)
{
    BiquadSection s; // identity
    const double input[] = { 4.0, 5.0, 6.0 };
    // The output equals the input here, so after 4, 5, 6 both histories hold 6 then 5, and the 4
    // has dropped out.
    processBiquadBlock (s, input, 3);
    EXPECT_EQ (s.x1, 6.0);
    EXPECT_EQ (s.y1, 6.0);
    EXPECT_EQ (s.x2, 5.0);
    EXPECT_EQ (s.y2, 5.0);
}

TEST (BiquadRunners, SharedRunnerUsesOtherCoefficientsAndLeavesTheirStates)
{
    const double input[] = { 0.5, -0.25, 1.0, 0.0 };
    auto coefficients = someSection();
    // These values stand far from the state's own history, so reading the states from the wrong
    // section would show in the results.
    coefficients.x1 = 9.0; coefficients.y1 = -9.0;
    BiquadSection state; // identity coefficients that must not be used
    state.x1 = 0.3; state.x2 = -0.2; state.y1 = 0.1; state.y2 = 0.05;

    processBiquadBlockShared (state, input, 4, coefficients);

    auto reference = someSection();
    for (double x : input)
        referenceStep (reference, x);
    EXPECT_EQ (state.y1, reference.y1);
    EXPECT_EQ (state.y2, reference.y2);
    EXPECT_EQ (state.x1, reference.x1);
    EXPECT_EQ (state.b0, 1.0);
    EXPECT_EQ (coefficients.x1, 9.0);
    EXPECT_EQ (coefficients.y1, -9.0);

    // The same section as both gives the plain runner's result.
    auto a = someSection(), b = someSection();
    // One object is both state and coefficients here, so writing the states back must not disturb
    // the coefficients.
    processBiquadBlockShared (a, input, 4, a);
    processBiquadBlock (b, input, 4);
    EXPECT_EQ (a.y1, b.y1);
    EXPECT_EQ (a.y2, b.y2);
}

TEST (BiquadRunners, TwoLaneRunnerRunsEachLaneAlike)
{
    const double left[] = { 0.5, -0.25, 1.0 };
    const double right[] = { -1.0, 0.75, 0.125 };
    Lanes2 pairs[3];
    for (int i = 0; i < 3; ++i)
        pairs[i] = Lanes2 (left[i], right[i]);

    const auto mono = someSection();
    BiquadSection2 stereo;
    // Both lanes share coefficients and starting states, so they differ only through their inputs,
    // and a mix-up of lanes shows against the mono runs.
    stereo.b0 = mono.b0; stereo.b1 = mono.b1; stereo.b2 = mono.b2; stereo.a1 = mono.a1; stereo.a2 = mono.a2;
    stereo.x1 = Lanes2 (mono.x1, mono.x1); stereo.x2 = Lanes2 (mono.x2, mono.x2);
    stereo.y1 = Lanes2 (mono.y1, mono.y1); stereo.y2 = Lanes2 (mono.y2, mono.y2);
    auto l = mono, r = mono;
    processBiquadBlock (stereo, pairs, 3);
    processBiquadBlock (l, left, 3);
    processBiquadBlock (r, right, 3);
    EXPECT_EQ (stereo.y1.left, l.y1);
    EXPECT_EQ (stereo.y1.right, r.y1);
    EXPECT_EQ (stereo.y2.left, l.y2);
    EXPECT_EQ (stereo.y2.right, r.y2);
}
