// Static gain curves of the band dynamics. A detected level, taken relative to the threshold
// (a = level × factor, a = 1 at the threshold), becomes a linear gain:
//  - the ratio curve above the threshold ("Above T"): a soft cubic knee, the ratio table's
//    polynomial for the characteristic a^(1/r), and a smooth limit at ±12 dB;
//  - the power curve below the threshold ("Below T"): the power law u^(p−1) with smooth joins at
//    both ends and an optional soft floor;
//  - fixed variants for a ratio at the top of its range (limiter above, gate below).
// Setters run on the parameter road; evaluators run per detector value on the audio thread and use
// plain arithmetic (one power at most), never allocate and map any input, NaN included, to a finite gain.
#pragma once

#include "dsp/design/RatioTable.h"
#include "dsp/base/FilterRecords.h"

namespace vantrel::dsp
{

// Ratio row for a ratio: round(10·r) − 5, clamped to the table; a ratio that is not a number uses
// the neutral row 5 (1:1).
int ratioTableRow (double ratio) noexcept;

// P(a) and P′(a) of a ratio-table row.
inline double ratioPolynomial (int row, double a) noexcept
{
    const double* c = &RatioTable[row][kFirstCoefficientColumn];
    double p = c[kPolynomialDegree];
    for (int i = kPolynomialDegree - 1; i >= 0; --i)
        p = p * a + c[i];
    return p;
}
double ratioPolynomialSlope (int row, double a) noexcept;

// Knee point of the ratio curve for e = 1/r: (3/(4 − e))^(1/(e − 1)), e^(1/3) at e = 1.
double ratioKneePoint (double invRatio) noexcept;

void setRatioCurve (RatioCurve& curve, bool fixed, double ratio) noexcept;

// Gain of the ratio curve between the knee and the smooth limit: P(a)/a up to the row's
// breakpoint, its tangent beyond.
inline double ratioCurveMiddleGain (const RatioCurve& curve, double a) noexcept
{
    const double bp = RatioTable[curve.row][kBreakpointColumn];
    if (a < bp)
        return ratioPolynomial (curve.row, a) / a;
    return (curve.breakValue + curve.breakSlope * (a - bp)) / a;
}

// Inline: the detectors evaluate it for every sample of every lane.
inline double evalRatioCurve (const RatioCurve& curve, double level, double factor) noexcept
{
    const double a = level * factor;
    // No level (or no number) leaves the signal alone; the knee is 1 at a = 0 anyway.
    if (! (a > 0.0))
        return 1.0;

    if (curve.fixed)
    {
        if (a < curve.softStart)
            return 1.0;
        if (a < curve.softEnd)
        {
            const double t = a - curve.softStart;
            return 1.0 + (curve.kneeA + curve.kneeB * t) * t * t * t / a;
        }
        return 1.0 / a;
    }

    if (a < curve.knee)
        return 1.0 + (curve.kneeA + curve.kneeB * a) * a * a;
    if (a < curve.softStart)
        return ratioCurveMiddleGain (curve, a);
    if (a < curve.softEnd)
    {
        const double d = a - curve.softEnd;
        const double d3 = d * d * d;
        return curve.limitGain + curve.softCoeff * d3 * d3;
    }
    return curve.limitGain;
}

// Power p = 1/x; x ≤ 0 or not finite is taken as 1 (no change of gain).
void setPowerCurve (PowerCurve& curve, bool fixed, bool softFloor, double x) noexcept;
double evalPowerCurve (const PowerCurve& curve, double level, double factor) noexcept;

// Largest gain change of the dynamics for a ratio, linear: 3 dB at 1:1 rising to 12 dB at 10:1,
// 12 dB for the fixed curves and for ratios below 1.
double dynamicsRangeFactor (bool fixed, double ratio) noexcept;

// Fills a detector's ratio curve, both power curves (with and without the soft floor) and its
// range factor; returns the range factor. One body for BandDetector and BandDetector2.
template <typename Detector>
double setGainCurves (Detector& detector, bool fixed, double ratio) noexcept
{
    setRatioCurve (detector.ratioCurve, fixed, ratio);
    setPowerCurve (detector.powerCurveFloored, fixed, true, 1.0 / ratio);
    setPowerCurve (detector.powerCurve, fixed, false, 1.0 / ratio);
    detector.rangeFactor = dynamicsRangeFactor (fixed, ratio);
    return detector.rangeFactor;
}

} // namespace vantrel::dsp
