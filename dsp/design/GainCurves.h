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

#include "dsp/engine/FilterRecords.h"

namespace vantrel::dsp
{

// Ratio row for a ratio: round(10·r) − 5, clamped to the table; a ratio that is not a number uses
// the neutral row 5 (1:1).
int ratioTableRow (double ratio) noexcept;

// P(a) and P′(a) of a ratio-table row.
double ratioPolynomial (int row, double a) noexcept;
double ratioPolynomialSlope (int row, double a) noexcept;

// Knee point of the ratio curve for e = 1/r: (3/(4 − e))^(1/(e − 1)), e^(1/3) at e = 1.
double ratioKneePoint (double invRatio) noexcept;

void setRatioCurve (RatioCurve& curve, bool fixed, double ratio) noexcept;
double evalRatioCurve (const RatioCurve& curve, double level, double factor) noexcept;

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
