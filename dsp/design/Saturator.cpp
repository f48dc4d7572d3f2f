// The saturating output element.
#include "dsp/design/Saturator.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel::dsp
{
namespace
{

// Input scale: the element starts to bend 18 dB below full scale. exp(−18·ln 10/20) as double
// arithmetic gives it (one ulp below the correctly rounded 10^(−0.9)).
constexpr double kSaturatorInputScale = 0.12589254117941667;

// States below this are flushed so that silence settles on exact zeros, not denormals.
constexpr double kFlushThreshold = 1e-30;

struct ShapePoint
{
    double value;
    double slope;
};

ShapePoint shapeWithSlope (double y) noexcept
{
    if (y > 1.0)
        return { kSaturatorEdgeValue + kSaturatorEdgeSlope * (y - 1.0), kSaturatorEdgeSlope };
    if (y < -1.0)
        return { -kSaturatorEdgeValue + kSaturatorEdgeSlope * (y + 1.0), kSaturatorEdgeSlope };
    const double t = saturatorShape (y);
    return { t, 1.0 - t * t };
}

double flushed (double v) noexcept { return std::abs (v) < kFlushThreshold ? 0.0 : v; }

// The lane's state after its result; a result that is not finite resets it.
inline double finishLane (SaturatorState& state, double out, double y, double shape) noexcept
{
    if (! std::isfinite (out) || ! std::isfinite (y))
    {
        state.lastShape = 0.0;
        state.lastSolution = 0.0;
        return 0.0;
    }
    state.lastShape = flushed (shape);
    state.lastSolution = flushed (y);
    return out;
}

} // namespace

double saturatorShape (double y) noexcept
{
    if (y > 1.0)
        return kSaturatorEdgeValue + kSaturatorEdgeSlope * (y - 1.0);
    if (y < -1.0)
        return -kSaturatorEdgeValue + kSaturatorEdgeSlope * (y + 1.0);
    const double y2 = y * y;
    return y * (((y2 + 378.0) * y2 + 17325.0) * y2 + 135135.0)
           / (((28.0 * y2 + 3150.0) * y2 + 62370.0) * y2 + 135135.0);
}

double saturateSample (SaturatorState& state, double x) noexcept
{
    const double s = kSaturatorInputScale;
    const double u = x / s;
    const double k = state.k;
    const double previousShape = state.lastShape;

    // Solve y + k·(T(y) − previousShape) = u; the last step's T is T at the third iterate.
    double y = state.lastSolution;
    double shape = 0.0;
    for (int step = 0; step < 4; ++step)
    {
        const ShapePoint t = shapeWithSlope (y);
        shape = t.value;
        y -= (y - (u - k * (t.value - previousShape))) / (1.0 + k * t.slope);
    }

    return finishLane (state, s * state.outScale * (shape - previousShape), y, shape);
}

#if defined(__SSE2__)
namespace
{
inline __m128d select (__m128d mask, __m128d yes, __m128d no) noexcept
{
    return _mm_or_pd (_mm_and_pd (mask, yes), _mm_andnot_pd (mask, no));
}

// The same steps as saturateSample on both lanes of one register: every lane meets the same
// operations in the same order, and the branches of the shape become selections (the Padé form
// computed where the tangent lines are taken is thrown away). One body for both encodings.
__attribute__ ((always_inline)) inline void pairSteps (SaturatorState& left, SaturatorState& right, double& xLeft,
                                                       double& xRight) noexcept
{
    const __m128d s = _mm_set1_pd (kSaturatorInputScale);
    const __m128d one = _mm_set1_pd (1.0), minusOne = _mm_set1_pd (-1.0);
    const __m128d edgeValue = _mm_set1_pd (kSaturatorEdgeValue), edgeSlope = _mm_set1_pd (kSaturatorEdgeSlope);
    const __m128d u = _mm_div_pd (_mm_set_pd (xRight, xLeft), s);
    const __m128d k = _mm_set_pd (right.k, left.k);
    const __m128d previousShape = _mm_set_pd (right.lastShape, left.lastShape);

    __m128d y = _mm_set_pd (right.lastSolution, left.lastSolution);
    __m128d shape = _mm_setzero_pd();
    for (int step = 0; step < 4; ++step)
    {
        const __m128d above = _mm_cmpgt_pd (y, one), below = _mm_cmplt_pd (y, minusOne);
        const __m128d y2 = _mm_mul_pd (y, y);
        const __m128d numerator = _mm_add_pd (
            _mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_add_pd (y2, _mm_set1_pd (378.0)), y2), _mm_set1_pd (17325.0)), y2),
            _mm_set1_pd (135135.0));
        const __m128d denominator = _mm_add_pd (
            _mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_set1_pd (28.0), y2), _mm_set1_pd (3150.0)), y2),
                                    _mm_set1_pd (62370.0)),
                        y2),
            _mm_set1_pd (135135.0));
        const __m128d inside = _mm_div_pd (_mm_mul_pd (y, numerator), denominator);
        const __m128d upper = _mm_add_pd (edgeValue, _mm_mul_pd (edgeSlope, _mm_sub_pd (y, one)));
        const __m128d lower = _mm_add_pd (_mm_sub_pd (_mm_setzero_pd(), edgeValue), _mm_mul_pd (edgeSlope, _mm_add_pd (y, one)));
        const __m128d edge = _mm_or_pd (above, below);
        shape = select (above, upper, select (below, lower, inside));
        const __m128d slope = select (edge, edgeSlope, _mm_sub_pd (one, _mm_mul_pd (inside, inside)));
        const __m128d target = _mm_sub_pd (u, _mm_mul_pd (k, _mm_sub_pd (shape, previousShape)));
        y = _mm_sub_pd (y, _mm_div_pd (_mm_sub_pd (y, target), _mm_add_pd (one, _mm_mul_pd (k, slope))));
    }

    const __m128d outScale = _mm_set_pd (right.outScale, left.outScale);
    const __m128d out = _mm_mul_pd (_mm_mul_pd (s, outScale), _mm_sub_pd (shape, previousShape));
    double o[2], solution[2], shapes[2];
    _mm_storeu_pd (o, out);
    _mm_storeu_pd (solution, y);
    _mm_storeu_pd (shapes, shape);
    xLeft = finishLane (left, o[0], solution[0], shapes[0]);
    xRight = finishLane (right, o[1], solution[1], shapes[1]);
}
} // namespace

void saturateSamplePair (SaturatorState& left, SaturatorState& right, double& xLeft, double& xRight) noexcept
{
    pairSteps (left, right, xLeft, xRight);
}

#if defined(VANTREL_SATURATOR_PAIR_WIDE)
__attribute__ ((target ("avx2"), flatten)) void saturateSamplePairWide (SaturatorState& left, SaturatorState& right,
                                                                double& xLeft, double& xRight) noexcept
{
    pairSteps (left, right, xLeft, xRight);
}
#endif
#else
void saturateSamplePair (SaturatorState& left, SaturatorState& right, double& xLeft, double& xRight) noexcept
{
    xLeft = saturateSample (left, xLeft);
    xRight = saturateSample (right, xRight);
}
#endif

} // namespace vantrel::dsp
