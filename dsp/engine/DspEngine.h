// Construction and teardown of the DspEngine, and the element initialisers other parts reuse:
// band filter sets, cores (the smart operations build private ones), filter cascades.
//
// The records own their buffers, so the destroy functions only release memory early (an engine
// that is destroyed afterwards, or destroyed twice, is still sound); they exist because the
// processor tears the engine down explicitly before its own destruction.
#pragma once

#include "dsp/base/EngineRecords.h"

#include <cstdint>

namespace vantrel::dsp
{

// Fills a default-constructed DspEngine: defaults at 44100 Hz, gain curves and weightings of
// both cores, analyser settings, every resampler stage (345, 51 and 23 taps) with the 345-tap
// stages active. The engine processes nothing correctly until setEngineSampleRate has run.
// Fails only by an allocation exception.
void constructDspEngine (DspEngine& engine);

// A band filter set to its initial state: zero head, identity sections with zero states,
// zero band data, the hysteresis stage at its input scale with unity trim, identity DC stage.
template <typename T>
void initBandFilterSet (BandFilterSetT<T>& set) noexcept;
inline void initBandFilterSet2 (BandFilterSet2& set) noexcept { initBandFilterSet (set); }

// A core to its initial state: all bands off, identity filters, default gain curves (ratio 1.1),
// the plain and C-weighted response grids, fixed latency on, core rate 44100. Allocates.
template <typename T>
void initCore (CoreT<T>& core);
inline void initChannelCore (ChannelCore& core) { initCore (core); }
inline void initStereoCore (StereoCore& core) { initCore (core); }

// A cascade of n identity sections with zero states on fresh storage, with room reserved for
// the longest slope so that later redesigns do not allocate.
template <typename T>
void initBiquadCascade (BiquadCascadeT<T>& cascade, std::int32_t n);

// Releases.
template <typename T>
void destroyBandBank (BandBankT<T>& bank) noexcept;
inline void destroyStereoBandBank (StereoBandBank& bank) noexcept { destroyBandBank (bank); }
// A core's heap buffers (its band bank included); the smart operations' private cores end here.
template <typename T>
void destroyCore (CoreT<T>& core) noexcept;
inline void destroyChannelCore (ChannelCore& core) noexcept { destroyCore (core); }

void destroyChannelEngine (ChannelEngine& engine) noexcept;
void destroyStereoEngine (StereoEngine& engine) noexcept;
// The three latency lines, then the single-lane engine, then the two-lane engine.
void destroyDspEngine (DspEngine& engine) noexcept;

} // namespace vantrel::dsp
