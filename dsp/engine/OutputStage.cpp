// Output stage, loudness meters and the difference stages.
#include "dsp/engine/OutputStage.h"

#include "dsp/design/Saturator.h"
#include "dsp/engine/BiquadRunners.h"
#include "dsp/engine/BlockFilters.h"
#include "dsp/engine/ChainConstants.h"
#include "dsp/base/Lanes4.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace vantrel::dsp
{

namespace
{
constexpr double kOutputGainGlideSeconds = 0.005;

// The clipped input of the hysteresis element stays inside ±0.999, which keeps 1 − s·h and
// 1 − s·u away from 0.
constexpr double kHysteresisClip = 0.999;

// Both lanes of a two-lane stage at once; a lane that is not a number stays one.
template <typename T>
inline T hysteresisStep (T& lastInput, T& memory, T x, double k, double scale) noexcept
{
    const T a = x * k;
    const T u = laneMax (laneMin (a / scale, T (kHysteresisClip)), T (-kHysteresisClip));
    const T h = lastInput;
    const T s = laneCompareSign (u, h);
    memory = (memory / (1.0 - s * h) - (u - h)) * (1.0 - s * u);
    lastInput = u;
    return (memory * scale + 2.0 * a) / k;
}
} // namespace

// Meters are compared byte by byte: no padding may hide in them.
static_assert (sizeof (LoudnessMeterT<Lanes2>) == 4 * (4 * sizeof (Lanes2) + 6 * sizeof (double)));
static_assert (sizeof (LoudnessMeterT<double>) == 4 * 10 * sizeof (double));

// One step of a meter's four sections: the loudness for input x. One body for a meter's stepper
// and for two meters' sections side by side in the wide lanes.
template <typename S, typename L>
inline L loudnessStep (S& shelf, S& highPass, S& power, S& smoother, L x) noexcept
{
    const L weighted = highPass.step (shelf.step (x));
    // Filter overshoot below 0 (or NaN) counts as 0.
    return smoother.step (laneRootOfPositive (power.step (weighted * weighted)));
}

template <typename T>
void measureLoudness (LoudnessMeterT<T>& meter, T* x, std::int32_t n) noexcept
{
    // One pass over the block: each section sees the same inputs in the same order as when it
    // runs over the whole block before the next.
    BiquadStepper<T> shelf (meter.shelf), highPass (meter.highPass), power (meter.powerSmoother),
        smoother (meter.finalSmoother);
    for (std::int32_t i = 0; i < n; ++i)
        x[i] = loudnessStep (shelf, highPass, power, smoother, x[i]);
    shelf.store (meter.shelf);
    highPass.store (meter.highPass);
    power.store (meter.powerSmoother);
    smoother.store (meter.finalSmoother);
}

#if defined(VANTREL_HAS_LANES4)
namespace
{
// measureLoudness for both meters at once, the first meter in the low lanes.
VANTREL_WIDE_LANES void measureLoudnessWide (LoudnessMeter2& ma, Lanes2* x, LoudnessMeter2& mb, Lanes2* y,
                                             std::int32_t n) noexcept
{
    BiquadPair4 shelf = sectionPair (ma.shelf, mb.shelf), highPass = sectionPair (ma.highPass, mb.highPass),
                power = sectionPair (ma.powerSmoother, mb.powerSmoother),
                smoother = sectionPair (ma.finalSmoother, mb.finalSmoother);
    for (std::int32_t i = 0; i < n; ++i)
        storePairs (loudnessStep (shelf, highPass, power, smoother, pairOf (x[i], y[i])), x[i], y[i]);
    storeSectionPair (shelf, ma.shelf, mb.shelf);
    storeSectionPair (highPass, ma.highPass, mb.highPass);
    storeSectionPair (power, ma.powerSmoother, mb.powerSmoother);
    storeSectionPair (smoother, ma.finalSmoother, mb.finalSmoother);
}
} // namespace
#endif

void measureLoudnessPair (LoudnessMeter2& first, Lanes2* x, LoudnessMeter2& second, Lanes2* y, std::int32_t n,
                          bool allowWide) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if (allowWide && kWideLanesAvailable)
    {
        measureLoudnessWide (first, x, second, y, n);
        return;
    }
#else
    (void) allowWide;
#endif
    measureLoudness (first, x, n);
    measureLoudness (second, y, n);
}

namespace
{
// The single-lane meters side by side in a lane pair, the first on the left.
inline void measureMetersInPair (LoudnessMeter& a, double* in, LoudnessMeter& b, double* out, std::int32_t n) noexcept
{
    BiquadPair2 shelf = sectionPair (a.shelf, b.shelf), highPass = sectionPair (a.highPass, b.highPass),
                power = sectionPair (a.powerSmoother, b.powerSmoother),
                smoother = sectionPair (a.finalSmoother, b.finalSmoother);
    for (std::int32_t i = 0; i < n; ++i)
    {
        const Lanes2 y = loudnessStep (shelf, highPass, power, smoother, Lanes2 (in[i], out[i]));
        in[i] = y.left;
        out[i] = y.right;
    }
    storeSectionPair (shelf, a.shelf, b.shelf);
    storeSectionPair (highPass, a.highPass, b.highPass);
    storeSectionPair (power, a.powerSmoother, b.powerSmoother);
    storeSectionPair (smoother, a.finalSmoother, b.finalSmoother);
}

#if defined(VANTREL_HAS_LANES4)
// Two lane pairs of sections side by side in the wide lanes, the first low, and back.
VANTREL_LANES4_OP BiquadPair4 widePair (const BiquadPair2& low, const BiquadPair2& high) noexcept
{
    return { pairOf (low.b0, high.b0), pairOf (low.b1, high.b1), pairOf (low.b2, high.b2), pairOf (low.a1, high.a1),
             pairOf (low.a2, high.a2), pairOf (low.x1, high.x1), pairOf (low.x2, high.x2), pairOf (low.y1, high.y1),
             pairOf (low.y2, high.y2) };
}

VANTREL_LANES4_OP void splitWidePair (const BiquadPair4& w, BiquadPair2& low, BiquadPair2& high) noexcept
{
    low.x1 = lowPair (w.x1), low.x2 = lowPair (w.x2), low.y1 = lowPair (w.y1), low.y2 = lowPair (w.y2);
    high.x1 = highPair (w.x1), high.x2 = highPair (w.x2), high.y1 = highPair (w.y1), high.y2 = highPair (w.y2);
}

// The lanes of a pair of sections that ran a sample of the block keep their new states, the others
// their states from before the step.
VANTREL_LANES4_OP void keepStatesWhere (BiquadPair4& s, const BiquadPair4& before, bool low, bool high) noexcept
{
    const __m256d ran = _mm256_castsi256_pd (_mm256_setr_epi64x (-std::int64_t (low), -std::int64_t (low),
                                                                 -std::int64_t (high), -std::int64_t (high)));
    s.x1 = { _mm256_blendv_pd (before.x1.v, s.x1.v, ran) };
    s.x2 = { _mm256_blendv_pd (before.x2.v, s.x2.v, ran) };
    s.y1 = { _mm256_blendv_pd (before.y1.v, s.y1.v, ran) };
    s.y2 = { _mm256_blendv_pd (before.y2.v, s.y2.v, ran) };
}

// The pair of meters as a wavefront of their four sections in two wide vectors: at step t the
// shelves run sample t, the high-passes t − 1, the power smoothers t − 2 (on the square of what the
// high-passes gave the step before) and the final smoothers t − 3 (on the root of what the power
// smoothers gave), so each section sees its inputs in order and rounds as in measureMetersInPair.
// At the block's edges the sections outside it keep their states.
VANTREL_WIDE_LANES void measureMetersWavefront (LoudnessMeter& a, double* in, LoudnessMeter& b, double* out,
                                                std::int32_t n) noexcept
{
    BiquadPair2 shelf = sectionPair (a.shelf, b.shelf), highPass = sectionPair (a.highPass, b.highPass),
                power = sectionPair (a.powerSmoother, b.powerSmoother),
                smoother = sectionPair (a.finalSmoother, b.finalSmoother);
    BiquadPair4 front = widePair (shelf, highPass), back = widePair (power, smoother);
    const __m256d zero = _mm256_setzero_pd();
    Lanes4 frontOut { zero }, backOut { zero };
    constexpr std::int32_t kDepth = 3;
    auto step = [&] (std::int32_t t, __m128d sample) __attribute__ ((target ("avx2"), always_inline))
    {
        const Lanes4 frontIn { _mm256_permute2f128_pd (_mm256_castpd128_pd256 (sample), frontOut.v, 0x20) };
        const __m256d carried = _mm256_permute2f128_pd (frontOut.v, backOut.v, 0x21);
        const Lanes4 backIn { _mm256_blend_pd (_mm256_mul_pd (carried, carried), _mm256_sqrt_pd (_mm256_max_pd (carried, zero)), 0xC) };
        frontOut = front.step (frontIn);
        backOut = back.step (backIn);
        if (t >= kDepth)
        {
            const __m128d loudness = _mm256_extractf128_pd (backOut.v, 1);
            _mm_storel_pd (in + t - kDepth, loudness);
            _mm_storeh_pd (out + t - kDepth, loudness);
        }
    };
    // A step at the block's edges, where some sections have no sample of the block.
    auto edgeStep = [&] (std::int32_t t) __attribute__ ((target ("avx2"), always_inline))
    {
        const BiquadPair4 frontBefore = front, backBefore = back;
        step (t, t < n ? _mm_setr_pd (in[t], out[t]) : _mm_setzero_pd());
        keepStatesWhere (front, frontBefore, t < n, t >= 1 && t <= n);
        keepStatesWhere (back, backBefore, t >= 2 && t <= n + 1, t >= kDepth);
    };
    std::int32_t t = 0;
    for (; t < std::min (kDepth, n + kDepth); ++t)
        edgeStep (t);
    for (; t < n; ++t)
        step (t, _mm_setr_pd (in[t], out[t]));
    for (; t < n + kDepth; ++t)
        edgeStep (t);
    splitWidePair (front, shelf, highPass);
    splitWidePair (back, power, smoother);
    storeSectionPair (shelf, a.shelf, b.shelf);
    storeSectionPair (highPass, a.highPass, b.highPass);
    storeSectionPair (power, a.powerSmoother, b.powerSmoother);
    storeSectionPair (smoother, a.finalSmoother, b.finalSmoother);
}
#endif

} // namespace

void measureLoudnessPair (LoudnessMeter& first, double* x, LoudnessMeter& second, double* y, std::int32_t n,
                          bool allowWide) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if (allowWide && kWideLanesAvailable)
    {
        measureMetersWavefront (first, x, second, y, n);
        return;
    }
#else
    (void) allowWide;
#endif
    measureMetersInPair (first, x, second, y, n);
}

namespace
{
void measureBothMeters (ChannelEngine& e, double* in, double* out, std::int32_t n) noexcept
{
    measureLoudnessPair (e.inputMeter, in, e.outputMeter, out, n);
}

void measureBothMeters (StereoEngine& e, Lanes2* in, Lanes2* out, std::int32_t n) noexcept
{
    measureLoudnessPair (e.inputMeter, in, e.outputMeter, out, n);
}
} // namespace

namespace
{
#if defined(VANTREL_HAS_LANES4)
// The ratio smoother's loop in code for the wide-lane processors: the three-operand forms spare the
// register copies of the baseline's two-operand ones (nothing is fused, so the bits stay).
VANTREL_WIDE_LANES void smoothRatioWide (BiquadSection& smoother, const double* ratio, std::uint32_t n) noexcept
{
    processBiquadBlock (smoother, ratio, n);
}
#endif

void smoothRatio (BiquadSection& smoother, const double* ratio, std::uint32_t n) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if (kWideLanesAvailable)
    {
        smoothRatioWide (smoother, ratio, n);
        return;
    }
#endif
    processBiquadBlock (smoother, ratio, n);
}
} // namespace

namespace
{
// One pass over the block: the pre-filter, the element and the post-filter are causal, so each
// sample sees the same operations in the same order as stage by stage over the whole block.
// inputAt(i) gives the stage's input i, emit(i, v) takes its output i.
template <typename T, typename Input, typename Emit>
inline void runHysteresisStage (HysteresisStageT<T>& stage, std::int32_t n, double drive, Input inputAt, Emit emit) noexcept
{
    auto& pre = stage.preFilter;
    auto& post = stage.postFilter;
    const double preB0 = pre.b0, preB1 = pre.b1, preA1 = pre.a1;
    const double postB0 = post.b0, postB1 = post.b1, postA1 = post.a1;
    T preX1 = pre.x1, preY1 = pre.y1, postX1 = post.x1, postY1 = post.y1;
    T lastInput = stage.lastInput, memory = stage.memory;
    const double preGain = stage.preGain, trim = stage.outputTrim;
    const double k = drive / kNonlinearStageDrive;
    const double scale = stage.inputScale;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const T in = inputAt (i);
        const T p = preB0 * in + preB1 * preX1 + preA1 * preY1;
        preX1 = in;
        preY1 = p;
        const T h = hysteresisStep (lastInput, memory, in + preGain * p, k, scale);
        const T q = postB0 * h + postB1 * postX1 + postA1 * postY1;
        postX1 = h;
        postY1 = q;
        emit (i, q * trim);
    }
    pre.x1 = preX1;
    pre.y1 = preY1;
    post.x1 = postX1;
    post.y1 = postY1;
    stage.lastInput = lastInput;
    stage.memory = memory;
}

template <typename T>
inline void hysteresisInPlace (HysteresisStageT<T>& stage, T* x, std::int32_t n, double drive) noexcept
{
    runHysteresisStage (stage, n, drive, [x] (std::int32_t i) { return x[i]; }, [x] (std::int32_t i, T v) { x[i] = v; });
}

template <typename T>
inline void hysteresisDifference (HysteresisStageT<T>& stage, const T* processed, T* x, std::int32_t n, double drive) noexcept
{
    runHysteresisStage (
        stage, n, drive, [processed, x] (std::int32_t i) { return processed[i] - x[i]; },
        [x] (std::int32_t i, T v) { x[i] = x[i] + v; });
}

#if defined(VANTREL_HAS_LANES4)
// The two-lane stage in code for the wide-lane processors: the three-operand forms spare the
// register copies of the baseline's two-operand ones (nothing is fused, so the bits stay).
VANTREL_WIDE_LANES void hysteresisInPlaceWide (HysteresisStage2& stage, Lanes2* x, std::int32_t n, double drive) noexcept
{
    hysteresisInPlace (stage, x, n, drive);
}

VANTREL_WIDE_LANES void hysteresisDifferenceWide (HysteresisStage2& stage, const Lanes2* processed, Lanes2* x,
                                                  std::int32_t n, double drive) noexcept
{
    hysteresisDifference (stage, processed, x, n, drive);
}
#endif
} // namespace

template <typename T>
void processHysteresisStage (HysteresisStageT<T>& stage, T* x, std::int32_t n, double drive) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if constexpr (std::is_same_v<T, Lanes2>)
        if (kWideLanesAvailable)
        {
            hysteresisInPlaceWide (stage, x, n, drive);
            return;
        }
#endif
    hysteresisInPlace (stage, x, n, drive);
}

template <typename T>
void processHysteresisDifference (HysteresisStageT<T>& stage, const T* processed, T* x, std::int32_t n,
                                  double drive) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if constexpr (std::is_same_v<T, Lanes2>)
        if (kWideLanesAvailable)
        {
            hysteresisDifferenceWide (stage, processed, x, n, drive);
            return;
        }
#endif
    hysteresisDifference (stage, processed, x, n, drive);
}

template <typename T>
void processDcDifferenceStage (DcDifferenceStageT<T>& stage, T* x, std::int32_t n) noexcept
{
    auto& f = stage.dcBlocker;
    constexpr double k = kDcBlockerScale;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const T u = x[i] * k;
        const T y = f.b0 * u + f.b1 * f.x1 + f.a1 * f.y1;
        f.x1 = u;
        f.y1 = y;
        for (std::size_t lane = 0; lane < laneCount<T>; ++lane)
            laneAt (x[i], lane) = laneAt (y, lane) / k;
    }
}

template <typename T>
void processOutputStage (EngineT<T>& e, const AudioBlockT<T>& dry, AudioBlockT<T>& main, bool hostBypassed) noexcept
{
    const std::int32_t n = main.count;

    if (! e.delta && ! e.solo)
    {
        if (hasSaturationStages (e.quality) && ! e.core.surgical)
        {
            if constexpr (laneCount<T> == 2)
            {
#if defined(VANTREL_SATURATOR_PAIR_WIDE) && defined(VANTREL_HAS_LANES4)
                if (kWideLanesAvailable)
                {
                    for (std::int32_t i = 0; i < n; ++i)
                        saturateSamplePairWide (e.saturators[0], e.saturators[1], main.samples[i].left,
                                                main.samples[i].right);
                }
                else
#endif
                {
                    for (std::int32_t i = 0; i < n; ++i)
                        saturateSamplePair (e.saturators[0], e.saturators[1], main.samples[i].left, main.samples[i].right);
                }
            }
            else
            {
                for (std::int32_t i = 0; i < n; ++i)
                    main.samples[i] = saturateSample (e.saturators[0], main.samples[i]);
            }
        }

        BlockScratch<T> inSlots, outSlots;
        T* const in = inSlots.data();
        T* const out = outSlots.data();
        for (std::int32_t i = 0; i < n; ++i)
        {
            in[i] = dry.samples[i];
            out[i] = main.samples[i];
        }
        // A block that leaves the signal as it was (a flat setting) feeds both meters the same
        // bits from the same state: one measurement serves both.
        const bool sameMeasure = std::memcmp (in, out, sizeof (T) * static_cast<std::size_t> (n)) == 0
                                 && std::memcmp (&e.inputMeter, &e.outputMeter, sizeof (e.inputMeter)) == 0;
        if (sameMeasure)
        {
            measureLoudness (e.inputMeter, in, n);
            std::memcpy (out, in, sizeof (T) * static_cast<std::size_t> (n));
            e.outputMeter = e.inputMeter;
        }
        else
            measureBothMeters (e, in, out, n);

        // Below the floor (no signal) the last valid ratio is held: nothing divides by silence.
        double ratio[kAudioBlockCapacity];
        double previous = e.loudnessRatio;
        for (std::int32_t i = 0; i < n; ++i)
        {
            const double li = laneMean (in[i]);
            const double lo = laneMean (out[i]);
            if (li > kChannelLoudnessFloor && lo > kChannelLoudnessFloor)
                previous = lo / li;
            ratio[i] = previous;
        }
        if (n > 0)
        {
            smoothRatio (e.ratioSmoother, ratio, static_cast<std::uint32_t> (n));
            e.loudnessRatio = e.ratioSmoother.y1;
        }

        // The gain glides to a new value with a 5 ms time constant: a jump of the parameter
        // would otherwise step the waveform. A gain that has arrived stays put (g + glide·0 is g,
        // but for a zero, whose sign the step may turn, and for infinities, which it makes NaN),
        // and unity leaves every sample as it is. The glide's step rounds to nothing just short of
        // the target (by at most about 4e-13 of it, −247 dB, at 768 kHz): there the gain lands on
        // the target, so the glide ends and 0 dB passes every sample unchanged again.
        const double target = e.outputGain;
        double g = e.appliedOutputGain;
        if (g == target && g != 0.0 && std::isfinite (g))
        {
            if (g != 1.0)
                for (std::int32_t i = 0; i < n; ++i)
                    main.samples[i] = main.samples[i] * g;
        }
        else
        {
            const double glide = 1.0 - std::exp (-1.0 / (kOutputGainGlideSeconds * e.sampleRate));
            for (std::int32_t i = 0; i < n; ++i)
            {
                const double next = g + glide * (target - g);
                g = next == g ? target : next;
                main.samples[i] = main.samples[i] * g;
            }
            e.appliedOutputGain = g;
        }
    }

    // Crossfade: linear over 1600 samples toward (or away from) the dry signal at the processed
    // signal's loudness and the output gain captured when bypass was switched.
    const bool off = e.bypass || hostBypassed;
    std::int32_t ramp = e.bypassRamp;
    if ((ramp == 0 && ! off) || (ramp == kBypassRampLength && off))
        return;

    const double dryGain = e.loudnessRatio * e.frozenOutputGain;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const double h = static_cast<double> (ramp) / static_cast<double> (kBypassRampLength);
        main.samples[i] = h * (dry.samples[i] * dryGain) + (1.0 - h) * main.samples[i];
        if (off && ramp < kBypassRampLength)
            ++ramp;
        else if (! off && ramp > 0)
            --ramp;
    }
    e.bypassRamp = ramp;
}

#define VANTREL_OUTPUT_STAGE_INSTANTIATE(T)                                                                      \
    template void measureLoudness<T> (LoudnessMeterT<T>&, T*, std::int32_t) noexcept;                            \
    template void processHysteresisStage<T> (HysteresisStageT<T>&, T*, std::int32_t, double) noexcept;           \
    template void processHysteresisDifference<T> (HysteresisStageT<T>&, const T*, T*, std::int32_t, double) noexcept; \
    template void processDcDifferenceStage<T> (DcDifferenceStageT<T>&, T*, std::int32_t) noexcept;               \
    template void processOutputStage<T> (EngineT<T>&, const AudioBlockT<T>&, AudioBlockT<T>&, bool) noexcept;

VANTREL_OUTPUT_STAGE_INSTANTIATE (double)
VANTREL_OUTPUT_STAGE_INSTANTIATE (Lanes2)

#undef VANTREL_OUTPUT_STAGE_INSTANTIATE

} // namespace vantrel::dsp
