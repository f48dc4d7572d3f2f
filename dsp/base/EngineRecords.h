// The engine's state: band records, the cores at the internal rate, the single-lane and two-lane
// engines and the DspEngine that holds both. Plain records worked on by free functions; the
// construction defaults are the member initialisers (curves and weightings, which need a
// computation, are filled by the core initialiser). The two-lane forms are the same templates on
// Lanes2: values that run through a filter or a delay are lane pairs, coefficients, gains that
// apply to both lanes, counts and flags stay single.
//
// Names used by the two-lane chain, mapped onto these records:
//   StereoCore:  bandSection / compensationSection / effectiveSection = staticSet.sectionsA/B/C,
//                compensationCode = staticSet.qCompCodes, compensationParam = staticSet.sectionQs,
//                effectiveKey = staticSet.cachedSectionGains, bandEnabled = staticSet.active,
//                nonlinearStage = staticSet.hysteresis, dcBlocker = staticSet.dcStage.dcBlocker,
//                sidechainSection = bank.detectorSections, wideSidechainSection = bank.detectorComplements,
//                bandGainTarget = bandGains, threshold = bank.thresholds, thresholdFactor = bank.invThresholds,
//                levelNormalisation = bank.detectorLevelNorms, linkedDetectors = bank.wideLinkedDetectors,
//                wideDynamicsOn = bank.wideDynamics, sidechainFilterOn / sidechainFilter = bank.scFilterOn /
//                bank.scHighPasses, lookaheadDelay = bank.lookaheadLine, bandGainSmoother = gainSmoothers,
//                levelDisplay = bank.detectorMeters, gainDisplay = bank.envelopeStates,
//                highPassType / lowPassType = hpType / lpType (highPassCascade = hpCascade, ...),
//                cutoff factor = hpRateRatio.
//   BandDetector2: levelFilter = smoothingLowPass, levelSmoother = fastSection (+ fastExtra),
//                slowLevel = slowSection, gainCoefficients + gainSmoother = followerA,
//                cachedCutoff = followerLevel, attackCutoff / releaseCutoff / fastReleaseCutoff =
//                attackRate / releaseRate / fastRate, attackCoefficients = attack, gain = gainState,
//                holdState = levelState, powerCurves[0] / [1] = powerCurveFloored / powerCurve,
//                lookaheadRing = windowBuffer/windowLength/windowIndex, groupMaxima = windowMaxima/
//                windowBlockCount/windowBlockIndex, holdLimit = rangeFactor.
//   Engines:     qualityCode = quality, oversamplingFactor = factor, sidechainFilterOn = scFilterOn,
//                learnSum = analysis->learnAccumulator, learnAudioSeen = learnFed, dryLine / sidechainDryLine =
//                dryMain / drySidechain, alignmentActive = alignmentOn, inputAlignmentLine =
//                internalLatencyLine, lookahead latency = internalLatency, saturationState = saturators,
//                carriedFrame = resamplerState, upStage / sidechainUpStage / downStage = up2Main /
//                up2Sidechain / down2, upPair / sidechainUpPair / downPair = up4Main / up4Sidechain / down4.
//   DspEngine:   stereoEngine = stereo, channelEngine = mono, soloSwitch = solo, latencyLine =
//                totalLatencyLine, compensationRing = compensation, stereoCompensationRing = compensationPairs.
#pragma once

#include "dsp/spectrum/SpectrumAnalyzer.h"
#include "dsp/base/CutLoop.h"
#include "dsp/base/CutLoopTap.h"
#include "dsp/base/FilterRecords.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vantrel::dsp
{

template <typename V, std::size_t N>
constexpr std::array<V, N> filledArray (const V& value) noexcept
{
    std::array<V, N> a {};
    for (auto& v : a)
        v = value;
    return a;
}

//==============================================================================
// Band records.

// One of the three band filter sets of a core (static, dynamic, third). Only the static set's
// head and its two difference stages take part in processing.
// The form the cut bands last ran in (shared loop or cascade of single inverses), with the loop
// factors and coefficients it was chosen for, so the choice is only re-made when one of them moves.
struct CutFormCache
{
    std::array<double, kBandCount> factors {};
    std::array<std::array<double, 5>, kBandCount> coefficients {};
    bool cascade = false;
    bool valid = false;
    // The loop polynomial's basis for the bands in `members` with these coefficients.
    CutLoopBasis basis;
    std::array<bool, kBandCount> members {};
    bool basisValid = false;
};

// A band's states in the dynamic banks' cascade (see CutForm.h).
template <typename T>
struct CutCascadeStateT
{
    T x1 {}, x2 {}, y1 {}, y2 {};
    T factor {}; // the loop factor the states were last driven with (0: none, or fed forward)
};

template <typename T>
struct BandFilterSetT
{
    std::int32_t qualityCode = 0;
    bool soloActive = false;
    std::array<bool, kBandCount> bandSelected {};
    std::array<BiquadSectionT<T>, kBandCount> sectionsA {};
    std::array<bool, kBandCount> active {};   // static set: band on; dynamic set: BandMode >= 2
    std::array<BiquadSectionT<T>, kBandCount> sectionsB {};
    std::array<std::int32_t, kBandCount> qCompCodes {};
    std::array<double, kBandCount> sectionQs {};
    std::array<BiquadSectionT<T>, kBandCount> sectionsC {}; // cached interpolated Surgical sections
    std::array<T, kBandCount> cachedSectionGains {};
    HysteresisStageT<T> hysteresis;
    DcDifferenceStageT<T> dcStage;
    std::array<CutFormCache, 2> cutForm; // per lane (the single-lane set uses the first)
    // Each band's cut-loop factor B = w/g − 1 at its last frame, lane by lane; 0 outside the loop
    // (see followLoopFactor).
    std::array<T, kBandCount> lastCutFactors {};
    // The largest input of the band structure so far (the guard's), the level a cut's history is
    // measured against when its loop factor falls (see followLoopFactor).
    double loopInputPeak = 0.0;
    // The largest wide gain of the last few milliseconds (fading by loopWideFade a frame), the wide
    // gain the cut states carry this block and what the boosts add over it (see noteLoopLevels).
    double loopWidePeak = 0.0, loopWideCarried = 0.0, loopWideFade = 1.0, loopBoosts = 0.0;
    // The dynamic banks' form, lane by lane (see CutForm.h): how far their output has faded from
    // the shared loop to the cascade of single inverses (0..1), where it heads (1 once the loop ran
    // away), for how many frames the blocks' frozen loop has been unstable, and for how many it has
    // been stable (since the loop started; away from the loop, without a break; see
    // cutform::judgeFrozen). The cascade runs on states of its own; the fade moves by
    // cutFormFadeStep a frame.
    T cascadeMix {}, cascadeHeading {}, frozenUnstableFrames {}, frozenStableFrames {};
    std::array<CutCascadeStateT<T>, kBandCount> cascadeStates {};
    // Latched as a lane heads for the cascade: the most its loop may give on the way (see
    // cutform::share).
    T headingCap {};
    double cutFormFadeStep = 1.0 / 144.0, cutFormPersistFrames = 9600.0;
    // The bands' gains at rest (the core's set gains, the wide band's last; none: taken as stable at
    // rest) and the loop's form at them, lane by lane (see cutform::judgeFrozen).
    const double* restGains = nullptr;
    std::array<CutFormCache, 2> restForm;
    // Lane by lane: the gains set and whether the loop was unstable at them when the lane last judged
    // it (−1: not since the reset), and whether a move of those gains has made it so since, which the
    // lane's next instability answers at once (see leavesAtOnce).
    std::array<std::array<double, kWideBand + 1>, 2> restSeen {};
    std::array<int, 2> restVerdict { -1, -1 };
    std::array<bool, 2> movedUnstable {};
    CutLoopTapT<T>* cutLoopTap = nullptr; // tests only (see CutLoopTap.h)
};
using BandFilterSet = BandFilterSetT<double>;
using BandFilterSet2 = BandFilterSetT<Lanes2>;

// Displayed detector level or gain change. Single-lane also in the two-lane core; x1 and y1 are
// pairs in both (the single-lane core uses the left lane).
struct GainMeterState
{
    double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    Lanes2 x1 {}, y1 {};
    double c0 = 1.0, c1 = 0.0, c2 = 0.0, lastDb = 0.0, value = 0.0, held = 0.0;
};

inline constexpr GainMeterState kDetectorMeterDefault { 1.0, 0.0, 0.0, {}, {}, 1.0, 0.0, 0.0, 0.0, 0.0, kSilenceDb };

// Fixed detector filters (designed at the core rate by the preparation).
constexpr double kDetectorSmoothingHz = 7440.476190476191; // third-order Bessel low-pass
constexpr double kDetectorFastHz = 183.23389971985694;      // 1 ms one-pole
constexpr double kDetectorSlowHz = 9.161694985992847;       // 20 ms one-pole

template <typename T>
struct BandDetectorT
{
    ThirdOrderSectionT<T> smoothingLowPass;
    FirstOrderSectionT<T> fastSection;
    T fastExtra {};                 // last output of the level follower
    FirstOrderSectionT<T> slowSection;
    FirstOrderSectionT<T> followerA; // gain smoother, redesigned while running
    double followerLevel = 0.0;     // normalised cutoff followerA was last designed for
    double attackRate = 0.0, releaseRate = 0.0;
    double fastRate = 0.0;          // kDetectorFastHz / core rate
    std::int32_t releaseType = 0;   // "Static|Dynamic"
    FirstOrderSectionT<T> attack;
    FirstOrderSectionT<T> release;
    T gainState { 1.0 };            // last output gain
    T levelState {};                // held level of the "Below T" branch
    RatioCurve ratioCurve;
    PowerCurve powerCurveFloored;
    PowerCurve powerCurve;
    std::int32_t direction = 0;     // "Above T|Below T": 0 ratio curve, else power curves
    bool lookahead = false;
    BiquadSectionT<T> windowSmoother;
    AlignedBuffer<T> windowBuffer;  // window ring, used like a DelayLine, 0.5 ms
    std::uint32_t windowLength = 0;
    std::uint32_t windowIndex = 0;
    AlignedBuffer<T> windowMaxima;  // maximum of each run of 8 window samples, lane by lane
    std::uint32_t windowBlockCount = 0;
    std::uint32_t windowBlockIndex = 0;
    double rangeFactor = 0.0;
};
using BandDetector = BandDetectorT<double>;
using BandDetector2 = BandDetectorT<Lanes2>;

// The band part of a core. Numbers, the weighting with its points and both meter arrays stay
// single in the two-lane bank.
template <typename T>
struct BandBankT
{
    std::array<BiquadSectionT<T>, kBandCount> detectorSections {};    // D1 per band
    std::array<BiquadSectionT<T>, kBandCount> detectorComplements {}; // D2 per band
    BandFilterSetT<T> dynamicSet;
    BandFilterSetT<T> thirdSet;   // sectionsA hold a copy of D1
    std::array<std::int32_t, kBandCount> bandMode {};
    std::int32_t wideDynamics = 0;
    std::array<double, kBandsWithWide> invThresholds = filledArray<double, kBandsWithWide> (1.0);
    std::array<double, kBandsWithWide> thresholds = filledArray<double, kBandsWithWide> (1.0);
    std::array<BandDetectorT<T>, kBandsWithWide> ownDetectors {};      // BandMode 3; entry 6 the wide band
    std::array<BandDetectorT<T>, kBandCount> wideLinkedDetectors {};   // BandMode 4
    double coreRate = 44100.0;
    std::array<FirstOrderSectionT<T>, 3> scHighPasses {};              // factory sidechain filter
    bool scFilterOn = true;
    ResponseWeighting plainWeighting;                                  // 10..40000 Hz, 1/f
    std::array<double, kBandsWithWide> detectorLevelNorms = filledArray<double, kBandsWithWide> (1.0);
    UnitCirclePoints plainWeightingPoints;
    std::array<GainMeterState, kBandsWithWide> detectorMeters = filledArray<GainMeterState, kBandsWithWide> (kDetectorMeterDefault);
    std::array<GainMeterState, kBandsWithWide> envelopeStates {};
    // Whether something reads the two displays above (set each block by the processor's block
    // loop); whether they ran in the last block. Nobody reading, they stand still.
    bool displaysRead = true;
    bool displaysRan = true;
    bool lookaheadNeeded = false;
    DelayLineT<T> lookaheadLine;
};
using BandBank = BandBankT<double>;
using StereoBandBank = BandBankT<Lanes2>;

//==============================================================================
// Core at the internal rate.

enum HighPassType : std::int32_t { highPassNone = 0, highPassFirstOrder = 1, highPassCascade = 2, highPassMixed = 3 };
enum LowPassType : std::int32_t { lowPassNone = 0, lowPassSection = 1, lowPassCascade = 2, lowPassThirdOrder = 3 };

template <typename T>
struct CoreT
{
    BandFilterSetT<T> staticSet;
    BandBankT<T> bank;
    bool fixedLatency = true;
    bool surgical = false;
    std::int32_t hpType = highPassNone;
    FirstOrderSectionT<T> hpFirstOrder;
    BiquadCascadeT<T> hpCascade;
    FirstOrderSectionT<T> hpMixedFirstOrder;
    BiquadSectionT<T> hpMixedSection;
    std::int32_t lpType = lowPassNone;
    BiquadSectionT<T> lpSection;
    BiquadCascadeT<T> lpCascade;
    ThirdOrderSectionT<T> lpThirdOrder;
    StageHistoryT<T> hpHistory, lpHistory; // each stage's own input, at its own rate
    std::array<double, kBandsWithWide> bandGains = filledArray<double, kBandsWithWide> (1.0); // linear; entry 6 wide band
    std::array<FirstOrderSection, kBandsWithWide> gainSmoothers {};  // control rate
    // The smoothed gains the last block ended on: a block glides from these to the smoothers'
    // new values, so a gain change never steps the waveform at a block boundary.
    std::array<double, kBandsWithWide> appliedGains {};
    ResponseWeighting cWeighting;                                     // 20..20480 Hz, C-weighted
    FirstOrderSection autoGainSmoother;
    double dryMix = 0.0;
    double autoGainFactor = 1.0;
    bool autoGainOn = true;
    std::int32_t qualityCode = qualityPrecise; // second copy, read by the high-pass step
    double hpRateRatio = 1.0;                  // core rate / high-pass rate
    bool delta = false;
    bool solo = false;
    std::array<std::int32_t, kBandCount> bandShapes {};
    UnitCirclePoints cWeightingPoints;
    ResponseScratch autoGainScratch; // the parameter road's own, reserved for the C-weighting grid
    bool stereoLink = false;                   // two-lane chain only: "Stereo" 1, "Dual Mono" 0
    // The band structure's guard: the largest input sample since the reset, the samples of the
    // fade-in still to go after the guard restarted the structure, and how often it did.
    double guardInputPeak = 0.0;
    std::int32_t guardFadeLeft = 0;
    std::uint32_t guardResets = 0;
};
using ChannelCore = CoreT<double>;
using StereoCore = CoreT<Lanes2>;

//==============================================================================
// Base-rate records.

struct SaturatorState
{
    double k = 0.0, outScale = 0.0, lastShape = 0.0, lastSolution = 0.0;
};

template <typename T>
struct LoudnessMeterT
{
    BiquadSectionT<T> finalSmoother;
    BiquadSectionT<T> powerSmoother;
    BiquadSectionT<T> shelf;
    BiquadSectionT<T> highPass;
};
using LoudnessMeter = LoudnessMeterT<double>;
using LoudnessMeter2 = LoudnessMeterT<Lanes2>;

// A display grid. `stale` is set on the parameter road and read-and-cleared by the data request
// on another thread, hence atomic.
struct CurveGrid
{
    std::vector<double> frequencies;
    UnitCirclePoints points;
    double builtForRate = 0.0;
    std::atomic<bool> stale[2] { false, false };
};

// exp(kNeperPerDb × −9.708000000000006): the analyser's input gain.
constexpr double kAnalyzerGain = analysis::kAnalyzerInputGain;

// What only the analyser display and learning read: the analyser (its FFT plans, frames and
// statistics) and the learning sums. Made at one rate off the audio thread when something first
// reads them, and handed to an engine by pointer; an engine without it feeds nothing.
struct EngineAnalysis
{
    analysis::SpectrumAnalyzer analyzer { kAnalyzerGain };
    std::vector<float> learnAccumulator;      // bin powers of the learned frames in the FFT layout (two frames in the two-lane engine)
};

// The single-lane (ChannelEngine) and two-lane (StereoEngine) engine. It points into itself
// (the active resampler stages), so it is neither copied nor moved.
template <typename T>
struct EngineT
{
    EngineT() = default;
    EngineT (const EngineT&) = delete;
    EngineT& operator= (const EngineT&) = delete;

    bool bypass = false;
    std::int32_t quality = qualityPrecise;
    std::int32_t factor = 1;
    bool scFilterOn = true;
    double sampleRate = 44100.0;
    std::int32_t bypassRamp = 0;              // 0..1600
    bool delta = false;
    bool solo = false;
    std::atomic<bool> learning { false };     // switched by a data request
    std::atomic<bool> learnFed { false };     // set by the chain after feeding the learning tap
    double outputGain = 1.0;
    double appliedOutputGain = 1.0;           // follows outputGain per sample, so a change never clicks
    double frozenOutputGain = 1.0;
    double frozenLoudnessRatio = 1.0;
    std::array<CurveGrid, 2> curveGrids {};   // 0 editor, 1 learning side
    CoreT<T> core;
    DelayLineT<T> dryMain;
    DelayLineT<T> drySidechain;
    EngineAnalysis* analysis = nullptr;       // not owned; null until something reads the analyser
    std::array<FirstOrderSectionT<T>, 3> baseScHighPasses {};
    UnitCirclePoints analyzerPoints;
    std::int32_t learnFrameCount = 0;
    std::array<SaturatorState, 2> saturators {}; // one per lane
    Resampler2xT<T> resampler2x345;
    Resampler2xT<T> resampler2x51;
    Resampler2xT<T> resampler2x23;
    Resampler4xT<T> resampler4x345;           // stages 345 and 51 taps
    Resampler4xT<T> resampler4x51;            // stages 51 and 23 taps
    HalfbandFirT<T>* up2Main = &resampler2x345.upMain;
    HalfbandFirT<T>* up2Sidechain = &resampler2x345.upSidechain;
    HalfbandFirT<T>* down2 = &resampler2x345.down;
    HalfbandFirPairT<T>* up4Main = &resampler4x345.upMain;
    HalfbandFirPairT<T>* up4Sidechain = &resampler4x345.upSidechain;
    DownsamplerPairT<T>* down4 = &resampler4x345.down; // its `first` stage is at the same address
    T resamplerState {};                      // between the two down-sampling stages of factor 8
    std::int32_t referenceLatency = 0;
    LoudnessMeterT<T> inputMeter;
    LoudnessMeterT<T> outputMeter;
    BiquadSection ratioSmoother;              // single in both engines
    double loudnessRatio = 1.0;
    std::int32_t internalLatency = 0;
    bool alignmentOn = false;
    DelayLineT<T> alignmentLine;
    DelayLineT<T> internalLatencyLine;
};
using ChannelEngine = EngineT<double>;
using StereoEngine = EngineT<Lanes2>;

// The processor's engine: both engines, and the latency lines around the active one.
struct DspEngine
{
    DspEngine() = default;
    DspEngine (const DspEngine&) = delete;
    DspEngine& operator= (const DspEngine&) = delete;

    std::int32_t channelMode = channelStereo;
    bool externalSidechain = false;
    std::atomic<bool> perChannelPath { false }; // set by the per-channel entry, read by data requests
    bool solo = false;
    std::array<bool, kBandCount> bandSelected {};
    StereoEngine stereo;
    ChannelEngine mono;
    DelayLine totalLatencyLine;
    DelayLine2 compensationPairs;
    DelayLine compensation;
};

// The ChannelEngine serves channel mode 0 and the per-channel path; the StereoEngine the rest.
inline bool monoEngineActive (const DspEngine& e) noexcept
{
    return e.channelMode == channelMono || e.perChannelPath.load (std::memory_order_relaxed);
}

} // namespace vantrel::dsp
