// The saturating output element.
#include "dsp/design/Saturator.h"

#include <cmath>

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

    const double out = s * state.outScale * (shape - previousShape);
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

} // namespace vantrel::dsp
