// Complex response of the six parametric bands around the wide band's gain, combined the way the
// engine's static path and band banks combine them, in the "Musical" and "Surgical" filter modes,
// and the solo form (the selected bands alone). The whole-equaliser response, the display curves
// and the product's display data start from here, each with its own gain vector.
//
// Normal form: U / V with U = g_w + Σ (g_b − g_w)·R_b over bands above the wide gain and
// V = 1 + Σ (g_w/g_b − 1)·R_b over bands below it, so a boost and the cut of the reciprocal gain
// are exact inverses. Solo form: Σ g_b·R_b over the active, selected bands.
#pragma once

#include "dsp/base/SectionResponse.h"
#include "dsp/base/EngineRecords.h"

#include <array>

namespace vantrel::dsp
{

// Seven linear gains: bands 0..5, then the wide band.
using BandGains = std::array<double, kBandsWithWide>;

// "Musical" form from each band's sectionsA; force selects the solo form even when the set's
// soloActive is clear. out is resized to the grid.
template <typename T>
void computeBandsResponse (const BandFilterSetT<T>& set, const UnitCirclePoints& grid, const BandGains& gains,
                           ComplexResponse& out, bool force);

// "Surgical" form: each band's section interpolated between its two reference designs with the
// weight qCompensation(code, g_b, Q). It has no force flag.
template <typename T>
void computeSurgicalBandsResponse (const BandFilterSetT<T>& set, const UnitCirclePoints& grid, const BandGains& gains,
                                   ComplexResponse& out);

// The Surgical section of band b for gain g: w·sectionsA + (1 − w)·sectionsB coefficientwise.
// The same with the caller's working storage (no thread-local storage, no allocation once reserved).
template <typename T>
void computeBandsResponse (const BandFilterSetT<T>& set, const UnitCirclePoints& grid, const BandGains& gains,
                           ComplexResponse& out, bool force, ResponseScratch& scratch);
template <typename T>
void computeSurgicalBandsResponse (const BandFilterSetT<T>& set, const UnitCirclePoints& grid, const BandGains& gains,
                                   ComplexResponse& out, ResponseScratch& scratch);

// This thread's working storage, grown once to the largest grid it evaluated.
ResponseScratch& threadResponseScratch();

template <typename T>
BiquadCoefficients surgicalBandSection (const BandFilterSetT<T>& set, std::int32_t band, double g) noexcept;

extern template void computeBandsResponse<double> (const BandFilterSet&, const UnitCirclePoints&, const BandGains&, ComplexResponse&, bool);
extern template void computeBandsResponse<double> (const BandFilterSet&, const UnitCirclePoints&, const BandGains&, ComplexResponse&, bool, ResponseScratch&);
extern template void computeBandsResponse<Lanes2> (const BandFilterSet2&, const UnitCirclePoints&, const BandGains&, ComplexResponse&, bool, ResponseScratch&);
extern template void computeSurgicalBandsResponse<double> (const BandFilterSet&, const UnitCirclePoints&, const BandGains&, ComplexResponse&, ResponseScratch&);
extern template void computeSurgicalBandsResponse<Lanes2> (const BandFilterSet2&, const UnitCirclePoints&, const BandGains&, ComplexResponse&, ResponseScratch&);
extern template void computeBandsResponse<Lanes2> (const BandFilterSet2&, const UnitCirclePoints&, const BandGains&, ComplexResponse&, bool);
extern template void computeSurgicalBandsResponse<double> (const BandFilterSet&, const UnitCirclePoints&, const BandGains&, ComplexResponse&);
extern template void computeSurgicalBandsResponse<Lanes2> (const BandFilterSet2&, const UnitCirclePoints&, const BandGains&, ComplexResponse&);
extern template BiquadCoefficients surgicalBandSection<double> (const BandFilterSet&, std::int32_t, double) noexcept;
extern template BiquadCoefficients surgicalBandSection<Lanes2> (const BandFilterSet2&, std::int32_t, double) noexcept;

} // namespace vantrel::dsp
