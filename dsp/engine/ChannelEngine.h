// The road of one sub-block of one signal through the single-signal engine: the analyser or
// learning tap, the settled bypass, the "Eco" high-pass at the base rate, the dry path, the
// interpolation to the internal rate (1, 2, 4 or 8 times), the core in chunks of the base block
// length, the decimation of the processing's difference from the interpolated input (the dry part
// never passes the resamplers), the output stage and the latency-compensation ring.
//
// A sub-block holding a sample that is not finite or reaches 100000 in magnitude is replaced by
// silence before it reaches any filter, so one bad sample cannot poison the recursive state.
// Flush-to-zero is switched on for the duration of a block.
#pragma once

#include "dsp/base/EngineRecords.h"

namespace vantrel::dsp
{

// Magnitude from which a sample counts as broken input.
constexpr double kInputGuardLimit = 100000.0;

// True when every sample is finite and below kInputGuardLimit in magnitude; otherwise the block's
// samples are set to zero and false is returned.
bool guardAudioBlock (AudioBlock& block) noexcept;

// The per-channel entry for a mono main bus: sets perChannelPath, runs processChannel on the
// ChannelEngine, then passes main through the engine's compensation line. main is processed in
// place; sidechain is only read and may be main itself. analyzerKind is an AnalyzerKind.
void processChannelBlock (DspEngine& engine, AudioBlock& main, const AudioBlock& sidechain, bool hostBypassed,
                          std::int32_t analyzerKind, bool externalSidechain) noexcept;

// The single-signal chain on one sub-block of 1 to 32 samples (also used by the stereo entry for
// the channel modes that derive one signal). externalSidechain: the sidechain block is upsampled on
// its own and drives the detectors; otherwise the core's sidechain is the main signal.
void processChannel (ChannelEngine& engine, AudioBlock& main, const AudioBlock& sidechain, bool hostBypassed,
                     std::int32_t analyzerKind, bool externalSidechain) noexcept;

} // namespace vantrel::dsp
