// The block road both engines run, one body for both lane types: the analyser or learning tap,
// the settled bypass, the "Eco" high-pass at the base rate, the dry path, the interpolation to the
// internal rate (1, 2, 4 or 8 times), the core in chunks of the base block length, the decimation
// of the processing's difference from the interpolated input (the dry part never passes the
// resamplers), the dry add and the output stage. What differs between the lane types (feeding the
// analyser, the learning sums, which copy of the quality code decides zero-stuffing) is kept as
// small overloads in EngineRoad.cpp. Block clamping, the input guard, flush-to-zero and the
// latency-compensation ring stay with the callers.
#pragma once

#include "dsp/base/EngineRecords.h"

namespace vantrel::dsp
{

// Feeds the analyser (or the learning sums while learning) from the block about to be processed:
// the input for analyzerOutput, the sidechain-filtered sidechain for analyzerSidechain (main when
// not external), and for analyzerInput the input, sidechain-filtered while a band has dynamics.
template <typename T>
void tapAnalyzer (EngineT<T>& engine, const AudioBlockT<T>& main, const AudioBlockT<T>& sidechain,
                  std::int32_t analyzerKind, bool externalSidechain) noexcept;

// The road after the tap for one sub-block of 1 to 32 samples, already clamped and guarded. main
// is processed in place; sidechain is only read (its own count, for the dry sidechain line).
// externalSidechain: the sidechain is upsampled on its own and drives the detectors; otherwise
// the core's sidechain is the main signal.
template <typename T>
void runEngineRoad (EngineT<T>& engine, AudioBlockT<T>& main, const AudioBlockT<T>& sidechain, bool hostBypassed,
                    bool externalSidechain) noexcept;

} // namespace vantrel::dsp
