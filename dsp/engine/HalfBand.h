// The half-band resamplers that move a sub-block between the base rate and the internal rate:
// the stage design (a windowed-sinc half-band prototype split into its two polyphase branches),
// the 2x interpolator, the 2x decimator and the 4x decimator (two cascaded half-band decimators).
// Each works on either lane type; the two-lane forms carry "Stereo" in their names.
//
// A stage keeps its input history in `work`: the newest value at `workBase`[`workPosition`], older
// ones above it. Below `workBase` lie 32 samples of headroom, so a block of up to 32 inputs is
// written in one go and the window is moved once per block; longer inputs run in pieces of 32.
// One branch of the stage is the centre tap alone; the other holds the `oddCount` non-zero taps
// off the centre (every second tap of a half-band is zero).
//
// Delays, at the higher rate of a stage: interpolation (N − 1)/2 + (1 when the centre index is odd),
// decimation that minus 2: 172/170 for 345 taps, 26/24 for 51, 12/10 for 23. Up then down through
// a 2x stage thus delays by oddCount − 1 base-rate samples.
#pragma once

#include "dsp/base/FilterRecords.h"

#include <cstdint>

namespace vantrel::dsp
{

// Prototype lengths the engine builds its stages from.
constexpr std::int32_t kLongHalfbandTaps = 345;
constexpr std::int32_t kMediumHalfbandTaps = 51;
constexpr std::int32_t kShortHalfbandTaps = 23;

constexpr double kInterpolatorGain = 2.0;
constexpr double kDecimatorGain = 1.0;

// Stage dimensions for a prototype of N taps (N odd): centre index c = N/2, off-centre taps
// n = c + c mod 2, history window N/2 + 1, centre delay of the decimator ⌊(n + 1)/2⌋ − 1 pairs.
constexpr std::int32_t halfbandOddCount (std::int32_t taps) noexcept { return taps / 2 + (taps / 2) % 2; }
constexpr std::int32_t halfbandHalfLength (std::int32_t taps) noexcept { return taps / 2 + 1; }
constexpr std::int32_t halfbandCentreDelay (std::int32_t oddCount) noexcept { return (oddCount + 1) / 2 - 1; }

// The N prototype taps (windowed ideal half-band, normalised to unit sum) into `taps`.
void computeHalfbandPrototype (std::int32_t tapCount, double* taps) noexcept;

// Designs one stage: prototype taps, the scaled off-centre branch and centre tap, fresh zeroed
// history and work buffers. tapCount is made odd and at least 3. Allocates.
template <typename T>
void designHalfbandFir (HalfbandFirT<T>& stage, std::int32_t tapCount, double gain);

// `first` with na taps, then `second` with nb taps, both interpolators (gain 2). If the second
// design throws, the first stage's buffers are released before the exception leaves.
template <typename T>
void designHalfbandFirPair (HalfbandFirPairT<T>& pair, std::int32_t na, std::int32_t nb);

// A 2x resampler: two interpolators and a decimator of N taps, with the decimator's centre delay.
template <typename T>
void designResampler2x (Resampler2xT<T>& resampler, std::int32_t tapCount);

// A 4x resampler: interpolator pairs (na, nb) and the decimator pair, whose `first` (na taps) ends
// at the base rate and whose `second` (nb taps) runs at the higher rate.
template <typename T>
void designResampler4x (Resampler4xT<T>& resampler, std::int32_t na, std::int32_t nb);

// Clears a stage's history: window zeroed, `workPosition` = `halfLength`.
template <typename T>
void resetHalfbandFir (HalfbandFirT<T>& stage) noexcept;

// Release of the stage buffers (also done by the records' own destructors).
template <typename T> void releaseHalfbandFir (HalfbandFirT<T>& stage) noexcept;
template <typename T> void destroyHalfbandFirPair (HalfbandFirPairT<T>& pair) noexcept;
template <typename T> void destroyDownsamplerPair (DownsamplerPairT<T>& pair) noexcept;
template <typename T> void destroyResampler2x (Resampler2xT<T>& resampler) noexcept;
template <typename T> void destroyResampler4x (Resampler4xT<T>& resampler) noexcept;

//==============================================================================
// Running the stages (audio thread; no allocation). Counts of 0 do nothing.

// n inputs become 2n outputs: output 2i is the centre branch, 2i + 1 the off-centre branch.
// The input may lie in the upper half of the output region (each input is read before its place
// is written); otherwise the two must not overlap. A stage not designed yet writes 2n zeros
// (both interpolator forms).
template <typename T>
void upsample2x (HalfbandFirT<T>& stage, const T* input, T* output, std::uint32_t count) noexcept;

// Pushes the inputs into the history exactly as upsample2x does and writes 2·(centre-branch
// sample) followed by 0 for each: the unfiltered zero-stuffing with the interpolator's delay, so
// the two may alternate on one stage from block to block.
template <typename T>
void zeroStuff2x (HalfbandFirT<T>& stage, const T* input, T* output, std::uint32_t count) noexcept;

// 2n inputs become n outputs: the even inputs go through the centre delay to the centre tap, the
// odd ones through the off-centre branch.
template <typename T>
void downsample2x (HalfbandFirT<T>& stage, DelayLineT<T>& centreDelay, double centreTap,
                   const T* input, T* output, std::uint32_t count) noexcept;

// 4n inputs become n outputs: `second` halves the input, `first` halves that stream delayed by
// one sample, the delay being `carried` (a Resampler4x's `downState`).
template <typename T>
void downsampleMulti (DownsamplerPairT<T>& pair, T& carried, const T* input, T* output, std::uint32_t count) noexcept;

// count inputs (at most kMaxBlockSamples) become factor·count outputs through the stages the
// preparation chose: up2 for factor 2, the up4 pair for 4, up2 then the pair for 8; other factors
// write nothing. zeroStuff replaces the filters of factors 2 and 4 by zeroStuff2x, which pushes the
// same history, so the two may alternate from block to block.
template <typename T>
void interpolateBlock (HalfbandFirT<T>* up2, HalfbandFirPairT<T>* up4, std::int32_t factor, const T* input,
                       std::int32_t count, T* output, bool zeroStuff) noexcept;

// The off-centre branch of a stage over a block (the inner loop of both runners): sums[i] for the
// history whose newest sample is newest0 − i. The runners take the wide vector form where the
// processor has it (wideHalfbandSumsAvailable); allowWide false gives the portable SSE2 form,
// which the wide one equals to the bit.
bool wideHalfbandSumsAvailable() noexcept;
void halfbandOffCentreSums (const HalfbandFir& stage, const double* newest0, std::uint32_t count, double* sums,
                            bool allowWide) noexcept;
void halfbandOffCentreSums (const HalfbandFir2& stage, const Lanes2* newest0, std::uint32_t count, Lanes2* sums,
                            bool allowWide) noexcept;

// The two-lane names.
inline void upsampleStereo2x (HalfbandFir2& stage, const Lanes2* input, Lanes2* output, std::uint32_t count) noexcept
{
    upsample2x (stage, input, output, count);
}
inline void zeroStuffStereo2x (HalfbandFir2& stage, const Lanes2* input, Lanes2* output, std::uint32_t count) noexcept
{
    zeroStuff2x (stage, input, output, count);
}
inline void downsampleStereo2x (HalfbandFir2& stage, DelayLine2& centreDelay, double centreTap,
                                const Lanes2* input, Lanes2* output, std::uint32_t count) noexcept
{
    downsample2x (stage, centreDelay, centreTap, input, output, count);
}
inline void downsampleStereoMulti (DownsamplerPair2& pair, Lanes2& carried, const Lanes2* input, Lanes2* output,
                                   std::uint32_t count) noexcept
{
    downsampleMulti (pair, carried, input, output, count);
}

// Overloads taking the resampler records themselves.
template <typename T>
inline void downsample2x (Resampler2xT<T>& resampler, const T* input, T* output, std::uint32_t count) noexcept
{
    downsample2x (resampler.down, resampler.centreDelay, resampler.centreTap, input, output, count);
}
template <typename T>
inline void downsampleMulti (Resampler4xT<T>& resampler, const T* input, T* output, std::uint32_t count) noexcept
{
    downsampleMulti (resampler.down, resampler.downState, input, output, count);
}

} // namespace vantrel::dsp
