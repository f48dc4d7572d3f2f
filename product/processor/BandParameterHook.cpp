// The parameter hook for the six bands: selection and solo, band modes, dynamics, the Q limits
// that follow the band type, and the band design with its sidechain-link bookkeeping.
#include "product/processor/ProductParameterHook.h"

#include "dsp/design/BandDesign.h"
#include "dsp/design/DynamicsTiming.h"
#include "dsp/design/EqResponse.h"
#include "dsp/engine/BandModes.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/ProductSnapLists.h"

namespace vantrel
{
namespace
{
using namespace hookdetail;
namespace P = ProductParams;

// Usable Q range and limited-range default per band type.
constexpr double kBellQMinimum = 0.1, kBellQMaximum = 12.0, kBellQDefault = 1.0;
// The 0.7071 default is 1/√2, the Q at which a second-order response is maximally flat, with no
// peak at the corner.
constexpr double kShelfQMinimum = 0.3, kShelfQMaximum = 1.6, kShelfQDefault = 0.7071067811865476;
constexpr std::int32_t kQDecimals = 2;

template <typename T>
void copySelection (dsp::CoreT<T>& core, const std::array<bool, dsp::kBandCount>& selected) noexcept
{
    core.staticSet.bandSelected = selected;
}

// Writes the same flag in three places, core.staticSet, core and engine, which have to agree. The
// value passed in is the effective state worked out by applySoloState, not the user's switch.
template <typename T>
void applyCoreSolo (dsp::EngineT<T>& engine, bool soloActive)
{
    auto& core = engine.core;
    core.staticSet.soloActive = soloActive;
    core.solo = soloActive;
    // Auto gain is worked out again only on calls that leave solo off. While solo is active the
    // value already held stays.
    if (! soloActive)
        dsp::computeAutoGain (core);
    engine.solo = soloActive;
    markCurvesStale (engine, true, false);
}

// One changed selection flag makes this read the flags of all bands again, since the effective
// solo state depends on the whole set and not on the band that changed.
void selectionAndSolo (ProductHookContext& c)
{
    auto& engine = c.engine;
    for (std::int32_t b = 0; b < dsp::kBandCount; ++b)
        engine.bandSelected[(size_t) b] = takeBool (c, P::bandIndex (b, P::bandSelected));
    copySelection (engine.stereo.core, engine.bandSelected);
    copySelection (engine.mono.core, engine.bandSelected);

    // These two flags still hold the result of the previous applySoloState call, because the new
    // state is worked out only at the end of this method.
    if (engine.stereo.solo)
        markCurvesStale (engine.stereo, true, false);
    if (engine.mono.solo)
        markCurvesStale (engine.mono, true, false);

    // Has to follow the loop above: it looks through engine.bandSelected for any selected band and
    // would otherwise decide from the old selection.
    applySoloState (engine);
}

// The four switches go to setBandMode together whichever of them changed, so a call always passes
// the band's complete mode.
void bandMode (ProductHookContext& c, std::int32_t b)
{
    const bool active = takeBool (c, P::bandIndex (b, P::bandActive));
    const std::int32_t dynActive = takeInt (c, P::bandIndex (b, P::bandDynActive));
    const bool split = takeBool (c, P::bandIndex (b, P::bandDynSplit));
    const bool lookahead = takeBool (c, P::bandIndex (b, P::bandDynLookahead));
    dsp::setBandMode (c.engine, b, active, dynActive, split, lookahead);
    // Comes after setBandMode because the latency reported to the host is read from the engine in
    // its new mode.
    updateHostLatency (c);
}

void bandDynamics (ProductHookContext& c, std::int32_t b)
{
    // The top end of the ratio's range travels as a flag of its own beside the number, so
    // setBandDynamics can tell it from an ordinary high ratio.
    const bool atMaximum = parameter (c, P::bandIndex (b, P::bandDynRatio)).isAtMaximum();
    const std::int32_t releaseType = takeInt (c, P::bandIndex (b, P::bandDynReleaseType));
    const std::int32_t direction = takeInt (c, P::bandIndex (b, P::bandDynDirection));
    const double ratio = takeValue (c, P::bandIndex (b, P::bandDynRatio));
    const double attack = takeValue (c, P::bandIndex (b, P::bandDynAttack));
    const double release = takeValue (c, P::bandIndex (b, P::bandDynRelease));
    dsp::setBandDynamics (c.engine, b, atMaximum, releaseType, direction, ratio, attack, release);
}

// Only the bell type gets the wide range of 0.1 to 12; every other type shares the shelf range of
// 0.3 to 1.6. A Q of 5 is therefore within the limits for a bell and outside them for the rest.
// The snap list changes with the range, from entry 1 for a bell or entry 0 otherwise.
void qLimits (ProductHookContext& c, std::int32_t b)
{
    const std::int32_t type = takeInt (c, P::bandIndex (b, P::bandType));
    const std::int32_t qIndex = P::bandIndex (b, P::bandQ);
    const bool bell = type == P::bell;
    parameter (c, qIndex).setLimitedRange (kQDecimals, bell ? kBellQMinimum : kShelfQMinimum,
                                           bell ? kBellQMaximum : kShelfQMaximum,
                                           bell ? kBellQDefault : kShelfQDefault);
    // Lists made at construction: no lock, file or parsing here.
    if (auto list = c.state.bandQSnapLists[(size_t) b][bell ? 1 : 0])
        parameter (c, qIndex).setSnapList (std::move (list));
    else
        c.processor.getStateManager().loadSnapValues (qIndex, bell ? ProductSnapTexts::bellQ : ProductSnapTexts::shelfQ, false);
}

// Remembers whether the band's Q or frequency moved while the link was 1, and passes the moved
// ones on when the link next goes from 0 to 1. Example: linked, Q goes from 1.0 to 2.0 and sets
// the moved flag; the link goes to 0 and the flag stays; back at 1, the sidechain Q receives the
// band's Q and the flag is cleared. Moving Q back to 1.0 before that does not clear the flag.
void linkBookkeeping (ProductHookContext& c, std::int32_t b)
{
    auto& s = c.state;
    const auto i = (size_t) b;
    const auto& recallCount = c.processor.getStateManager().stateRecalls;
    // Loaded before the parameters and compared again after them: only an even count that is the
    // same on both sides shows that no recall overlapped the reads.
    const auto recalls = recallCount.load();
    const double freq = takeValue (c, P::bandIndex (b, P::bandFreq));
    const double q = parameter (c, P::bandIndex (b, P::bandQ)).getRoundedValue();
    const std::int32_t link = parameter (c, P::bandIndex (b, P::bandSCType)).getIntValue();
    // Values that a recall set together are no move: start again from them. A recall still being
    // applied (odd count), or one that began while these were read on this thread (a block's hook
    // runs beside the message thread's recall), may have given any mix of its values and the ones
    // before: none of them counts either.
    std::atomic_thread_fence (std::memory_order_acquire);
    if (recalls != s.seenStateRecalls || (recalls & 1u) != 0 || recallCount.load (std::memory_order_relaxed) != recalls)
    {
        // Takes the present values as the new baseline and drops pending moves. If a recall is
        // still running, its odd count is stored, so the first call after it ends sees a different
        // count and synchronises once more.
        syncLinkBookkeeping (c);
        return;
    }

    if (link == 1)
    {
        // Compared before the last values are overwritten below. Once set, the flag stays set
        // until it is handed over or the bookkeeping is synchronised.
        s.bandQMovedWhileLinked[i] = s.bandQMovedWhileLinked[i] || q != s.lastBandQ[i];
        s.bandFreqMovedWhileLinked[i] = s.bandFreqMovedWhileLinked[i] || freq != s.lastBandFreq[i];
    }
    // Updated with the link at 0 as well, so a move made and seen while unlinked is not counted
    // when the link returns to 1.
    s.lastBandQ[i] = q;
    s.lastBandFreq[i] = freq;

    // Only a direct step from 0 to 1 hands values over; a repeated call with the link already at 1
    // does not.
    if (s.lastSidechainLink[i] == 0 && link == 1)
    {
        // Linking again hands the band's moved settings to the sidechain filter, as a user change.
        if (s.bandQMovedWhileLinked[i])
        {
            s.bandQMovedWhileLinked[i] = false;
            c.processor.setParameterFromHook (P::bandIndex (b, P::bandSCQ),
                                              parameter (c, P::bandIndex (b, P::bandQ)).getNormalisedValue());
        }
        if (s.bandFreqMovedWhileLinked[i])
        {
            s.bandFreqMovedWhileLinked[i] = false;
            c.processor.setParameterFromHook (P::bandIndex (b, P::bandSCFreq),
                                              parameter (c, P::bandIndex (b, P::bandFreq)).getNormalisedValue());
        }
    }
    // Stored last because the test above needs the link value of the previous call.
    s.lastSidechainLink[i] = link;
}

// f and scF arrive as fractions of the host rate and are divided by the engine's factor, which
// makes them fractions of the rate times that factor. For 1000 Hz at 48000 Hz, f is about 0.0208,
// and with a factor of 2 the design gets about 0.0104.
template <typename T>
void designEngineBand (dsp::EngineT<T>& engine, std::int32_t b, std::int32_t shape, bool unlinked, double f, double q,
                       double gain, double scF, double scQ, double threshold)
{
    // A factor of zero or less counts as 1, which keeps the divisions below defined.
    const double factor = engine.factor > 0 ? (double) engine.factor : 1.0;
    dsp::designBandFilter (engine.core, b, shape, unlinked, false, f / factor, q, gain, scF / factor, scQ, threshold);
    markCurvesStale (engine, true, true);
}

void bandDesign (ProductHookContext& c, std::int32_t b)
{
    // Runs before the sidechain frequency and Q are read, since it may set both of them.
    linkBookkeeping (c, b);

    // Both frequencies are divided by this rate, so the processor needs its sample rate before a
    // band is designed.
    const double fs = c.processor.getCurrentSampleRate();
    const double scF = takeValue (c, P::bandIndex (b, P::bandSCFreq)) / fs;
    const double f = parameter (c, P::bandIndex (b, P::bandFreq)).getRoundedValue() / fs;
    const double q = takeValue (c, P::bandIndex (b, P::bandQ));
    const std::int32_t shape = parameter (c, P::bandIndex (b, P::bandType)).getIntValue();
    const double gain = takeValue (c, P::bandIndex (b, P::bandGain));
    const double scQ = takeValue (c, P::bandIndex (b, P::bandSCQ));
    const bool unlinked = takeInt (c, P::bandIndex (b, P::bandSCType)) == 0;
    const double threshold = takeValue (c, P::bandIndex (b, P::bandDynThreshold));

    // Both engines get the same design whichever is in use, so a change between stereo and mono
    // finds the bands up to date.
    designEngineBand (c.engine.stereo, b, shape, unlinked, f, q, gain, scF, scQ, threshold);
    designEngineBand (c.engine.mono, b, shape, unlinked, f, q, gain, scF, scQ, threshold);
}
} // namespace

// Solo takes effect only when it is switched on and at least one band is selected. With solo on
// and nothing selected, both engines run with solo off; the first selected band then turns it on
// through selectionAndSolo.
void applySoloState (dsp::DspEngine& engine)
{
    bool anySelected = false;
    for (const bool s : engine.bandSelected)
        anySelected = anySelected || s;
    const bool soloActive = engine.solo && anySelected;
    applyCoreSolo (engine.stereo, soloActive);
    applyCoreSolo (engine.mono, soloActive);
}

// Makes the current link, Q and frequency of each band the baseline for linkBookkeeping, and
// forgets moves that have not been handed over.
void syncLinkBookkeeping (ProductHookContext& c) noexcept
{
    auto& s = c.state;
    // Stored before the values are read: a recall that starts during the loop leaves a newer count
    // behind, and the next linkBookkeeping call then synchronises again.
    s.seenStateRecalls = c.processor.getStateManager().stateRecalls.load();
    for (std::int32_t b = 0; b < dsp::kBandCount; ++b)
    {
        const auto i = (size_t) b;
        s.lastSidechainLink[i] = parameter (c, P::bandIndex (b, P::bandSCType)).getIntValue();
        s.lastBandQ[i] = parameter (c, P::bandIndex (b, P::bandQ)).getRoundedValue();
        s.lastBandFreq[i] = parameter (c, P::bandIndex (b, P::bandFreq)).getRoundedValue();
        s.bandQMovedWhileLinked[i] = false;
        s.bandFreqMovedWhileLinked[i] = false;
    }
}

std::int32_t engineLatency (const dsp::DspEngine& engine) noexcept
{
    return dsp::totalLatency (engine);
}

void updateHostLatency (ProductHookContext& c)
{
    c.processor.setPluginLatency (engineLatency (c.engine));
}

void bandParameterChanged (ProductHookContext& c, std::int32_t index)
{
    if (index < 0 || index >= P::numBands * P::perBand)
        return;
    // Each band owns a run of perBand consecutive indices, so the quotient is the band and the
    // remainder the parameter: 2 * perBand + bandType gives band 2 and bandType.
    const std::int32_t b = index / P::perBand;
    switch (index % P::perBand)
    {
        case P::bandSelected:
            selectionAndSolo (c);
            break;
        case P::bandActive:
        case P::bandDynLookahead:
        case P::bandDynActive:
        case P::bandDynSplit:
            bandMode (c, b);
            break;
        case P::bandDynDirection:
        case P::bandDynRatio:
        case P::bandDynAttack:
        case P::bandDynReleaseType:
        case P::bandDynRelease:
            bandDynamics (c, b);
            break;
        case P::bandType:
            // The limits come first so that bandDesign reads the Q under the range of the new
            // type.
            qLimits (c, b);
            bandDesign (c, b);
            break;
        default: // gain, Q, frequency, sidechain Q, frequency and link, threshold
            bandDesign (c, b);
            break;
    }
}

void productParameterChanged (ProductHookContext& c, std::int32_t index)
{
    if (index < 0 || index >= P::count)
        return;
    // Band parameters fill the indices below hpSelected; everything from there on belongs to the
    // global hook.
    if (index < P::hpSelected)
        bandParameterChanged (c, index);
    else
        globalParameterChanged (c, index);
}
// Builds both lists through the Q parameter itself: each text is loaded into it and the resulting
// values are copied out. Entry 0 is the shelf list and entry 1 the bell list, the order qLimits
// relies on.
void prepareBandQSnapLists (ProductHookContext& c)
{
    // The configuration's own entry for a band's Q wins over both built-in lists, as at start.
    auto& state = c.processor.getStateManager();
    for (std::int32_t b = 0; b < P::numBands; ++b)
    {
        const std::int32_t qIndex = P::bandIndex (b, P::bandQ);
        auto& lists = c.state.bandQSnapLists[(size_t) b];
        state.loadSnapValues (qIndex, ProductSnapTexts::shelfQ, true);
        lists[0] = parameter (c, qIndex).getSnapValues();
        state.loadSnapValues (qIndex, ProductSnapTexts::bellQ, true);
        lists[1] = parameter (c, qIndex).getSnapValues();
        // After the two loads the parameter holds the result of the bell load whatever the band's
        // type, so the list that fits the current type is put back.
        parameter (c, qIndex).setSnapList (lists[parameter (c, P::bandIndex (b, P::bandType)).getIntValue() == P::bell ? 1 : 0]);
    }
}
} // namespace vantrel
