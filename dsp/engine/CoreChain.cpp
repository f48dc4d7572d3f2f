// Core chain at the internal rate.
#include "dsp/engine/CoreChain.h"

#include "dsp/design/BandDesign.h"

#include "dsp/engine/BandBanks.h"
#include "dsp/engine/BandModes.h"
#include "dsp/engine/BlockFilters.h"
#include "dsp/engine/ChainConstants.h"
#include "dsp/engine/CutForm.h"
#include "dsp/engine/DelayLines.h"
#include "dsp/engine/DynamicsDetection.h"
#include "dsp/engine/OutputStage.h"
#include "dsp/engine/SidechainFilter.h"
#include "dsp/engine/StereoBandBanks.h"

#include <algorithm>
#include <cmath>

namespace vantrel::dsp
{

template <typename T>
void readSmoothedGains (const CoreT<T>& core, double (&gains)[kBandsWithWide]) noexcept
{
    for (std::size_t k = 0; k < static_cast<std::size_t> (kBandsWithWide); ++k)
        gains[k] = core.gainSmoothers[k].y1;
}

template <typename T>
void applyLookaheadDelay (CoreT<T>& core, T* x, std::int32_t n) noexcept
{
    if ((core.bank.lookaheadNeeded || core.fixedLatency) && n > 0)
        passThroughDelayLine (core.bank.lookaheadLine, x, static_cast<std::uint32_t> (n));
}

namespace
{
template <typename T>
inline bool atRest (const BiquadSectionT<T>& s) noexcept
{
    return s.x1 == T {} && s.x2 == T {} && s.y1 == T {} && s.y2 == T {};
}

// The shared delay-free loop of the Count cut bands cuts[0..Count) over the block: per sample
// y = (out + Σ memories) / denominator, then each band steps on −B·y. The count is a template
// argument so that the bands' states stay in locals for the whole block.
template <std::size_t Count, typename T, typename CoefficientsOf>
void runCutLoop (BandFilterSetT<T>& set, const std::size_t (&cuts)[kBandCount], const double (&factors)[kBandCount],
                 double denominator, T* out, std::int32_t n, CoefficientsOf coefficientsOf) noexcept
{
    struct Band
    {
        double b0, b1, b2, a1, a2, factor;
        T x1, x2, y1, y2;
    };
    Band bands[Count];
    for (std::size_t k = 0; k < Count; ++k)
    {
        const auto& c = coefficientsOf (cuts[k]);
        const auto& s = set.sectionsA[cuts[k]];
        bands[k] = { c.b0, c.b1, c.b2, c.a1, c.a2, factors[cuts[k]], s.x1, s.x2, s.y1, s.y2 };
    }
    for (std::int32_t i = 0; i < n; ++i)
    {
        T memories[Count];
        T memory {};
        for (std::size_t k = 0; k < Count; ++k)
        {
            const Band& b = bands[k];
            memories[k] = b.b1 * b.x1 + b.b2 * b.x2 + b.a1 * b.y1 + b.a2 * b.y2;
            memory += memories[k];
        }
        const T y = divideLanes (out[i] + memory, denominator);
        for (std::size_t k = 0; k < Count; ++k)
        {
            Band& b = bands[k];
            const T u = -b.factor * y;
            const T output = b.b0 * u + memories[k];
            b.x2 = b.x1;
            b.x1 = u;
            b.y2 = b.y1;
            b.y1 = output;
        }
        out[i] = y;
    }
    for (std::size_t k = 0; k < Count; ++k)
    {
        auto& s = set.sectionsA[cuts[k]];
        s.x1 = bands[k].x1;
        s.x2 = bands[k].x2;
        s.y1 = bands[k].y1;
        s.y2 = bands[k].y2;
    }
}

} // namespace

template <typename T>
void runStaticBandStructure (CoreT<T>& core, T* x, std::int32_t n, const double (&v)[kBandsWithWide]) noexcept
{
    auto& set = core.staticSet;
    const bool surgical = core.surgical;
    constexpr auto bands = static_cast<std::size_t> (kBandCount);

    if (surgical)
        for (std::size_t b = 0; b < bands; ++b)
            if (set.active[b])
                refreshSurgicalSection (set, b, v[b]);

    auto coefficientsOf = [&] (std::size_t b) -> const BiquadSectionT<T>& { return surgical ? set.sectionsC[b] : set.sectionsA[b]; };

    if (set.soloActive)
    {
        T out[kAudioBlockCapacity] {};
        for (std::size_t b = 0; b < bands; ++b)
        {
            if (! set.active[b] || ! set.bandSelected[b])
                continue;
            T t[kAudioBlockCapacity];
            for (std::int32_t i = 0; i < n; ++i)
                t[i] = v[b] * x[i];
            runBiquadWith (set.sectionsA[b], coefficientsOf (b), t, n);
            for (std::int32_t i = 0; i < n; ++i)
                out[i] += t[i];
        }
        if (hasSaturationStages (set.qualityCode))
            processHysteresisStage (set.hysteresis, out, n, kNonlinearStageLevel);
        for (std::int32_t i = 0; i < n; ++i)
            x[i] = out[i];
        return;
    }

    const double w = v[kWideBand];
    double boost[kBandCount] {}, cut[kBandCount] {};
    bool anyCut = false, anyLevel = false;
    for (std::size_t b = 0; b < bands; ++b)
    {
        if (! set.active[b])
            continue;
        if (v[b] > w)
            boost[b] = v[b] - w;
        else if (v[b] < w)
        {
            cut[b] = w / v[b] - 1.0;
            anyCut = true;
        }
        else
            anyLevel = true;
    }

    BlockScratch<T> outSlots;
    T* const out = outSlots.data();
    for (std::int32_t i = 0; i < n; ++i)
        out[i] = w * x[i];

    for (std::size_t b = 0; b < bands; ++b)
        if (boost[b] != 0.0)
            addBiquadOfScaled (set.sectionsA[b], coefficientsOf (b), boost[b], x, out, n);

    if (anyCut && cutsInCascade (set, cut, coefficientsOf))
    {
        bool inLoop[kBandCount];
        for (std::size_t b = 0; b < bands; ++b)
            inLoop[b] = cut[b] != 0.0;
        for (std::int32_t i = 0; i < n; ++i)
            out[i] = runCutCascade (set, out[i], inLoop, cut, coefficientsOf);
    }
    else if (anyCut)
    {
        // The cut bands and their loop gain stay the same for the block.
        std::size_t cuts[kBandCount];
        std::size_t cutCount = 0;
        double loop = 0.0;
        for (std::size_t b = 0; b < bands; ++b)
        {
            if (cut[b] == 0.0)
                continue;
            cuts[cutCount++] = b;
            loop += coefficientsOf (b).b0 * cut[b];
        }
        const double denominator = 1.0 + loop;
        switch (cutCount)
        {
            case 1: runCutLoop<1> (set, cuts, cut, denominator, out, n, coefficientsOf); break;
            case 2: runCutLoop<2> (set, cuts, cut, denominator, out, n, coefficientsOf); break;
            case 3: runCutLoop<3> (set, cuts, cut, denominator, out, n, coefficientsOf); break;
            case 4: runCutLoop<4> (set, cuts, cut, denominator, out, n, coefficientsOf); break;
            case 5: runCutLoop<5> (set, cuts, cut, denominator, out, n, coefficientsOf); break;
            default: runCutLoop<6> (set, cuts, cut, denominator, out, n, coefficientsOf); break;
        }
    }

    if (anyLevel)
    {
        for (std::size_t b = 0; b < bands; ++b)
        {
            // A section at rest stays at rest on zeros: nothing to ring down.
            if (! set.active[b] || boost[b] != 0.0 || cut[b] != 0.0 || atRest (set.sectionsA[b]))
                continue;
            T zeros[kAudioBlockCapacity] {};
            runBiquadWith (set.sectionsA[b], coefficientsOf (b), zeros, n);
        }
    }

    if (hasSaturationStages (set.qualityCode))
    {
        BlockScratch<T> dSlots;
        T* const d = dSlots.data();
        for (std::int32_t i = 0; i < n; ++i)
            d[i] = out[i] - x[i];
        if (surgical)
            processDcDifferenceStage (set.dcStage, d, n);
        else
            processHysteresisStage (set.hysteresis, d, n, kNonlinearStageLevel);
        for (std::int32_t i = 0; i < n; ++i)
            x[i] = x[i] + d[i];
        return;
    }
    for (std::int32_t i = 0; i < n; ++i)
        x[i] = out[i];
}

namespace
{
// Last line of defence. No setting the design allows takes the band structure's output above
// 10^3 times the largest input since the reset (every gain together, dynamics and shelf overshoot
// included, stays below 60 dB), nor a section's state above 10^6 times it (a cut loop's input is
// its output times up to w/g − 1 < 10^3). Beyond either, or at a NaN, something has failed: the
// structure restarts from silence and fades back in, so the fault never reaches the output.
constexpr double kGuardOutputGain = 1.0e3;
constexpr double kGuardStateGain = 1.0e6;
constexpr std::int32_t kGuardFadeSamples = 256;

inline bool within (double v, double bound) noexcept { return std::fabs (v) <= bound; }
inline bool within (Lanes2 v, double bound) noexcept { return within (v.left, bound) && within (v.right, bound); }

template <typename T>
void guardBandStructure (CoreT<T>& core, T* x, const T* dry, std::int32_t n) noexcept
{
    const double peak = largestMagnitude (dry, n, core.guardInputPeak); // a NaN input leaves the peak alone
    core.guardInputPeak = peak;
    const double scale = std::max (peak, 1.0);

    bool safe = allMagnitudesWithin (x, n, kGuardOutputGain * scale, false);
    const double stateBound = kGuardStateGain * scale;
    for (const auto& s : core.staticSet.sectionsA)
        safe = safe && within (s.x1, stateBound) && within (s.x2, stateBound) && within (s.y1, stateBound)
               && within (s.y2, stateBound);

    if (! safe)
    {
        auto& set = core.staticSet;
        for (auto& s : set.sectionsA)
            clearStates (s);
        set.hysteresis.lastInput = T {};
        set.hysteresis.memory = T {};
        for (auto* f : { &set.hysteresis.preFilter, &set.hysteresis.postFilter, &set.dcStage.dcBlocker })
        {
            f->x1 = T {};
            f->y1 = T {};
        }
        for (auto& cache : set.cutForm)
            cache.valid = false;
        for (std::int32_t i = 0; i < n; ++i)
            x[i] = T {};
        core.guardFadeLeft = kGuardFadeSamples;
        ++core.guardResets;
        return;
    }
    for (std::int32_t i = 0; i < n && core.guardFadeLeft > 0; ++i)
        x[i] = x[i] * (1.0 - static_cast<double> (core.guardFadeLeft--) / kGuardFadeSamples);
}

// Within this fraction of its target a smoother lands on it: the rounded recursion settles a few
// units of rounding away instead, and a gain a hair off unity keeps every block filtering residue.
constexpr double kSmootherLanding = 1.0e-12;

inline double stepSmoother (FirstOrderSection& s, double target) noexcept
{
    double y = s.b0 * target + s.b1 * s.x1 + s.a1 * s.y1;
    if (std::fabs (y - target) <= kSmootherLanding * std::fabs (target))
        y = target;
    s.x1 = target;
    s.y1 = y;
    return y;
}
} // namespace

template <typename T>
void finishCoreBlock (CoreT<T>& core, T* x, const T* dry, std::int32_t n) noexcept
{
    for (std::size_t k = 0; k < static_cast<std::size_t> (kBandsWithWide); ++k)
        core.appliedGains[k] = core.gainSmoothers[k].y1;
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        if (core.staticSet.active[b])
            stepSmoother (core.gainSmoothers[b], core.bandGains[b]);
    stepSmoother (core.gainSmoothers[kWideBand], core.bandGains[kWideBand]);

    const double target = (core.delta || core.solo || ! core.autoGainOn) ? 1.0 : core.autoGainFactor;
    const double autoGainBefore = core.autoGainSmoother.y1;
    const double autoGain = stepSmoother (core.autoGainSmoother, target);
    if (autoGain != autoGainBefore)
    {
        // The block glides to the new gain: a step at the block boundary would click.
        const double slope = (autoGain - autoGainBefore) / static_cast<double> (n);
        for (std::int32_t i = 0; i < n; ++i)
            x[i] = x[i] * (autoGainBefore + slope * static_cast<double> (i + 1));
    }
    else if (autoGain != 1.0)
        for (std::int32_t i = 0; i < n; ++i)
            x[i] = x[i] * autoGain;

    const double m = core.dryMix;
    if (m != 0.0)
        for (std::int32_t i = 0; i < n; ++i)
            x[i] = x[i] * (1.0 - m) + dry[i] * m;
}

namespace
{
// Where the two cores differ: the two-lane core links its detectors by the core's stereoLink
// ("Stereo" gives dynamic bands and the wide band one gain for both lanes), and fixed latency alone
// leaves its wide band's sidechain undelayed; the single-lane core takes the defaults.
DetectionOptions detectionOptions (const ChannelCore&) noexcept { return {}; }
DetectionOptions detectionOptions (const StereoCore& core) noexcept { return { core.stereoLink, false }; }

// Gains glide within a block in sub-blocks this long: short enough that a jump of a band's gain
// steps the waveform no more than the signal itself does, long enough to cost little while it lasts.
constexpr std::int32_t kGlideSubBlock = 4;

// Whether the smoothed gains moved since the last block by more than a rounding residue of the
// smoothers (which may settle on a cycle of neighbouring values rather than one fixed point).
template <typename T>
bool gainsGliding (const CoreT<T>& core, const double (&v)[kBandsWithWide]) noexcept
{
    for (std::size_t k = 0; k < static_cast<std::size_t> (kBandsWithWide); ++k)
        if (std::abs (v[k] - core.appliedGains[k]) > 1.0e-9 * std::abs (v[k]))
            return true;
    return false;
}

// The dynamic band bank: the two-lane banks choose boost or cut per lane.
void runDynamicBank (ChannelCore& core, AudioBlock& main, const BandGainBlock& gains) noexcept
{
    if (core.surgical)
        processBandBankInterpolated (core.staticSet, main, gains);
    else
        processBandBank (core.staticSet, main, gains);
}

void runDynamicBank (StereoCore& core, AudioBlock2& main, const BandGainBlock2& gains) noexcept
{
    if (core.surgical)
        processStereoBandBankSurgical (core, main, gains);
    else
        processStereoBandBank (core, main, gains);
}
} // namespace

template <typename T>
void processCore (CoreT<T>& core, AudioBlockT<T>& main, const AudioBlockT<T>& sidechain) noexcept
{
    const std::int32_t n = main.count;
    if (n <= 0)
        return;
    T* x = main.samples;

    if (core.qualityCode != qualityEco)
        runCoreHighPass (core, x, n);
    runCoreLowPass (core, x, n);

    double v[kBandsWithWide];
    readSmoothedGains (core, v);
    const bool gliding = gainsGliding (core, v);

    BlockScratch<T> drySlots;
    T* const dry = drySlots.data();
    if (dynamicsPresent (core))
    {
        // detectBandDynamics writes every row the block uses.
        UnsetArray<BandGainBlockT<T>, 1> gainBlock;
        BandGainBlockT<T>& gains = gainBlock[0];
        // Taken after the filters: with the internal sidechain this is the filtered main signal.
        AudioBlockT<T> sc = sidechain;
        sc.count = n;
        detectBandDynamics (core.bank, core.fixedLatency, sc, gains, detectionOptions (core));

        applyLookaheadDelay (core, x, n);
        for (std::int32_t i = 0; i < n; ++i)
            dry[i] = x[i];

        if (core.delta)
        {
            // The change the dynamics make, without the static band gains.
            T before[kAudioBlockCapacity];
            for (std::int32_t i = 0; i < n; ++i)
                before[i] = x[i];
            runDynamicBank (core, main, gains);
            for (std::int32_t i = 0; i < n; ++i)
                x[i] -= before[i];
        }
        else
        {
            for (std::int32_t j = 0; j < n; ++j)
            {
                const double t = static_cast<double> (j + 1) / static_cast<double> (n);
                for (std::size_t k = 0; k < static_cast<std::size_t> (kBandsWithWide); ++k)
                    gains.gains[j][k] *= gliding ? core.appliedGains[k] + (v[k] - core.appliedGains[k]) * t : v[k];
            }
            runDynamicBank (core, main, gains);
        }
    }
    else
    {
        applyLookaheadDelay (core, x, n);
        for (std::int32_t i = 0; i < n; ++i)
            dry[i] = x[i];
        if (gliding)
        {
            // Sub-blocks on a straight line from the last block's gains to this block's.
            for (std::int32_t start = 0; start < n; start += kGlideSubBlock)
            {
                const std::int32_t m = std::min (kGlideSubBlock, n - start);
                const double t = static_cast<double> (start + m) / static_cast<double> (n);
                double u[kBandsWithWide];
                for (std::size_t k = 0; k < static_cast<std::size_t> (kBandsWithWide); ++k)
                    u[k] = core.appliedGains[k] + (v[k] - core.appliedGains[k]) * t;
                runStaticBandStructure (core, x + start, m, u);
            }
        }
        else
            runStaticBandStructure (core, x, n, v);
        if (core.delta)
            for (std::int32_t i = 0; i < n; ++i)
                x[i] = T {};
    }

    guardBandStructure (core, x, dry, n);
    finishCoreBlock (core, x, dry, n);
}

#define VANTREL_CORE_CHAIN_INSTANTIATE(T)                                                                         \
    template void readSmoothedGains<T> (const CoreT<T>&, double (&)[kBandsWithWide]) noexcept;                    \
    template void applyLookaheadDelay<T> (CoreT<T>&, T*, std::int32_t) noexcept;                                  \
    template void runStaticBandStructure<T> (CoreT<T>&, T*, std::int32_t, const double (&)[kBandsWithWide]) noexcept; \
    template void finishCoreBlock<T> (CoreT<T>&, T*, const T*, std::int32_t) noexcept;                            \
    template void processCore<T> (CoreT<T>&, AudioBlockT<T>&, const AudioBlockT<T>&) noexcept;

VANTREL_CORE_CHAIN_INSTANTIATE (double)
VANTREL_CORE_CHAIN_INSTANTIATE (Lanes2)

#undef VANTREL_CORE_CHAIN_INSTANTIATE

} // namespace vantrel::dsp
