// The stereo entry: channel-mode routing and the two-lane road.
#include "dsp/engine/StereoEngine.h"

#include "dsp/engine/ChannelEngine.h"
#include "dsp/engine/DelayLines.h"
#include "dsp/engine/EnginePreparation.h"
#include "dsp/engine/HalfBand.h"
#include "dsp/engine/OutputStage.h"
#include "dsp/engine/StereoCore.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace vantrel::dsp
{

namespace
{
constexpr std::int32_t kMaxFactor = 8;
constexpr std::int32_t kMaxInternalFrames = kMaxFactor * kMaxBlockSamples;

//==============================================================================
// Single-signal route.

// The signals a channel mode derives from a pair of lanes.
enum class Derived { none, left, right, sum, difference };

inline double derive (Lanes2 v, Derived d) noexcept
{
    switch (d)
    {
        case Derived::left: return v.left;
        case Derived::right: return v.right;
        case Derived::sum: return (v.left + v.right) * 0.5;
        case Derived::difference: return (v.left - v.right) * 0.5;
        default: return 0.0;
    }
}

// How the output lanes are put back together from the processed p and the untouched u.
enum class Output { p, u, pPlusU, pMinusU, uPlusP, uMinusP };

inline double assemble (double p, double u, Output o) noexcept
{
    switch (o)
    {
        case Output::p: return p;
        case Output::u: return u;
        case Output::pPlusU: return p + u;
        case Output::pMinusU: return p - u;
        case Output::uPlusP: return u + p;
        default: return u - p;
    }
}

// Per channel mode: the processed signal p, the untouched signal u, the external sidechain, whether
// the internal sidechain is u (before any delay) rather than p itself, whether delta and solo move
// the processed signal into the sum slot (the difference modes), and the two output lanes.
struct ModeRoute
{
    Derived p, u, externalSidechain;
    bool sidechainIsUntouched;
    bool processedTakesSumSlot;
    Output left, right;
};

// Indexed by channel mode; "Stereo" (1) and "Dual Mono" (6) take the two-lane road instead.
constexpr ModeRoute kModeRoutes[9] = {
    { Derived::left, Derived::none, Derived::left, false, false, Output::p, Output::p },                         // "Mono"
    {},                                                                                                             // "Stereo"
    { Derived::sum, Derived::difference, Derived::sum, false, false, Output::pPlusU, Output::pMinusU },            // "Sum"
    { Derived::difference, Derived::sum, Derived::difference, false, true, Output::uPlusP, Output::uMinusP },      // "Diff"
    { Derived::left, Derived::right, Derived::left, false, false, Output::p, Output::u },                          // "Left"
    { Derived::right, Derived::left, Derived::right, false, false, Output::u, Output::p },                         // "Right"
    {},                                                                                                             // "Dual Mono"
    { Derived::sum, Derived::difference, Derived::difference, true, false, Output::pPlusU, Output::pMinusU },      // "Sum (SC: Diff)"
    { Derived::difference, Derived::sum, Derived::sum, true, true, Output::uPlusP, Output::uMinusP },              // "Diff (SC: Sum)"
};

void processSingleSignalRoute (DspEngine& engine, AudioBlock2& main, const AudioBlock2& sidechain, bool hostBypassed,
                               std::int32_t analyzerKind, std::int32_t mode) noexcept
{
    const ModeRoute& route = kModeRoutes[mode];
    const std::int32_t n = main.count;
    const bool hasUntouched = route.u != Derived::none;

    AudioBlock p, u, s;
    p.count = u.count = s.count = n;
    for (std::int32_t i = 0; i < n; ++i)
    {
        p.samples[i] = derive (main.samples[i], route.p);
        u.samples[i] = derive (main.samples[i], route.u);
    }

    const bool external = engine.externalSidechain;
    const bool separateSidechain = external || route.sidechainIsUntouched;
    if (external)
        for (std::int32_t i = 0; i < n; ++i)
            s.samples[i] = derive (sidechain.samples[i], route.externalSidechain);
    else if (route.sidechainIsUntouched)
        s = u;

    engine.perChannelPath.store (true, std::memory_order_relaxed);
    processChannel (engine.mono, p, separateSidechain ? s : p, hostBypassed, analyzerKind, separateSidechain);

    passThroughDelayLine (engine.compensation, p.samples, static_cast<std::uint32_t> (n));
    if (hasUntouched)
        passThroughDelayLine (engine.totalLatencyLine, u.samples, static_cast<std::uint32_t> (n));

    // Delta and solo listening hear the processed signal alone.
    if (hasUntouched && (engine.mono.delta || engine.mono.solo))
        for (std::int32_t i = 0; i < n; ++i)
        {
            u.samples[i] = route.processedTakesSumSlot ? p.samples[i] : 0.0;
            if (route.processedTakesSumSlot)
                p.samples[i] = 0.0;
        }

    for (std::int32_t i = 0; i < n; ++i)
    {
        const double pv = p.samples[i], uv = u.samples[i];
        main.samples[i] = { assemble (pv, uv, route.left), assemble (pv, uv, route.right) };
    }
}

//==============================================================================
// Two-lane route.

bool dynamicsPresent (const StereoCore& core) noexcept
{
    if (core.bank.wideDynamics != 0)
        return true;
    for (const auto mode : core.bank.bandMode)
        if (hasDynamicGain (mode))
            return true;
    return false;
}

void passLine (DelayLine2& line, Lanes2* x, std::int32_t n) noexcept
{
    if (n > 0)
        passThroughDelayLine (line, x, static_cast<std::uint32_t> (n));
}

void feedAnalyzer (StereoEngine& e, const AudioBlock2& block) noexcept
{
    e.analyzer.analyzeStereoBlock (&block.samples[0].left, &block.samples[0].right, block.count, 2);
}

// Learning adds each completed pair of frames into the sums, left frame first, then the right.
void feedLearning (StereoEngine& e, const AudioBlock2& main) noexcept
{
    feedAnalyzer (e, main);
    e.learnFed.store (true, std::memory_order_relaxed);
    bool& ready = e.analyzer.newFrameReady();
    if (! ready)
        return;
    ready = false;
    auto& sums = e.learnAccumulator;
    const auto& left = e.analyzer.frameL;
    const auto& right = e.analyzer.frameR;
    const std::size_t leftCount = std::min (sums.size(), left.size());
    for (std::size_t i = 0; i < leftCount; ++i)
        sums[i] += left[i];
    const std::size_t rightCount = std::min (sums.size() - leftCount, right.size());
    for (std::size_t i = 0; i < rightCount; ++i)
        sums[leftCount + i] += right[i];
    ++e.learnFrameCount;
}

void tapAnalyzer (StereoEngine& e, const AudioBlock2& main, const AudioBlock2& sidechain, std::int32_t kind,
                  bool externalSidechain) noexcept
{
    if (e.learning.load (std::memory_order_relaxed))
    {
        feedLearning (e, main);
        return;
    }
    switch (kind)
    {
        case analyzerOutput:
            feedAnalyzer (e, main); // the unprocessed input: no tap follows the processing
            break;
        case analyzerInput:
            if (! dynamicsPresent (e.core))
            {
                feedAnalyzer (e, main);
                break;
            }
            [[fallthrough]];
        case analyzerSidechain:
        {
            AudioBlock2 copy = (kind == analyzerSidechain && externalSidechain) ? sidechain : main;
            if (e.scFilterOn)
                applyStereoSidechainFilter (e.baseScHighPasses, copy);
            feedAnalyzer (e, copy);
            break;
        }
        default:
            break;
    }
}

// n frames become factor·n with the stages the preparation chose. Zero-stuffing replaces the
// filters of factors 2 and 4; it pushes the same history, so the two may alternate.
void interpolate (HalfbandFir2* up2, HalfbandFirPair2* up4, std::int32_t factor, const Lanes2* in, std::int32_t n,
                  Lanes2* out, bool zeroStuff) noexcept
{
    const auto count = static_cast<std::uint32_t> (n);
    auto stage = [zeroStuff] (HalfbandFir2& s, const Lanes2* src, Lanes2* dst, std::uint32_t c)
    {
        if (zeroStuff)
            zeroStuffStereo2x (s, src, dst, c);
        else
            upsampleStereo2x (s, src, dst, c);
    };

    Lanes2 mid[kMaxInternalFrames / 2];
    switch (factor)
    {
        case 2:
            stage (*up2, in, out, count);
            break;
        case 4:
            stage (up4->first, in, mid, count);
            stage (up4->second, mid, out, count);
            stage (up4->second, mid + n, out + 2 * n, count);
            break;
        case 8:
        {
            Lanes2 twice[2 * kMaxBlockSamples];
            upsampleStereo2x (*up2, in, twice, count);
            upsampleStereo2x (up4->first, twice, mid, 2 * count);
            upsampleStereo2x (up4->second, mid, out, 2 * count);
            upsampleStereo2x (up4->second, mid + 2 * n, out + 4 * n, 2 * count);
            break;
        }
        default:
            break;
    }
}

void processTwoLaneRoute (DspEngine& engine, AudioBlock2& main, const AudioBlock2& sidechain, bool hostBypassed,
                          std::int32_t analyzerKind) noexcept
{
    auto& e = engine.stereo;
    auto& core = e.core;
    const std::int32_t n = main.count;
    const bool external = engine.externalSidechain;

    engine.perChannelPath.store (false, std::memory_order_relaxed);
    tapAnalyzer (e, main, sidechain, analyzerKind, external);

    const bool off = e.bypass || hostBypassed;
    if (off && e.bypassRamp >= kBypassRampLength)
    {
        // Settled bypass: the dry paths keep running so the fade back starts in step.
        passLine (e.dryMain, main.samples, n);
        AudioBlock2 scCopy = sidechain;
        passLine (e.drySidechain, scCopy.samples, scCopy.count);
        const double gain = e.frozenLoudnessRatio * e.frozenOutputGain;
        for (std::int32_t i = 0; i < n; ++i)
            main.samples[i] = main.samples[i] * gain;
        passLine (engine.compensationPairs, main.samples, n);
        return;
    }

    if (e.quality == qualityEco)
        applyStereoBaseRateHighPass (core, main);

    AudioBlock2 dry = main;
    passLine (e.dryMain, dry.samples, n);

    const bool delayed = core.bank.lookaheadNeeded || core.fixedLatency;
    const bool align = delayed && e.alignmentOn && e.alignmentLine.length != 0;
    const std::int32_t factor = (e.factor == 2 || e.factor == 4 || e.factor == 8) ? e.factor : 1;

    if (factor == 1)
    {
        processStereoCore (core, main, external ? sidechain : main);
        if (align)
            passLine (e.alignmentLine, main.samples, n);
    }
    else
    {
        const std::int32_t total = factor * n;
        Lanes2 up[kMaxInternalFrames];
        Lanes2 processed[kMaxInternalFrames];
        Lanes2 scUp[kMaxInternalFrames];

        const bool zeroStuff = factor != 8 && ! dynamicsPresent (core) && ! hasSaturationStages (core.qualityCode);
        interpolate (e.up2Main, e.up4Main, factor, main.samples, n, up, zeroStuff);
        if (external)
            interpolate (e.up2Sidechain, e.up4Sidechain, factor, sidechain.samples, n, scUp, false);

        AudioBlock2 chunk, scChunk;
        for (std::int32_t k = 0; k < factor; ++k)
        {
            std::copy (up + k * n, up + k * n + n, chunk.samples);
            chunk.count = n;
            if (external)
            {
                std::copy (scUp + k * n, scUp + k * n + n, scChunk.samples);
                scChunk.count = n;
                processStereoCore (core, chunk, scChunk);
            }
            else
            {
                processStereoCore (core, chunk, chunk);
            }
            if (align)
                passLine (e.alignmentLine, chunk.samples, n);
            std::copy (chunk.samples, chunk.samples + n, processed + k * n);
        }

        // Only the processing's difference is decimated; the dry copy is added back at the base rate.
        if (delayed)
            passLine (e.internalLatencyLine, up, total);
        for (std::int32_t i = 0; i < total; ++i)
            processed[i] -= up[i];

        const auto count = static_cast<std::uint32_t> (n);
        auto& down2 = activeResampler2x (e);
        switch (factor)
        {
            case 2:
                downsampleStereo2x (down2.down, down2.centreDelay, down2.centreTap, processed, main.samples, count);
                break;
            case 4:
                downsampleStereoMulti (*e.down4, activeDownsamplerState (e), processed, main.samples, count);
                break;
            default:
            {
                // Between the two decimators the 2x-rate stream is delayed by one frame.
                Lanes2 twice[2 * kMaxBlockSamples];
                downsampleStereoMulti (*e.down4, activeDownsamplerState (e), processed, twice, 2 * count);
                const Lanes2 last = twice[2 * n - 1];
                for (std::int32_t j = 2 * n - 1; j > 0; --j)
                    twice[j] = twice[j - 1];
                twice[0] = e.resamplerState;
                e.resamplerState = last;
                downsampleStereo2x (down2.down, down2.centreDelay, down2.centreTap, twice, main.samples, count);
                break;
            }
        }

        for (std::int32_t i = 0; i < n; ++i)
            main.samples[i] += dry.samples[i];
    }

    processStereoOutputStage (e, dry, main, hostBypassed);
    passLine (engine.compensationPairs, main.samples, n);
}
} // namespace

bool guardStereoBlock (AudioBlock2& block) noexcept
{
    const std::int32_t n = std::clamp (block.count, 0, kMaxBlockSamples);
    for (std::int32_t i = 0; i < n; ++i)
    {
        // A NaN fails the comparison as well.
        const Lanes2 v = block.samples[i];
        if (! (std::fabs (v.left) < kInputGuardLimit && std::fabs (v.right) < kInputGuardLimit))
        {
            std::fill (block.samples, block.samples + n, Lanes2 {});
            return false;
        }
    }
    return true;
}

void processStereoOutputStage (StereoEngine& engine, const AudioBlock2& dry, AudioBlock2& wet, bool hostBypassed) noexcept
{
    processOutputStage (engine, dry, wet, hostBypassed);
}

void processStereoBlock (DspEngine& engine, AudioBlock2& main, const AudioBlock2& sidechainIn, bool hostBypassed,
                         std::int32_t analyzerKind) noexcept
{
    const std::int32_t mode = engine.channelMode;
    if (mode < channelMono || mode > channelDiffScSum)
        return;

    const juce::ScopedNoDenormals noDenormals;

    main.count = std::clamp (main.count, 0, kMaxBlockSamples);
    if (main.count == 0)
        return;
    // The sidechain may be main itself: copy it before main changes. Frames past its own count
    // are silence.
    AudioBlock2 sidechain = sidechainIn;
    for (std::int32_t i = std::clamp (sidechain.count, 0, kMaxBlockSamples); i < main.count; ++i)
        sidechain.samples[i] = Lanes2 {};
    sidechain.count = main.count;
    guardStereoBlock (main);
    guardStereoBlock (sidechain);

    if (runsStereoEngine (mode))
        processTwoLaneRoute (engine, main, sidechain, hostBypassed, analyzerKind);
    else
        processSingleSignalRoute (engine, main, sidechain, hostBypassed, analyzerKind, mode);
}

} // namespace vantrel::dsp
