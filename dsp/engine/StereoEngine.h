// The engine's entry for one sub-block of a stereo main bus, and the channel modes
// ("Mono|Stereo|Sum|Diff|Left|Right|Dual Mono|Sum (SC: Diff)|Diff (SC: Sum)"). "Stereo" and
// "Dual Mono" run both lanes together through the two-lane road: analyser or learning tap, bypass,
// the "Eco" high-pass at the base rate, interpolation to the internal rate, the two-lane core in
// chunks, decimation of the processing's difference (the dry part never passes the resamplers),
// the output stage and the latency-compensation ring. The other modes derive one signal from the
// lanes (left, right, sum or difference), run it through the single-signal engine and put the
// untouched part back around it, delayed by the same latency.
#pragma once

#include "dsp/base/EngineRecords.h"

namespace vantrel::dsp
{

// main: 1 to 32 frames, processed in place. sidechain: the sidechain bus, or main itself when
// there is none; only read. hostBypassed: the host block's bypass. analyzerKind: an AnalyzerKind.
// A channel mode outside 0..8 leaves the block unchanged. A sub-block holding a value that is not
// finite or reaches kInputGuardLimit is replaced by silence before any filter sees it.
void processStereoBlock (DspEngine& engine, AudioBlock2& main, const AudioBlock2& sidechain, bool hostBypassed,
                         std::int32_t analyzerKind) noexcept;

// The two-lane output stage: saturation (codes 1 and 2, Musical), loudness ratio, output gain and
// the bypass crossfade; dry is only read.
void processStereoOutputStage (StereoEngine& engine, const AudioBlock2& dry, AudioBlock2& wet, bool hostBypassed) noexcept;

// True when every frame is finite and below kInputGuardLimit in both lanes; otherwise the block's
// frames are set to zero and false is returned.
bool guardStereoBlock (AudioBlock2& block) noexcept;

} // namespace vantrel::dsp
