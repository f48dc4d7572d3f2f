// Engine preparation for a sample rate and quality code, and the engine reset.
#include "dsp/engine/EnginePreparation.h"

#include "dsp/base/SectionResponse.h"
#include "dsp/engine/BandModes.h"
#include "dsp/engine/CutForm.h"
#include "dsp/engine/DelayLines.h"
#include "dsp/engine/HalfBand.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace vantrel::dsp
{

namespace
{

constexpr double kPi = 3.141592653589793;
constexpr double kSqrt2 = 1.4142135623730951;

// The smoothers that run once per core call run at the internal rate / 32.
constexpr double kControlRateFactor = 0.03125;

// Detector filters at the core rate.
constexpr double kBesselFrequencyScale = 1.7556723686812092; // puts −3 dB of the Bessel section at its cutoff
// At an internal rate of 192 kHz this gives a window of 96 samples. The window length, the window
// smoother and the reported lookahead all derive from it, so they change together.
constexpr double kLookaheadSeconds = 0.0005;
constexpr double kWindowSmootherCycles = 0.4811252243246881; // cutoff × window length
constexpr double kMeterFollowerHz = 318.30988618379064;      // about 1000/π
constexpr double kMeterFallHz = 0.5305164769729844;          // at the control rate
constexpr double kGainSmootherHz = 20.0;                     // at the control rate

// The factory sidechain filter: three weighted first-order high-passes whose weights sum to 1.
constexpr double kScHighPassHz[3] = { 200.0, 20.0, 2.0 };
// These are 10/13, 2/13 and 1/13. Far above 200 Hz each section passes its input nearly unchanged,
// so the weighted sum comes to about 1.
constexpr double kScHighPassWeight[3] = { 0.7692307692307692, 0.15384615384615385, 0.07692307692307693 };

// Difference stages of quality codes 1 and 2.
constexpr double kHysteresisPreHz = 5.5;
// The post-filter cutoff and the pre-gain are switched as a pair, at the same 48 kHz test on the
// internal rate.
constexpr double kHysteresisPostHzHighRate = 11000.0;
constexpr double kHysteresisPostHzLowRate = 5500.0;
constexpr double kHysteresisPreGainHighRate = 2000.0;
constexpr double kHysteresisPreGainLowRate = 1000.0;
constexpr double kDcBlockerHz = 2.0;

// Base-rate designs.
constexpr double kSaturatorHz = 5.0;
constexpr double kRatioSmootherHz = 0.3333333333333333;
constexpr double kMeterFinalSmootherHz = 0.1;
constexpr double kMeterPowerSmootherHz = 20.0;
constexpr double kMeterShelfHz = 1500.0;
constexpr double kMeterShelfDb = 4.0;
constexpr double kMeterHighPassHz = 45.0;

constexpr std::uint32_t kWindowRun = 8; // window maxima are kept per run of 8 samples

// Coefficients must arrive already divided by a0. Feedback terms are added, not subtracted: y =
// b0·x + b1·x1 + b2·x2 + a1·y1 + a2·y2. A design taken from a source with the opposite sign has to
// negate a1 and a2 first.
template <typename T>
void setBiquad (BiquadSectionT<T>& s, double b0, double b1, double b2, double a1, double a2) noexcept
{
    s.b0 = b0;
    s.b1 = b1;
    s.b2 = b2;
    s.a0 = 1.0;
    s.a1 = a1;
    s.a2 = a2;
}

template <typename T>
void setIdentity (BiquadSectionT<T>& s) noexcept
{
    setBiquad (s, 1.0, 0.0, 0.0, 0.0, 0.0);
}

// One meter holds two one-poles at different rates: b0, b1, a1 follow the signal sample by sample,
// while c0, c1, c2 shape the fall once per core call. The second is therefore designed at rate /
// 32; using the full rate would make the fall 32 times too slow.
void setMeterCoefficients (GainMeterState& m, double rate) noexcept
{
    const auto follower = onePoleLowPass (kMeterFollowerHz / rate);
    m.b0 = follower.b0;
    m.b1 = follower.b1;
    m.a1 = follower.a1;
    const auto fall = onePoleLowPass (kMeterFallHz / (kControlRateFactor * rate));
    m.c0 = fall.b0;
    m.c1 = fall.b1;
    m.c2 = fall.a1;
}

// Third-order Bessel low-pass 15 / (s³ + 6s² + 15s + 15), moved to the sample domain by the
// bilinear transform with s = D·(1 − z⁻¹)/(1 + z⁻¹). The b terms sum to 120/G and 1 − a1 − a2 − a3
// is also 120/G, so a constant level passes with a gain of 1.
template <typename T>
void designBesselSmoothing (ThirdOrderSectionT<T>& s, double rate) noexcept
{
    const double fn = kDetectorSmoothingHz / rate;
    if (fn < 0.5)
    {
        const double D = kBesselFrequencyScale / std::tan (kPi * fn);
        const double D2 = D * D;
        const double D3 = D2 * D;
        const double G = D3 + 6.0 * D2 + 15.0 * D + 15.0;
        s.b0 = 15.0 / G;
        s.b1 = 45.0 / G;
        s.b2 = 45.0 / G;
        s.b3 = 15.0 / G;
        s.a0 = 1.0;
        s.a1 = (3.0 * D3 + 6.0 * D2 - 15.0 * D - 45.0) / G;
        s.a2 = (-3.0 * D3 + 6.0 * D2 + 15.0 * D - 45.0) / G;
        s.a3 = (D3 - 6.0 * D2 + 15.0 * D - 15.0) / G;
    }
    else
    {
        // The tangent has its pole at 0.5 and turns negative beyond it, so a cutoff at or above
        // half the rate becomes a pass-through instead.
        s.b0 = 1.0;
        s.b1 = s.b2 = s.b3 = 0.0;
        s.a0 = 1.0;
        s.a1 = s.a2 = s.a3 = 0.0;
    }
}

// Second-order Bessel low-pass whose cutoff is inversely proportional to the window length, so the
// smoothing keeps its proportion to the window at every rate. The gain for a constant input is 1:
// 4·b0 and 1 − a1 − a2 both equal 12(1 − c)/g.
template <typename T>
void designWindowSmoother (BiquadSectionT<T>& s, double rate) noexcept
{
    const std::uint32_t n = delayLineLengthFor (0, kLookaheadSeconds, rate);
    const double fn = kWindowSmootherCycles / static_cast<double> (n);
    // A window of one sample still gives 0.481 and is designed normally. An empty window divides
    // by zero, gives infinity and so falls to the identity branch.
    if (fn < 0.5)
    {
        const double w = 2.0 * kPi * fn;
        const double c = std::cos (w);
        const double sn = std::sin (w);
        const double g = 4.0 - 2.0 * c + 3.0 * sn;
        const double b0 = 3.0 * (1.0 - c) / g;
        setBiquad (s, b0, 2.0 * b0, b0, (8.0 * c - 4.0) / g, (3.0 * sn + 2.0 * c - 4.0) / g);
    }
    else
    {
        setIdentity (s);
    }
}

// Sets coefficients for a core rate and resizes the window ring; the filter histories stay as they
// are until resetBandDetector. The window smoother works out the window length from the same
// constant and rate as the ring, so the two lengths agree.
template <typename T>
void designDetectorFilters (BandDetectorT<T>& d, double rate)
{
    designBesselSmoothing (d.smoothingLowPass, rate);
    setOnePole (d.fastSection, onePoleLowPass (kDetectorFastHz / rate));
    setOnePole (d.slowSection, onePoleLowPass (kDetectorSlowHz / rate));
    // The normalised frequency itself is kept beside the finished section, so code that needs
    // another coefficient can start from it without knowing the rate.
    d.fastRate = kDetectorFastHz / rate;
    prepareLookaheadBuffer (d, rate);
    designWindowSmoother (d.windowSmoother, rate);
}

template <typename T>
void designFactorySidechainFilter (std::array<FirstOrderSectionT<T>, 3>& sections, double rate) noexcept
{
    for (std::size_t i = 0; i < sections.size(); ++i)
    {
        auto c = onePoleHighPass (kScHighPassHz[i] / rate);
        // The weight goes on the feed-forward terms alone. Scaling a1 as well would move the pole
        // and with it the cutoff. The sections are meant to run in parallel, their outputs added.
        c.b0 *= kScHighPassWeight[i];
        c.b1 *= kScHighPassWeight[i];
        setOnePole (sections[i], c);
    }
}

// The difference-stage trim: tuned per internal rate, 0.43 dB only at exactly 44.1 or 88.2 kHz.
double hysteresisTrimDb (double rate) noexcept
{
    // The comparison is exact, which works because small whole factors of these rates are exact in
    // a double. The rate is the internal one: 44.1 kHz at factor 2 gives 88200 and 0.43 dB, at
    // factor 4 it gives 176400 and falls through to 0.1 dB.
    if (rate == 44100.0 || rate == 88200.0)
        return 0.43;
    if (rate == 48000.0 || rate == 96000.0)
        return 0.325;
    return 0.1;
}

//==============================================================================
// The stages a quality code chooses at the engine's rate: null where the code leaves that kind as it was.
template <typename T>
struct StageChoice
{
    std::int32_t factor = 1;
    Resampler2xT<T>* twoTimes = nullptr;
    Resampler4xT<T>* fourTimes = nullptr;
};

// Picks a factor that lowers as the engine's rate rises, so the internal rate stays in a similar
// range. With the default codes, 48 kHz × 8, 96 kHz × 4 and 192 kHz × 2 all come to 384 kHz. It
// changes nothing in the engine, which lets the reservation pass ask about codes that are not in
// force.
template <typename T>
StageChoice<T> chooseResamplerStages (EngineT<T>& e, std::int32_t quality) noexcept
{
    const double fs = e.sampleRate;
    const int rateBand = fs <= 48000.0 ? 0 : (fs <= 96000.0 ? 1 : 2);

    switch (quality)
    {
        case qualityEco:
            if (rateBand == 0)
                return { 2, &e.resampler2x345, nullptr };
            // The default choice is factor 1 with no stages: the core runs at the engine's rate.
            return {};

        case qualityPrecise:
        case qualityPreciseMinus:
            if (rateBand == 0)
                return { 4, nullptr, &e.resampler4x345 };
            if (rateBand == 1)
                return { 2, &e.resampler2x51, nullptr };
            return {};

        // Codes without a case of their own land here, so an unknown code gets the highest
        // factors.
        default:
            if (rateBand == 0)
                return { 8, &e.resampler2x345, &e.resampler4x51 };
            if (rateBand == 1)
                return { 4, nullptr, &e.resampler4x51 };
            return { 2, &e.resampler2x23, nullptr };
    }
}

// Makes the stages of a quality code active. Returns the factor; pointers not named stay.
template <typename T>
std::int32_t selectResamplerStages (EngineT<T>& e, std::int32_t quality) noexcept
{
    const auto choice = chooseResamplerStages (e, quality);
    // Main, sidechain and decimator pointers move together, so both paths use filters of one set
    // and stay aligned. Because a null choice leaves the old pointers, they must already be valid
    // before the first call; other functions dereference them even at factor 1.
    if (choice.twoTimes != nullptr)
    {
        e.up2Main = &choice.twoTimes->upMain;
        e.up2Sidechain = &choice.twoTimes->upSidechain;
        e.down2 = &choice.twoTimes->down;
    }
    if (choice.fourTimes != nullptr)
    {
        e.up4Main = &choice.fourTimes->upMain;
        e.up4Sidechain = &choice.fourTimes->upSidechain;
        e.down4 = &choice.fourTimes->down;
    }
    return choice.factor;
}

// Delay in base-rate samples of the decimators for a factor (the stages a factor does not use are
// not read).
template <typename T>
std::int32_t decimatorDelay (std::int32_t factor, const HalfbandFirT<T>& down2, const DownsamplerPairT<T>& down4) noexcept
{
    // Whole-number arithmetic: with odd counts of 13 in the second stage and 20 in the first, this
    // gives 6 + 20 = 26.
    auto fourToOne = [&down4]() noexcept { return (down4.second.oddCount - 1) / 2 + down4.first.oddCount; };

    switch (factor)
    {
        case 2: return down2.oddCount - 1;
        case 4: return fourToOne();
        // Behind the 4:1 pair the signal is still at twice the base rate, so the pair's delay is
        // halved before the last stage's part is added: 26 becomes 13.
        case 8: return fourToOne() / 2 + down2.oddCount;
        default: return 0;
    }
}

// The base-rate samples a detector's window adds to the core rate's window so that the lookahead
// is whole base-rate samples; 0 where it already is.
std::uint32_t alignmentFor (std::uint32_t window, std::uint32_t factor) noexcept
{
    // A window of 89 at factor 4 leaves a remainder of 1, so 3 samples are added: 92 internal
    // samples are exactly 23 at the base rate. The result counts internal samples. The factor test
    // also keeps a factor of 0 out of the remainder.
    return factor > 1 && window % factor != 0 ? factor - window % factor : 0;
}

// The largest lengths any quality code asks of the lines that a quality change resizes.
struct LongestLines
{
    std::uint32_t total = 0;        // the DspEngine's latency line
    std::uint32_t compensation = 0; // its padding of the faster codes to the reference
};

// Makes room, at the engine's rate, for what every quality code needs: the detectors' window rings
// and maxima, the alignment, internal-latency, lookahead and dry lines. A quality change then only
// resizes within these buffers, which allocates nothing on the thread that runs it.
template <typename T>
LongestLines reserveForEveryQuality (EngineT<T>& e)
{
    const double fs = e.sampleRate;
    // Falls back on the active stages where a choice names none, because decimatorDelay takes both
    // by reference. Those fallbacks are not read for the factor in question, but the engine's
    // pointers must still be valid.
    auto delayOf = [&e] (const StageChoice<T>& c) noexcept
    {
        const auto& down2 = c.twoTimes != nullptr ? c.twoTimes->down : *e.down2;
        const auto& down4 = c.fourTimes != nullptr ? c.fourTimes->down : *e.down4;
        return static_cast<std::uint32_t> (std::max (0, decimatorDelay (c.factor, down2, down4)));
    };
    // The reference delay is the common latency that faster codes are padded to, so it enters the
    // total for every code, not just its own.
    const std::uint32_t referenceDelay = delayOf (chooseResamplerStages (e, kReferenceQuality));

    std::uint32_t window = 0, alignment = 0, internal = 0, dry = 0;
    LongestLines longest;
    for (const std::int32_t quality : { qualityEco, qualityPrecise, qualityInsane, qualityPreciseMinus, qualityInsaneMinus })
    {
        const auto choice = chooseResamplerStages (e, quality);
        const auto factor = static_cast<std::uint32_t> (choice.factor);
        // This must be the same expression that prepareLookaheadBuffer uses, at the same internal
        // rate. If the two drifted apart, a later quality change could outgrow the room made here.
        const std::uint32_t w = delayLineLengthFor (0, kLookaheadSeconds, fs * choice.factor);
        const std::uint32_t added = alignmentFor (w, factor);
        const std::uint32_t lookahead = (w + added) / factor;
        const std::uint32_t delay = delayOf (choice);

        // Each maximum is taken on its own, since the longest window and the largest alignment can
        // belong to different codes. The result is an upper bound per line, not the set of lengths
        // of one code.
        window = std::max (window, w);
        alignment = std::max (alignment, added);
        internal = std::max (internal, w + added);
        dry = std::max (dry, delay + lookahead);
        longest.total = std::max (longest.total, referenceDelay + lookahead);
        // The subtraction is unsigned, so a code slower than the reference is sent to 0 instead of
        // wrapping to a huge length.
        longest.compensation = std::max (longest.compensation, referenceDelay > delay ? referenceDelay - delay : 0u);
    }

    auto& bank = e.core.bank;
    // Rounded up to full runs: a window of 89 takes 12 runs, hence 96 slots. The ring needs those
    // extra slots because prepareLookaheadBuffer fills them and scans complete runs.
    const std::uint32_t runs = (window + kWindowRun - 1) / kWindowRun;
    auto reserveWindow = [&] (BandDetectorT<T>& d)
    {
        reserveSamples (d.windowBuffer, runs * kWindowRun);
        reserveSamples (d.windowMaxima, runs);
    };
    for (auto& d : bank.ownDetectors)
        reserveWindow (d);
    for (auto& d : bank.wideLinkedDetectors)
        reserveWindow (d);
    reserveDelayLine (bank.lookaheadLine, window);
    reserveDelayLine (e.alignmentLine, alignment);
    reserveDelayLine (e.internalLatencyLine, internal);
    reserveDelayLine (e.dryMain, dry);
    reserveDelayLine (e.drySidechain, dry);
    return longest;
}

// Order matters here. The rate is stored first because every step below reads it, then room is
// made, then the engine is prepared. The returned lengths let the caller size the lines shared by
// both engines.
template <typename T>
LongestLines prepareEngineForRate (EngineT<T>& e, double fs)
{
    e.sampleRate = fs;
    const auto longest = reserveForEveryQuality (e);
    prepareEngine (e, kReferenceQuality);
    // Read between the two preparations: resamplerDelay looks at the active factor and decimators,
    // which the second one may replace.
    e.referenceLatency = resamplerDelay (e);
    // Codes 2 and 4 choose the same stages as the reference.
    if (e.quality != qualityInsane && e.quality != qualityInsaneMinus)
        prepareEngine (e, e.quality);

    // Within the room made above, for the lookahead in force or not.
    const auto dryLength = static_cast<std::uint32_t> (resamplerDelay (e) + lookaheadPart (e));
    for (auto* line : { &e.dryMain, &e.drySidechain })
        resizeDelayLine (*line, dryLength);

    const auto& bands = analysis::displayBandGrid();
    // The points lie at the internal rate, so this has to follow the last prepareEngine, when the
    // factor is final. The filters below take fs, because they belong to the base-rate side.
    computeUnitCirclePoints (e.analyzerPoints, bands.frequencies.data(), bands.size(), e.factor * fs);

    designFactorySidechainFilter (e.baseScHighPasses, fs);

    for (auto& s : e.saturators)
    {
        // At 48 kHz this gives k ≈ 1527.9 and an output scale of ≈ 1528.4.
        s.k = 0.5 / std::tan (kPi * kSaturatorHz / fs);
        s.outScale = s.k + 0.5;
    }

    for (auto& grid : e.curveGrids)
    {
        // Both flags are raised because curves computed for the former rate do not hold at the new
        // one.
        grid.stale[0] = true;
        grid.stale[1] = true;
    }

    designLoudnessMeterFilters (e.inputMeter, fs);
    designLoudnessMeterFilters (e.outputMeter, fs);
    designCoincidentLowPass (e.ratioSmoother, kRatioSmootherHz / fs);
    return longest;
}

//==============================================================================
// Reset helpers.

template <typename T> void clearState (BiquadSectionT<T>& s) noexcept { s.x1 = s.x2 = s.y1 = s.y2 = T {}; }
// Histories are zeroed and coefficients kept, so a reset needs no new filter design.
template <typename T> void clearState (FirstOrderSectionT<T>& s) noexcept { s.x1 = s.y1 = T {}; }
template <typename T> void clearState (ThirdOrderSectionT<T>& s) noexcept
{
    s.x1 = s.x2 = s.x3 = T {};
    s.y1 = s.y2 = s.y3 = T {};
}

// Steady output of a one-pole for a constant input of 1; 1 where the section has no steady state.
double onePoleSteadyGain (double b0, double b1, double a1) noexcept
{
    const double gain = (b0 + b1) / (1.0 - a1);
    return std::isfinite (gain) ? gain : 1.0;
}

// Puts the section where it would be after a long constant input, so the first outputs do not
// climb from zero. The coefficients must be set before this is called.
template <typename T>
void primeOnePole (FirstOrderSectionT<T>& s, double input) noexcept
{
    s.x1 = T (input);
    s.y1 = T (onePoleSteadyGain (s.b0, s.b1, s.a1) * input);
}

template <typename T>
void clearFilterSet (BandFilterSetT<T>& set) noexcept
{
    for (auto& s : set.sectionsA)
        clearState (s);
    for (auto& s : set.sectionsB)
        clearState (s);
    for (auto& s : set.sectionsC)
        clearState (s);
    set.hysteresis.lastInput = T {};
    set.hysteresis.memory = T {};
    clearState (set.hysteresis.preFilter);
    clearState (set.hysteresis.postFilter);
    clearState (set.dcStage.dcBlocker);
}

template <typename T>
void clearMeter (LoudnessMeterT<T>& m) noexcept
{
    clearState (m.finalSmoother);
    clearState (m.powerSmoother);
    clearState (m.shelf);
    clearState (m.highPass);
}

// Filters carrying audio go to zero, whereas smoothers carrying gains go to their targets. Zeroing
// the gain smoothers too would fade the signal in after every reset.
template <typename T>
void resetCore (CoreT<T>& core) noexcept
{
    auto& bank = core.bank;
    clearFilterSet (core.staticSet);
    clearFilterSet (bank.dynamicSet);
    clearFilterSet (bank.thirdSet);
    for (auto& s : bank.detectorSections)
        clearState (s);
    for (auto& s : bank.detectorComplements)
        clearState (s);
    for (auto& s : bank.scHighPasses)
        clearState (s);

    clearState (core.hpFirstOrder);
    for (auto& s : core.hpCascade.sections)
        clearState (s);
    clearState (core.hpMixedFirstOrder);
    clearState (core.hpMixedSection);
    clearState (core.lpSection);
    for (auto& s : core.lpCascade.sections)
        clearState (s);
    clearState (core.lpThirdOrder);
    // The histories are emptied by their counters; the stored entries are left in place and get
    // overwritten as new ones arrive.
    core.hpHistory.next = core.hpHistory.filled = 0;
    core.lpHistory.next = core.lpHistory.filled = 0;
    core.hpHistory.credit = core.lpHistory.credit = kStageLookCredit;

    for (auto& d : bank.ownDetectors)
        resetBandDetector (d);
    for (auto& d : bank.wideLinkedDetectors)
        resetBandDetector (d);

    for (auto& m : bank.detectorMeters)
        restDetectorMeter (m);
    for (auto& m : bank.envelopeStates)
        restEnvelopeMeter (m);

    for (std::size_t k = 0; k < core.gainSmoothers.size(); ++k)
    {
        // The smoother starts at its target: a band gain of 2 gives x1 = 2 and, as the low-pass
        // has unit gain, y1 = 2. The applied gain is copied from it so that both agree on the
        // first block.
        primeOnePole (core.gainSmoothers[k], core.bandGains[k]);
        core.appliedGains[k] = core.gainSmoothers[k].y1;
    }

    // Delta and solo bypass the automatic gain as well as its own switch, and in those cases the
    // smoother rests at 1.
    const bool autoGainBypassed = core.delta || core.solo || ! core.autoGainOn;
    primeOnePole (core.autoGainSmoother, autoGainBypassed ? 1.0 : static_cast<double> (core.autoGainFactor));

    // Stale lookahead audio must not come out after a reset either.
    clearDelayLine (bank.lookaheadLine);

    core.guardInputPeak = 0.0;
    core.staticSet.loopInputPeak = 0.0;
    core.staticSet.loopWidePeak = 0.0;
    core.staticSet.loopWideCarried = 0.0;
    core.staticSet.loopBoosts = 0.0;
    resetCutForm (core.staticSet);
    core.guardFadeLeft = 0;
    for (auto& cache : core.staticSet.cutForm)
        cache.valid = false;
}

// The core comes first, then the base-rate parts around it. The resampler pointers must be valid,
// so an engine has to be prepared before it is reset.
template <typename T>
void resetEngine (EngineT<T>& e) noexcept
{
    resetCore (e.core);
    for (auto& s : e.baseScHighPasses)
        clearState (s);
    clearMeter (e.inputMeter);
    clearMeter (e.outputMeter);

    for (auto& s : e.saturators)
    {
        s.lastShape = 0.0;
        s.lastSolution = 0.0;
    }

    clearDelayLine (e.dryMain);
    clearDelayLine (e.drySidechain);
    clearDelayLine (e.alignmentLine);
    clearDelayLine (e.internalLatencyLine);

    // The analysis part is optional and may be absent.
    if (e.analysis != nullptr)
        e.analysis->analyzer.resetFeeding();

    // Only the active stages; the others keep their state until they are chosen again.
    resetHalfbandFir (*e.up2Main);
    resetHalfbandFir (*e.up2Sidechain);
    resetHalfbandFir (*e.down2);
    resetHalfbandFir (e.up4Main->first);
    resetHalfbandFir (e.up4Main->second);
    resetHalfbandFir (e.up4Sidechain->first);
    resetHalfbandFir (e.up4Sidechain->second);
    resetHalfbandFir (e.down4->first);
    resetHalfbandFir (e.down4->second);
    // The two-times delay is reached through the set that owns the active decimator, whereas the
    // four-times decimator carries its own delays.
    clearDelayLine (activeResampler2x (e).centreDelay);
    clearDelayLine (e.down4->firstDelay);
    clearDelayLine (e.down4->secondDelay);
    activeDownsamplerState (e) = T {};

    e.resamplerState = T {};

    auto& r = e.ratioSmoother;
    // Primes the smoother for a constant ratio of 1, matching loudnessRatio below. For this design
    // b0 + b1 + b2 and h are both 4/E, so the outputs start at 1. An h of 0 has no steady state,
    // and the histories are zeroed instead of dividing.
    const double h = 1.0 - r.a1 - r.a2;
    if (h != 0.0)
    {
        r.x1 = r.x2 = 1.0;
        r.y1 = r.y2 = (r.b0 + r.b1 + r.b2) / h;
    }
    else
    {
        r.x1 = r.x2 = r.y1 = r.y2 = 0.0;
    }

    e.loudnessRatio = 1.0;
    e.bypassRamp = 0;
    // Starting at the target leaves no ramp of the output gain after a reset.
    e.appliedOutputGain = e.outputGain;
}

} // namespace

//==============================================================================
double sanitisedEngineSampleRate (double fs) noexcept
{
    if (! std::isfinite (fs) || fs <= 0.0)
        return kDefaultEngineSampleRate;
    return std::min (fs, kMaximumEngineSampleRate);
}

// Bilinear one-pole with unit gain at zero frequency. For fn = 0.25 the tangent is 1, giving b0 =
// b1 = 0.5 and a1 = 0, the mean of two neighbouring samples. From half the rate on, the design is
// skipped and default coefficients are returned.
OnePoleCoefficients onePoleLowPass (double fn) noexcept
{
    if (fn >= 0.5)
        return {};
    const double K = std::tan (kPi * fn);
    const double b = K / (1.0 + K);
    return { b, b, (1.0 - K) / (1.0 + K) };
}

// Same pole as the low-pass, with b1 = −b0 so that a constant input gives 0. At fn = 0.25 the
// result is 0.5, −0.5 and 0. A cutoff at or above half the rate leaves nothing to pass, hence
// zeros.
OnePoleCoefficients onePoleHighPass (double fn) noexcept
{
    if (fn >= 0.5)
        return { 0.0, 0.0, 0.0 };
    const double K = std::tan (kPi * fn);
    return { 1.0 / (1.0 + K), -1.0 / (1.0 + K), (1.0 - K) / (1.0 + K) };
}

// Two equal real poles at p = (D − 1)/(D + 1), so a1 = 2p and a2 = −p², and a step is followed
// without overshoot. For fn = 0.25, D is 1 and E is 4, giving 0.25, 0.5, 0.25 and no feedback.
// From half the rate on it passes its input through.
void designCoincidentLowPass (double fn, double& b0, double& b1, double& b2, double& a1, double& a2) noexcept
{
    if (fn >= 0.5)
    {
        b0 = 1.0;
        b1 = b2 = a1 = a2 = 0.0;
        return;
    }
    const double D = 1.0 / std::tan (kPi * fn);
    const double E = D * D + 2.0 * D + 1.0;
    b0 = 1.0 / E;
    b1 = 2.0 / E;
    b2 = 1.0 / E;
    a1 = 2.0 * (D * D - 1.0) / E;
    a2 = -((D - 1.0) * (D - 1.0)) / E;
}

//==============================================================================
std::unique_ptr<EngineAnalysis> makeEngineAnalysis (double fs, std::size_t lanes)
{
    auto data = std::make_unique<EngineAnalysis>();
    data->analyzer.initAsEngineAnalyzer();
    // An analyser without its FFT would stay off without a word: a shortage is said as one.
    if (! data->analyzer.setSampleRate (sanitisedEngineSampleRate (fs)) && data->analyzer.refusedForWantOfMemory())
        throw std::bad_alloc();
    // The learning tap adds whole analyser frames (one per lane) into the accumulator.
    data->learnAccumulator.assign (lanes * static_cast<std::size_t> (std::max (0, data->analyzer.frameLength())), 0.0f);
    return data;
}

// Entry point for a rate change. It allocates, so it does not belong on the audio thread. Both
// engines are prepared whichever is active, which lets a later switch between them find everything
// ready. Filter histories are not cleared here; that is the work of resetDspEngine.
void setEngineSampleRate (DspEngine& engine, double fs)
{
    fs = sanitisedEngineSampleRate (fs);
    const auto stereo = prepareEngineForRate (engine.stereo, fs);
    const auto mono = prepareEngineForRate (engine.mono, fs);
    // The latency lines follow the active engine, its lookahead and its quality: room for the
    // longest either engine asks at any quality, so that none of these switches allocates.
    reserveDelayLine (engine.totalLatencyLine, std::max (stereo.total, mono.total));
    const auto compensation = std::max (stereo.compensation, mono.compensation);
    // The pair line and the single line get equal room because either may carry the padding,
    // depending on the active engine.
    reserveDelayLine (engine.compensationPairs, compensation);
    reserveDelayLine (engine.compensation, compensation);
    // Comes last, as it works on the reference latencies and line room established above.
    updateLatency (engine);
}

// qualityForFactor chooses the resampler stages and nothing else; the core's own designs follow
// e.quality. That separation lets prepareEngineForRate measure the reference latency without
// changing the engine's quality. Lines resized here stay within the reserved room when the rate is
// unchanged.
template <typename T>
void prepareEngine (EngineT<T>& e, std::int32_t qualityForFactor)
{
    const double fs = e.sampleRate;
    e.factor = selectResamplerStages (e, qualityForFactor);

    // With Eco the ratio equals the oversampling factor, for instance 2 at 48 kHz and 1 at 96 kHz.
    // Other codes use 1.
    const double hpRateRatio = e.quality == qualityEco ? static_cast<double> (e.factor) : 1.0;
    designCoreFilters (e.core, e.quality, fs * e.factor, hpRateRatio);

    // The lookahead window, rounded up to whole base-rate samples; the rounding is delayed apart.
    std::uint32_t window = e.core.bank.ownDetectors[kWideBand].windowLength;
    // The window length is set while the core's filters are designed, so it has to be read after
    // that call.
    const std::uint32_t added = alignmentFor (window, static_cast<std::uint32_t> (e.factor));
    if (added != 0)
    {
        e.alignmentOn = true;
        resizeDelayLine (e.alignmentLine, added);
        window += added;
    }
    else
    {
        e.alignmentOn = false;
    }
    // Counted in internal samples with the rounding included, so it divides by the factor without
    // remainder: 89 + 3 = 92, and 92 / 4 = 23. longestLookaheadPart relies on this.
    e.internalLatency = static_cast<std::int32_t> (window);
    resizeDelayLine (e.internalLatencyLine, window);
}

// Redesigns everything in the core that depends on the internal rate. Coefficients and lengths
// change while histories stay. The rate passed in is already multiplied by the factor.
template <typename T>
void designCoreFilters (CoreT<T>& core, std::int32_t qualityCode, double rate, double hpRateRatio)
{
    auto& bank = core.bank;
    bank.coreRate = rate;
    core.staticSet.cutFormFadeStep = cutform::fadeStep (rate);
    core.staticSet.cutFormPersistFrames = cutform::persistFrames (rate);
    // A borrowed pointer into this same core: it holds as long as the gains stay where they are,
    // and moving the core to another place would need it set again.
    core.staticSet.restGains = core.bandGains.data();
    core.staticSet.loopWideFade = cutform::wideFade (rate);

    for (std::size_t k = 0; k < bank.ownDetectors.size(); ++k)
    {
        designDetectorFilters (bank.ownDetectors[k], rate);
        // The linked set can be shorter than the bands' own set, so its index is tested. The
        // meters are indexed without a test and need an entry for every own detector.
        if (k < bank.wideLinkedDetectors.size())
            designDetectorFilters (bank.wideLinkedDetectors[k], rate);
        setMeterCoefficients (bank.detectorMeters[k], rate);
        setMeterCoefficients (bank.envelopeStates[k], rate);
    }

    designFactorySidechainFilter (bank.scHighPasses, rate);

    computeUnitCirclePoints (bank.plainWeightingPoints, bank.plainWeighting.frequencies.data(),
                             static_cast<std::int32_t> (bank.plainWeighting.frequencies.size()), rate);

    // Takes its length from the wide band's detector, so it must come after the loop that sizes
    // the windows. The audio is then delayed by as many samples as the detectors look over.
    resizeDelayLine (bank.lookaheadLine, bank.ownDetectors[kWideBand].windowLength);

    auto& hysteresis = core.staticSet.hysteresis;
    setOnePole (hysteresis.preFilter, onePoleLowPass (kHysteresisPreHz / rate));
    if (rate > 48000.0)
    {
        setOnePole (hysteresis.postFilter, onePoleHighPass (kHysteresisPostHzHighRate / rate));
        hysteresis.preGain = kHysteresisPreGainHighRate;
    }
    else
    {
        setOnePole (hysteresis.postFilter, onePoleHighPass (kHysteresisPostHzLowRate / rate));
        hysteresis.preGain = kHysteresisPreGainLowRate;
    }
    // The trim is in decibels and the stage multiplies by it, so the exponential turns it into a
    // linear factor.
    hysteresis.outputTrim = std::exp (kNeperPerDb * hysteresisTrimDb (rate));
    setOnePole (core.staticSet.dcStage.dcBlocker, onePoleHighPass (kDcBlockerHz / rate));

    // The filter set keeps its own copy of the code, and the two must be written together.
    core.staticSet.qualityCode = qualityCode;
    core.qualityCode = qualityCode;
    core.hpRateRatio = hpRateRatio;

    computeUnitCirclePoints (core.cWeightingPoints, core.cWeighting.frequencies.data(),
                             static_cast<std::int32_t> (core.cWeighting.frequencies.size()), rate);
    // Room for one value per weighting point, made now so that filling the scratch later need not
    // allocate.
    core.autoGainScratch.reserve (core.cWeightingPoints.points.size());

    // These smoothers advance once per core call, so their rate is the internal one over 32: at
    // 192 kHz that is 6 kHz, and fn is 20 / 6000 ≈ 0.0033.
    const auto smoother = onePoleLowPass (kGainSmootherHz / (kControlRateFactor * rate));
    for (auto& s : core.gainSmoothers)
        setOnePole (s, smoother);
    setOnePole (core.autoGainSmoother, smoother);
}

// Keeps a sliding window as a ring plus one maximum per run of 8, so the maximum of the window can
// be found from the runs without scanning each sample. Call it again whenever the rate changes,
// since the length follows it.
template <typename T>
void prepareLookaheadBuffer (BandDetectorT<T>& d, double rate)
{
    resizeRing (d.windowBuffer, d.windowLength, d.windowIndex, delayLineLengthFor (0, kLookaheadSeconds, rate));

    const std::uint32_t runs = (d.windowLength + kWindowRun - 1) / kWindowRun;
    // Within the room made when preparing the count only changes; the maxima are rebuilt below.
    reserveSamples (d.windowMaxima, runs);
    d.windowBlockCount = runs;
    // No window means no runs to rebuild, and the scan below would read slots that do not exist.
    if (d.windowBuffer.empty())
    {
        d.windowMaxima.clear();
        return;
    }

    // For a window of 89, slots 89 to 95 complete the last run. They hold the lowest double, so
    // any finite sample above it wins the maximum and the padding cannot raise the detected level.
    const T lowest (std::numeric_limits<double>::lowest());
    for (std::uint32_t i = d.windowLength; i < runs * kWindowRun; ++i)
        d.windowBuffer[i] = lowest;

    for (std::uint32_t r = 0; r < runs; ++r)
    {
        // Maxima are taken lane by lane, so each lane keeps its own peak. They are recomputed from
        // the ring because a new length changes which slots form a run.
        T m = d.windowBuffer[r * kWindowRun];
        for (std::uint32_t j = 1; j < kWindowRun; ++j)
            m = laneMax (m, d.windowBuffer[r * kWindowRun + j]);
        d.windowMaxima[r] = m;
    }
}

// Four sections at the base rate. Feedback signs are reversed from the usual textbook form,
// because these sections add their feedback. A design whose frequency does not fit below half the
// rate is replaced by a pass-through.
template <typename T>
void designLoudnessMeterFilters (LoudnessMeterT<T>& m, double fs) noexcept
{
    designCoincidentLowPass (m.finalSmoother, kMeterFinalSmootherHz / fs);

    const double powerFn = kMeterPowerSmootherHz / fs;
    if (powerFn < 0.5)
    {
        const double D = 1.0 / std::tan (kPi * powerFn);
        // The √2 damping makes this a second-order Butterworth low-pass, flat up to its cutoff,
        // with unit gain for a constant power.
        const double G = D * D + kSqrt2 * D + 1.0;
        setBiquad (m.powerSmoother, 1.0 / G, 2.0 / G, 1.0 / G, 2.0 * (D * D - 1.0) / G, -(D * D - kSqrt2 * D + 1.0) / G);
    }
    else
    {
        setIdentity (m.powerSmoother);
    }

    if (kMeterShelfHz / fs < 0.5)
    {
        // The amplitude root: the shelf formula applies A twice, so high frequencies rise by A²,
        // the full 4 dB, while the gain at zero frequency stays 1.
        const double A = std::sqrt (std::exp (kNeperPerDb * kMeterShelfDb));
        const double w = 2.0 * kPi * kMeterShelfHz / fs;
        const double c = std::cos (w);
        const double alpha = std::sin (w) / kSqrt2;
        const double rootA = std::sqrt (A);
        const double a0 = (A + 1.0) - (A - 1.0) * c + 2.0 * rootA * alpha;
        setBiquad (m.shelf,
                   A * ((A + 1.0) + (A - 1.0) * c + 2.0 * rootA * alpha) / a0,
                   -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0,
                   A * ((A + 1.0) + (A - 1.0) * c - 2.0 * rootA * alpha) / a0,
                   -2.0 * ((A - 1.0) - (A + 1.0) * c) / a0,
                   -((A + 1.0) - (A - 1.0) * c - 2.0 * rootA * alpha) / a0);
    }
    else
    {
        setIdentity (m.shelf);
    }

    if (kMeterHighPassHz / fs <= 0.5)
    {
        const double w = 2.0 * kPi * kMeterHighPassHz / fs;
        const double s = std::sin (w);
        const double c = std::cos (w);
        // The sine stands undivided where a general design has sin/(2Q), which means Q = 0.5 and
        // two equal poles. The three feed-forward terms sum to 0, so a constant input is removed.
        const double b0 = (1.0 + c) / (2.0 * (1.0 + s));
        setBiquad (m.highPass, b0, -(1.0 + c) / (1.0 + s), b0, 2.0 * c / (1.0 + s), -(1.0 - s) / (1.0 + s));
    }
    else
    {
        setIdentity (m.highPass);
    }
}

// Rests the detector at silence with no gain change: levels at 0, gains at 1. Starting the gain
// states at 0 would mute the band until they recovered.
template <typename T>
void resetBandDetector (BandDetectorT<T>& d) noexcept
{
    clearState (d.smoothingLowPass);
    clearState (d.fastSection);
    d.fastExtra = T {};
    clearState (d.slowSection);
    clearState (d.windowSmoother);
    primeOnePole (d.followerA, 1.0);
    d.gainState = T (1.0);
    d.levelState = T {};

    // The window samples only: the slots past the window keep their never-picked filler.
    if (! d.windowBuffer.empty())
        std::fill (d.windowBuffer.data(), d.windowBuffer.data() + d.windowLength, T {});
    // The write position and run maxima are reset along with the samples, since maxima from the
    // old audio would otherwise outlive it.
    d.windowIndex = 0;
    d.windowMaxima.clear();
}

// The signal follower goes to zero while the display goes to silence in decibels. The displayed
// value is the fall filter's steady output for that silence, so the display does not drift after a
// reset. It uses c0 to c2, so setMeterCoefficients must have run.
void restDetectorMeter (GainMeterState& m) noexcept
{
    m.x1 = Lanes2 {};
    m.y1 = Lanes2 {};
    m.lastDb = kSilenceDb;
    const double fallGain = (m.c0 + m.c1) / (1.0 - m.c2);
    m.value = std::isfinite (fallGain) ? fallGain * kSilenceDb : kSilenceDb;
    m.held = kSilenceDb;
}

// Rests at a linear gain of 1 in the follower and 0 dB in the held value, which are the same state
// on two scales.
void restEnvelopeMeter (GainMeterState& m) noexcept
{
    m.x1 = Lanes2 (1.0);
    m.y1 = Lanes2 (onePoleSteadyGain (m.b0, m.b1, m.a1));
    m.held = 0.0;
}

// Resets both engines, not just the active one, so switching to the other afterwards brings out no
// old audio. The shared latency lines are cleared for the same reason.
void resetDspEngine (DspEngine& engine) noexcept
{
    resetEngine (engine.stereo);
    resetEngine (engine.mono);
    clearDelayLine (engine.totalLatencyLine);
    clearDelayLine (engine.compensationPairs);
    clearDelayLine (engine.compensation);
}

//==============================================================================
template <typename T>
std::int32_t resamplerDelay (const EngineT<T>& e) noexcept
{
    // Both pointers are dereferenced before the factor is looked at, so they must be valid even at
    // factor 1, where the delay is 0.
    return decimatorDelay (e.factor, *e.down2, *e.down4);
}

template <typename T>
std::int32_t longestLookaheadPart (const EngineT<T>& e) noexcept
{
    // A factor below 1 is treated as 1 to keep the division defined. The result is in base-rate
    // samples.
    const auto factor = static_cast<std::uint32_t> (std::max (1, e.factor));
    return static_cast<std::int32_t> (static_cast<std::uint32_t> (e.internalLatency) / factor);
}

template <typename T>
std::int32_t lookaheadPart (const EngineT<T>& e) noexcept
{
    // Fixed latency counts the lookahead even while no band needs it, so the reported delay stays
    // the same when dynamics are switched on or off.
    if (! (e.core.bank.lookaheadNeeded || e.core.fixedLatency))
        return 0;
    return longestLookaheadPart (e);
}

template <typename T>
Resampler2xT<T>& activeResampler2x (EngineT<T>& e) noexcept
{
    // The owner is found by comparing the address of the active decimator, so no separate index
    // has to be kept in step with the pointers. An address that matches neither test yields the
    // 345 set.
    if (e.down2 == &e.resampler2x51.down)
        return e.resampler2x51;
    if (e.down2 == &e.resampler2x23.down)
        return e.resampler2x23;
    return e.resampler2x345;
}

template <typename T>
Resampler4xT<T>& activeResampler4x (EngineT<T>& e) noexcept
{
    return e.down4 == &e.resampler4x51.down ? e.resampler4x51 : e.resampler4x345;
}

//==============================================================================
#define VANTREL_PREPARATION_INSTANTIATE(T)                                                    \
    template void prepareEngine<T> (EngineT<T>&, std::int32_t);                               \
    template void designCoreFilters<T> (CoreT<T>&, std::int32_t, double, double);             \
    template void prepareLookaheadBuffer<T> (BandDetectorT<T>&, double);                      \
    template void designLoudnessMeterFilters<T> (LoudnessMeterT<T>&, double) noexcept;        \
    template void resetBandDetector<T> (BandDetectorT<T>&) noexcept;                          \
    template std::int32_t resamplerDelay<T> (const EngineT<T>&) noexcept;                     \
    template std::int32_t lookaheadPart<T> (const EngineT<T>&) noexcept;                      \
    template std::int32_t longestLookaheadPart<T> (const EngineT<T>&) noexcept;               \
    template Resampler2xT<T>& activeResampler2x<T> (EngineT<T>&) noexcept;                    \
    template Resampler4xT<T>& activeResampler4x<T> (EngineT<T>&) noexcept;

// The templates are defined in this source file, so other translation units can link only to the
// types instantiated here: single-lane double and two-lane Lanes2. A new sample type needs its own
// line.
VANTREL_PREPARATION_INSTANTIATE (double)
VANTREL_PREPARATION_INSTANTIATE (Lanes2)

#undef VANTREL_PREPARATION_INSTANTIATE

} // namespace vantrel::dsp
