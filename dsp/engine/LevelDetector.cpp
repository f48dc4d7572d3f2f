// The band level detector.
#include "dsp/engine/LevelDetector.h"

#include "dsp/design/GainCurves.h"
#include "dsp/engine/BlockFilters.h"
#include "dsp/engine/ChainConstants.h"

#include <cmath>

namespace vantrel::dsp
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

// The release shortens toward 1 ms while the fast power stands 10 dB (a power ratio of 10) or
// more above its 20 ms average, fully from 13 dB (a further 10 power units) on.
constexpr double kDynamicReleaseSpan = 10.0;

template <typename T>
constexpr double dynamicReleaseThreshold() noexcept
{
    // The two-lane chain keeps the power ratio as exp(k·10)², one ulp above 10.
    return laneCount<T> == 1 ? 10.0 : kReleaseSpeedUp;
}

// Sliding maximum of the last L squared samples: the ring holds them, and windowMaxima the
// maximum of each run of 8 slots, so one sample costs one 8-slot maximum and one pass over the runs.
template <typename T>
T pushWindowMaximum (BandDetectorT<T>& d, T value) noexcept
{
    const std::uint32_t length = d.windowLength;
    if (length == 0 || d.windowBuffer.empty() || d.windowMaxima.empty() || d.windowBlockCount == 0)
        return T {};

    T* ring = d.windowBuffer.data();
    const std::uint32_t j = d.windowIndex < length ? d.windowIndex : 0;
    ring[j] = value;
    d.windowIndex = j + 1 == length ? 0 : j + 1;

    const std::uint32_t run = j / 8;
    const T* slots = ring + 8 * run;
    T m = slots[0];
    for (int k = 1; k < 8; ++k)
        m = laneMax (m, slots[k]);
    T* maxima = d.windowMaxima.data();
    maxima[run] = m;

    T best = maxima[0];
    for (std::uint32_t b = 1; b < d.windowBlockCount; ++b)
        best = laneMax (best, maxima[b]);
    return best;
}

// Redesign of the gain smoother for a normalised cutoff c. A cutoff that is not positive (rates
// not set yet) holds the gain instead of dividing by zero.
template <typename T>
void designFollower (BandDetectorT<T>& d, double c) noexcept
{
    auto& f = d.followerA;
    if (c >= 0.5)
    {
        f.b0 = 1.0;
        f.b1 = 0.0;
        f.a1 = 0.0;
    }
    else if (c > 0.0)
    {
        const double v = 1.0 / (kPi * c);
        f.b0 = f.b1 = 1.0 / (1.0 + v);
        f.a1 = (v - 1.0) / (v + 1.0);
    }
    else
    {
        f.b0 = f.b1 = 0.0;
        f.a1 = 1.0;
    }
    d.followerLevel = c;
}

} // namespace

template <typename T>
void detectLevel (BandDetectorT<T>& d, const AudioBlockT<T>& sidechain, AudioBlockT<T>& level, T* gains,
                  bool wide, double inverseThreshold) noexcept
{
    const std::int32_t n = sidechain.count;
    level.count = n;
    if (n <= 0)
        return;

    BlockScratch<T> pSlots;
    T* const p = pSlots.data();
    for (std::int32_t i = 0; i < n; ++i)
        p[i] = sidechain.samples[i] * sidechain.samples[i];

    if (d.lookahead)
    {
        for (std::int32_t i = 0; i < n; ++i)
            p[i] = pushWindowMaximum (d, p[i]);
        runBiquad (d.windowSmoother, p, n);
    }
    else
    {
        runThirdOrder (d.smoothingLowPass, p, n);
    }

    const bool dynamicRelease = d.releaseType == 1;
    BlockScratch<T> rSlots;
    T* const r = rSlots.data();
    if (dynamicRelease)
    {
        for (std::int32_t i = 0; i < n; ++i)
            r[i] = p[i];
        runFirstOrder (d.slowSection, r, n);
    }

    // Per sample, in one pass: the level follower, the level, the target gain and the gain smoother.
    const double threshold = dynamicReleaseThreshold<T>();
    auto run = [&] (bool rising, auto&& targetOf)
    {
        auto& f = d.fastSection;
        auto& follower = d.followerA;
        for (std::int32_t i = 0; i < n; ++i)
        {
            // Level follower: rises at once when the power exceeds its last output by more than
            // 2.5 %, falls with the 1 ms one-pole. 0/0 at a silent start weighs 0 and the follower
            // just filters.
            const T x = p[i];
            const T wf = mapLanes (x, d.fastExtra, [] (double xv, double last)
                                   { return quotientExcessWeight (xv, last, kDetectorExcessSpan); });
            const T filtered = f.b0 * x + f.b1 * f.x1 + f.a1 * f.y1;
            const T fast = (T (1.0) - wf) * filtered + wf * x;
            f.x1 = x;
            f.y1 = fast;
            d.fastExtra = fast;

            const T lv = laneRootOfPositive (fast);
            level.samples[i] = lv;
            const T g = targetOf (lv);

            double release = d.releaseRate;
            if (dynamicRelease)
            {
                const double e = laneMean (mapLanes (fast, r[i], [threshold] (double fv, double slow)
                                                     { return quotientExcessWeight (fv, slow, threshold, kDynamicReleaseSpan); }));
                release = (1.0 - e) * d.releaseRate + e * d.fastRate;
            }

            const double w = laneMean (rising ? mapLanes (g, d.gainState, [] (double gv, double s)
                                                          { return quotientExcessWeight (gv, s, kDetectorExcessSpan); })
                                              : mapLanes (g, d.gainState, [] (double gv, double s)
                                                          { return quotientExcessWeight (s, gv, kDetectorExcessSpan); }));

            T y;
            if (! rising && w == 1.0)
            {
                // Pure attack of a falling gain: the fixed attack one-pole, the cache stays.
                y = d.attack.b0 * g + d.attack.b1 * follower.x1 + d.attack.a1 * follower.y1;
            }
            else
            {
                const double c = (1.0 - w) * release + w * d.attackRate;
                if (c != d.followerLevel)
                    designFollower (d, c);
                y = follower.b0 * g + follower.b1 * follower.x1 + follower.a1 * follower.y1;
            }

            follower.x1 = g;
            follower.y1 = y;
            d.gainState = y;
            gains[i] = y;
        }
    };

    // Target gains. In the rising style the attack moves the gain up, in the falling style down.
    if (d.direction == 0)
    {
        const RatioCurve& curve = d.ratioCurve;
        run (curve.invRatio > 1.0,
             [&] (T lv) { return mapLanes (lv, [&] (double v) { return evalRatioCurve (curve, v, inverseThreshold); }); });
    }
    else if (d.powerCurveFloored.lowMode)
    {
        const PowerCurve& curve = d.powerCurveFloored;
        run (false, [&] (T lv) { return mapLanes (lv, [&] (double v) { return evalPowerCurve (curve, v, inverseThreshold); }); });
    }
    else
    {
        // Downward expansion: the curve sees a held level that falls no faster than the level
        // itself and stays within rangeFactor of it.
        const PowerCurve& curve = wide ? d.powerCurve : d.powerCurveFloored;
        const double range = d.rangeFactor;
        run (true,
             [&] (T lv)
             {
                 const T held = laneMin (laneMax (d.levelState, lv), lv * range);
                 d.levelState = held;
                 return mapLanes (held, [&] (double v) { return evalPowerCurve (curve, v, inverseThreshold); });
             });
    }
}

template void detectLevel<double> (BandDetector&, const AudioBlock&, AudioBlock&, double*, bool, double) noexcept;
template void detectLevel<Lanes2> (BandDetector2&, const AudioBlock2&, AudioBlock2&, Lanes2*, bool, double) noexcept;

} // namespace vantrel::dsp
