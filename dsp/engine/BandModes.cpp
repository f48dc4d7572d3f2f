// Band modes and latency bookkeeping.
#include "dsp/engine/BandModes.h"

#include "dsp/design/EqResponse.h"
#include "dsp/design/QCompensation.h"
#include "dsp/engine/DelayLines.h"
#include "dsp/engine/EnginePreparation.h"

#include <algorithm>

namespace vantrel::dsp
{

namespace
{

// Turns band switches into per-band modes on both the stereo and the mono engine, then brings
// filter states, detectors, meters and delay lines in step with the result. A change passes from
// the engine through its core to its bank, which stores the mode and recomputes the lookahead
// flag. Back in the engine, the lookahead delay before and after is compared, and the dry lines
// are resized only on a difference. The total and compensation lines belong to DspEngine and
// follow the active engine, so they are sized last, once both engines carry the new mode.
template <typename T>
void clearSectionState (BiquadSectionT<T>& s) noexcept
{
    s.x1 = s.x2 = s.y1 = s.y2 = T {};
}

template <typename T>
bool bankHasDynamics (const BandBankT<T>& bank) noexcept
{
    return bank.wideDynamics != 0
        || std::any_of (bank.bandMode.begin(), bank.bandMode.end(), [] (std::int32_t m) { return hasDynamicGain (m); });
}

// A fixed-latency core counts as delayed even with no detector looking ahead, so there the dry
// lines are not resized when lookahead is switched.
template <typename T>
bool lookaheadDelayInForce (const CoreT<T>& core) noexcept
{
    return core.bank.lookaheadNeeded || core.fixedLatency;
}

template <typename T>
void setEngineBandMode (EngineT<T>& e, std::int32_t band, bool active, std::int32_t dynActive, bool split, bool lookahead)
{
    auto& bank = e.core.bank;
    const bool wasDelayed = lookaheadDelayInForce (e.core);

    setCoreBandMode (e.core, band, active, dynActive, split);

    // The index is not checked here: band must already lie in 0..kWideBand, as setBandMode
    // ensures.
    bank.ownDetectors[static_cast<std::size_t> (band)].lookahead = lookahead;
    if (band == kWideBand)
        for (auto& d : bank.wideLinkedDetectors) // they run on the wide band's timing
            d.lookahead = lookahead;
    // setBankBandMode has already refreshed the flag, but before the detectors got their new
    // lookahead switch, so it has to be worked out again here.
    updateLookaheadFlag (bank);

    for (auto& grid : e.curveGrids)
    {
        grid.stale[0] = true;
        grid.stale[1] = true;
    }

    const bool isDelayed = lookaheadDelayInForce (e.core);
    if (isDelayed != wasDelayed)
    {
        const auto dryLength = static_cast<std::uint32_t> (resamplerDelay (e) + lookaheadPart (e));
        resizeDelayLine (e.dryMain, dryLength);
        resizeDelayLine (e.drySidechain, dryLength);
        if (! wasDelayed && e.alignmentOn)
            clearDelayLine (e.alignmentLine);
    }
}

template <typename T>
void sizeLatencyLines (DspEngine& engine, const EngineT<T>& active)
{
    const std::int32_t total = active.referenceLatency + lookaheadPart (active);
    resizeDelayLine (engine.totalLatencyLine, static_cast<std::uint32_t> (std::max (0, total)));
    // Pads the faster qualities to the reference resampler delay.
    const std::int32_t compensation = std::max (0, active.referenceLatency - resamplerDelay (active));
    // With a reference of 60 and a resampler delay of 20 this is 40. The clamp at 0 matters
    // because the cast would turn a negative value into a huge unsigned length.
    resizeDelayLine (engine.compensationPairs, static_cast<std::uint32_t> (compensation));
    resizeDelayLine (engine.compensation, static_cast<std::uint32_t> (compensation));
}

} // namespace

//==============================================================================
template <typename T>
void updateLookaheadFlag (BandBankT<T>& bank) noexcept
{
    bool needed = false;
    for (std::size_t b = 0; b < bank.bandMode.size(); ++b)
    {
        // A band counts only the detector its mode reads: one in bandDynamicOwn whose wide-linked
        // detector looks ahead adds nothing, and neither does a static, sticky or inactive band.
        if (bank.bandMode[b] == bandDynamicLinked)
            needed = needed || bank.wideLinkedDetectors[b].lookahead;
        else if (bank.bandMode[b] == bandDynamicOwn)
            needed = needed || bank.ownDetectors[b].lookahead;
    }
    if (bank.wideDynamics == 1)
        needed = needed || bank.ownDetectors[kWideBand].lookahead;
    bank.lookaheadNeeded = needed;
}

template <typename T>
void setBankBandMode (BandBankT<T>& bank, std::int32_t band, bool active, std::int32_t dynActive, bool split)
{
    if (band == kWideBand)
    {
        // The wide band has no sticky form: dynActive 1 and 2 both store 1, and active and split
        // are ignored.
        bank.wideDynamics = dynActive != 0 ? 1 : 0;
        updateLookaheadFlag (bank);
        return;
    }
    if (band < 0 || band >= kBandCount)
        return;

    const auto b = static_cast<std::size_t> (band);
    const std::int32_t mode = bandModeFor (active, dynActive, split);
    const std::int32_t old = bank.bandMode[b];
    // The reset happens only on entry; repeating a call with the same mode leaves the running
    // detector alone.
    if (mode == bandDynamicOwn && old != bandDynamicOwn)
        resetBandDetector (bank.ownDetectors[b]);
    if (mode == bandDynamicLinked && old != bandDynamicLinked)
        resetBandDetector (bank.wideLinkedDetectors[b]);

    bank.bandMode[b] = mode;
    // The wide band's detection leaves out the regions of the bands in mode 2 or more.
    bank.detectorLevelNorms[kWideBand] = detectorLevelNormFor (bandResponseLevel (bank, kWideBand));

    auto& dynamicSet = bank.dynamicSet;
    // Compares with the old switch, so it must come before the assignment below. States left from
    // the section's last use are cleared only when it goes from off to on.
    if (! dynamicSet.active[b] && mode > bandStatic)
        clearSectionState (dynamicSet.sectionsA[b]);
    dynamicSet.active[b] = mode > bandStatic;

    updateLookaheadFlag (bank);
}

template <typename T>
void setCoreBandMode (CoreT<T>& core, std::int32_t band, bool active, std::int32_t dynActive, bool split)
{
    if (band < 0 || band > kWideBand)
        return;

    if (band < kBandCount)
    {
        const auto b = static_cast<std::size_t> (band);
        if (! core.staticSet.active[b] && active)
            clearSectionState (core.staticSet.sectionsA[b]);
        core.staticSet.active[b] = active;
    }

    // Taken before the bank changes, so that the meters are rested only when this very call
    // removes the last dynamics.
    const bool hadDynamics = bankHasDynamics (core.bank);
    setBankBandMode (core.bank, band, active, dynActive, split);

    if (hadDynamics && ! bankHasDynamics (core.bank))
    {
        for (auto& m : core.bank.detectorMeters)
            restDetectorMeter (m);
        for (auto& m : core.bank.envelopeStates)
            restEnvelopeMeter (m);
    }

    computeAutoGain (core);
}

void setBandMode (DspEngine& engine, std::int32_t band, bool active, std::int32_t dynActive, bool split, bool lookahead)
{
    if (band < 0 || band > kWideBand)
        return;
    setEngineBandMode (engine.stereo, band, active, dynActive, split, lookahead);
    setEngineBandMode (engine.mono, band, active, dynActive, split, lookahead);
    updateLatency (engine);
}

void updateLatency (DspEngine& engine)
{
    if (monoEngineActive (engine))
        sizeLatencyLines (engine, engine.mono);
    else
        sizeLatencyLines (engine, engine.stereo);
}

std::int32_t totalLatency (const DspEngine& engine) noexcept
{
    if (monoEngineActive (engine))
        return engine.mono.referenceLatency + lookaheadPart (engine.mono);
    return engine.stereo.referenceLatency + lookaheadPart (engine.stereo);
}

//==============================================================================
template void updateLookaheadFlag<double> (BandBank&) noexcept;
// The template bodies live in this source file, so other translation units link against these
// instantiations; a further lane type would need its own lines.
template void updateLookaheadFlag<Lanes2> (StereoBandBank&) noexcept;
template void setBankBandMode<double> (BandBank&, std::int32_t, bool, std::int32_t, bool);
template void setBankBandMode<Lanes2> (StereoBandBank&, std::int32_t, bool, std::int32_t, bool);
template void setCoreBandMode<double> (ChannelCore&, std::int32_t, bool, std::int32_t, bool);
template void setCoreBandMode<Lanes2> (StereoCore&, std::int32_t, bool, std::int32_t, bool);

} // namespace vantrel::dsp
