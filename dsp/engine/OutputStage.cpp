// Output stage, loudness meters and the difference stages.
#include "dsp/engine/OutputStage.h"

#include "dsp/design/Saturator.h"
#include "dsp/engine/BiquadRunners.h"
#include "dsp/engine/BlockFilters.h"
#include "dsp/engine/ChainConstants.h"
#include "dsp/engine/Lanes4.h"

#include <cmath>
#include <cstring>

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
// The single-lane meters side by side in a lane pair, the input meter on the left.
inline void measureMetersInPair (ChannelEngine& e, double* in, double* out, std::int32_t n) noexcept
{
    LoudnessMeter& a = e.inputMeter;
    LoudnessMeter& b = e.outputMeter;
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
// The same pair in code for the wide-lane processors: the three-operand vector forms spare the
// register copies of the baseline's two-operand ones (no multiply and add are fused).
VANTREL_WIDE_LANES void measureMetersInPairWide (ChannelEngine& e, double* in, double* out, std::int32_t n) noexcept
{
    measureMetersInPair (e, in, out, n);
}
#endif

void measureBothMeters (ChannelEngine& e, double* in, double* out, std::int32_t n) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if (kWideLanesAvailable)
    {
        measureMetersInPairWide (e, in, out, n);
        return;
    }
#endif
    measureMetersInPair (e, in, out, n);
}

void measureBothMeters (StereoEngine& e, Lanes2* in, Lanes2* out, std::int32_t n) noexcept
{
    measureLoudnessPair (e.inputMeter, in, e.outputMeter, out, n);
}
} // namespace

template <typename T>
void processHysteresisStage (HysteresisStageT<T>& stage, T* x, std::int32_t n, double drive) noexcept
{
    BlockScratch<T> pSlots;
    T* const p = pSlots.data();
    for (std::int32_t i = 0; i < n; ++i)
        p[i] = x[i];
    runFirstOrder (stage.preFilter, p, n);
    for (std::int32_t i = 0; i < n; ++i)
        x[i] = x[i] + stage.preGain * p[i];

    const double k = drive / kNonlinearStageDrive;
    const double scale = stage.inputScale;
    for (std::int32_t i = 0; i < n; ++i)
        x[i] = hysteresisStep (stage.lastInput, stage.memory, x[i], k, scale);

    runFirstOrder (stage.postFilter, x, n);
    for (std::int32_t i = 0; i < n; ++i)
        x[i] = x[i] * stage.outputTrim;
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
            for (std::int32_t i = 0; i < n; ++i)
                for (std::size_t lane = 0; lane < laneCount<T>; ++lane)
                    laneAt (main.samples[i], lane) = saturateSample (e.saturators[lane], laneAt (main.samples[i], lane));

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
            processBiquadBlock (e.ratioSmoother, ratio, static_cast<std::uint32_t> (n));
            e.loudnessRatio = e.ratioSmoother.y1;
        }

        // The gain glides to a new value with a 5 ms time constant: a jump of the parameter
        // would otherwise step the waveform. A gain that has arrived stays put (g + glide·0 is g,
        // but for a zero, whose sign the step may turn, and for infinities, which it makes NaN),
        // and unity leaves every sample as it is.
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
                g += glide * (target - g);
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
    template void processDcDifferenceStage<T> (DcDifferenceStageT<T>&, T*, std::int32_t) noexcept;               \
    template void processOutputStage<T> (EngineT<T>&, const AudioBlockT<T>&, AudioBlockT<T>&, bool) noexcept;

VANTREL_OUTPUT_STAGE_INSTANTIATE (double)
VANTREL_OUTPUT_STAGE_INSTANTIATE (Lanes2)

#undef VANTREL_OUTPUT_STAGE_INSTANTIATE

} // namespace vantrel::dsp
