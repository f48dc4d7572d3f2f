// The factory sidechain filter and the high-pass and low-pass stages of a core. The sidechain
// filter weights the detector input so that low frequencies count less: the sum of three weighted
// first-order high-passes at 200, 20 and 2 Hz (10/13, 2/13, 1/13), unity at high frequencies and
// nothing at DC. In "Eco" the core's high-pass runs at the base rate before oversampling; in the
// other qualities the core runs it at the internal rate. One body for both lane types.
#pragma once

#include "dsp/base/EngineRecords.h"

namespace vantrel::dsp
{

// The three sections in parallel over the block, in place; each keeps its own state.
template <typename T>
void applySidechainFilter (std::array<FirstOrderSectionT<T>, 3>& sections, AudioBlockT<T>& block) noexcept;

// The core's high-pass over the block, only when the core's quality code is Eco.
template <typename T>
void applyBaseRateHighPass (CoreT<T>& core, AudioBlockT<T>& block) noexcept;

// The high-pass stage by hpType (first order, cascade, or first order followed by one biquad),
// and the low-pass stage by lpType (one biquad, cascade, third order). Unknown types do nothing.
template <typename T>
void runCoreHighPass (CoreT<T>& core, T* x, std::int32_t n) noexcept;
template <typename T>
void runCoreLowPass (CoreT<T>& core, T* x, std::int32_t n) noexcept;

} // namespace vantrel::dsp
