// The single-signal engine's block road.
#include "dsp/engine/ChannelEngine.h"

#include "dsp/engine/DelayLines.h"
#include "dsp/engine/EngineRoad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace vantrel::dsp
{

// Readies one mono sub-block for the engine road and runs it. The counts are clamped first, then
// main and a private copy of the sidechain are each silenced if broken, so the analyser tap and
// the road see only guarded samples. The wrapper runs the compensation line last, on the finished
// output.
bool guardAudioBlock (AudioBlock& block) noexcept
{
    const std::int32_t n = std::clamp (block.count, 0, kMaxBlockSamples);
    // A NaN fails the comparison as well.
    if (allMagnitudesWithin (block.samples, n, kInputGuardLimit, true))
        return true;
    std::fill (block.samples, block.samples + n, 0.0);
    return false;
}

void processChannelBlock (DspEngine& engine, AudioBlock& main, const AudioBlock& sidechain, bool hostBypassed,
                          std::int32_t analyzerKind, bool externalSidechain) noexcept
{
    engine.perChannelPath.store (true, std::memory_order_relaxed);
    processChannel (engine.mono, main, sidechain, hostBypassed, analyzerKind, externalSidechain);
    // Must follow processChannel, which has clamped main.count in place; a count of -3 arrives
    // here as 0.
    passLine (engine.compensation, main.samples, main.count);
}

void processChannel (ChannelEngine& e, AudioBlock& main, const AudioBlock& sidechainIn, bool hostBypassed,
                     std::int32_t analyzerKind, bool externalSidechain) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    // The sidechain may be main itself: take the copy before main changes.
    AudioBlock sidechain = sidechainIn;
    main.count = std::clamp (main.count, 0, kMaxBlockSamples);
    sidechain.count = std::clamp (sidechain.count, 0, kMaxBlockSamples);
    // An empty main block leaves before the tap and the road, whatever the sidechain holds.
    if (main.count == 0)
        return;
    guardAudioBlock (main);
    // Judged apart from main: a NaN here silences only the local copy, and main still runs.
    guardAudioBlock (sidechain);

    tapAnalyzer (e, main, sidechain, analyzerKind, externalSidechain);
    runEngineRoad (e, main, sidechain, hostBypassed, externalSidechain);
}

} // namespace vantrel::dsp
