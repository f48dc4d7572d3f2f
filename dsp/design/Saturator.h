// The saturating output element of quality codes 1 and 2 in "Musical" mode: a tanh-shaped element
// T coupled to its own previous value, solved implicitly per sample by four Newton steps from the
// last solution. Large inputs are compressed (T continues linearly beyond ±1) but never clipped.
// Audio thread; rational arithmetic only.
#pragma once

#include "dsp/base/EngineRecords.h"

namespace vantrel::dsp
{

// tanh(1) and the slope of the element's Padé form at ±1, where T continues as its tangent lines.
constexpr double kSaturatorEdgeValue = 0.7615941559574054;
constexpr double kSaturatorEdgeSlope = 0.4199743416363573;

// The element: the [7/6] Padé form of tanh inside ±1, its tangent lines outside.
double saturatorShape (double y) noexcept;

// k and outScale come from the preparation; lastShape and lastSolution carry between samples.
// A result that is not finite clears the state and gives 0.
double saturateSample (SaturatorState& state, double x) noexcept;

// Two elements at once (the two lanes of a stereo output), each to the bit as saturateSample.
void saturateSamplePair (SaturatorState& left, SaturatorState& right, double& xLeft, double& xRight) noexcept;

#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
#define VANTREL_SATURATOR_PAIR_WIDE 1
// The same in AVX2 code (three-operand forms, nothing fused): only where the processor has it.
void saturateSamplePairWide (SaturatorState& left, SaturatorState& right, double& xLeft, double& xRight) noexcept;
#endif

} // namespace vantrel::dsp
