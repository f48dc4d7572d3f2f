// The parameter hook for the high-pass and low-pass filters, the wide band and the global
// parameters (indices 108..138).
#include "product/processor/ProductParameterHook.h"

#include "dsp/design/DynamicsTiming.h"
#include "dsp/design/EqResponse.h"
#include "dsp/engine/BandModes.h"
#include "dsp/engine/DelayLines.h"
#include "dsp/engine/EnginePreparation.h"
#include "product/processor/PassFilterDesign.h"
#include "product/processor/ProductAnalysis.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/QualityMode.h"

#include <algorithm>
#include <array>

namespace vantrel
{
namespace
{
using namespace hookdetail;
namespace P = ProductParams;

// Designs both filters for one engine and works out the auto gain after each of them, so the gain
// never lags behind a filter already replaced. The engine's factor goes along with the host rate.
template <typename T>
void passFilters (dsp::EngineT<T>& engine, const SlopePrototypeTable& slopes, double fs, double hp, bool hpOn,
                  std::int32_t hpSlope, double lp, bool lpOn, std::int32_t lpSlope)
{
    designHighPass (engine.core, slopes, hpOn, hpSlope, hp, fs, engine.factor);
    dsp::computeAutoGain (engine.core);
    designLowPass (engine.core, slopes, lpOn, lpSlope, lp, fs, engine.factor);
    dsp::computeAutoGain (engine.core);
    markCurvesStale (engine, true, false);
}

// Any change to either filter designs both again, because the two frequencies are checked against
// each other.
void highAndLowPass (ProductHookContext& c)
{
    // Each frequency is limited on one side only: the high-pass from above and the low-pass from
    // below.
    double hp = std::min (kHighPassMaximumHz, takeValue (c, P::hpFreq));
    double lp = std::max (kLowPassMinimumHz, takeValue (c, P::lpFreq));
    const bool hpOn = takeBool (c, P::hpActive);
    const bool lpOn = takeBool (c, P::lpActive);
    // Crossed filters would leave hardly any signal, so their frequencies are exchanged: a
    // high-pass at 3000 and a low-pass at 500 become 500 and 3000. The limits above still hold,
    // since the new high-pass value is below the old one and the new low-pass value above the old
    // one. Slopes stay with their filters, and with one filter off nothing is exchanged.
    if (hpOn && lpOn && lp < hp)
        std::swap (hp, lp);
    const std::int32_t hpSlope = slopeForType (takeInt (c, P::hpType));
    const std::int32_t lpSlope = slopeForType (takeInt (c, P::lpType));
    const double fs = c.processor.getCurrentSampleRate();
    // A filter switched on or off or to another slope changes the road at once; a new frequency glides.
    const std::array<std::int32_t, 4> switches { hpOn ? 1 : 0, hpSlope, lpOn ? 1 : 0, lpSlope };
    // On/off states and slopes of the last call. A negative first entry means none are recorded
    // yet, so the first design asks for no declick; afterwards that entry is 0 or 1.
    auto& known = c.state.declick.passFilters;
    if (known[0] >= 0 && switches != known)
        c.state.declick.request();
    // Recorded after the comparison, and on every call, so the next change is judged against this
    // one.
    known = switches;
    passFilters (c.engine.stereo, c.state.slopes, fs, hp, hpOn, hpSlope, lp, lpOn, lpSlope);
    passFilters (c.engine.mono, c.state.slopes, fs, hp, hpOn, hpSlope, lp, lpOn, lpSlope);
}

// The wide band gets its gain and threshold written straight into the core, without a filter
// design.
template <typename T>
void wideGainAndThreshold (dsp::EngineT<T>& engine, double gain, double threshold)
{
    auto& core = engine.core;
    core.bandGains[dsp::kWideBand] = gain;
    // The reciprocal is stored beside the threshold and both must change together; a threshold of
    // 0.5 gives 2.0. The threshold must not be zero.
    core.bank.invThresholds[dsp::kWideBand] = 1.0 / threshold;
    core.bank.thresholds[dsp::kWideBand] = threshold;
    dsp::computeAutoGain (core);
    markCurvesStale (engine, true, true);
}

template <typename T>
void setBypass (dsp::EngineT<T>& engine, bool on) noexcept
{
    engine.bypass = on;
    if (on)
    {
        // Output gain and loudness ratio are captured when bypass is set, so later changes to
        // either leave the frozen copies alone. Switching bypass off does not touch the copies.
        engine.frozenOutputGain = engine.outputGain;
        engine.frozenLoudnessRatio = engine.loudnessRatio;
    }
}

template <typename T>
void setOutput (dsp::EngineT<T>& engine, double gain, double dry) noexcept
{
    engine.core.dryMix = dry;
    engine.outputGain = gain;
    // Gain and dry mix leave the band curves as they are, so this single flag is set instead of
    // calling markCurvesStale.
    engine.curveGrids[1].stale[0] = true;
}

template <typename T>
void setAutoGain (dsp::EngineT<T>& engine, bool on)
{
    auto& core = engine.core;
    // Only the step from off to on needs a computation. The flag is set first so that
    // computeAutoGain already runs with auto gain on.
    if (! core.autoGainOn && on)
    {
        core.autoGainOn = true;
        dsp::computeAutoGain (core);
    }
    else
    {
        core.autoGainOn = on;
    }
    engine.curveGrids[1].stale[0] = true;
}

// The engine and its filter bank each hold a copy of this switch, and the two have to stay equal.
template <typename T>
void setSidechainMode (dsp::EngineT<T>& engine, bool internalFiltered) noexcept
{
    engine.scFilterOn = internalFiltered;
    engine.core.bank.scFilterOn = internalFiltered;
}

// Changes the setting and, where the delay depends on it, the length of the dry lines, which must
// match the delay of the processed path.
template <typename T>
void setFixedLatency (dsp::EngineT<T>& engine, bool on)
{
    auto& core = engine.core;
    // With lookahead needed, only the flag changes; the dry lines keep their length and contents.
    if (core.bank.lookaheadNeeded)
    {
        core.fixedLatency = on;
        return;
    }
    // An unchanged setting must not resize the lines, as that would disturb the dry signal for
    // nothing.
    if (core.fixedLatency == on)
        return;
    // Set before the length is worked out, so that the delay functions below see the engine with
    // its new setting.
    core.fixedLatency = on;
    const auto dryLength = (std::uint32_t) (dsp::resamplerDelay (engine) + dsp::lookaheadPart (engine));
    dsp::resizeDelayLine (engine.dryMain, dryLength);
    dsp::resizeDelayLine (engine.drySidechain, dryLength);
    // The alignment line is emptied when the setting goes on, so it does not start with samples
    // from before the switch.
    if (on && engine.alignmentOn)
        dsp::clearDelayLine (engine.alignmentLine);
}

template <typename T>
void restartAnalyzer (dsp::EngineT<T>& engine) noexcept
{
    // An engine without analysis data has nothing to restart.
    if (engine.analysis == nullptr)
        return;
    auto& analyzer = engine.analysis->analyzer;
    analyzer.resetFeeding();
    for (auto& h : analyzer.histograms)
        h.clear();
}

// Changes the mode flag and the auto gain only; the filters themselves are designed again later,
// through the changed bits that the filterMode case sets. Returns whether the mode changed.
template <typename T>
bool setSurgical (dsp::EngineT<T>& engine, bool surgical)
{
    if (engine.core.surgical == surgical)
        return false;
    engine.core.surgical = surgical;
    dsp::computeAutoGain (engine.core);
    return true;
}

// Mode 4 is treated like analyzerOff when deciding whether the analyzer has to restart.
bool isHiddenOrOff (std::int32_t mode) noexcept
{
    return mode == dsp::analyzerOff || mode == 4;
}
} // namespace

// Parameters that act together share a case and are all read again when one of them changes, so
// the engine gets a complete set whatever order changes arrive in. Settings go to both the stereo
// and the mono engine, with few exceptions such as stereoLink and the analyzer restart.
void globalParameterChanged (ProductHookContext& c, std::int32_t index)
{
    auto& engine = c.engine;
    switch (index)
    {
        case P::hpActive:
        case P::hpFreq:
        case P::hpType:
        case P::lpActive:
        case P::lpFreq:
        case P::lpType:
            highAndLowPass (c);
            break;

        case P::wideGain:
        case P::wideDynThreshold:
        {
            const double gain = takeValue (c, P::wideGain);
            const double threshold = takeValue (c, P::wideDynThreshold);
            wideGainAndThreshold (engine.stereo, gain, threshold);
            wideGainAndThreshold (engine.mono, gain, threshold);
            break;
        }

        case P::wideDynActive:
        case P::wideDynLookahead:
        {
            const bool dynamics = takeBool (c, P::wideDynActive);
            const bool lookahead = takeBool (c, P::wideDynLookahead);
            // The wide band has no switches for active and split, so both are passed as true; only
            // dynamics and lookahead vary.
            dsp::setBandMode (engine, dsp::kWideBand, true, dynamics ? 1 : 0, true, lookahead);
            updateHostLatency (c);
            break;
        }

        case P::wideDynRatio:
        case P::wideDynAttack:
        case P::wideDynDirection:
        case P::wideDynReleaseType:
        case P::wideDynRelease:
        {
            const bool atMaximum = parameter (c, P::wideDynRatio).isAtMaximum();
            const std::int32_t releaseType = takeInt (c, P::wideDynReleaseType);
            const std::int32_t direction = takeInt (c, P::wideDynDirection);
            const double ratio = takeValue (c, P::wideDynRatio);
            const double attack = takeValue (c, P::wideDynAttack);
            const double release = takeValue (c, P::wideDynRelease);
            dsp::setBandDynamics (engine, dsp::kWideBand, atMaximum, releaseType, direction, ratio, attack, release);
            break;
        }

        case P::bypass:
        {
            const bool on = parameter (c, index).getBoolValue();
            setBypass (engine.stereo, on);
            setBypass (engine.mono, on);
            break;
        }

        case P::delta:
        {
            const bool on = parameter (c, index).getBoolValue();
            // Delta is kept in each engine and again in its core, so four flags change together.
            engine.stereo.delta = engine.mono.delta = on;
            engine.stereo.core.delta = engine.mono.core.delta = on;
            break;
        }

        case P::dryMix:
        case P::outputGain:
        {
            const double gain = takeValue (c, P::outputGain);
            // The parameter is a percentage and the engine takes a fraction: 25 becomes 0.25.
            const double dry = takeValue (c, P::dryMix) / 100.0;
            setOutput (engine.stereo, gain, dry);
            setOutput (engine.mono, gain, dry);
            break;
        }

        case P::eqAutoGain:
        {
            const bool on = parameter (c, index).getBoolValue();
            setAutoGain (engine.stereo, on);
            setAutoGain (engine.mono, on);
            break;
        }

        case P::quality:
            setQualityMode (c, parameter (c, index).getIntValue());
            break;

        case P::channels:
        {
            const std::int32_t mode = parameter (c, index).getIntValue();
            // Compared before the new mode is stored, so setting the same mode again asks for no
            // declick.
            if (mode != engine.channelMode)
                c.state.declick.request();
            engine.channelMode = mode;
            engine.stereo.core.stereoLink = mode == dsp::channelStereo;
            break;
        }

        case P::analyzerMode:
        {
            const std::int32_t mode = parameter (c, index).getIntValue();
            // Restarts only when the analyzer goes from hidden or off to shown. Changing between
            // two shown modes keeps the histograms collected so far.
            if (mode != c.state.analyzerMode && isHiddenOrOff (c.state.analyzerMode) && ! isHiddenOrOff (mode))
            {
                // Only the engine now in use is restarted; the other keeps its analyzer data.
                if (dsp::monoEngineActive (engine))
                    restartAnalyzer (engine.mono);
                else
                    restartAnalyzer (engine.stereo);
            }
            c.state.analyzerMode = mode;
            break;
        }

        case P::sidechainMode:
        {
            const std::int32_t mode = parameter (c, index).getIntValue();
            // Mode 0 turns the internal sidechain filter on and mode 1 selects the external
            // sidechain; with another value both are off.
            setSidechainMode (engine.stereo, mode == 0);
            setSidechainMode (engine.mono, mode == 0);
            engine.externalSidechain = mode == 1;
            break;
        }

        case P::filterMode:
        {
            const bool surgical = parameter (c, index).getIntValue() != 0;
            const bool activeSurgical = dsp::monoEngineActive (engine) ? engine.mono.core.surgical
                                                                       : engine.stereo.core.surgical;
            // Leaving here when the active engine already has the mode avoids designing every
            // filter again.
            if (activeSurgical == surgical)
                break;
            // The flags have to change before the designs they affect. A changed gain reaches
            // bandDesign through the default case of bandParameterChanged, so marking that one
            // parameter is enough to design its whole band again.
            setSurgical (engine.stereo, surgical);
            setSurgical (engine.mono, surgical);
            // Every band and both filters are designed anew in the new mode by later dispatches.
            for (std::int32_t b = 0; b < P::numBands; ++b)
                parameter (c, P::bandIndex (b, P::bandGain)).setChangedBits (ParameterChangedBits::dspUpdate);
            // hpType and lpType both lead to highAndLowPass, which designs the two filters
            // together.
            parameter (c, P::hpType).setChangedBits (ParameterChangedBits::dspUpdate);
            parameter (c, P::lpType).setChangedBits (ParameterChangedBits::dspUpdate);
            break;
        }

        case P::fixedLatency:
        {
            const bool on = parameter (c, index).getBoolValue();
            // One engine that differs is enough. The check must come before setFixedLatency, which
            // makes both equal to the new value.
            if (on != engine.mono.core.fixedLatency || on != engine.stereo.core.fixedLatency)
                c.state.declick.request();
            setFixedLatency (engine.stereo, on);
            setFixedLatency (engine.mono, on);
            // The engine's latency is brought up to date before it is reported to the host.
            dsp::updateLatency (engine);
            updateHostLatency (c);
            break;
        }

        case P::analyzerSpeed:
        {
            const std::int32_t speed = parameter (c, index).getIntValue();
            // A speed outside 0 to 2 is ignored and the previous one stays in force.
            if (speed < 0 || speed > 2)
                break;
            c.state.analyzerSpeed = speed;
            setAnalyzerSpeed (engine.stereo, speed);
            setAnalyzerSpeed (engine.mono, speed);
            break;
        }

        default: // selection flags of the filters and the display ranges: the editor's alone
            break;
    }
}
} // namespace vantrel
