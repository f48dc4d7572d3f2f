// The band filter banks of the dynamic path: the six band sections applied to the main block with
// per-sample gains. A band above the wide gain w adds (g − w)·N(x) to w·x; a band below it is the
// exact inverse of the matching boost, its section sitting in a feedback loop that is solved per
// sample without delay, so at the centre of a band's difference section both give exactly g·x.
// "Musical" runs each band's fixed section and decides boost or cut once per block and band;
// "Surgical" interpolates each band's section for its gain (Q compensation) and decides per sample.
// Both work on the static set's section states, so the core can switch between its static and
// dynamic paths without a jump, and both end with the difference stage of quality codes 1 and 2.
#pragma once

#include "dsp/engine/DynamicsDetection.h"
#include "dsp/base/EngineRecords.h"

namespace vantrel::dsp
{

// Musical bank over the block, in place; gains has one row per sample. The cut bands' solve takes
// them several at a time (grouped false: one at a time), to the same bits.
void processBandBank (BandFilterSet& set, AudioBlock& block, const BandGainBlock& gains, bool grouped = true) noexcept;

// Surgical bank over the block, in place.
void processBandBankInterpolated (BandFilterSet& set, AudioBlock& block, const BandGainBlock& gains) noexcept;

// Refreshes the interpolated Surgical coefficients of band b for gain c when c differs from the
// cached gain: a mix of the two reference designs weighted by the Q compensation.
template <typename T>
void refreshSurgicalSection (BandFilterSetT<T>& set, std::size_t b, double c) noexcept;

} // namespace vantrel::dsp
