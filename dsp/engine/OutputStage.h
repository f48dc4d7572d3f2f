// What a block of one signal meets after the core, at the base rate: the saturation of quality
// codes 1 and 2 (Musical), the output gain, a running loudness ratio of processed over dry signal
// and the 1600-sample bypass crossfade toward the loudness-matched dry signal. Also the two stages
// that quality codes 1 and 2 run inside the core on the difference between the equalised and the
// unequalised signal: the hysteresis stage (Musical and solo) and the DC difference stage
// (Surgical). One body for both lane types; where the lanes must agree (the loudness ratio) they
// use their mean.
#pragma once

#include "dsp/base/EngineRecords.h"

namespace vantrel::dsp
{

// Length of the bypass crossfade in base-rate samples.
constexpr std::int32_t kBypassRampLength = 1600;

// Replaces the block's samples by the meter's loudness envelope.
template <typename T>
void measureLoudness (LoudnessMeterT<T>& meter, T* x, std::int32_t n) noexcept;

// Two two-lane meters over their own blocks: as measureLoudness on each, to the bit. Where the
// processor has 256-bit vectors (chosen once at load time) both run in one pass, one meter in each
// half of a register; allowWide false gives the two separate passes.
void measureLoudnessPair (LoudnessMeter2& first, Lanes2* x, LoudnessMeter2& second, Lanes2* y, std::int32_t n,
                          bool allowWide = true) noexcept;
// Two single-lane meters: as measureLoudness on each, to the bit. They run side by side in a lane
// pair; where the processor has the wide lanes, as a wavefront of their four sections in two
// 256-bit vectors (allowWide false gives the lane pair).
void measureLoudnessPair (LoudnessMeter& first, double* x, LoudnessMeter& second, double* y, std::int32_t n,
                          bool allowWide = true) noexcept;

// The hysteresis stage over a difference block, in place; drive is kNonlinearStageLevel.
template <typename T>
void processHysteresisStage (HysteresisStageT<T>& stage, T* x, std::int32_t n, double drive) noexcept;

// x += the stage's output for the difference processed − x, sample by sample: the same bits as
// forming the difference block, running the stage over it and adding it back.
template <typename T>
void processHysteresisDifference (HysteresisStageT<T>& stage, const T* processed, T* x, std::int32_t n,
                                  double drive) noexcept;

// The 2 Hz DC blocker over a difference block, in place, run on the block scaled by −25 dB.
template <typename T>
void processDcDifferenceStage (DcDifferenceStageT<T>& stage, T* x, std::int32_t n) noexcept;

// dry: the input delayed to line up with main (read only); main: processed in place.
template <typename T>
void processOutputStage (EngineT<T>& engine, const AudioBlockT<T>& dry, AudioBlockT<T>& main, bool hostBypassed) noexcept;

} // namespace vantrel::dsp
