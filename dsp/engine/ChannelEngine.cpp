// The single-signal engine's block road.
#include "dsp/engine/ChannelEngine.h"

#include "dsp/engine/CoreChain.h"
#include "dsp/engine/DelayLines.h"
#include "dsp/engine/EnginePreparation.h"
#include "dsp/engine/HalfBand.h"
#include "dsp/engine/OutputStage.h"
#include "dsp/engine/SidechainFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace vantrel::dsp
{

namespace
{
constexpr std::int32_t kMaxFactor = 8;
constexpr std::int32_t kMaxInternalSamples = kMaxFactor * kMaxBlockSamples;

bool dynamicsPresent (const ChannelCore& core) noexcept
{
    if (core.bank.wideDynamics != 0)
        return true;
    for (const auto mode : core.bank.bandMode)
        if (hasDynamicGain (mode))
            return true;
    return false;
}

void passLine (DelayLine& line, double* x, std::int32_t n) noexcept
{
    if (n > 0)
        passThroughDelayLine (line, x, static_cast<std::uint32_t> (n));
}

void feedLearning (ChannelEngine& e, const AudioBlock& main) noexcept
{
    e.analyzer.analyzeMonoBlock (main);
    e.learnFed.store (true, std::memory_order_relaxed);
    bool& ready = e.analyzer.newFrameReady();
    if (! ready)
        return;
    ready = false;
    const auto& frame = e.analyzer.latestFrame();
    const std::size_t count = std::min (e.learnAccumulator.size(), frame.size());
    for (std::size_t i = 0; i < count; ++i)
        e.learnAccumulator[i] += frame[i];
    ++e.learnFrameCount;
}

void feedAnalyzer (ChannelEngine& e, const AudioBlock& main, const AudioBlock& sidechain, std::int32_t kind,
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
            // The unprocessed input: the analyser never sees the processed signal.
            e.analyzer.analyzeMonoBlock (main);
            break;
        case analyzerInput:
            if (! dynamicsPresent (e.core))
            {
                e.analyzer.analyzeMonoBlock (main);
                break;
            }
            [[fallthrough]];
        case analyzerSidechain:
        {
            AudioBlock copy = (kind == analyzerSidechain && externalSidechain) ? sidechain : main;
            if (e.scFilterOn)
                applySidechainFilter (e.baseScHighPasses, copy);
            e.analyzer.analyzeMonoBlock (copy);
            break;
        }
        default:
            break;
    }
}

// Interpolates n samples by `factor` into out (factor·n samples), with the arrangement of stages
// the preparation chose; zeroStuff replaces the filters of factors 2 and 4 by zero-stuffing.
void interpolate (HalfbandFir* up2, HalfbandFirPair* up4, std::int32_t factor, const double* in, std::int32_t n,
                  double* out, bool zeroStuff) noexcept
{
    const auto count = static_cast<std::uint32_t> (n);
    auto stage = [zeroStuff] (HalfbandFir& s, const double* src, double* dst, std::uint32_t c)
    {
        if (zeroStuff)
            zeroStuff2x (s, src, dst, c);
        else
            upsample2x (s, src, dst, c);
    };

    double mid[kMaxInternalSamples / 2];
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
            double twice[2 * kMaxBlockSamples];
            upsample2x (*up2, in, twice, count);
            upsample2x (up4->first, twice, mid, 2 * count);
            upsample2x (up4->second, mid, out, 2 * count);
            upsample2x (up4->second, mid + 2 * n, out + 4 * n, 2 * count);
            break;
        }
        default:
            break;
    }
}
} // namespace

bool guardAudioBlock (AudioBlock& block) noexcept
{
    const std::int32_t n = std::clamp (block.count, 0, kMaxBlockSamples);
    for (std::int32_t i = 0; i < n; ++i)
    {
        // A NaN fails the comparison as well.
        if (! (std::fabs (block.samples[i]) < kInputGuardLimit))
        {
            std::fill (block.samples, block.samples + n, 0.0);
            return false;
        }
    }
    return true;
}

void processChannelBlock (DspEngine& engine, AudioBlock& main, const AudioBlock& sidechain, bool hostBypassed,
                          std::int32_t analyzerKind, bool externalSidechain) noexcept
{
    engine.perChannelPath.store (true, std::memory_order_relaxed);
    processChannel (engine.mono, main, sidechain, hostBypassed, analyzerKind, externalSidechain);
    passLine (engine.compensation, main.samples, main.count);
}

void processChannel (ChannelEngine& e, AudioBlock& main, const AudioBlock& sidechainIn, bool hostBypassed,
                     std::int32_t analyzerKind, bool externalSidechain) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    // The sidechain may be main itself: take the copy before main changes.
    AudioBlock sidechain = sidechainIn;
    main.count = std::clamp (main.count, 0, kMaxBlockSamples);
    sidechain.count = std::clamp (sidechain.count, 0, kMaxBlockSamples);
    const std::int32_t n = main.count;
    if (n == 0)
        return;
    guardAudioBlock (main);
    guardAudioBlock (sidechain);

    feedAnalyzer (e, main, sidechain, analyzerKind, externalSidechain);

    const bool off = e.bypass || hostBypassed;
    if (off && e.bypassRamp >= kBypassRampLength)
    {
        passLine (e.dryMain, main.samples, n);
        AudioBlock scCopy = sidechain;
        passLine (e.drySidechain, scCopy.samples, scCopy.count);
        const double gain = e.frozenLoudnessRatio * e.frozenOutputGain;
        for (std::int32_t i = 0; i < n; ++i)
            main.samples[i] *= gain;
        return;
    }

    if (e.quality == qualityEco)
        applyBaseRateHighPass (e.core, main);

    AudioBlock dry = main;
    passLine (e.dryMain, dry.samples, n);

    auto& core = e.core;
    const bool delayed = core.bank.lookaheadNeeded || core.fixedLatency;
    const bool align = delayed && e.alignmentOn && e.alignmentLine.length != 0;
    const std::int32_t factor = (e.factor == 2 || e.factor == 4 || e.factor == 8) ? e.factor : 1;

    if (factor == 1)
    {
        processCore (core, main, externalSidechain ? sidechain : main);
        if (align)
            passLine (e.alignmentLine, main.samples, n);
        processOutputStage (e, dry, main, hostBypassed);
        return;
    }

    const std::int32_t total = factor * n;
    double up[kMaxInternalSamples];
    double processed[kMaxInternalSamples];
    double scUp[kMaxInternalSamples];

    const std::int32_t qualityCode = core.staticSet.qualityCode;
    const bool zeroStuff = factor != 8 && ! dynamicsPresent (core) && ! hasSaturationStages (qualityCode);
    interpolate (e.up2Main, e.up4Main, factor, main.samples, n, up, zeroStuff);
    if (externalSidechain)
        interpolate (e.up2Sidechain, e.up4Sidechain, factor, sidechain.samples, n, scUp, false);

    AudioBlock chunk, scChunk;
    for (std::int32_t k = 0; k < factor; ++k)
    {
        const double* src = up + k * n;
        std::copy (src, src + n, chunk.samples);
        chunk.count = n;
        if (externalSidechain)
        {
            std::copy (scUp + k * n, scUp + k * n + n, scChunk.samples);
            scChunk.count = n;
            processCore (core, chunk, scChunk);
        }
        else
        {
            processCore (core, chunk, chunk);
        }
        if (align)
            passLine (e.alignmentLine, chunk.samples, n);
        std::copy (chunk.samples, chunk.samples + n, processed + k * n);
    }

    // Only the processing's difference is decimated: the dry part never passes the resamplers.
    if (delayed)
        passLine (e.internalLatencyLine, up, total);
    for (std::int32_t i = 0; i < total; ++i)
        processed[i] -= up[i];

    const auto count = static_cast<std::uint32_t> (n);
    switch (factor)
    {
        case 2:
            downsample2x (activeResampler2x (e), processed, main.samples, count);
            break;
        case 4:
            downsampleMulti (*e.down4, activeDownsamplerState (e), processed, main.samples, count);
            break;
        default:
        {
            // Between the two decimators the 2x-rate stream is delayed by one sample.
            double twice[2 * kMaxBlockSamples];
            downsampleMulti (*e.down4, activeDownsamplerState (e), processed, twice, 2 * count);
            const double last = twice[2 * n - 1];
            for (std::int32_t j = 2 * n - 1; j > 0; --j)
                twice[j] = twice[j - 1];
            twice[0] = e.resamplerState;
            e.resamplerState = last;
            downsample2x (activeResampler2x (e), twice, main.samples, count);
            break;
        }
    }

    for (std::int32_t i = 0; i < n; ++i)
        main.samples[i] += dry.samples[i];

    processOutputStage (e, dry, main, hostBypassed);
}

} // namespace vantrel::dsp
