// The energy measure of magnitude responses: a ResponseWeighting (60 log-spaced frequencies with a
// 1/f weight, optionally times the C-weighting power response) and the weighted RMS level of a
// response on it; the K-weighted loudness of a (frequency, amplitude) curve; and the response of
// one biquad section at a normalised frequency. Automatic gain, the detector level normalisation
// and the loudness matching of the smart operations rest on these. Double precision throughout.
#pragma once

#include "dsp/base/FilterRecords.h"

#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace vantrel::dsp
{

constexpr std::int32_t kWeightingPointCount = 60;

// Grids the engine builds: plain 10..40000 Hz, C-weighted 20..20480 Hz.
constexpr double kPlainWeightingLowHz = 10.0;
constexpr double kPlainWeightingHighHz = 40000.0;
constexpr double kCWeightingLowHz = 20.0;
constexpr double kCWeightingHighHz = 20480.0;

// |C(j·2π·f)|² of the IEC 61672 C-weighting (double poles at 129.4 and 76655 rad/s).
double cWeightingPower (double frequencyHz) noexcept;

// Fills the grid from lo to hi Hz (both included) and returns its reference, the weighted RMS of
// a flat response. Bounds that are not positive and finite give an empty grid with reference 0.
double initResponseWeighting (ResponseWeighting& weighting, bool cWeighted, double lo, double hi);

// Weighted RMS of |H| at the grid frequencies relative to a flat response: 1 for all ones. Reads
// min(count, pointCount) magnitudes; fewer than two points, or no reference, give 0. No allocation.
double weightedResponseLevel (const ResponseWeighting& weighting, const double* magnitudes, std::size_t count) noexcept;
double weightedResponseLevel (const ResponseWeighting& weighting, const std::vector<double>& magnitudes) noexcept;

// K-weighted loudness √(∫ (a·|K(f)|)²/f df) of points (frequency Hz, linear amplitude) in ascending
// frequency, by the trapezoid rule. The filters are those of a 192 kHz meter whatever the system
// rate. Fewer than two points give 0; points at non-positive or non-finite frequencies count as 0.
using FrequencyAmplitude = std::pair<double, double>;
double kWeightedLoudness (const FrequencyAmplitude* points, std::size_t count) noexcept;
double kWeightedLoudness (const std::vector<FrequencyAmplitude>& points) noexcept;

// The two constant sections of kWeightedLoudness (a +4 dB high shelf near 1504 Hz and a
// second-order high-pass near 38 Hz at 192 kHz), built once on first use.
const BiquadSection& kWeightingShelf() noexcept;
const BiquadSection& kWeightingHighPass() noexcept;

// Response at x = frequency/rate: (b0 + b1·z + b2·z²)/(1 − a1·z − a2·z²), z = e^(−j2πx). Where
// the denominator vanishes (|D| ≤ 1e−9) a pole–zero cancellation on the unit circle yields its
// limit through the derivatives (the second ones for a double cancellation); a pole that no zero
// cancels gives a non-finite result.
std::complex<double> biquadResponseAt (double b0, double b1, double b2, double a1, double a2, double x) noexcept;

template <typename T>
std::complex<double> biquadResponseAt (const BiquadSectionT<T>& section, double x) noexcept
{
    return biquadResponseAt (section.b0, section.b1, section.b2, section.a1, section.a2, x);
}

} // namespace vantrel::dsp
