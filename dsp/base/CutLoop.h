// Stability of the loop that cut bands form.
//
// A band below the wide gain is realised as the inverse of a boost: its difference section N_c
// sits in a delay-free feedback loop with factor B_c = w/g_c − 1. Alone, 1/(1 + B_c·N_c) is stable
// for every design and every B_c ≥ 0. Several cut bands share one loop, 1/(1 + Σ B_c·N_c), and a
// sum of stable inverses need not be stable: two shelves of high Q whose phases swing past 90°
// around their corners can turn the loop's Nyquist curve around −1 at large B. There the loop's
// characteristic polynomial has zeros outside the unit circle and the output grows without bound.
//
// With gains that hold (the static structure), the loop is kept wherever it is stable (its response
// is the designed one); where it is not, the cut bands run as a cascade of their single inverses,
// Π 1/(1 + B_c·N_c), which is stable and has the same centre gains. The static structure and the
// response math make the same choice from the same coefficients, so what is heard is what is drawn.
// The dynamic banks' gains move every sample, and a loop unstable for one frame's gains mostly stays
// bounded: they run the shared loop and fade to the cascade only where it runs away (see
// dsp/engine/CutForm.h).
#pragma once

#include "dsp/base/SectionResponse.h"

#include <cstddef>

namespace vantrel::dsp
{

// Whether every zero of 1 + Σ factors[c]·N_c (the poles of the shared loop, including the
// sections' own) lies strictly inside the unit circle. count ≤ 6. No allocation; cheap enough
// for the audio thread (a Routh–Hurwitz test of a polynomial of degree 2·count).
bool cutLoopStable (const BiquadCoefficients* sections, const double* factors, std::size_t count) noexcept;

// The loop's characteristic polynomial is linear in the factors, P = P0 + Σ B_c·T_c, where P0 and
// the T_c depend on the sections alone. A basis holds them, so a bank whose factors move every
// block while its sections stay pays for the polynomial products once.
struct CutLoopBasis
{
    static constexpr std::size_t kMaxSections = 6;
    static constexpr std::size_t kLength = 2 * kMaxSections + 1;
    std::size_t count = 0;
    bool sectionsStable = false;
    // Per section a bound on how far below 0 its real part on the unit circle reaches (see
    // sectionRealDeficit): where Σ B_c·deficit_c stays well below 1 the loop needs no polynomial.
    double realDeficits[kMaxSections] {};
    double p0[kLength] {};
    double terms[kMaxSections][kLength] {};
};

void buildCutLoopBasis (const BiquadCoefficients* sections, std::size_t count, CutLoopBasis& basis) noexcept;
// factors in the order of the basis's sections.
bool cutLoopStable (const CutLoopBasis& basis, const double* factors) noexcept;

// Whether a single section's own poles lie strictly inside the unit circle.
bool sectionStable (const BiquadCoefficients& c) noexcept;

// A bound d ≥ 0 with Re N(e^jω) ≥ −d at every frequency, for a stable section; infinity where none
// is found. A band-pass difference (every bell's) has d at rounding level. Stable sections with
// Σ B_c·d_c < 1 and every B_c ≥ 0 keep Re(1 + Σ B_c·N_c) > 0 on the unit circle: the loop's
// Nyquist curve cannot wind around 0, so the shared loop is stable.
double sectionRealDeficit (const BiquadCoefficients& c) noexcept;

// The Surgical blend w·A + (1 − w)·B of a band's two reference designs, coefficient by coefficient.
// The Q-compensation weight extrapolates beyond 0..1. Inside 0..1 the blend of two stable
// denominators stays stable (the stable region of 1 − a1·z⁻¹ − a2·z⁻² is a triangle, so convex) and
// no closer to its edges than the nearer reference; beyond, at corners next to 0 Hz, a pole can
// cross z = 1. Only where the blend with w would be unstable or its slower pole within 1e-11 of the
// unit circle, where rounding would decide it (see CutLoop.cpp), is the weight held to 0..1 instead.
BiquadCoefficients blendReferenceSections (const BiquadCoefficients& a, const BiquadCoefficients& b, double w) noexcept;

} // namespace vantrel::dsp
