// The window host's audio side without a window: the demo loop, the block loop's output guard and
// the paced thread's start and stop.
#include "tests/tools/host/PassProcessor.h"
#include "tools/host/HostAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace vantrel::host
{
namespace
{
TEST (HostAudio, DemoLoopIsRepeatableBoundedAndLoopsWithoutAStep)
{
    const auto a = makeDemoLoop (48000.0);
    const auto b = makeDemoLoop (48000.0);
    ASSERT_EQ (a.getNumChannels(), 2);
    EXPECT_EQ (a.getNumSamples(), (int) (kDemoLoopSeconds * 48000.0));
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (0, std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()));
        // The seam: last sample to first is no larger than a step inside the loop.
        EXPECT_LT (std::abs (a.getSample (ch, a.getNumSamples() - 1) - a.getSample (ch, 0)), 0.05f);
    }
    EXPECT_LE (a.getMagnitude (0, a.getNumSamples()), 0.8913f);
    EXPECT_GT (a.getRMSLevel (0, 0, a.getNumSamples()), 0.03f);
}

TEST (HostAudio, OutputIsAlwaysFiniteAndStopFeedsSilence)
{
    PassProcessor processor;
    HostAudio audio (processor);
    ASSERT_TRUE (audio.prepare (48000.0, 64).wasOk());
    juce::AudioBuffer<float> loop (2, 1000);
    loop.clear();
    for (int i = 0; i < 1000; ++i)
        loop.setSample (0, i, 0.5f), loop.setSample (1, i, -0.25f);
    audio.setLoop (std::move (loop));

    juce::AudioBuffer<float> out (2, 200); // a device block larger than the prepared one
    audio.process (nullptr, 0, out.getArrayOfWritePointers(), 2, 200);
    EXPECT_EQ (audio.getBlocksProcessed(), 4); // 64 + 64 + 64 + 8
    EXPECT_EQ (audio.getSamplesProcessed(), 200);
    EXPECT_FLOAT_EQ (out.getSample (0, 199), 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (1, 199), -0.25f);
    EXPECT_FLOAT_EQ (audio.takeOutputPeak(), 0.5f);

    processor.poison = true;
    audio.process (nullptr, 0, out.getArrayOfWritePointers(), 2, 200);
    EXPECT_EQ (audio.getNonFiniteSamples(), 4);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (std::isfinite (out.getSample (0, i)));

    processor.poison = false;
    audio.setPlaying (false);
    audio.process (nullptr, 0, out.getArrayOfWritePointers(), 2, 200);
    EXPECT_EQ (out.getMagnitude (0, 200), 0.0f);
}

} // namespace
} // namespace vantrel::host
