// The product's block loop through the real processor, one table over its rules: which analyser
// tap the engine gets (none without an editor or with the display hidden), a 70-sample block cut
// into 32, 32 and 6 samples with one dispatch after each, the mono road taking only the left
// channel of a stereo sidechain, and a mono output taking only the left lane.
#include "ProductTestProcessor.h"
#include "product/processor/ProductDataIds.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::test
{
namespace product_block_loop_tests
{
namespace
{
namespace P = ProductParams;
using Set = juce::AudioChannelSet;
constexpr int kBlock = 70;
constexpr double kRate = 48000.0;

// Takes every layout of mono or stereo buses, so that the loop's handling of the ones the product
// does not offer a host (a stereo sidechain beside a mono main bus, a mono output beside a stereo
// input) can be driven; records each hook call with the round-robin position it ran at.
class LoopProcessor : public ProductTestProcessor
{
public:
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        for (const auto* buses : { &layout.inputBuses, &layout.outputBuses })
            for (const auto& set : *buses)
                if (! (set.isDisabled() || set == Set::mono() || set == Set::stereo()))
                    return false;
        return true;
    }
    void parameterChanged (std::int32_t index) override
    {
        if (recording)
            calls.emplace_back (index, getRoundRobinCounter());
        ProductTestProcessor::parameterChanged (index);
    }
    using VantrelAudioProcessor::setRoundRobinCounter;

    bool recording = false;
    std::vector<std::pair<std::int32_t, std::int32_t>> calls; // index, round-robin position
};

struct LoopCase
{
    const char* name;
    Set mainIn, mainOut, sidechain;
    bool editorOpen;
    std::int32_t analyzerMode; // 0 In, 2 SC, 4 Display: Hidden
    double mainLeft, mainRight, sidechainLeft, sidechainRight; // sine amplitudes
    bool analyserFed;
    bool outputCarriesSignal; // channel 0 of the output
};

class BlockLoopTest : public AppDataTest, public ::testing::WithParamInterface<LoopCase>
{
};

TEST_P (BlockLoopTest, TapRoadAndSubBlocksFollowTheRules)
{
    const auto& c = GetParam();
    LoopProcessor p;
    auto layout = p.getBusesLayout();
    layout.inputBuses.getReference (0) = c.mainIn;
    layout.outputBuses.getReference (0) = c.mainOut;
    layout.inputBuses.getReference (1) = c.sidechain;
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.set (P::channels, 1.0);      // "Stereo": the two-lane engine on the stereo road
    p.set (P::sidechainMode, 1.0); // "Ext SC": the SC tap reads the sidechain bus
    p.set (P::analyzerMode, c.analyzerMode);
    p.setEditorOpen (c.editorOpen);
    p.setRateAndBufferSizeDetails (kRate, kBlock);
    p.prepareToPlay (kRate, kBlock);

    const int inputs = p.getTotalNumInputChannels();
    juce::AudioBuffer<double> io (std::max (inputs, p.getTotalNumOutputChannels()), kBlock);
    const int sidechainFirst = c.mainIn.size();
    const double amplitudes[] { c.mainLeft, c.mainRight, c.sidechainLeft, c.sidechainRight };
    juce::MidiBuffer midi;
    double outputEnergy = 0.0;
    int position = 0;
    const auto play = [&] {
        io.clear();
        for (int ch = 0; ch < inputs; ++ch)
        {
            const bool side = ch >= sidechainFirst;
            const int lane = side ? ch - sidechainFirst : ch;
            const double a = amplitudes[(side ? 2 : 0) + std::min (lane, 1)];
            for (int i = 0; i < kBlock; ++i)
                io.setSample (ch, i, a * std::sin (0.07 * (position + i)));
        }
        p.processBlock (io, midi);
        position += kBlock;
        for (int i = 0; i < kBlock; ++i)
            outputEnergy += io.getSample (0, i) * io.getSample (0, i);
    };

    // One block with three parameters waiting at the rotation positions the sub-blocks reach (each
    // in a group of its own, so that no hook call takes another's pending change) and two more for
    // the block-start dispatch, which hands on one per 32 samples of the block (two here).
    const std::int32_t count = p.getStateManager().getNumParameters();
    const std::int32_t blockStart[] { P::bandIndex (0, P::bandActive), P::bandIndex (0, P::bandGain) };
    const std::int32_t afterSubBlocks[] { P::bandIndex (0, P::bandDynRelease), P::bandIndex (1, P::bandSelected),
                                          P::bandIndex (1, P::bandActive) };
    const std::int32_t start = 32 * (afterSubBlocks[0] - 1) + 30;
    for (const auto index : blockStart)
        p.param (index).setChangedBits (ParameterChangedBits::dspUpdate);
    for (const auto index : afterSubBlocks)
        p.param (index).setChangedBits (ParameterChangedBits::dspUpdate);
    p.setRoundRobinCounter (start);
    p.recording = true;
    play();
    p.recording = false;
    const std::vector<std::pair<std::int32_t, std::int32_t>> expectedCalls {
        { blockStart[0], start }, { blockStart[1], start },
        { afterSubBlocks[0], start + 32 }, // after 32 samples
        { afterSubBlocks[1], start + 64 }, // after 32 more
        { afterSubBlocks[2], start + 70 }, // after the last 6
    };
    EXPECT_EQ (p.calls, expectedCalls);
    EXPECT_EQ ((start + 70) / 32 % count, afterSubBlocks[2]);

    // Long enough for the analyser to complete frames and the output to pass the latency.
    outputEnergy = 0.0;
    for (int block = 0; block < 300; ++block)
        play();

    const auto& e = p.getEngine();
    const auto* data = c.mainIn == Set::mono() ? e.mono.analysis : e.stereo.analysis;
    // Without an editor nothing reads the analyser: it is not made.
    EXPECT_EQ (data != nullptr, c.editorOpen);
    double analysed = 0.0;
    if (data != nullptr)
        for (const auto power : data->analyzer.outputPower)
            analysed = std::max (analysed, power);
    EXPECT_EQ (analysed > 1.0e-8, c.analyserFed) << analysed;
    EXPECT_EQ (outputEnergy > 1.0, c.outputCarriesSignal) << outputEnergy;
    EXPECT_EQ ((bool) p.getData (ProductDataId::MainBusMono), c.mainIn == Set::mono());
}

INSTANTIATE_TEST_SUITE_P (
    Rules, BlockLoopTest,
    ::testing::Values (
        // The tap: off without an editor whatever the mode, and off with the display hidden.
        LoopCase { "stereoWithoutEditor", Set::stereo(), Set::stereo(), Set::mono(), false, 0, 0.5, 0.5, 0.0, 0.0, false, true },
        LoopCase { "stereoEditorInput", Set::stereo(), Set::stereo(), Set::mono(), true, 0, 0.5, 0.5, 0.0, 0.0, true, true },
        LoopCase { "stereoDisplayHidden", Set::stereo(), Set::stereo(), Set::mono(), true, 4, 0.5, 0.5, 0.0, 0.0, false, true },
        LoopCase { "monoWithoutEditor", Set::mono(), Set::mono(), Set::stereo(), false, 2, 0.5, 0.0, 0.5, 0.5, false, true },
        // The mono road takes the left channel of a stereo sidechain only.
        LoopCase { "monoSidechainLeft", Set::mono(), Set::mono(), Set::stereo(), true, 2, 0.5, 0.0, 0.5, 0.0, true, true },
        LoopCase { "monoSidechainRight", Set::mono(), Set::mono(), Set::stereo(), true, 2, 0.5, 0.0, 0.0, 0.5, false, true },
        // A mono output takes the left lane only.
        LoopCase { "monoOutputLeftLane", Set::stereo(), Set::mono(), Set::mono(), false, 0, 0.5, 0.0, 0.0, 0.0, false, true },
        LoopCase { "monoOutputDropsRightLane", Set::stereo(), Set::mono(), Set::mono(), false, 0, 0.0, 0.5, 0.0, 0.0, false, false }),
    [] (const ::testing::TestParamInfo<LoopCase>& info) { return std::string (info.param.name); });
} // namespace
} // namespace product_block_loop_tests
} // namespace vantrel::test
