// A quality change that arrives while audio runs is taken by the next block, on the audio thread:
// the preparation it starts only switches between buffers made when preparing, so the block touches
// no heap. Counted on the block's own thread, from every quality to every other, on mono and stereo
// buses in every channel mode, at several rates and block sizes, with the lookahead in force or not;
// and the same for the other global modes a block may switch (channels, sidechain, curves, fixed
// latency, analyser).
#include "ProductTestProcessor.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

namespace vantrel::test
{
namespace quality_change_allocation_tests
{
namespace
{
namespace P = ProductParams;
using Set = juce::AudioChannelSet;

struct Road
{
    const char* name;
    double rate;
    int block;
    bool monoBus;
    std::int32_t channelMode;
    bool lookahead;   // dynamic bands that look ahead: the lookahead part of the latency in force
    bool displayData; // an editor's analyser data exists
};

void PrintTo (const Road& road, std::ostream* os)
{
    *os << road.name;
}

class QualityChangeAllocationTest : public AppDataTest, public ::testing::WithParamInterface<Road>
{
};
using ModeChangeAllocationTest = QualityChangeAllocationTest;

// Runs one block of noise and returns this thread's heap calls during it.
long blockHeapCalls (ProductTestProcessor& p, juce::AudioBuffer<float>& io, juce::Random& random)
{
    for (int ch = 0; ch < io.getNumChannels(); ++ch)
        for (int i = 0; i < io.getNumSamples(); ++i)
            io.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
    juce::MidiBuffer midi;
    const juce::ScopedLock lock (p.getCallbackLock());
    const long before = heap::calls.load();
    heap::watchingThisThread = true;
    p.processBlock (io, midi);
    heap::watchingThisThread = false;
    return heap::calls.load() - before;
}

// Prepares the processor for the road at `quality`, with three dynamic bands and the wide band,
// and runs a few blocks to settle what the preparation left pending.
void prepareRoad (ProductTestProcessor& p, const Road& road, std::int32_t quality, juce::AudioBuffer<float>& io,
                  juce::Random& random)
{
    if (road.monoBus)
    {
        auto layout = p.getBusesLayout();
        layout.inputBuses.getReference (0) = Set::mono();
        layout.outputBuses.getReference (0) = Set::mono();
        ASSERT_TRUE (p.setBusesLayout (layout));
    }
    p.set (P::channels, road.channelMode);
    for (std::int32_t b = 0; b < 3; ++b)
    {
        p.set (P::bandIndex (b, P::bandActive), 1.0);
        p.set (P::bandIndex (b, P::bandDynActive), 1.0);
        p.set (P::bandIndex (b, P::bandDynLookahead), road.lookahead ? 1.0 : 0.0);
    }
    p.set (P::wideDynActive, 1.0);
    p.set (P::wideDynLookahead, road.lookahead ? 1.0 : 0.0);
    p.param (P::quality).setValue (true, quality);
    p.setRateAndBufferSizeDetails (road.rate, road.block);
    p.prepareToPlay (road.rate, road.block);
    if (road.displayData)
        p.makeAnalysisData();
    io.setSize (std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), road.block);
    for (int i = 0; i < 4; ++i)
        blockHeapCalls (p, io, random);
}

TEST_P (QualityChangeAllocationTest, EveryQualityChangeInABlockAllocatesNothing)
{
    const auto& road = GetParam();
    ProductTestProcessor p;
    juce::AudioBuffer<float> io;
    juce::Random random (7);
    prepareRoad (p, road, 0, io, random);
    const std::int32_t latency = p.getLatencySamples();

    const auto& engine = p.getEngine();
    std::int32_t changes = 0;
    auto changeTo = [&] (std::int32_t quality) {
        // Pending: the next block takes it, with the channel mode turning through all nine.
        p.param (P::channels).setValue (true, ++changes % 9);
        p.param (P::quality).setValue (true, quality);
        long calls = 0;
        for (int i = 0; i < 3; ++i)
            calls += blockHeapCalls (p, io, random);
        EXPECT_EQ (engine.stereo.quality, quality);
        EXPECT_EQ (engine.mono.quality, quality);
        return calls;
    };

    for (std::int32_t from = 0; from < 5; ++from)
        for (std::int32_t to = 0; to < 5; ++to)
        {
            if (from == to)
                continue;
            EXPECT_EQ (changeTo (from), 0) << "to quality " << from << ", channels " << changes % 9;
            EXPECT_EQ (changeTo (to), 0) << "quality " << from << " to " << to << ", channels " << changes % 9;
        }

    // Every quality is padded to the same latency, and the output stays finite.
    EXPECT_EQ (p.getLatencySamples(), latency);
    for (int ch = 0; ch < p.getTotalNumOutputChannels(); ++ch)
        for (int i = 0; i < road.block; ++i)
            ASSERT_TRUE (std::isfinite (io.getSample (ch, i)));
}

INSTANTIATE_TEST_SUITE_P (
    RatesBusesAndBlocks, QualityChangeAllocationTest,
    ::testing::Values (Road { "stereo44k1Block512", 44100.0, 512, false, dsp::channelStereo, true, false },
                       Road { "mono44k1Block64", 44100.0, 64, true, dsp::channelStereo, true, true },
                       Road { "monoMode48kBlock256", 48000.0, 256, false, dsp::channelMono, false, false },
                       Road { "sumScDiff96kBlock128", 96000.0, 128, false, dsp::channelSumScDiff, true, true },
                       Road { "stereo192kBlock32", 192000.0, 32, false, dsp::channelStereo, true, false },
                       Road { "mono192kBlock1024", 192000.0, 1024, true, dsp::channelStereo, false, false }),
    [] (const ::testing::TestParamInfo<Road>& info) { return std::string (info.param.name); });

// Each global mode from every value to every other, taken by a block.
TEST_P (ModeChangeAllocationTest, EveryModeChangeInABlockAllocatesNothing)
{
    const auto& road = GetParam();
    ProductTestProcessor p;
    juce::AudioBuffer<float> io;
    juce::Random random (11);
    prepareRoad (p, road, road.rate > 96000.0 ? 4 : 1, io, random);

    struct Mode
    {
        std::int32_t index;
        std::int32_t values;
    };
    const Mode modes[] = { { P::channels, 9 },     { P::sidechainMode, 3 }, { P::filterMode, 2 },
                           { P::fixedLatency, 2 }, { P::analyzerMode, 5 },  { P::analyzerSpeed, 3 } };
    auto changeTo = [&] (const Mode& mode, std::int32_t value) {
        p.param (mode.index).setValue (true, value);
        return blockHeapCalls (p, io, random) + blockHeapCalls (p, io, random);
    };
    for (const auto& mode : modes)
    {
        const auto initial = p.param (mode.index).getIntValue();
        for (std::int32_t from = 0; from < mode.values; ++from)
            for (std::int32_t to = 0; to < mode.values; ++to)
            {
                if (from == to)
                    continue;
                EXPECT_EQ (changeTo (mode, from), 0) << p.param (mode.index).getId() << " to " << from;
                EXPECT_EQ (changeTo (mode, to), 0) << p.param (mode.index).getId() << " " << from << " to " << to;
            }
        changeTo (mode, initial);
    }
    for (int ch = 0; ch < p.getTotalNumOutputChannels(); ++ch)
        for (int i = 0; i < road.block; ++i)
            ASSERT_TRUE (std::isfinite (io.getSample (ch, i)));
}

INSTANTIATE_TEST_SUITE_P (
    RatesAndBuses, ModeChangeAllocationTest,
    ::testing::Values (Road { "stereo44k1Block64", 44100.0, 64, false, dsp::channelStereo, true, true },
                       Road { "mono44k1Block64", 44100.0, 64, true, dsp::channelStereo, false, true },
                       Road { "stereo192kBlock32", 192000.0, 32, false, dsp::channelStereo, false, false },
                       Road { "mono192kBlock128", 192000.0, 128, true, dsp::channelStereo, true, true }),
    [] (const ::testing::TestParamInfo<Road>& info) { return std::string (info.param.name); });
} // namespace
} // namespace quality_change_allocation_tests
} // namespace vantrel::test
