// Band-mode derivation, the detector resets a switch causes, the display smoothers at rest, the
// lookahead flag, and the latency lines that follow the lookahead delay.
#include "dsp/engine/BandModes.h"

#include "dsp/engine/DspEngine.h"
#include "dsp/engine/EnginePreparation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vantrel::dsp;

namespace
{

// Prepares an engine the way the tests here need it: both inner engines get the same quality
// before the sample rate is set, and the reset comes last. A test that changes a quality
// afterwards has to call setEngineSampleRate again, as LatencyIsThatOfTheActiveEngine does.
std::unique_ptr<DspEngine> makePreparedEngine (double fs = 44100.0, std::int32_t quality = qualityInsaneMinus)
{
    auto engine = std::make_unique<DspEngine>();
    constructDspEngine (*engine);
    engine->stereo.quality = quality;
    engine->mono.quality = quality;
    setEngineSampleRate (*engine, fs);
    resetDspEngine (*engine);
    return engine;
}

// Marks a detector so that a reset shows.
template <typename T>
void dirty (BandDetectorT<T>& d) { d.gainState = T (0.25); }
// Holds only as a pair with dirty(): a detector nobody marked may read 1.0 too, so mark first,
// then switch. Both 0.25 and 1.0 are exact in float and double, which makes the plain comparison
// sound.
template <typename T>
bool wasReset (const BandDetectorT<T>& d) { return d.gainState == T (1.0); }

} // namespace

TEST (BandModes, ModeFromTheThreeSwitches)
{
    struct Case { bool active; std::int32_t dynActive; bool split; std::int32_t mode; };
    // An inactive band wins over the other two switches. For an active band, 1 selects a dynamic
    // mode and split decides between own and linked, 2 is sticky, and other values such as 7 or -1
    // fall back to static.
    const Case cases[] = {
        { false, 1, true, bandInactive }, { true, 0, true, bandStatic },    { true, 2, false, bandSticky },
        { true, 1, true, bandDynamicOwn }, { true, 1, false, bandDynamicLinked }, { true, 7, true, bandStatic },
        { true, -1, false, bandStatic },
    };
    // One engine serves all the cases, so each row also tests the move from the row before: the
    // static row with 7 follows the linked one and must clear the dynamic set's flag again.
    auto engine = makePreparedEngine();
    for (const auto& c : cases)
    {
        EXPECT_EQ (bandModeFor (c.active, c.dynActive, c.split), c.mode);
        setBandMode (*engine, 2, c.active, c.dynActive, c.split, false);
        EXPECT_EQ (engine->mono.core.bank.bandMode[2], c.mode);
        EXPECT_EQ (engine->stereo.core.bank.bandMode[2], c.mode);
        EXPECT_EQ (engine->mono.core.staticSet.active[2], c.active);
        // Relies on the numeric order of the mode constants: sticky, own and linked must stay
        // above inactive and static.
        EXPECT_EQ (engine->mono.core.bank.dynamicSet.active[2], c.mode >= bandSticky);
    }
}

TEST (BandModes, SwitchingResetsOnlyTheDetectorSwitchedTo)
{
    auto engine = makePreparedEngine();
    auto& bank = engine->stereo.core.bank;

    dirty (bank.ownDetectors[1]);
    setBandMode (*engine, 1, true, 1, true, false); // → 3
    EXPECT_TRUE (wasReset (bank.ownDetectors[1]));

    // The first switch put the gain state back to 1.0, so it has to be marked again before the
    // repeated call can show that nothing happens.
    dirty (bank.ownDetectors[1]);
    setBandMode (*engine, 1, true, 1, true, false); // 3 again: no reset
    EXPECT_FALSE (wasReset (bank.ownDetectors[1]));

    dirty (bank.wideLinkedDetectors[1]);
    setBandMode (*engine, 1, true, 1, false, false); // 3 → 4
    EXPECT_TRUE (wasReset (bank.wideLinkedDetectors[1]));
    // The own detector still carries the 0.25 from the second marking: leaving a mode does not
    // touch its detector. That leftover also serves the last step, where switching back must clear
    // it without a new marking.
    EXPECT_FALSE (wasReset (bank.ownDetectors[1]));

    setBandMode (*engine, 1, true, 1, true, false); // 4 → 3
    EXPECT_TRUE (wasReset (bank.ownDetectors[1]));
}

TEST (BandModes, DisplaySmoothersRestWhenTheLastDynamicsGo)
{
    auto engine = makePreparedEngine();
    auto& bank = engine->mono.core.bank;
    auto stir = [&bank]
    {
        for (auto& m : bank.detectorMeters)
            m.held = -12.0;
        for (auto& m : bank.envelopeStates)
            m.held = -3.0;
    };
    // A single value off its resting level makes this false, so a false result shows that no full
    // reset ran, not that every smoother was left alone.
    auto atRest = [&bank]
    {
        for (std::size_t k = 0; k < bank.detectorMeters.size(); ++k)
            if (bank.detectorMeters[k].held != -200.0 || bank.envelopeStates[k].held != 0.0)
                return false;
        return true;
    };

    setBandMode (*engine, 0, true, 1, true, false);
    setBandMode (*engine, 3, true, 1, false, false);
    stir();
    setBandMode (*engine, 0, false, 1, true, false); // band 3 stays dynamic
    EXPECT_FALSE (atRest());
    // The wide band has to become dynamic before band 3 turns static; in the other order band 3
    // would be the last to go and the smoothers would already rest.
    setBandMode (*engine, kWideBand, true, 1, false, false);
    setBandMode (*engine, 3, true, 0, false, false); // the wide band stays dynamic
    EXPECT_FALSE (atRest());
    setBandMode (*engine, kWideBand, true, 0, false, false); // the last dynamics go
    EXPECT_TRUE (atRest());
    // atRest compares the held values only; this looks at one more field of the resting state.
    EXPECT_EQ (bank.envelopeStates[4].x1.left, 1.0);

    stir();
    setBandMode (*engine, 2, true, 2, false, true); // sticky: never dynamic, nothing to rest from
    EXPECT_FALSE (atRest());
}

TEST (BandModes, StickyBandsCountForTheWideBandButNeverLookAhead)
{
    auto engine = makePreparedEngine();
    auto& bank = engine->mono.core.bank;
    // With fixed latency on, the total would include the lookahead part whatever the bands need,
    // and the 187 below could not show that it is absent.
    engine->mono.core.fixedLatency = false;
    engine->stereo.core.fixedLatency = false;
    setEngineSampleRate (*engine, 44100.0);

    setBandMode (*engine, 4, true, 2, true, true);
    EXPECT_EQ (bank.bandMode[4], bandSticky);
    EXPECT_TRUE (bank.dynamicSet.active[4]);
    EXPECT_FALSE (bank.lookaheadNeeded);
    EXPECT_TRUE (std::isfinite (bank.detectorLevelNorms[kWideBand]));
    EXPECT_GT (bank.detectorLevelNorms[kWideBand], 0.0);
    EXPECT_EQ (totalLatency (*engine), 187);
}

TEST (BandModes, WideBandTouchesNoBandFilterSet)
{
    auto engine = makePreparedEngine();
    auto& core = engine->stereo.core;
    const auto staticActive = core.staticSet.active;
    const auto dynamicActive = core.bank.dynamicSet.active;
    const auto modes = core.bank.bandMode;

    // Passing false for active does not keep the wide band's dynamics off: only the dynamics
    // switch decides here.
    setBandMode (*engine, kWideBand, false, 1, true, true);
    EXPECT_EQ (core.bank.wideDynamics, 1);
    EXPECT_EQ (core.staticSet.active, staticActive);
    EXPECT_EQ (core.bank.dynamicSet.active, dynamicActive);
    EXPECT_EQ (core.bank.bandMode, modes);
    EXPECT_TRUE (core.bank.ownDetectors[kWideBand].lookahead);
    for (const auto& d : core.bank.wideLinkedDetectors)
        EXPECT_TRUE (d.lookahead); // the linked detectors follow the wide band
    EXPECT_TRUE (core.bank.lookaheadNeeded);

    // The lookahead argument is still true, but a detector that is not in use creates no need.
    setBandMode (*engine, kWideBand, false, 0, true, true);
    EXPECT_EQ (core.bank.wideDynamics, 0);
    EXPECT_FALSE (core.bank.lookaheadNeeded);
}

TEST (BandModes, LookaheadNeedFollowsTheDetectorInUse)
{
    auto engine = makePreparedEngine();
    auto& bank = engine->mono.core.bank;
    setBandMode (*engine, 0, true, 1, true, true); // own detector, looking ahead
    EXPECT_TRUE (bank.lookaheadNeeded);
    // The band's own lookahead argument is true here and still has no effect, because a linked
    // band does not use its own detector.
    setBandMode (*engine, 0, true, 1, false, true); // linked: follows the wide band's flag (off)
    EXPECT_FALSE (bank.lookaheadNeeded);
    setBandMode (*engine, kWideBand, true, 0, false, true); // wide dynamics off: flag set, not in use
    EXPECT_TRUE (bank.lookaheadNeeded);                    // band 0 in mode 4 now looks ahead
    // The wide band's flag stays set; the need ends because its last user, band 0, is gone.
    setBandMode (*engine, 0, false, 1, false, true);
    EXPECT_FALSE (bank.lookaheadNeeded);
}

TEST (BandModes, LatencyFollowsTheLookaheadDelay)
{
    struct Case { std::int32_t quality; std::int32_t compensation; std::int32_t dryWithLookahead; };
    // Each row adds up to the same total of 210 samples: 16 + 171 + 23, 3 + 184 + 23 or 0 + 187 +
    // 23. The compensation fills up what a quality lacks, and 23 is the lookahead part at 44.1
    // kHz.
    const Case cases[] = { { 0, 16, 171 + 23 }, { 1, 3, 184 + 23 }, { 3, 3, 184 + 23 }, { 2, 0, 187 + 23 }, { 4, 0, 187 + 23 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.quality);
        auto engine = makePreparedEngine (44100.0, c.quality);
        auto& e = engine->stereo;

        // Fixed latency on (the default): lookahead switching changes nothing.
        EXPECT_EQ (totalLatency (*engine), 210);
        setBandMode (*engine, 0, true, 1, true, true);
        EXPECT_EQ (totalLatency (*engine), 210);
        setBandMode (*engine, 0, true, 1, true, false);
        EXPECT_EQ (totalLatency (*engine), 210);
        // Lookahead was just switched off, yet the dry line keeps its 23 samples, since fixed
        // latency reserves them.
        EXPECT_EQ (e.dryMain.length, static_cast<std::uint32_t> (c.dryWithLookahead));
        EXPECT_EQ (engine->compensationPairs.length, static_cast<std::uint32_t> (c.compensation));

        // Fixed latency off: the lookahead part comes and goes with the need.
        e.core.fixedLatency = false;
        engine->mono.core.fixedLatency = false;
        // The flags were written directly into the cores, so the lines keep their old lengths
        // until this call.
        updateLatency (*engine);
        EXPECT_EQ (totalLatency (*engine), 187);
        setBandMode (*engine, 0, true, 1, true, true);
        EXPECT_EQ (totalLatency (*engine), 210);
        EXPECT_EQ (engine->totalLatencyLine.length, 210u);
        EXPECT_EQ (e.dryMain.length, static_cast<std::uint32_t> (c.dryWithLookahead));
        EXPECT_EQ (engine->compensation.length, static_cast<std::uint32_t> (c.compensation));
        setBandMode (*engine, 0, true, 1, true, false);
        EXPECT_EQ (totalLatency (*engine), 187);
        // Only the dry line and the total give up the 23 samples. For quality 0 the dry line falls
        // from 194 to 171, which with the compensation of 16 makes 187.
        EXPECT_EQ (e.dryMain.length, static_cast<std::uint32_t> (c.dryWithLookahead - 23));
        EXPECT_EQ (engine->totalLatencyLine.length, 187u);
    }
}

TEST (BandModes, LatencyIsThatOfTheActiveEngine)
{
    auto engine = makePreparedEngine();
    engine->mono.quality = qualityEco;
    engine->channelMode = channelMono;
    // A changed quality needs the full rate setup, while the changes of channel mode and path
    // below only choose between engines already set up, so updateLatency is enough.
    setEngineSampleRate (*engine, 44100.0);
    EXPECT_EQ (engine->compensation.length, 16u); // the mono engine at factor 2
    engine->channelMode = channelStereo;
    updateLatency (*engine);
    EXPECT_EQ (engine->compensation.length, 0u); // the stereo engine at factor 8
    // The per-channel path makes the mono engine count although the channel mode is still stereo,
    // so its 16 samples return.
    engine->perChannelPath = true;
    updateLatency (*engine);
    EXPECT_EQ (engine->compensation.length, 16u);
}

TEST (BandModes, UnknownBandsAreIgnored)
{
    auto engine = makePreparedEngine();
    for (const std::int32_t band : { -1, 7, 100 })
        setBandMode (*engine, band, true, 1, true, true);
    for (auto m : engine->mono.core.bank.bandMode)
        EXPECT_EQ (m, bandInactive);
    // An index out of range must not be taken for the wide band either, which is handled apart
    // from the bands checked above.
    EXPECT_EQ (engine->mono.core.bank.wideDynamics, 0);
    EXPECT_FALSE (engine->mono.core.bank.lookaheadNeeded);
}
