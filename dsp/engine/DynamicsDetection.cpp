// Band dynamics detection.
#include "dsp/engine/DynamicsDetection.h"

#include "dsp/design/Envelope.h"
#include "dsp/engine/BlockFilters.h"
#include "dsp/engine/ChainConstants.h"
#include "dsp/engine/DelayLines.h"
#include "dsp/engine/EnginePreparation.h"
#include "dsp/base/Lanes4.h"
#include "dsp/engine/LevelDetector.h"
#include "dsp/engine/SidechainFilter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vantrel::dsp
{

namespace
{
// +3 dB on every detector input.
const double kDetectorBoost = std::exp (3.0 * kChainNeperPerDb);
// Below this block mean the level display shows −200 dB.
constexpr double kDisplayFloorLevel = 1.0e-10;
// Resting value of the gain-change display (dB).
constexpr double kEnvelopeRestDb = 1.0e-5;

inline void ballisticStep (GainMeterState& m, double input) noexcept
{
    const double v = m.c0 * input + m.c1 * m.lastDb + m.c2 * m.value;
    m.lastDb = input;
    m.value = v;
    m.held = v;
}

inline void showAtOnce (GainMeterState& m, double value) noexcept
{
    m.lastDb = value;
    m.value = value;
    m.held = value;
}

// The detector's window ring as a plain delay, for a detector that does not look ahead while the
// main signal is delayed: both then see the same moment.
template <typename T>
void delayThroughWindow (BandDetectorT<T>& d, T* x, std::int32_t n) noexcept
{
    const std::uint32_t length = d.windowLength;
    if (length == 0 || d.windowBuffer.empty() || n <= 0)
        return;
    exchangeThroughRing (d.windowBuffer.data(), length, d.windowIndex, x, static_cast<std::uint32_t> (n));
}

template <typename T>
void showDetectedLevel (GainMeterState& meter, const AudioBlockT<T>& level) noexcept
{
    T sum {};
    for (std::int32_t i = 0; i < level.count; ++i)
        sum += level.samples[i];
    const double mean = level.count > 0 ? laneMean (sum) / static_cast<double> (level.count) : 0.0;
    const double db = detectorDisplayLevelDb (mean);
    // Rises at once, falls through the smoother.
    if (db < meter.held)
        ballisticStep (meter, db);
    else
        showAtOnce (meter, db);
}

template <typename T>
T linkedGain (T g, bool link) noexcept
{
    if (! link)
        return g;
    return T (laneMean (g));
}

#if defined(VANTREL_HAS_LANES4)
// linkedGain into a band's entries of the gain block's rows, two samples a turn in the wide lanes.
VANTREL_WIDE_LANES void linkedGainsIntoRowsWide (const Lanes2* gains, Lanes2 (*rows)[kBandsWithWide], std::size_t band,
                                                 std::int32_t n) noexcept
{
    std::int32_t j = 0;
    for (; j + 2 <= n; j += 2)
        storePairs (laneMean (loadPairs (gains[j], gains[j + 1])), rows[j][band], rows[j + 1][band]);
    for (; j < n; ++j)
        rows[j][band] = linkedGain (gains[j], true);
}
#endif

// linkedGain into a band's entries of the gain block's rows in the wide lanes, where the
// processor has them and the lanes are linked; false (nothing done) elsewhere.
template <typename T>
bool linkedGainsIntoRows (const T* gains, T (*rows)[kBandsWithWide], std::size_t band, std::int32_t n, bool link) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if constexpr (std::is_same_v<T, Lanes2>)
    {
        if (link && kWideLanesAvailable)
        {
            linkedGainsIntoRowsWide (gains, rows, band, n);
            return true;
        }
    }
#endif
    (void) gains, (void) rows, (void) band, (void) n, (void) link;
    return false;
}
} // namespace

double detectorDisplayLevelDb (double mean) noexcept
{
    const double m = std::fabs (mean);
    if (! (m >= kDisplayFloorLevel))
        return kSilenceDb;
    return kDbPerNeper * std::log (m);
}

void decayDetectorMeter (GainMeterState& meter) noexcept
{
    if (meter.held > kSilenceDb)
        ballisticStep (meter, kSilenceDb);
    else
        showAtOnce (meter, kSilenceDb);
}

void restEnvelopeDisplay (GainMeterState& envelope) noexcept
{
    if (envelope.held > kEnvelopeRestDb)
        showAtOnce (envelope, kEnvelopeRestDb);
    else
        ballisticStep (envelope, kEnvelopeRestDb);
}

template <typename T>
void detectBandDynamics (BandBankT<T>& bank, bool fixedLatency, const AudioBlockT<T>& sidechain,
                         BandGainBlockT<T>& out, DetectionOptions options) noexcept
{
    const std::int32_t n = sidechain.count;
    out.count = n;
    const bool wideOn = bank.wideDynamics != 0;
    // Gains of 1 where nothing below writes: a band without its own dynamics that does not take
    // the wide band's, and the wide band while off.
    for (std::size_t k = 0; k < static_cast<std::size_t> (kBandsWithWide); ++k)
    {
        const bool written = k == kWideBand ? wideOn
                                            : hasDynamicGain (bank.bandMode[k]) || (wideOn && bank.bandMode[k] == bandStatic);
        if (! written)
            for (std::int32_t j = 0; j < n; ++j)
                out.gains[j][k] = T (1.0);
    }

    AudioBlockT<T> bandCopy = sidechain;
    if (bank.scFilterOn)
        applySidechainFilter (bank.scHighPasses, bandCopy);

    const bool delayed = bank.lookaheadNeeded || fixedLatency;

    // The level and gain displays run only while something reads them; they start again from rest.
    const bool show = bank.displaysRead;
    if (show && ! bank.displaysRan)
    {
        for (auto& m : bank.detectorMeters)
            restDetectorMeter (m);
        for (auto& m : bank.envelopeStates)
            restEnvelopeMeter (m);
    }
    bank.displaysRan = show;

    // Per dynamic band (and the wide band) its detector's input, level and gains; each is written up
    // to n before it is read (the input and gains here, the level by the detector). The wide band's
    // input is the sidechain with the complements of the bands that have their own range.
    UnsetArray<AudioBlockT<T>, kBandsWithWide> inputs, levels, bandGains;
    AudioBlockT<T>& wideCopy = inputs[kWideBand];
    wideCopy = sidechain;
    std::size_t dynamicBands[kBandsWithWide];
    std::size_t dynamicCount = 0;
    auto detectorOf = [&bank] (std::size_t bi) -> BandDetectorT<T>&
    {
        return bi == kWideBand || bank.bandMode[bi] == bandDynamicOwn ? bank.ownDetectors[bi] : bank.wideLinkedDetectors[bi];
    };

    // The complements in band order, run as one chain after the loop.
    BiquadSectionT<T>* complements[kBandCount];
    std::size_t complementCount = 0;
    for (std::int32_t b = 0; b < kBandCount; ++b)
    {
        const auto bi = static_cast<std::size_t> (b);
        const std::int32_t mode = bank.bandMode[bi];

        if (! hasDynamicGain (mode))
        {
            if (show)
            {
                decayDetectorMeter (bank.detectorMeters[bi]);
                restEnvelopeDisplay (bank.envelopeStates[bi]);
            }
            if (mode == bandSticky && wideOn)
                complements[complementCount++] = &bank.detectorComplements[bi];
            continue;
        }

        if (wideOn)
            complements[complementCount++] = &bank.detectorComplements[bi];
        inputs[bi].count = n;
        dynamicBands[dynamicCount++] = bi;
    }

    const bool chained = runBiquadChain (complements, complementCount, wideCopy.samples, n);
    for (std::size_t k = 0; k < complementCount && ! chained; ++k)
        runBiquad (*complements[k], wideCopy.samples, n);

    auto& wideDetector = bank.ownDetectors[kWideBand];
    if (wideOn)
    {
        const double wideScale = kDetectorBoost * bank.detectorLevelNorms[kWideBand];
        for (std::int32_t i = 0; i < n; ++i)
            wideCopy.samples[i] = wideCopy.samples[i] * wideScale;
        const bool wideDelayed = options.alignWideOnFixedLatency ? delayed : bank.lookaheadNeeded;
        if (wideDelayed && ! wideDetector.lookahead && wideDetector.windowLength != 0)
            delayThroughWindow (wideDetector, wideCopy.samples, n);
    }

    // The detectors' inputs: each band's band-pass of the sidechain, scaled; two bands at once (in
    // a lane pair for single-lane bands, in the wide lanes for two-lane bands where the processor
    // has them).
    auto scaleOf = [&bank] (std::size_t bi) { return kDetectorBoost * bank.detectorLevelNorms[bi]; };
    // Single-lane bands up to four at a time in the wide lanes where the processor has them.
    std::size_t grouped = 0;
    if constexpr (std::is_same_v<T, double>)
    {
        while (dynamicCount - grouped > 1)
        {
            const std::size_t count = std::min<std::size_t> (dynamicCount - grouped, 4);
            BiquadSection* sections[4];
            double* outs[4];
            double scales[4];
            for (std::size_t k = 0; k < count; ++k)
            {
                const std::size_t bi = dynamicBands[grouped + k];
                sections[k] = &bank.detectorSections[bi];
                outs[k] = inputs[bi].samples;
                scales[k] = scaleOf (bi);
            }
            if (! runBiquadGroupInto (sections, count, bandCopy.samples, outs, scales, n))
                break;
            grouped += count;
        }
    }
    const std::size_t* const rest = dynamicBands + grouped;
    inPairsWherePossible (
        dynamicCount - grouped,
        [&] (std::size_t k)
        {
            const std::size_t bi = rest[k], bj = rest[k + 1];
            return runBiquadPairInto (bank.detectorSections[bi], bank.detectorSections[bj], bandCopy.samples,
                                      inputs[bi].samples, scaleOf (bi), inputs[bj].samples, scaleOf (bj), n);
        },
        [&] (std::size_t k)
        {
            const std::size_t bi = rest[k];
            T* const t = inputs[bi].samples;
            runBiquadInto (bank.detectorSections[bi], bank.detectorSections[bi], bandCopy.samples, t, n);
            const double scale = scaleOf (bi);
            for (std::int32_t i = 0; i < n; ++i)
                t[i] = t[i] * scale;
        });
    for (std::size_t k = 0; k < dynamicCount; ++k)
    {
        const std::size_t bi = dynamicBands[k];
        auto& detector = detectorOf (bi);
        if (delayed && ! detector.lookahead && detector.windowLength != 0)
            delayThroughWindow (detector, inputs[bi].samples, n);
    }

    // The detectors, two bands at once where the wide lanes serve both (up to four single-lane
    // detectors, the wide band's among them).
    // Entries of `out` a group of detectors wrote itself (their copy below is left out).
    bool inRows[kBandsWithWide] {};
    auto detectOne = [&] (std::size_t bi)
    {
        detectLevel (detectorOf (bi), inputs[bi], levels[bi], bandGains[bi].samples, bi == kWideBand,
                     bank.invThresholds[bi]);
    };
    if constexpr (std::is_same_v<T, Lanes2>)
    {
        // The wide band's detector pairs with a band left over, or runs alone in both halves of
        // the wide lanes (which costs what the two-lane body costs, and takes its savings).
        if (wideOn)
            dynamicBands[dynamicCount] = kWideBand;
        auto pair = [&] (std::size_t bi, std::size_t bj)
        {
            const double inverseThresholds[2] = { bank.invThresholds[bi], bank.invThresholds[bj] };
            return detectLevelPair (detectorOf (bi), detectorOf (bj), inputs[bi], inputs[bj], levels[bi], levels[bj],
                                    bandGains[bi].samples, bandGains[bj].samples, inverseThresholds, show);
        };
        const std::size_t detectorCount = dynamicCount + (wideOn ? 1 : 0);
        if (! kWideLanesAvailable)
        {
            for (std::size_t k = 0; k < detectorCount; ++k)
                detectOne (dynamicBands[k]);
        }
        else
        {
            inPairsWherePossible (
                detectorCount, [&] (std::size_t k) { return pair (dynamicBands[k], dynamicBands[k + 1]); },
                [&] (std::size_t k)
                {
                    if (! pair (dynamicBands[k], dynamicBands[k]))
                        detectOne (dynamicBands[k]);
                });
        }
    }
    else
    {
        // Each band's detector is its own, so the order they run in changes nothing.
        if (wideOn)
        {
            inputs[kWideBand].count = n;
            dynamicBands[dynamicCount] = kWideBand;
        }
        const std::size_t detectorCount = dynamicCount + (wideOn ? 1 : 0);
        // The gain arrays are read by the displays and, for the wide band, by the static bands.
        bool staticTakesWide = false;
        for (std::size_t bi = 0; bi < static_cast<std::size_t> (kBandCount) && kWideLanesAvailable; ++bi)
            staticTakesWide = staticTakesWide || (wideOn && bank.bandMode[bi] == bandStatic);
        bool done[kBandsWithWide] {};
        for (std::size_t k = 0; k < detectorCount; ++k)
        {
            if (done[k])
                continue;
            std::size_t members[4] = { k };
            std::size_t count = 1;
            for (std::size_t j = k + 1; j < detectorCount && count < 4; ++j)
                if (! done[j] && detectorsInOneLoop (detectorOf (dynamicBands[k]), detectorOf (dynamicBands[j])))
                    members[count++] = j;
            BandDetector* detectors[4];
            const AudioBlock* groupInputs[4];
            AudioBlock* groupLevels[4];
            double* groupGains[4];
            double inverse[4];
            for (std::size_t m = 0; m < count; ++m)
            {
                const std::size_t bi = dynamicBands[members[m]];
                detectors[m] = &detectorOf (bi);
                groupInputs[m] = &inputs[bi];
                groupLevels[m] = &levels[bi];
                groupGains[m] = bandGains[bi].samples;
                inverse[m] = bank.invThresholds[bi];
            }
            // A group of consecutive entries writes its gains straight into the rows. (Only the
            // wide lanes run groups: the baseline road does not look.)
            bool consecutive = true;
            bool arraysRead = show;
            for (std::size_t m = 0; m < count && kWideLanesAvailable; ++m)
            {
                consecutive = consecutive && dynamicBands[members[m]] == dynamicBands[members[0]] + m;
                arraysRead = arraysRead || (staticTakesWide && dynamicBands[members[m]] == kWideBand);
            }
            const GainRows rows { consecutive ? out.gains[0] + dynamicBands[members[0]] : nullptr,
                                  static_cast<std::size_t> (kBandsWithWide) };
            if (count > 1 && kWideLanesAvailable
                && detectLevelGroup (detectors, count, groupInputs, show ? groupLevels : nullptr,
                                     consecutive && ! arraysRead ? nullptr : groupGains, inverse, rows))
            {
                for (std::size_t m = 0; m < count; ++m)
                {
                    done[members[m]] = true;
                    inRows[dynamicBands[members[m]]] = consecutive;
                }
                continue;
            }
            detectOne (dynamicBands[k]);
            done[k] = true;
        }
    }

    for (std::size_t k = 0; k < dynamicCount; ++k)
    {
        const std::size_t bi = dynamicBands[k];
        AudioBlockT<T>& gains = bandGains[bi];
        gains.count = n;
        if (show)
        {
            showDetectedLevel (bank.detectorMeters[bi], levels[bi]);
            // The display's direction comes from the band's own detector, also when linked.
            processEnvelopeBlock (bank.envelopeStates[bi], gains, detectorGainRises (bank.ownDetectors[bi]));
        }
        if (! inRows[bi] && ! linkedGainsIntoRows (gains.samples, out.gains, bi, n, options.linkLanes))
            for (std::int32_t j = 0; j < n; ++j)
                out.gains[j][bi] = linkedGain (gains.samples[j], options.linkLanes);
    }

    AudioBlockT<T>& level = levels[kWideBand];
    AudioBlockT<T>& gains = bandGains[kWideBand];
    gains.count = n;

    auto& wideMeter = bank.detectorMeters[kWideBand];
    auto& wideEnvelope = bank.envelopeStates[kWideBand];
    if (! wideOn)
    {
        if (show)
        {
            decayDetectorMeter (wideMeter);
            restEnvelopeDisplay (wideEnvelope);
        }
        return;
    }

    if (show)
    {
        showDetectedLevel (wideMeter, level);
        processEnvelopeBlock (wideEnvelope, gains, detectorGainRises (wideDetector));
    }

    if (! inRows[kWideBand] && ! linkedGainsIntoRows (gains.samples, out.gains, kWideBand, n, options.linkLanes))
        for (std::int32_t j = 0; j < n; ++j)
            out.gains[j][kWideBand] = linkedGain (gains.samples[j], options.linkLanes);

    // Static bands take the wide band's compression and show it.
    for (std::int32_t b = 0; b < kBandCount; ++b)
    {
        const auto bi = static_cast<std::size_t> (b);
        if (bank.bandMode[bi] != bandStatic)
            continue;
        for (std::int32_t j = 0; j < n; ++j)
            out.gains[j][b] = gains.samples[j];
        bank.envelopeStates[bi].held = wideEnvelope.held;
    }
}

namespace
{
#if defined(VANTREL_HAS_LANES4)
// A row of seven single-lane gains: four, two and one at a time.
VANTREL_WIDE_LANES void scaleRowsWide (BandGainBlock& g, const double (&v)[kBandsWithWide], std::int32_t n) noexcept
{
    const __m256d v4 = _mm256_loadu_pd (v);
    const __m128d v2 = _mm_loadu_pd (v + 4);
    const double v1 = v[6];
    for (std::int32_t j = 0; j < n; ++j)
    {
        double* row = g.gains[j];
        _mm256_storeu_pd (row, _mm256_mul_pd (_mm256_loadu_pd (row), v4));
        _mm_storeu_pd (row + 4, _mm_mul_pd (_mm_loadu_pd (row + 4), v2));
        row[6] = row[6] * v1;
    }
}

// A row of seven two-lane gains: two entries at a time, each gain in both lanes of its pair.
VANTREL_WIDE_LANES void scaleRowsWide (BandGainBlock2& g, const double (&v)[kBandsWithWide], std::int32_t n) noexcept
{
    const Lanes4 v01 = pairOf (v[0], v[1]), v23 = pairOf (v[2], v[3]), v45 = pairOf (v[4], v[5]);
    const Lanes2 v6 (v[6]);
    for (std::int32_t j = 0; j < n; ++j)
    {
        Lanes2* row = g.gains[j];
        storePairs (loadPairs (row[0], row[1]) * v01, row[0], row[1]);
        storePairs (loadPairs (row[2], row[3]) * v23, row[2], row[3]);
        storePairs (loadPairs (row[4], row[5]) * v45, row[4], row[5]);
        row[6] = row[6] * v6;
    }
}
#endif
} // namespace

template <typename T>
void scaleGainRows (BandGainBlockT<T>& gains, const double (&v)[kBandsWithWide], std::int32_t n) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if (kWideLanesAvailable)
    {
        scaleRowsWide (gains, v, n);
        return;
    }
#endif
    for (std::int32_t j = 0; j < n; ++j)
        for (std::size_t k = 0; k < static_cast<std::size_t> (kBandsWithWide); ++k)
            gains.gains[j][k] *= v[k];
}

template void scaleGainRows<double> (BandGainBlock&, const double (&)[kBandsWithWide], std::int32_t) noexcept;
template void scaleGainRows<Lanes2> (BandGainBlock2&, const double (&)[kBandsWithWide], std::int32_t) noexcept;

template void detectBandDynamics<double> (BandBank&, bool, const AudioBlock&, BandGainBlock&, DetectionOptions) noexcept;
template void detectBandDynamics<Lanes2> (StereoBandBank&, bool, const AudioBlock2&, BandGainBlock2&, DetectionOptions) noexcept;

} // namespace vantrel::dsp
