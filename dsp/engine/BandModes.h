// Band modes and the latency bookkeeping that follows them. Each band's on switch, dynamics
// "Off|On|Sticky" and split switch become its BandMode in both cores; a band switching to a
// detector finds it reset; the display smoothers come to rest when the last dynamic band goes;
// and the dry and latency lines change length when the lookahead delay comes or goes. The host
// always sees the reference latency plus the lookahead part, whatever the quality code.
#pragma once

#include "dsp/base/EngineRecords.h"

#include <cstdint>

namespace vantrel::dsp
{

// The mode of an active band for dynActive ("Off|On|Sticky") and split; 0 for an inactive band.
constexpr std::int32_t bandModeFor (bool active, std::int32_t dynActive, bool split) noexcept
{
    if (! active)
        return bandInactive;
    if (dynActive == 2)
        return bandSticky;
    if (dynActive == 1)
        return split ? bandDynamicOwn : bandDynamicLinked;
    return bandStatic;
}

// True when some band's mode gives it a dynamic gain or the wide band's dynamics are on: the core
// then takes its dynamic path, and the resamplers cannot zero-stuff.
template <typename T>
bool dynamicsPresent (const CoreT<T>& core) noexcept
{
    if (core.bank.wideDynamics != 0)
        return true;
    for (const auto mode : core.bank.bandMode)
        if (hasDynamicGain (mode))
            return true;
    return false;
}

// Band 0..5, or 6 for the wide band (only its dynamics switch and lookahead count). Works on both
// engines and ends with updateLatency; the caller reports the latency to the host. Other band
// numbers are ignored.
void setBandMode (DspEngine& engine, std::int32_t band, bool active, std::int32_t dynActive, bool split, bool lookahead);

// The single-core part: the static set's band switch, the bank's mode, the display smoothers and
// the automatic gain. The smart operations use it on their private cores.
template <typename T>
void setCoreBandMode (CoreT<T>& core, std::int32_t band, bool active, std::int32_t dynActive, bool split);

// Derives and stores the BandMode, resets the detector switched to, renews the wide band's level
// normalisation and the dynamic set's band switch, then the lookahead flag.
template <typename T>
void setBankBandMode (BandBankT<T>& bank, std::int32_t band, bool active, std::int32_t dynActive, bool split);

// lookaheadNeeded: some detector in use (own for mode 3, wide-linked for mode 4, the wide band's
// while its dynamics are on) looks ahead.
template <typename T>
void updateLookaheadFlag (BandBankT<T>& bank) noexcept;

// Sizes the DspEngine's total latency line and both compensation lines for the active engine.
void updateLatency (DspEngine& engine);

// The latency the host sees: the active engine's reference latency plus its lookahead part.
std::int32_t totalLatency (const DspEngine& engine) noexcept;

} // namespace vantrel::dsp
