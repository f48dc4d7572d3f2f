// Design of the parametric bands: the closed-form difference sections (the bell with prescribed
// Nyquist gain and the two shelves) and the band design that turns one band's settings into the
// sections a core runs: the band's own filter and its level detector's filter with complement.
//
// Every section here is a difference section N(z): the band's response at its design gain g is
// 1 + (g − 1)·N(z), so the engine can apply any other gain v as 1 + (v − 1)·N(z) without a redesign.
// Designs stay finite and stable for every setting: gains too close to 1 (where the bell's
// formulas divide by g − 1) are moved to 1.01 or its reciprocal, and frequencies are kept below
// the point where the bell's prewarping breaks down.
#pragma once

#include "dsp/base/SectionResponse.h"
#include "dsp/base/EngineRecords.h"

#include <cstdint>

namespace vantrel::dsp
{

// Shape codes of "Low S|Bell|High S"; any other value is the unity shape.
enum BandShape : std::int32_t
{
    shapeLowShelf = 0,
    shapeBell = 1,
    shapeHighShelf = 2,
};

// The band's own sections are never designed for a gain below this (a cut is the boost of the
// reciprocal gain); it equals the lower Surgical reference gain.
constexpr double kMinDesignGain = 1.01;

// Band frequencies are designed at most at a quarter of the core rate.
constexpr double kMaxBandFrequency = 0.25;
// The unlinked detector bell keeps its own frequency, but the bell's formulas lose stability
// close to the half rate (from about 0.39 of the rate at extreme Q and gain), so it stops here.
constexpr double kMaxDetectorFrequency = 0.375;
// Below this the prewarping constant overflows towards infinity; 1e-6 of the rate is far below
// any audible band.
constexpr double kMinDesignFrequency = 1.0e-6;
// Q below this makes the bell's bandwidth term vanish (a division by zero).
constexpr double kMinDesignQ = 1.0e-3;

// Bell difference section: x = centre / rate, Q, linear peak gain G (> 0). The full bell
// 1 + (G − 1)·N is 1 at 0 Hz, G at x and the analog bell's Nyquist gain at the half rate.
BiquadCoefficients peakingDifference (double x, double Q, double G) noexcept;

// Shelf difference sections: N is 0 at 0 Hz and 1 at the half rate for the high shelf, the
// reverse for the low shelf; 1 + (g − 1)·N has gain √g at x.
BiquadCoefficients highShelfDifference (double x, double Q, double g) noexcept;
BiquadCoefficients lowShelfDifference (double x, double Q, double g) noexcept;

// The difference section of a shape code at gain g; the identity for the unity shape.
BiquadCoefficients shapeDifference (std::int32_t shape, double x, double Q, double g) noexcept;

// 1 − N taken coefficientwise (same poles): the complement of a bell detector.
BiquadCoefficients complementDifference (const BiquadCoefficients& n) noexcept;

// The band's design gain: G for a boost, 1/G for a cut, never below 1.01 (0 dB, a NaN gain and
// gains within 0.086 dB of unity all design at 1.01).
double foldedBandGain (double G) noexcept;

// A gain kept away from 1 without folding it: within a factor 1.01 of unity it becomes 1.01
// (from above) or 1/1.01 (from below); a gain that is not positive or not finite becomes 1.01.
double guardedDesignGain (double g) noexcept;

// Writes the five coefficients and a0 = 1 into a section of either lane layout; states untouched.
template <typename T>
void setCoefficients (BiquadSectionT<T>& section, const BiquadCoefficients& c) noexcept
{
    section.b0 = c.b0;
    section.b1 = c.b1;
    section.b2 = c.b2;
    section.a0 = 1.0;
    section.a1 = c.a1;
    section.a2 = c.a2;
}

template <typename T>
void clearStates (BiquadSectionT<T>& section) noexcept
{
    section.x1 = T {};
    section.x2 = T {};
    section.y1 = T {};
    section.y2 = T {};
}

// Fills one section with the bell difference section and zeroes its states.
template <typename T>
void designPeakingFilter (BiquadSectionT<T>& section, double x, double Q, double G) noexcept
{
    setCoefficients (section, peakingDifference (x, Q, G));
    clearStates (section);
}

// Designs band 0..5 of a core (ChannelCore or StereoCore):
//  x, xsc: band and sidechain-filter frequencies divided by the core rate; G, thr: band gain and
//  threshold as linear factors; scUnlinked: the detector is a bell at (xsc, Qsc) rather than the
//  band's own shape; skipDetector: design only the band's own filter.
// Ends by recomputing the core's automatic gain. A band index outside 0..5 changes nothing.
template <typename T>
void designBandFilter (CoreT<T>& core, std::int32_t band, std::int32_t shape, bool scUnlinked, bool skipDetector,
                       double x, double Q, double G, double xsc, double Qsc, double thr);

extern template void designBandFilter<double> (ChannelCore&, std::int32_t, std::int32_t, bool, bool,
                                               double, double, double, double, double, double);
extern template void designBandFilter<Lanes2> (StereoCore&, std::int32_t, std::int32_t, bool, bool,
                                               double, double, double, double, double, double);

} // namespace vantrel::dsp
