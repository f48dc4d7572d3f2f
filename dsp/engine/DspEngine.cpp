// Construction and teardown of the engine records.
#include "dsp/engine/DspEngine.h"

#include "dsp/design/GainCurves.h"
#include "dsp/design/Weighting.h"
#include "dsp/engine/DelayLines.h"
#include "dsp/engine/HalfBand.h"

#include <algorithm>
#include <vector>

namespace vantrel::dsp
{

namespace
{

// Gain curves a fresh detector starts with: ratio 1.1 ("Above T") and its inverse ("Below T").
constexpr double kInitialRatio = 1.1;
constexpr double kInitialPowerValue = 0.9090909090909091; // 1/1.1

constexpr double kConstructionSampleRate = 44100.0;

// Analyser settings every engine uses: band integration with DC and Nyquist halved, peak fall on
// (raw output off), level histograms on.

template <typename V>
void freeVector (std::vector<V>& v) noexcept
{
    // Calling clear() would keep the capacity. The swap hands the old buffer to a temporary, which
    // frees it at the end of the statement and leaves v empty.
    std::vector<V>().swap (v);
}

void freePoints (UnitCirclePoints& p) noexcept
{
    freeVector (p.points);
    freeVector (p.omegas);
}

// The count goes to zero together with the arrays, so a loop bounded by pointCount cannot run over
// freed weights.
void freeWeighting (ResponseWeighting& w) noexcept
{
    freeVector (w.frequencies);
    freeVector (w.weights);
    w.pointCount = 0;
}

void clearCurveGrid (CurveGrid& grid) noexcept
{
    freeVector (grid.frequencies);
    freePoints (grid.points);
    // No real sample rate equals 0.0, so an emptied grid cannot pass for one built at the current
    // rate. The stale flags are cleared as well: emptiness shows in the rate and the vectors, not
    // in them.
    grid.builtForRate = 0.0;
    grid.stale[0] = false;
    grid.stale[1] = false;
}

template <typename T>
void initDetector (BandDetectorT<T>& detector) noexcept
{
    // Replacing the whole record has to come first, because it would wipe the curves set below.
    // The ratio curve takes 1.1 and both power curves take its inverse, about 0.909.
    detector = BandDetectorT<T> {}; // identity one-poles, zero Bessel section, no window ring
    setRatioCurve (detector.ratioCurve, false, kInitialRatio);
    setPowerCurve (detector.powerCurveFloored, false, false, kInitialPowerValue);
    setPowerCurve (detector.powerCurve, false, false, kInitialPowerValue);
    detector.rangeFactor = 0.0;
}

// Serves both the single-lane and the two-lane engine. It is not noexcept because initCore
// allocates; if that throws, the members set after it keep their earlier values.
template <typename T>
void constructEngine (EngineT<T>& e)
{
    e.bypass = false;
    e.quality = qualityPrecise;
    e.factor = 1;
    e.scFilterOn = true;
    e.sampleRate = kConstructionSampleRate;
    e.bypassRamp = 0;
    e.delta = false;
    e.solo = false;
    e.learning = false;
    e.learnFed = false;
    e.outputGain = 1.0;
    e.frozenOutputGain = 1.0;
    e.frozenLoudnessRatio = 1.0;
    for (auto& grid : e.curveGrids)
        clearCurveGrid (grid);

    initCore (e.core);

    releaseDelayLine (e.dryMain);
    releaseDelayLine (e.drySidechain);

    e.analysis = nullptr;

    for (auto& s : e.baseScHighPasses)
        s = FirstOrderSectionT<T> {};
    freePoints (e.analyzerPoints);
    e.learnFrameCount = 0;
    for (auto& s : e.saturators)
        s = SaturatorState {};

    // All five resamplers are designed up front, though only the 345 ones are selected below. A 4x
    // resampler takes two tap counts, the second one step shorter than the first: long with
    // medium, medium with short.
    designResampler2x (e.resampler2x345, kLongHalfbandTaps);
    designResampler2x (e.resampler2x51, kMediumHalfbandTaps);
    designResampler2x (e.resampler2x23, kShortHalfbandTaps);
    designResampler4x (e.resampler4x345, kLongHalfbandTaps, kMediumHalfbandTaps);
    designResampler4x (e.resampler4x51, kMediumHalfbandTaps, kShortHalfbandTaps);

    // These pointers aim at members of this same engine. A memberwise copy of the record would
    // still point into the source's resamplers, so they would have to be set again on the copy.
    e.up2Main = &e.resampler2x345.upMain;
    e.up2Sidechain = &e.resampler2x345.upSidechain;
    e.down2 = &e.resampler2x345.down;
    e.up4Main = &e.resampler4x345.upMain;
    e.up4Sidechain = &e.resampler4x345.upSidechain;
    e.down4 = &e.resampler4x345.down;

    e.resamplerState = T {};
    e.referenceLatency = 0;
    e.inputMeter = LoudnessMeterT<T> {};
    e.outputMeter = LoudnessMeterT<T> {};
    e.ratioSmoother = BiquadSection {};
    e.loudnessRatio = 1.0;
    e.internalLatency = 0;
    e.alignmentOn = false;
    releaseDelayLine (e.alignmentLine);
    releaseDelayLine (e.internalLatencyLine);
}

// Releases in the reverse of constructEngine's order. Settings such as quality, factor and the
// output gains keep their last values, so this does not bring the record back to its defaults.
template <typename T>
void destroyEngine (EngineT<T>& e) noexcept
{
    releaseDelayLine (e.internalLatencyLine);
    releaseDelayLine (e.alignmentLine);
    destroyResampler4x (e.resampler4x51);
    destroyResampler4x (e.resampler4x345);
    destroyResampler2x (e.resampler2x23);
    destroyResampler2x (e.resampler2x51);
    destroyResampler2x (e.resampler2x345);
    e.learnFrameCount = 0;
    freePoints (e.analyzerPoints);
    e.analysis = nullptr;
    releaseDelayLine (e.drySidechain);
    releaseDelayLine (e.dryMain);
    destroyCore (e.core);
    for (auto& grid : e.curveGrids)
        clearCurveGrid (grid);
}

} // namespace

//==============================================================================
template <typename T>
void initBandFilterSet (BandFilterSetT<T>& set) noexcept
{
    // initCore runs this on three sets, the static one and the bank's dynamic and third sets, so
    // all of them start identical.
    set.qualityCode = 0;
    set.soloActive = false;
    set.bandSelected.fill (false);
    for (auto& s : set.sectionsA)
        s = BiquadSectionT<T> {};
    set.active.fill (false);
    for (auto& s : set.sectionsB)
        s = BiquadSectionT<T> {};
    set.qCompCodes.fill (0);
    set.sectionQs.fill (0.0);
    for (auto& s : set.sectionsC)
        s = BiquadSectionT<T> {};
    set.cachedSectionGains.fill (T {});

    // preGain and the rate-dependent filters are designed by the preparation.
    auto& h = set.hysteresis;
    h.lastInput = T {};
    h.memory = T {};
    h.inputScale = kHysteresisInputScale;
    h.preFilter = FirstOrderSectionT<T> {};
    h.postFilter = FirstOrderSectionT<T> {};
    h.outputTrim = 1.0;

    set.dcStage.dcBlocker = FirstOrderSectionT<T> {};
}

template <typename T>
void initStageHistory (StageHistoryT<T>& h)
{
    // The new buffer is allocated before h is touched, so a failed allocation leaves the history
    // as it was. After the swap, the old samples are freed with the local vector.
    std::vector<T> fresh ((std::size_t) kStageHistoryLength);
    h.samples.swap (fresh);
    // The buffer already has its full length, but filled = 0 marks none of its samples as real
    // history.
    h.next = h.filled = 0;
    h.credit = kStageLookCredit;
}

template <typename T>
void initBiquadCascade (BiquadCascadeT<T>& cascade, std::int32_t n)
{
    // A negative n counts as zero: -3 gives an empty cascade, while 1 gives one section in storage
    // reserved for at least kMaxCascadeSections.
    const auto count = static_cast<std::size_t> (n > 0 ? n : 0);
    std::vector<BiquadSectionT<T>> fresh;
    fresh.reserve (std::max (count, static_cast<std::size_t> (kMaxCascadeSections)));
    fresh.resize (count);
    // Swapping carries the reserved capacity over to the cascade; a copy assignment could allocate
    // just enough for the current size.
    cascade.sections.swap (fresh);
    cascade.count = static_cast<std::int32_t> (count);
}

template <typename T>
void initCore (CoreT<T>& core)
{
    initBandFilterSet (core.staticSet);

    auto& bank = core.bank;
    for (auto& s : bank.detectorSections)
        s = BiquadSectionT<T> {};
    for (auto& s : bank.detectorComplements)
        s = BiquadSectionT<T> {};
    initBandFilterSet (bank.dynamicSet);
    initBandFilterSet (bank.thirdSet);
    bank.bandMode.fill (bandInactive);
    bank.wideDynamics = 0;
    // Threshold and inverse start as a matching pair, 1 / 1.0 = 1.0. detectBandDynamics hands only
    // the inverse to the detectors, so whoever changes one must change the other.
    bank.invThresholds.fill (1.0);
    bank.thresholds.fill (1.0);
    // detectBandDynamics picks a band's detector from one of these two arrays by its bandMode, and
    // the wide band's from ownDetectors. Both arrays are therefore initialised even though all
    // bands start inactive.
    for (auto& d : bank.ownDetectors)
        initDetector (d);
    for (auto& d : bank.wideLinkedDetectors)
        initDetector (d);
    for (auto& s : bank.scHighPasses)
        s = FirstOrderSectionT<T> {};
    bank.scFilterOn = true;
    initResponseWeighting (bank.plainWeighting, false, kPlainWeightingLowHz, kPlainWeightingHighHz);
    bank.detectorLevelNorms.fill (1.0);
    // Where a frequency lies on the unit circle depends on the sample rate, so only the frequency
    // grid is built here and its points stay empty.
    freePoints (bank.plainWeightingPoints);
    bank.detectorMeters.fill (kDetectorMeterDefault);
    bank.envelopeStates.fill (GainMeterState {});
    bank.lookaheadNeeded = false;
    releaseDelayLine (bank.lookaheadLine);

    // Passed to detectBandDynamics, this flag makes it count the main signal as delayed even while
    // lookaheadNeeded is false. Fresh detectors have a window length of 0, so their inputs are not
    // delayed yet.
    core.fixedLatency = true;
    core.surgical = false;

    core.hpType = highPassNone;
    core.hpFirstOrder = FirstOrderSectionT<T> {};
    initBiquadCascade (core.hpCascade, 1);
    core.hpMixedFirstOrder = FirstOrderSectionT<T> {};
    core.hpMixedSection = BiquadSectionT<T> {};

    core.lpType = lowPassNone;
    core.lpSection = BiquadSectionT<T> {};
    initBiquadCascade (core.lpCascade, 1);
    core.lpThirdOrder = ThirdOrderSectionT<T> {};
    initStageHistory (core.hpHistory);
    initStageHistory (core.lpHistory);

    core.bandGains.fill (1.0);
    core.gainSmoothers.fill (FirstOrderSection {});
    core.appliedGains.fill (0.0);
    initResponseWeighting (core.cWeighting, true, kCWeightingLowHz, kCWeightingHighHz);
    core.autoGainSmoother = FirstOrderSection {};
    core.dryMix = 0.0;
    core.autoGainFactor = 1.0;
    core.autoGainOn = true;
    core.qualityCode = qualityPrecise;
    core.hpRateRatio = 1.0;
    core.delta = false;
    core.solo = false;
    core.bandShapes.fill (0);
    freePoints (core.cWeightingPoints);
    core.autoGainScratch = ResponseScratch {};
    core.stereoLink = false;

    // The rate is stored in the bank, not in the core itself. It is set here rather than in
    // constructEngine because initCore also prepares cores that belong to no engine.
    bank.coreRate = kConstructionSampleRate;
}

template <typename T>
void destroyBandBank (BandBankT<T>& bank) noexcept
{
    releaseDelayLine (bank.lookaheadLine);
    freePoints (bank.plainWeightingPoints);
    freeWeighting (bank.plainWeighting);

    // Lengths and indices must be zeroed with the buffers: detectBandDynamics takes a non-zero
    // windowLength as the sign that a ring exists to delay through.
    auto releaseWindow = [] (BandDetectorT<T>& d) noexcept
    {
        d.windowMaxima.release();
        d.windowBlockCount = 0;
        d.windowBlockIndex = 0;
        d.windowBuffer.release();
        d.windowLength = 0;
        d.windowIndex = 0;
    };
    // Walks backwards, mirroring initCore, which sets up ownDetectors first and
    // wideLinkedDetectors second.
    for (auto d = bank.wideLinkedDetectors.rbegin(); d != bank.wideLinkedDetectors.rend(); ++d)
        releaseWindow (*d);
    for (auto d = bank.ownDetectors.rbegin(); d != bank.ownDetectors.rend(); ++d)
        releaseWindow (*d);
}

template <typename T>
void destroyCore (CoreT<T>& core) noexcept
{
    freePoints (core.cWeightingPoints);
    core.autoGainScratch = ResponseScratch {};
    freeWeighting (core.cWeighting);
    // This also drops the capacity reserved by initBiquadCascade, so the cascade must be
    // initialised again before a redesign can rely on not allocating.
    freeVector (core.lpCascade.sections);
    core.lpCascade.count = 0;
    freeVector (core.hpCascade.sections);
    core.hpCascade.count = 0;
    freeVector (core.hpHistory.samples);
    freeVector (core.lpHistory.samples);
    // Position and fill count would otherwise still describe samples that have just been freed.
    core.hpHistory.next = core.hpHistory.filled = core.lpHistory.next = core.lpHistory.filled = 0;
    destroyBandBank (core.bank);
}

//==============================================================================
void constructDspEngine (DspEngine& engine)
{
    engine.channelMode = channelStereo;
    engine.externalSidechain = false;
    engine.perChannelPath = false;
    engine.solo = false;
    engine.bandSelected.fill (false);

    // Both engines are built in full, whatever channelMode says.
    constructEngine (engine.stereo);
    constructEngine (engine.mono);

    releaseDelayLine (engine.totalLatencyLine);
    releaseDelayLine (engine.compensationPairs);
    releaseDelayLine (engine.compensation);
}

// destroyEngine sits in the unnamed namespace and cannot be called from other files; these two
// named functions are the way in.
void destroyChannelEngine (ChannelEngine& engine) noexcept { destroyEngine (engine); }
void destroyStereoEngine (StereoEngine& engine) noexcept { destroyEngine (engine); }

void destroyDspEngine (DspEngine& engine) noexcept
{
    releaseDelayLine (engine.compensation);
    releaseDelayLine (engine.compensationPairs);
    releaseDelayLine (engine.totalLatencyLine);
    destroyChannelEngine (engine.mono);
    destroyStereoEngine (engine.stereo);
}

//==============================================================================
template void initBandFilterSet<double> (BandFilterSet&) noexcept;
// The header only declares these templates and their bodies are here, so other files can link only
// to the instantiations in this list. Another lane type, or another template declared in the
// header, needs its own line.
template void initBandFilterSet<Lanes2> (BandFilterSet2&) noexcept;
template void initBiquadCascade<double> (BiquadCascade&, std::int32_t);
template void initBiquadCascade<Lanes2> (BiquadCascade2&, std::int32_t);
template void initCore<double> (ChannelCore&);
template void initCore<Lanes2> (StereoCore&);
template void destroyBandBank<double> (BandBank&) noexcept;
template void destroyBandBank<Lanes2> (StereoBandBank&) noexcept;
template void destroyCore<double> (ChannelCore&) noexcept;
template void destroyCore<Lanes2> (StereoCore&) noexcept;

} // namespace vantrel::dsp
