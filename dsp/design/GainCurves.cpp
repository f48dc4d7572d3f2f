// Static gain curves of the band dynamics: setters and evaluators.
#include "dsp/design/GainCurves.h"

#include "dsp/design/RatioTable.h"

#include <algorithm>
#include <cmath>

namespace vantrel::dsp
{
namespace
{

double dbToGain (double db) noexcept { return std::exp (kNeperPerDb * db); }

// The limit of (3/(4 − e))^(1/(e − 1)) as e → 1: e^(1/3).
constexpr double kUnityKneePoint = 1.3956124250860895;

// Fixed limiter: the knee starts 3 dB below the threshold.
constexpr double kFixedKneeDb = -3.0;
// Ratio curves: the hard characteristic's −6 dB point starts the smooth limit at ∓12 dB.
constexpr double kSoftStartDb = -6.0;
constexpr double kLimitDb = -12.0;
// A ratio of exactly 1 keeps unity gain up to this level; the limit (also 1) follows.
constexpr double kUnitySoftLimit = 1000.0;

// Power curves.
constexpr double kFixedGateStartDb = -1.5;
constexpr double kLowJoinDb = -40.0;     // below it u^(p−1) is replaced by a polynomial that reaches 0
constexpr double kTopStartDb = -0.2;     // from here u^(p−1) blends into unity gain
constexpr double kLowGainDbPerOctave = 12.0;
constexpr double kFixedFloorDb = -12.0;
// Powers this close to 1 are 1 within the curves' double precision; treating them as 1 avoids
// the 0/0 of the top transition's coefficients.
constexpr double kUnityPowerTolerance = 1e-9;
// Keeps every power-curve coefficient finite for absurd arguments (valid ratios give 1/11 .. 2).
constexpr double kMinPowerArgument = 1e-3;
constexpr double kMaxPowerArgument = 1e3;

const double* rowCoefficients (int row) noexcept { return &RatioTable[row][kFirstCoefficientColumn]; }

double ratioCurveMiddleSlope (const RatioCurve& curve, double a) noexcept
{
    const double bp = RatioTable[curve.row][kBreakpointColumn];
    if (a < bp)
        return (ratioPolynomialSlope (curve.row, a) * a - ratioPolynomial (curve.row, a)) / (a * a);
    return (curve.breakSlope * a - (curve.breakValue + curve.breakSlope * (a - bp))) / (a * a);
}

} // namespace

int ratioTableRow (double ratio) noexcept
{
    const double row = std::floor (10.0 * ratio + 0.5) - 5.0;
    if (std::isnan (row))
        return 5;
    return static_cast<int> (std::clamp (row, 0.0, static_cast<double> (kRatioTableRows - 1)));
}

double ratioPolynomialSlope (int row, double a) noexcept
{
    const double* c = rowCoefficients (row);
    double p = kPolynomialDegree * c[kPolynomialDegree];
    for (int i = kPolynomialDegree - 1; i >= 1; --i)
        p = p * a + i * c[i];
    return p;
}

double ratioKneePoint (double invRatio) noexcept
{
    if (invRatio == 1.0)
        return kUnityKneePoint;
    return std::pow (3.0 / (4.0 - invRatio), 1.0 / (invRatio - 1.0));
}

void setRatioCurve (RatioCurve& curve, bool fixed, double ratio) noexcept
{
    curve = RatioCurve {};

    if (fixed)
    {
        // Hard limit: the output level stays at the threshold, reached through a cubic knee.
        const double k1 = dbToGain (kFixedKneeDb);
        const double b = 1.0 - k1;
        curve.kneeA = -1.0 / (4.0 * b * b);
        curve.kneeB = 1.0 / (16.0 * b * b * b);
        curve.softStart = k1;
        curve.softEnd = 2.0 * b + k1;
        curve.limitGain = 1.0;
        curve.softCoeff = 0.0;
        curve.invRatio = 0.0;
        curve.row = 0;
        curve.fixed = true;
        return;
    }

    const int row = ratioTableRow (ratio);
    const double rowRatio = row / 10.0 + 0.5;
    const double e = 1.0 / rowRatio;
    curve.row = row;
    curve.invRatio = e;

    // Cubic knee 1 + A·a² + B·a³ meeting P(a)/a at kx in value and slope.
    const double kx = ratioKneePoint (e);
    const double pk = ratioPolynomial (row, kx);
    const double dk = ratioPolynomialSlope (row, kx);
    curve.knee = kx;
    curve.kneeA = -(3.0 * kx - 4.0 * pk + kx * dk) / (kx * kx * kx);
    curve.kneeB = (2.0 * kx - 3.0 * pk + kx * dk) / (kx * kx * kx * kx);

    const double bp = RatioTable[row][kBreakpointColumn];
    curve.breakValue = ratioPolynomial (row, bp);
    curve.breakSlope = ratioPolynomialSlope (row, bp);

    if (e == 1.0)
    {
        curve.softStart = kUnitySoftLimit;
        curve.softEnd = kUnitySoftLimit;
        curve.limitGain = 1.0;
        curve.softCoeff = 0.0;
    }
    else
    {
        double k6 = dbToGain (kSoftStartDb);
        double k12 = dbToGain (kLimitDb);
        if (rowRatio < 1.0)
        {
            k6 = 1.0 / k6;
            k12 = 1.0 / k12;
        }
        // x6: where the hard characteristic's gain a^(e−1) reaches ∓6 dB. From there a sixth-order
        // blend reaches the ∓12 dB limit M at S with zero slope.
        const double x6 = std::pow (k6, 1.0 / (e - 1.0));
        const double g = ratioCurveMiddleGain (curve, x6);
        const double slope = ratioCurveMiddleSlope (curve, x6);
        const double softEnd = x6 - 6.0 * (g - k12) / slope;
        const double span = x6 - softEnd;
        const double softCoeff = slope / (6.0 * span * span * span * span * span);
        curve.softStart = x6;
        curve.limitGain = k12;
        if (std::isfinite (softEnd) && std::isfinite (softCoeff) && softEnd > x6)
        {
            curve.softEnd = softEnd;
            curve.softCoeff = softCoeff;
        }
        else
        {
            // A flat curve at x6 cannot blend; step to the limit there (no table row does this).
            curve.softEnd = x6;
            curve.softCoeff = 0.0;
        }
    }
    curve.fixed = false;
}

void setPowerCurve (PowerCurve& curve, bool fixed, bool softFloor, double x) noexcept
{
    curve = PowerCurve {};

    if (fixed)
    {
        // Gate: a smooth step from 0 at −1.5 dB to 1 at 2 − 10^(−1.5/20), value and slope continuous.
        const double start = dbToGain (kFixedGateStartDb);
        const double d = 2.0 * (1.0 - start);
        curve.start = start;
        curve.edge = start + d;
        curve.k3 = -(15.0 * start + 8.0 * d) / (d * d * d * d);
        curve.k2 = 2.0 * (3.0 * d + 5.0 * start) / (d * d * d);
        curve.k4 = 3.0 * (d + 2.0 * start) / (d * d * d * d * d);
    }
    else
    {
        if (! std::isfinite (x) || ! (x > 0.0))
            x = 1.0;
        x = std::clamp (x, kMinPowerArgument, kMaxPowerArgument);
        const double p = 1.0 / x;
        const bool unity = ! (std::abs (p - 1.0) >= kUnityPowerTolerance);
        curve.power = p;
        curve.lowMode = x > 1.0 && ! unity;

        if (curve.lowMode)
        {
            // Below the threshold the gain rises as u^(p−1); a cubic caps it at 12 dB per octave of x.
            const double lowGain = dbToGain (kLowGainDbPerOctave * std::log2 (x));
            const double edge = std::pow (3.0 * lowGain / (4.0 - p), 1.0 / (p - 1.0));
            curve.lowGain = lowGain;
            curve.edge = edge;
            curve.k3 = ((p - 3.0) * std::pow (edge, p) + 2.0 * edge * lowGain) / (edge * edge * edge * edge);
            curve.start = 0.0;
        }
        else
        {
            // Below −40 dB, (k4·u² + k3·u + k2)·u² takes over from u^(p−1) in value, slope and curvature.
            const double start = dbToGain (kLowJoinDb);
            curve.start = start;
            curve.k3 = -(p - 3.0) * (p - 5.0) * std::pow (start, p - 4.0);
            curve.k2 = 0.5 * (p - 5.0) * (p - 4.0) * std::pow (start, p - 3.0);
            curve.k4 = 0.5 * (p - 4.0) * (p - 3.0) * std::pow (start, p - 5.0);
        }

        if (! unity)
        {
            const double topStart = dbToGain (kTopStartDb);
            const double c = std::pow (topStart, p);
            const double s = p * std::pow (topStart, p - 1.0);
            const double rise = topStart - c;
            curve.topStart = topStart;
            curve.topEnd = (3.0 * topStart + topStart * s - 4.0 * c) / (s - 1.0);
            curve.topCoeff = -((s - 1.0) * (s - 1.0) * (s - 1.0) * (s - 1.0)) / (256.0 * rise * rise * rise);
        }
    }

    curve.softFloor = softFloor;
    if (! curve.lowMode && softFloor)
    {
        // −6 dB at p = 2 down to −12 dB at p = 10; the gate's floor is −12 dB.
        const double floorDb = fixed ? kFixedFloorDb
                                     : -(6.0 * (std::log (curve.power) - std::log (2.0)) / std::log (5.0) + 6.0);
        curve.floorGain = dbToGain (floorDb);
        curve.floorLimit = 2.0 * curve.floorGain;
        curve.floorCoeff = 1.0 / (4.0 * curve.floorGain);
    }
    curve.fixed = fixed;
}

double evalPowerCurve (const PowerCurve& curve, double level, double factor) noexcept
{
    double u = level * factor;
    if (std::isnan (u))
        return 1.0;
    u = std::max (u, 0.0);

    double gain;
    if (curve.fixed)
    {
        if (u < curve.start)
            gain = 0.0;
        else if (u < curve.edge)
        {
            const double t = u - curve.start;
            gain = ((curve.k4 * t + curve.k3) * t + curve.k2) * t * t * t / u;
        }
        else
            gain = 1.0;
    }
    else if (curve.lowMode && u < curve.edge)
        gain = curve.k3 * u * u * u + curve.lowGain;
    else if (! curve.lowMode && u < curve.start)
        // For powers between 4 and 5 the polynomial dips a hair below 0 just above u = 0; a gain
        // never inverts the signal.
        gain = std::max (0.0, ((curve.k4 * u + curve.k3) * u + curve.k2) * u * u);
    else if (u < curve.topStart)
        gain = std::pow (u, curve.power - 1.0);
    else if (u < curve.topEnd)
    {
        const double d = u - curve.topEnd;
        gain = 1.0 + curve.topCoeff * d * d * d * d / u;
    }
    else
        gain = 1.0;

    if (curve.softFloor && gain < curve.floorLimit)
        gain = curve.floorCoeff * gain * gain + curve.floorGain;
    return gain;
}

double dynamicsRangeFactor (bool fixed, double ratio) noexcept
{
    const double rangeDb = (ratio >= 1.0 && ! fixed) ? (std::min (ratio, 10.0) - 1.0) * 9.0 / 9.0 + 3.0 : 12.0;
    return dbToGain (rangeDb);
}

} // namespace vantrel::dsp
