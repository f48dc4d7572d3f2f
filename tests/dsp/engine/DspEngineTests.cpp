// Construction defaults of the DspEngine, the delay-line resizing every part uses, the cascade
// and core initialisers, and teardown (run under AddressSanitizer for leaks and double frees).
#include "dsp/engine/DspEngine.h"

#include "dsp/engine/DelayLines.h"
#include "dsp/engine/EnginePreparation.h"
#include "dsp/engine/HalfBand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace vantrel::dsp;

namespace
{

// Hands back an engine that constructDspEngine has filled but for which no rate has been set. The
// tests here therefore start from the construction defaults, and one that needs prepared buffers
// calls setEngineSampleRate and resetDspEngine itself.
std::unique_ptr<DspEngine> makeEngine()
{
    auto engine = std::make_unique<DspEngine>();
    constructDspEngine (*engine);
    return engine;
}

// True for a section that passes its input unchanged and remembers nothing: b0 and a0 are 1, the
// other coefficients 0 and the four state values the zero of T, be that one lane or two. The
// comparison is exact, so a coefficient that is merely close to 1 or 0 fails.
template <typename T>
bool isIdentity (const BiquadSectionT<T>& s)
{
    return s.b0 == 1.0 && s.b1 == 0.0 && s.b2 == 0.0 && s.a0 == 1.0 && s.a1 == 0.0 && s.a2 == 0.0
        && s.x1 == T {} && s.x2 == T {} && s.y1 == T {} && s.y2 == T {};
}

template <typename T>
bool isIdentity (const FirstOrderSectionT<T>& s)
{
    return s.b0 == 1.0 && s.b1 == 0.0 && s.a1 == 0.0 && s.x1 == T {} && s.y1 == T {};
}

// Unlike isIdentity this looks at the coefficients alone and not at the state. It also wants b0
// and a0 at 0: a third-order section starts undesigned rather than as a pass-through.
template <typename T>
bool isAllZero (const ThirdOrderSectionT<T>& s)
{
    return s.b0 == 0.0 && s.b1 == 0.0 && s.b2 == 0.0 && s.b3 == 0.0 && s.a0 == 0.0 && s.a1 == 0.0 && s.a2 == 0.0 && s.a3 == 0.0;
}

// Checks one engine as constructDspEngine leaves it. It is a template because a DspEngine holds a
// stereo and a mono engine of different sample types, and both must start alike.
template <typename T>
void expectFreshEngine (const EngineT<T>& e)
{
    EXPECT_EQ (e.quality, qualityPrecise);
    EXPECT_EQ (e.factor, 1);
    EXPECT_EQ (e.sampleRate, 44100.0);
    EXPECT_EQ (e.outputGain, 1.0);
    EXPECT_EQ (e.loudnessRatio, 1.0);
    EXPECT_EQ (e.referenceLatency, 0);
    EXPECT_TRUE (e.scFilterOn);
    EXPECT_EQ (e.dryMain.length, 0u);

    const auto& core = e.core;
    EXPECT_TRUE (core.autoGainOn);
    EXPECT_EQ (core.autoGainFactor, 1.0);
    EXPECT_TRUE (core.fixedLatency);
    EXPECT_EQ (core.bank.coreRate, 44100.0);
    for (auto m : core.bank.bandMode)
        EXPECT_EQ (m, bandInactive);
    for (const auto& s : core.staticSet.sectionsA)
        EXPECT_TRUE (isIdentity (s));
    for (const auto& s : core.bank.detectorSections)
        EXPECT_TRUE (isIdentity (s));
    EXPECT_TRUE (isIdentity (core.lpSection));
    EXPECT_TRUE (isAllZero (core.lpThirdOrder));
    ASSERT_EQ (core.hpCascade.count, 1);
    EXPECT_TRUE (isIdentity (core.hpCascade.sections[0]));
    EXPECT_EQ (core.staticSet.hysteresis.inputScale, 125.89254117941677);

    for (const auto& d : core.bank.ownDetectors)
    {
        EXPECT_TRUE (isAllZero (d.smoothingLowPass));
        EXPECT_TRUE (isIdentity (d.fastSection));
        EXPECT_TRUE (isIdentity (d.followerA));
        EXPECT_EQ (d.gainState, T (1.0));
        EXPECT_TRUE (d.windowBuffer.empty());
        // The same default ratio in two forms: the ratio curve keeps the reciprocal, 1 / 1.1,
        // while the power curve keeps 1.1 itself.
        EXPECT_NEAR (d.ratioCurve.invRatio, 1.0 / 1.1, 1e-12);
        EXPECT_FALSE (d.ratioCurve.fixed);
        EXPECT_NEAR (d.powerCurve.power, 1.1, 1e-12);
        EXPECT_FALSE (d.powerCurveFloored.softFloor);
    }
    // The two displays start from different values: the level display at its −200 dB floor, the
    // gain-change display at 0 dB, meaning no change.
    EXPECT_EQ (core.bank.detectorMeters[0].held, -200.0);
    EXPECT_EQ (core.bank.envelopeStates[0].held, 0.0);

    // The size is asserted, not just expected, because front() and back() on an empty vector are
    // undefined.
    ASSERT_EQ (core.bank.plainWeighting.frequencies.size(), 60u);
    EXPECT_DOUBLE_EQ (core.bank.plainWeighting.frequencies.front(), 10.0);
    EXPECT_NEAR (core.bank.plainWeighting.frequencies.back(), 40000.0, 1e-9);
    ASSERT_EQ (core.cWeighting.frequencies.size(), 60u);
    EXPECT_NEAR (core.cWeighting.frequencies.back(), 20480.0, 1e-9);

    // Every stage designed; the 345-tap stages active.
    EXPECT_EQ (e.resampler2x345.down.oddCount, 172);
    // The counts are those of the taps an odd distance from the centre, the only ones besides the
    // centre that are not zero in a half-band filter. With 345 taps the centre is index 172, so
    // they sit on the odd indices and number 172. With 51 the centre is 25 and they sit on the
    // even indices 0 to 50, which makes 26; 23 taps give 12 in the same way.
    EXPECT_EQ (e.resampler2x51.down.oddCount, 26);
    EXPECT_EQ (e.resampler2x23.down.oddCount, 12);
    // The lengths follow from the centre indices 172, 25 and 11: one less, halved and rounded
    // down, which gives 85, 12 and 5.
    EXPECT_EQ (e.resampler2x345.centreDelay.length, 85u);
    EXPECT_EQ (e.resampler2x51.centreDelay.length, 12u);
    EXPECT_EQ (e.resampler2x23.centreDelay.length, 5u);
    EXPECT_EQ (e.resampler2x345.centreTap, e.resampler2x345.down.centreTap);
    // A 4x stage is two doublings in series, each with its own filter. The second can be much
    // shorter, 51 taps after 345 or 23 after 51, because the first has already confined the signal
    // to the lower half of the band.
    EXPECT_EQ (e.resampler4x345.upMain.first.oddCount, 172);
    EXPECT_EQ (e.resampler4x345.upMain.second.oddCount, 26);
    EXPECT_EQ (e.resampler4x345.down.firstDelay.length, 85u);
    EXPECT_EQ (e.resampler4x345.down.secondDelay.length, 12u);
    EXPECT_EQ (e.resampler4x51.down.first.oddCount, 26);
    EXPECT_EQ (e.resampler4x51.down.second.oddCount, 12);
    // The active-stage pointers point at members of this same engine. A plain memberwise copy of
    // an engine would leave the copy's pointers aimed at the source's stages.
    EXPECT_EQ (e.up2Main, &e.resampler2x345.upMain);
    EXPECT_EQ (e.down2, &e.resampler2x345.down);
    EXPECT_EQ (e.up4Main, &e.resampler4x345.upMain);
    EXPECT_EQ (e.down4, &e.resampler4x345.down);

    // Nothing reads the analyser yet: no analyser data.
    EXPECT_EQ (e.analysis, nullptr);
}

// The analyser data an engine is handed: an engine analyser prepared for the rate and zeroed room
// for one frame per lane.
TEST (DspEngineConstruction, AnalyserDataIsAnEngineAnalyserWithLearningRoomPerLane)
{
    for (const std::size_t lanes : { 1u, 2u })
    {
        const auto data = makeEngineAnalysis (48000.0, lanes);
        const auto& a = data->analyzer;
        EXPECT_EQ (a.scalingMode, 3);
        EXPECT_FALSE (a.rawOutput);
        EXPECT_TRUE (a.peakFall);
        EXPECT_EQ (a.statisticsMode, 1);
        EXPECT_TRUE (a.isPrepared());
        EXPECT_EQ (a.sampleRate, 48000.0);
        // Without this a frame length of 0 would let the next check pass on an empty accumulator.
        ASSERT_GT (a.frameLength(), 0);
        EXPECT_EQ (data->learnAccumulator, std::vector<float> (lanes * (std::size_t) a.frameLength(), 0.0f));
    }
}

// Pushes n zeros through the line and returns what comes out, oldest first. With n equal to the
// line's length that is its whole content once, and the line holds only zeros afterwards.
std::vector<double> readLine (DelayLine& line, std::size_t n)
{
    std::vector<double> v (n, 0.0);
    passThroughDelayLine (line, v.data(), static_cast<std::uint32_t> (n));
    return v;
}

} // namespace

TEST (DspEngineConstruction, FreshEngineHasTheDocumentedDefaults)
{
    auto engine = makeEngine();
    EXPECT_EQ (engine->channelMode, channelStereo);
    EXPECT_FALSE (engine->externalSidechain);
    EXPECT_FALSE (engine->perChannelPath);
    EXPECT_EQ (engine->totalLatencyLine.length, 0u);
    {
        SCOPED_TRACE ("stereo");
        expectFreshEngine (engine->stereo);
    }
    {
        SCOPED_TRACE ("mono");
        expectFreshEngine (engine->mono);
    }
}

// The core is initialised, designed, altered by hand and initialised again. Each altered field
// differs from its default, so a field that the second initialisation passes over shows up in the
// checks.
TEST (DspEngineConstruction, InitCoreReturnsAUsedCoreToItsInitialState)
{
    auto core = std::make_unique<ChannelCore>();
    initChannelCore (*core);
    // Designed at 192 kHz rather than the default 44.1 kHz, so that a rate left behind would show
    // in the coreRate check below.
    designChannelEngineFilters (*core, 1, 192000.0, 1.0);
    core->bank.bandMode[2] = bandDynamicOwn;
    core->staticSet.sectionsA[1].b0 = 3.0;
    core->bandGains[0] = 2.0;
    core->fixedLatency = false;
    core->bank.ownDetectors[3].gainState = 0.25;

    initChannelCore (*core);
    EXPECT_EQ (core->bank.bandMode[2], bandInactive);
    EXPECT_TRUE (isIdentity (core->staticSet.sectionsA[1]));
    EXPECT_EQ (core->bandGains[0], 1.0);
    EXPECT_TRUE (core->fixedLatency);
    EXPECT_EQ (core->bank.ownDetectors[3].gainState, 1.0);
    // The window goes back to no storage and length 0, as in a core that was never designed, so
    // the core needs designing again before its detectors can use one.
    EXPECT_TRUE (core->bank.ownDetectors[3].windowBuffer.empty());
    EXPECT_EQ (core->bank.ownDetectors[3].windowLength, 0u);
    EXPECT_TRUE (core->bank.plainWeightingPoints.points.empty());
    EXPECT_EQ (core->bank.coreRate, 44100.0);
    destroyChannelCore (*core);
}

TEST (DspEngineConstruction, CascadesStartAsIdentitySectionsWithRoomForTheLongestSlope)
{
    for (const std::int32_t n : { 0, 1, 4, 10 })
    {
        BiquadCascade c;
        initBiquadCascade (c, n);
        EXPECT_EQ (c.count, n);
        ASSERT_EQ (c.sections.size(), static_cast<std::size_t> (n));
        for (const auto& s : c.sections)
            EXPECT_TRUE (isIdentity (s));
        // The capacity holds even for a cascade of 0 sections. A steeper slope can then add
        // sections up to kMaxCascadeSections without the vector reallocating.
        EXPECT_GE (c.sections.capacity(), static_cast<std::size_t> (kMaxCascadeSections));
    }
}

TEST (DelayLineResize, KeepsTheNewestContent)
{
    struct Case { std::uint32_t newLength; std::vector<double> readsNext; };
    const Case cases[] = {
        { 5, { 0.0, 0.0, 1.0, 2.0, 3.0 } }, // lengthening: zeros ahead of a, b, c
        { 2, { 2.0, 3.0 } },                // shortening drops the oldest
        { 3, { 1.0, 2.0, 3.0 } },           // same length: nothing changes
        { 0, { 7.0 } },                     // no delay: the block passes unchanged
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.newLength);
        DelayLine line;
        resizeDelayLine (line, 3);
        std::vector<double> abc { 1.0, 2.0, 3.0 };
        passThroughDelayLine (line, abc.data(), 3);
        // A new line starts silent and delays by its length, so the three samples written come out
        // as three zeros and stay inside the line as its content.
        EXPECT_EQ (abc, (std::vector<double> { 0.0, 0.0, 0.0 }));
        const auto indexBefore = line.index;
        resizeDelayLine (line, c.newLength);
        EXPECT_EQ (line.length, c.newLength);
        if (c.newLength == 3)
        {
            EXPECT_EQ (line.index, indexBefore);
        }
        // Length 0 has no slots to read back, so readLine would return an empty vector and prove
        // nothing. A sample of 7 sent through must come out at once instead.
        if (c.newLength == 0)
        {
            std::vector<double> v { 7.0 };
            passThroughDelayLine (line, v.data(), 1);
            EXPECT_EQ (v, c.readsNext);
        }
        else
        {
            EXPECT_EQ (readLine (line, c.newLength), c.readsNext);
            // Storage is taken in whole runs of eight slots, whatever the length: lengths 5, 2 and
            // 3 must each leave a capacity divisible by 8.
            EXPECT_EQ (line.buffer.capacity() % 8, 0u);
        }
    }
}

// A delay line in blocks of every length, shorter and longer than the line, from every start: the
// same samples as one sample at a time, each `length` samples late (a two-lane line's lanes together,
// its runs swapping as pairs of doubles), and the same ring afterwards.
namespace
{
bool sameSample (double a, double b) { return a == b; }
bool sameSample (const Lanes2& a, const Lanes2& b) { return a.left == b.left && a.right == b.right; }

template <typename Line, typename T>
void expectBlocksEqualSampleBySample (T (*sampleOf) (double))
{
    // The pairs cover blocks shorter than, equal to and longer than the line. A block of 13
    // through a line of 5 goes round the ring more than twice in a single call.
    for (const std::uint32_t length : { 1u, 5u, 8u })
        for (const std::uint32_t count : { 1u, 3u, 5u, 8u, 13u })
        {
            SCOPED_TRACE (std::to_string (length) + " slots, blocks of " + std::to_string (count));
            Line blockwise, stepwise;
            resizeDelayLine (blockwise, length);
            resizeDelayLine (stepwise, length);
            // Values count up from 1 across the blocks, so each sample's value tells its position,
            // and a 0 can only be the line's initial silence.
            double next = 1.0;
            // Seven blocks make the start slot wander round the ring. In a line of 8, blocks of 3
            // start at 0, 3, 6, 1, 4, 7 and 2, and blocks of 5 add the remaining start, 5.
            for (int block = 0; block < 7; ++block)
            {
                std::vector<T> a (count), b (count);
                for (std::uint32_t i = 0; i < count; ++i, next += 1.0)
                    a[i] = b[i] = sampleOf (next);
                passThroughDelayLine (blockwise, a.data(), count);
                for (std::uint32_t i = 0; i < count; ++i)
                    passThroughDelayLine (stepwise, b.data() + i, 1);
                for (std::uint32_t i = 0; i < count; ++i)
                {
                    // g is the sample's position over all blocks. What comes out there went in at
                    // g − length and has the value g − length + 1: with 5 slots, position 7 gives
                    // 3. The test for g >= length comes first because the subtraction is unsigned
                    // and would wrap during the initial silence.
                    const std::uint32_t g = static_cast<std::uint32_t> (block) * count + i;
                    const T expected = sampleOf (g >= length ? static_cast<double> (g - length + 1) : 0.0);
                    ASSERT_TRUE (sameSample (a[i], b[i])) << "block " << block << ", sample " << i;
                    ASSERT_TRUE (sameSample (a[i], expected)) << "block " << block << ", sample " << i;
                }
                ASSERT_EQ (blockwise.index, stepwise.index);
            }
            // Compares raw slots, which works because equal indices were asserted after each
            // block. Only the first `length` slots count; storage reserved beyond them is not
            // compared.
            EXPECT_EQ (std::memcmp (blockwise.buffer.data(), stepwise.buffer.data(), sizeof (T) * length), 0);
        }
}

} // namespace

TEST (DelayLine, BlocksOfAnyLengthEqualSampleBySample)
{
    // The unary plus turns the lambda into a function pointer. Without it T could not be deduced,
    // since template deduction does not apply that conversion.
    expectBlocksEqualSampleBySample<DelayLine> (+[] (double v) { return v; });
    // The right lane is the negative of the left, so exchanged or duplicated lanes fail. The
    // expected silence is then −0.0 on the right, which sameSample accepts because == treats it as
    // 0.
    expectBlocksEqualSampleBySample<DelayLine2> (+[] (double v) { return Lanes2 (v, -v); });
}

TEST (DelayLineResize, KeepsContentWhenTheIndexIsMidway)
{
    // Written 1..5 into a line of 3: it holds 3, 4, 5 with 3 oldest, index 2.
    DelayLine line;
    resizeDelayLine (line, 3);
    std::vector<double> v { 1.0, 2.0, 3.0, 4.0, 5.0 };
    passThroughDelayLine (line, v.data(), 5);
    EXPECT_EQ (line.index, 2u);
    // The slots hold 4, 5, 3 in storage order. Growing has to start from the index, where the
    // oldest sample lies; copying in storage order would return the 3 last.
    resizeDelayLine (line, 4);
    EXPECT_EQ (readLine (line, 4), (std::vector<double> { 0.0, 3.0, 4.0, 5.0 }));
}

TEST (DelayLineResize, ReservedLinesChangeLengthInPlace)
{
    // Written 1..5 into a line of 3 (index midway), then room reserved: the content stays.
    DelayLine line;
    resizeDelayLine (line, 3);
    std::vector<double> v { 1.0, 2.0, 3.0, 4.0, 5.0 };
    passThroughDelayLine (line, v.data(), 5);
    reserveDelayLine (line, 100);
    EXPECT_EQ (line.length, 3u);
    EXPECT_GE (line.buffer.capacity(), 100u);
    // Taken after the reservation, which may itself move the storage; from here on the address
    // must not change.
    const double* storage = line.buffer.data();

    // Growing and shrinking within the room keeps the newest samples and never reallocates.
    // (Reading a line pushes zeros in, so each read comes last.)
    resizeDelayLine (line, 90);
    // This is where the 3 is lost: a line of 2 keeps just 4 and 5, and growing to 4 afterwards
    // puts two zeros ahead of them rather than bringing the 3 back.
    resizeDelayLine (line, 2);
    resizeDelayLine (line, 4);
    EXPECT_EQ (line.buffer.data(), storage);
    EXPECT_EQ (readLine (line, 4), (std::vector<double> { 0.0, 0.0, 4.0, 5.0 }));
}

TEST (DelayLineResize, LengthFromSecondsAndRate)
{
    DelayLine line;
    // The length is the sample count plus the time at that rate, rounded up: 0.0005 s at 44100 Hz
    // is 22.05 samples, hence 23. At 48000 Hz it is 24, which with the 2 extra samples makes 26.
    resizeDelayLine (line, 0, 0.0005, 44100.0);
    EXPECT_EQ (line.length, 23u);
    resizeDelayLine (line, 2, 0.0005, 48000.0);
    EXPECT_EQ (line.length, 26u);
    // Nonsense rates add nothing instead of failing.
    resizeDelayLine (line, 4, 0.0005, std::nan (""));
    EXPECT_EQ (line.length, 4u);
    resizeDelayLine (line, 4, 0.0005, -48000.0);
    EXPECT_EQ (line.length, 4u);

    DelayLine2 pairs;
    resizeDelayLine2 (pairs, 2);
    Lanes2 block[3] = { Lanes2 (1.0, -1.0), Lanes2 (2.0, -2.0), Lanes2 (3.0, -3.0) };
    passThroughDelayLine (pairs, block, 3);
    // The two-lane line follows the same rule: a line of 2 fed three pairs has already let the
    // first one out, so growing it to 3 gives one silent pair and then the last two.
    resizeDelayLine2 (pairs, 3);
    Lanes2 out[3];
    passThroughDelayLine (pairs, out, 3);
    EXPECT_EQ (out[0], Lanes2 (0.0, 0.0));
    EXPECT_EQ (out[1], Lanes2 (2.0, -2.0));
    EXPECT_EQ (out[2], Lanes2 (3.0, -3.0));
}

// Runs once on an engine that was only constructed and once on a prepared one, since the two own
// different buffers. destroyDspEngine empties the members while the object itself lives on, which
// is what lets the checks look inside it afterwards.
TEST (DspEngineTeardown, ReleasesEveryBufferAndMayRunTwice)
{
    for (const bool prepared : { false, true })
    {
        SCOPED_TRACE (prepared);
        auto engine = makeEngine();
        if (prepared)
        {
            setEngineSampleRate (*engine, 48000.0);
            resetDspEngine (*engine);
        }
        destroyDspEngine (*engine);

        for (auto* r : { &engine->mono.resampler2x345, &engine->mono.resampler2x51, &engine->mono.resampler2x23 })
        {
            EXPECT_TRUE (r->upMain.work.empty());
            EXPECT_TRUE (r->down.oddTaps.empty());
            EXPECT_TRUE (r->centreDelay.buffer.empty());
        }
        EXPECT_TRUE (engine->stereo.resampler2x23.upSidechain.history.empty());
        EXPECT_TRUE (engine->stereo.resampler4x51.down.first.taps.empty());
        EXPECT_TRUE (engine->mono.core.bank.ownDetectors[6].windowBuffer.empty());
        EXPECT_TRUE (engine->stereo.core.bank.wideLinkedDetectors[0].windowMaxima.empty());
        EXPECT_TRUE (engine->mono.core.cWeighting.frequencies.empty());
        EXPECT_TRUE (engine->stereo.dryMain.buffer.empty());
        EXPECT_TRUE (engine->totalLatencyLine.buffer.empty());
        EXPECT_TRUE (engine->compensationPairs.buffer.empty());
        EXPECT_EQ (engine->mono.analysis, nullptr);
        EXPECT_EQ (engine->stereo.analysis, nullptr);

        destroyDspEngine (*engine); // a second release finds nothing to free
        // A torn-down engine's stages do nothing rather than touch freed memory.
        double in[4] = { 1.0, 2.0, 3.0, 4.0 }, out[8] = {};
        // up2Main still points at a stage inside the living object. The output was zeroed
        // beforehand and the input is not silent, so a 0 in out[0] shows that the stage produced
        // nothing from its released taps.
        upsample2x (*engine->mono.up2Main, in, out, 4);
        EXPECT_EQ (out[0], 0.0);
    }
}
