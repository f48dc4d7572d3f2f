// The level detector of one dynamic band (or of the wide band): the band-passed sidechain becomes
// the detected level and the band's dynamic gain, per sample at the internal rate. It squares the
// sidechain, smooths it (a sliding maximum over 0.5 ms when the band looks ahead, else a Bessel
// low-pass), follows it with a 1 ms one-pole that rises at once, maps the level through the band's
// gain curve and smooths the gain with a one-pole whose cutoff blends between attack and release.
// One body for both lane types: where the lanes must agree (the smoothing cutoff) they use their mean.
#pragma once

#include "dsp/base/EngineRecords.h"

namespace vantrel::dsp
{

// Relative excess at which the level follower and the gain smoother switch fully to their fast
// behaviour (2.5 %).
constexpr double kDetectorExcessSpan = 0.025;

// Applies f to each lane of a value.
template <typename F>
inline double mapLanes (double v, F&& f) noexcept { return f (v); }
template <typename F>
inline Lanes2 mapLanes (Lanes2 v, F&& f) noexcept { return { f (v.left), f (v.right) }; }
template <typename F>
inline double mapLanes (double a, double b, F&& f) noexcept { return f (a, b); }
template <typename F>
inline Lanes2 mapLanes (Lanes2 a, Lanes2 b, F&& f) noexcept { return { f (a.left, b.left), f (a.right, b.right) }; }

// True when the detector's gain rises as its level rises (the attack moves the gain up): "Above T"
// with a ratio below 1, or "Below T" without the low mode of the floored power curve.
template <typename T>
inline bool detectorGainRises (const BandDetectorT<T>& d) noexcept
{
    return d.direction == 0 ? d.ratioCurve.invRatio > 1.0 : ! d.powerCurveFloored.lowMode;
}

// sidechain: n samples (read only); level: receives n levels (its count is set to n); gains:
// n gains; wide: the wide band (its "Below T" curve has no floor); inverseThreshold: 1 / the
// band's linear threshold.
template <typename T>
void detectLevel (BandDetectorT<T>& detector, const AudioBlockT<T>& sidechain, AudioBlockT<T>& level, T* gains,
                  bool wide, double inverseThreshold) noexcept;

// Two detectors at once, side by side in the wide lanes, where the processor has them and one
// loop serves both: both "Above T" with the same style and release type. Levels, gains and states
// come out as detectLevel gives them for each, to the bit; without keepLevels (no display reads
// them) the levels are left out. The same detector (with the same blocks) as first and second runs
// alone in both halves. Returns false, having touched nothing, where it cannot; the caller then
// runs detectLevel on each.
bool detectLevelPair (BandDetector2& first, BandDetector2& second, const AudioBlock2& firstSidechain,
                      const AudioBlock2& secondSidechain, AudioBlock2& firstLevel, AudioBlock2& secondLevel,
                      Lanes2* firstGains, Lanes2* secondGains, const double (&inverseThresholds)[2],
                      bool keepLevels = true) noexcept;

// Consecutive entries of the rows of a gain block: detector k's gain of sample i goes to
// first[i · stride + k].
struct GainRows
{
    double* first = nullptr;
    std::size_t stride = 0;
};

// Two to four single-lane band detectors at once, one in each wide lane, where the processor has
// them and one loop serves them all (see detectLevelPair). Levels, gains and states come out as
// detectLevel gives them for each, to the bit; a null levels (no display reads them) leaves them
// out. The gains go to `gains`, to `rows` or both (a null gains when only the rows are wanted).
// Returns false, having touched nothing, where it cannot; the caller then runs detectLevel on each.
bool detectLevelGroup (BandDetector* const* detectors, std::size_t count, const AudioBlock* const* sidechains,
                       AudioBlock* const* levels, double* const* gains, const double* inverseThresholds,
                       GainRows rows = {}) noexcept;

// Whether one loop serves both detectors (the condition of the pair and group forms).
bool detectorsInOneLoop (const BandDetector& a, const BandDetector& b) noexcept;

} // namespace vantrel::dsp
