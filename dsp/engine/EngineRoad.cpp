// The block road shared by the single-lane and two-lane engines.
#include "dsp/engine/EngineRoad.h"

#include "dsp/engine/BandModes.h"
#include "dsp/engine/CoreChain.h"
#include "dsp/engine/DelayLines.h"
#include "dsp/engine/EnginePreparation.h"
#include "dsp/engine/HalfBand.h"
#include "dsp/engine/OutputStage.h"
#include "dsp/engine/SidechainFilter.h"

#include <algorithm>

namespace vantrel::dsp
{

namespace
{
constexpr std::int32_t kMaxFactor = 8;
constexpr std::int32_t kMaxInternalSamples = kMaxFactor * kMaxBlockSamples;

//==============================================================================
// Where the lane types differ.

void feedAnalyzer (ChannelEngine& e, const AudioBlock& block) noexcept
{
    e.analysis->analyzer.analyzeMonoBlock (block);
}

void feedAnalyzer (StereoEngine& e, const AudioBlock2& block) noexcept
{
    e.analysis->analyzer.analyzeStereoBlock (&block.samples[0].left, &block.samples[0].right, block.count, 2);
}

// Adds the powers of a completed frame (ordered FFT layout: DC, Nyquist, then re/im pairs) into
// learning sums of the same layout: the power of bin k at 2k, 0 at 2k + 1. Powers, not the complex
// values: the phases of noise and music differ from frame to frame, so a complex mean would cancel.
void addFramePowers (float* sums, std::size_t room, const std::vector<float>& frame) noexcept
{
    const std::size_t count = std::min (room, frame.size()) & ~static_cast<std::size_t> (1);
    if (count < 2)
        return;
    sums[0] += frame[0] * frame[0];
    sums[1] += frame[1] * frame[1];
    for (std::size_t i = 2; i < count; i += 2)
        sums[i] += frame[i] * frame[i] + frame[i + 1] * frame[i + 1];
}

void addLearningFrames (ChannelEngine& e) noexcept
{
    auto& sums = e.analysis->learnAccumulator;
    addFramePowers (sums.data(), sums.size(), e.analysis->analyzer.latestFrame());
}

// The two-lane sums hold the left frame first, then the right.
void addLearningFrames (StereoEngine& e) noexcept
{
    auto& sums = e.analysis->learnAccumulator;
    const auto& a = e.analysis->analyzer;
    const std::size_t leftCount = std::min (sums.size(), a.frameL.size());
    addFramePowers (sums.data(), leftCount, a.frameL);
    addFramePowers (sums.data() + leftCount, sums.size() - leftCount, a.frameR);
}

// The quality code the zero-stuffing decision reads: the single-lane road reads the band set's
// copy, the two-lane road the core's (the preparation sets both to the same value).
std::int32_t zeroStuffQualityCode (const ChannelCore& core) noexcept { return core.staticSet.qualityCode; }
std::int32_t zeroStuffQualityCode (const StereoCore& core) noexcept { return core.qualityCode; }

//==============================================================================

template <typename T>
void feedLearning (EngineT<T>& e, const AudioBlockT<T>& main) noexcept
{
    feedAnalyzer (e, main);
    e.learnFed.store (true, std::memory_order_relaxed);
    bool& ready = e.analysis->analyzer.newFrameReady();
    if (! ready)
        return;
    ready = false;
    addLearningFrames (e);
    ++e.learnFrameCount;
}
} // namespace

template <typename T>
void tapAnalyzer (EngineT<T>& e, const AudioBlockT<T>& main, const AudioBlockT<T>& sidechain, std::int32_t kind,
                  bool externalSidechain) noexcept
{
    // Nothing reads the analyser yet: its data is not made.
    if (e.analysis == nullptr)
        return;
    if (e.learning.load (std::memory_order_relaxed))
    {
        feedLearning (e, main);
        return;
    }

    switch (kind)
    {
        case analyzerOutput:
            // The unprocessed input: the analyser never sees the processed signal.
            feedAnalyzer (e, main);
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
            AudioBlockT<T> copy = (kind == analyzerSidechain && externalSidechain) ? sidechain : main;
            if (e.scFilterOn)
                applySidechainFilter (e.baseScHighPasses, copy);
            feedAnalyzer (e, copy);
            break;
        }
        default:
            break;
    }
}

template <typename T>
void runEngineRoad (EngineT<T>& e, AudioBlockT<T>& main, const AudioBlockT<T>& sidechain, bool hostBypassed,
                    bool externalSidechain) noexcept
{
    const std::int32_t n = main.count;

    const bool off = e.bypass || hostBypassed;
    if (off && e.bypassRamp >= kBypassRampLength)
    {
        // Settled bypass: the dry paths keep running so the fade back starts in step.
        passLine (e.dryMain, main.samples, n);
        AudioBlockT<T> scCopy = sidechain;
        passLine (e.drySidechain, scCopy.samples, scCopy.count);
        const double gain = e.frozenLoudnessRatio * e.frozenOutputGain;
        for (std::int32_t i = 0; i < n; ++i)
            main.samples[i] *= gain;
        return;
    }

    auto& core = e.core;
    if (e.quality == qualityEco)
        applyBaseRateHighPass (core, main);

    AudioBlockT<T> dry = main;
    passLine (e.dryMain, dry.samples, n);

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
    // Each is written over the whole factor × n samples before it is read.
    UnsetArray<T, kMaxInternalSamples> upSlots, processedSlots, scUpSlots;
    T* const up = upSlots.data();
    T* const processed = processedSlots.data();
    T* const scUp = scUpSlots.data();

    const bool zeroStuff = factor != 8 && ! dynamicsPresent (core) && ! hasSaturationStages (zeroStuffQualityCode (core));
    interpolateBlock (e.up2Main, e.up4Main, factor, main.samples, n, up, zeroStuff);
    if (externalSidechain)
        interpolateBlock (e.up2Sidechain, e.up4Sidechain, factor, sidechain.samples, n, scUp, false);

    UnsetArray<AudioBlockT<T>, 2> chunks;
    AudioBlockT<T>& chunk = chunks[0];
    AudioBlockT<T>& scChunk = chunks[1];
    for (std::int32_t k = 0; k < factor; ++k)
    {
        std::copy (up + k * n, up + k * n + n, chunk.samples);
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
            // Between the two decimators the 2x-rate stream is delayed by one sample: the first
            // decimator writes one place on, behind the sample held from the last block.
            UnsetArray<T, 2 * kMaxBlockSamples + 1> twiceSlots;
            T* const twice = twiceSlots.data();
            downsampleMulti (*e.down4, activeDownsamplerState (e), processed, twice + 1, 2 * count);
            twice[0] = e.resamplerState;
            e.resamplerState = twice[2 * n];
            downsample2x (activeResampler2x (e), twice, main.samples, count);
            break;
        }
    }

    for (std::int32_t i = 0; i < n; ++i)
        main.samples[i] += dry.samples[i];

    processOutputStage (e, dry, main, hostBypassed);
}

#define VANTREL_ENGINE_ROAD_INSTANTIATE(T)                                                                        \
    template void tapAnalyzer<T> (EngineT<T>&, const AudioBlockT<T>&, const AudioBlockT<T>&, std::int32_t, bool) noexcept; \
    template void runEngineRoad<T> (EngineT<T>&, AudioBlockT<T>&, const AudioBlockT<T>&, bool, bool) noexcept;

VANTREL_ENGINE_ROAD_INSTANTIATE (double)
VANTREL_ENGINE_ROAD_INSTANTIATE (Lanes2)

#undef VANTREL_ENGINE_ROAD_INSTANTIATE

} // namespace vantrel::dsp
