// The core of the per-signal engine at the internal rate: one chunk of at most 32 samples passes
// the high-pass and low-pass stages, then either the static path (constant smoothed band gains,
// applied inline) or the dynamic path (per-sample gains from the detectors, applied by a band
// bank), the lookahead delay, solo and delta listening, the difference stage of quality codes
// 1 and 2, and finally the 20 Hz gain smoothers, the smoothed automatic gain and the dry mix.
// One body for both lane types: the two-lane core (StereoCore.h) runs the same templates.
#pragma once

#include "dsp/base/EngineRecords.h"

namespace vantrel::dsp
{

// main is processed in place; sidechain may be main itself (it is read only after the high-pass
// and low-pass, so an internal sidechain hears the filtered main signal). One body for both lane
// types; the two-lane core differs only in its detection options and its dynamic band banks.
template <typename T>
void processCore (CoreT<T>& core, AudioBlockT<T>& main, const AudioBlockT<T>& sidechain) noexcept;

// The smoothed band gains v0..v5 and the wide gain w: the smoothers' last outputs.
template <typename T>
void readSmoothedGains (const CoreT<T>& core, double (&gains)[kBandsWithWide]) noexcept;

// The main signal's lookahead delay, when it is in force.
template <typename T>
void applyLookaheadDelay (CoreT<T>& core, T* x, std::int32_t n) noexcept;

// The static band structure with constant gains (bands v0..v5 around the wide gain v6): boosts
// feed forward, cuts are solved in a delay-free loop, bands level with w ring down on zeros; solo
// plays the selected bands alone. Ends with the difference stage of quality codes 1 and 2.
template <typename T>
void runStaticBandStructure (CoreT<T>& core, T* x, std::int32_t n, const double (&gains)[kBandsWithWide]) noexcept;

// Common tail: advances the gain smoothers and the automatic-gain smoother one control step,
// applies the automatic gain and mixes in the dry copy.
template <typename T>
void finishCoreBlock (CoreT<T>& core, T* x, const T* dry, std::int32_t n) noexcept;

} // namespace vantrel::dsp
