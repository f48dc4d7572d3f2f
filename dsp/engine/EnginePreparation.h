// Preparation of a constructed DspEngine for a host sample rate and quality code, and the reset of
// its running state. Preparation chooses each engine's oversampling factor and active resampler
// stages, records the reference latency (that of quality code 4, which the host always sees, the
// faster codes being padded to it), designs every rate-dependent filter and sizes the windows and
// delay lines. Runs between blocks only (constructor, prepare-to-play, quality change). A new rate
// allocates, with room for every quality code at that rate; a quality change at the same rate then
// only switches within it (it may run on the audio thread). The processing chains never allocate.
#pragma once

#include "dsp/base/EngineRecords.h"

#include <cstdint>
#include <memory>

namespace vantrel::dsp
{

// Rates the engine accepts: anything not positive and finite becomes the construction rate, and
// rates above the analyser's limit are clamped to it.
constexpr double kDefaultEngineSampleRate = 44100.0;
constexpr double kMaximumEngineSampleRate = 1536000.0;
double sanitisedEngineSampleRate (double fs) noexcept;

// The quality code whose resampler delay every code is padded to.
constexpr std::int32_t kReferenceQuality = qualityInsaneMinus;

// Fixed designs shared by the engine's filters; fn is a cutoff over the rate the filter runs at.
struct OnePoleCoefficients
{
    double b0 = 1.0, b1 = 0.0, a1 = 0.0;
};
// Bilinear one-pole low-pass; the identity from fn ≥ 0.5 on.
OnePoleCoefficients onePoleLowPass (double fn) noexcept;
// Bilinear one-pole high-pass; all zero from fn ≥ 0.5 on.
OnePoleCoefficients onePoleHighPass (double fn) noexcept;

template <typename T>
inline void setOnePole (FirstOrderSectionT<T>& s, const OnePoleCoefficients& c) noexcept
{
    s.b0 = c.b0;
    s.b1 = c.b1;
    s.a1 = c.a1;
}

// Two-pole low-pass with coincident poles (Q 0.5); the identity from fn ≥ 0.5 on. States untouched.
void designCoincidentLowPass (double fn, double& b0, double& b1, double& b2, double& a1, double& a2) noexcept;
template <typename T>
inline void designCoincidentLowPass (BiquadSectionT<T>& s, double fn) noexcept
{
    designCoincidentLowPass (fn, s.b0, s.b1, s.b2, s.a1, s.a2);
}

//==============================================================================
// The analyser data of an engine with `lanes` lanes (1 single-lane, 2 two-lane) at the base rate
// fs: an engine analyser prepared for fs (FFT plans made) and zeroed learning sums. Allocates and
// plans: never on the audio thread. Throws std::bad_alloc where memory runs short, the FFT setup's
// included.
std::unique_ptr<EngineAnalysis> makeEngineAnalysis (double fs, std::size_t lanes);

// Prepares both engines for the base rate fs, each at its own `quality`, then updates the latency.
// Every buffer is sized for the largest any quality code needs at fs, so that a later call at the
// same fs for another quality allocates nothing.
void setEngineSampleRate (DspEngine& engine, double fs);

// Factor and active stages from qualityForFactor and the engine's sampleRate; then the core design
// at fs × factor with the engine's own quality, the internal latency and its lines.
template <typename T>
void prepareEngine (EngineT<T>& engine, std::int32_t qualityForFactor);
inline void prepareChannelEngine (ChannelEngine& e, std::int32_t qualityForFactor) { prepareEngine (e, qualityForFactor); }
inline void prepareStereoEngine (StereoEngine& e, std::int32_t qualityForFactor) { prepareEngine (e, qualityForFactor); }

// Every rate-dependent member of a core at the internal rate. The smart operations call it with
// (core, 1, 192000, 1.0) on their private cores.
template <typename T>
void designCoreFilters (CoreT<T>& core, std::int32_t qualityCode, double rate, double hpRateRatio);
inline void designChannelEngineFilters (ChannelCore& core, std::int32_t qualityCode, double rate, double hpRateRatio)
{
    designCoreFilters (core, qualityCode, rate, hpRateRatio);
}

// A detector's window ring to 0.5 ms at rate (content kept) and its maxima of runs of 8 rebuilt.
// Slots past the window up to the next multiple of 8 hold the lowest double, which no maximum picks.
// Allocates only beyond the room already made (the engine's preparation makes it for every quality).
template <typename T>
void prepareLookaheadBuffer (BandDetectorT<T>& detector, double rate);

// The four sections of a loudness meter at the base rate; states untouched.
template <typename T>
void designLoudnessMeterFilters (LoudnessMeterT<T>& meter, double fs) noexcept;

// Clears the running state of both engines (filters, detectors, lines, resamplers, analyser
// feeding) and primes the smoothers at their resting values. Coefficients, flags and band modes
// stay. Does not allocate.
void resetDspEngine (DspEngine& engine) noexcept;

// A detector as a band switching to it finds it: filter states 0, gain follower primed for a gain
// of 1, gain 1, held level 0, window ring and maxima zeroed. Timing and curves stay.
template <typename T>
void resetBandDetector (BandDetectorT<T>& detector) noexcept;

// The display smoothers at rest: a detector level of −200 dB, a gain change of 0 dB (gain 1).
void restDetectorMeter (GainMeterState& meter) noexcept;
void restEnvelopeMeter (GainMeterState& meter) noexcept;

//==============================================================================
// Latency terms, in base-rate samples.

// Delay of the engine's active resampler stages: 0 at factor 1; the 2x decimator's oddCount − 1
// at factor 2 (171, 25, 11); 184 or 31 at factor 4; 187 at factor 8.
template <typename T>
std::int32_t resamplerDelay (const EngineT<T>& engine) noexcept;

// The lookahead window in base-rate samples while the lookahead delay is in force
// (a band looks ahead, or fixed latency is on), else 0.
template <typename T>
std::int32_t lookaheadPart (const EngineT<T>& engine) noexcept;
// The lookahead window in base-rate samples, whether in force or not.
template <typename T>
std::int32_t longestLookaheadPart (const EngineT<T>& engine) noexcept;

// The Resampler2x whose decimator is active, and the one-sample carry of the active 4x decimator.
template <typename T>
Resampler2xT<T>& activeResampler2x (EngineT<T>& engine) noexcept;
template <typename T>
Resampler4xT<T>& activeResampler4x (EngineT<T>& engine) noexcept;
template <typename T>
inline T& activeDownsamplerState (EngineT<T>& engine) noexcept { return activeResampler4x (engine).downState; }

} // namespace vantrel::dsp
