// The window host's paced thread: runs blocks while the message thread works the transport, and
// stops within its time-out.
#include "tests/tools/host/PassProcessor.h"
#include "tools/host/HostAudio.h"

#include <gtest/gtest.h>

namespace vantrel::host
{
namespace
{
TEST (HostAudioThreading, PacedPlayerRunsWhileTheMessageThreadStopsAndPlaysAndStopsPromptly)
{
    PassProcessor processor;
    HostAudio audio (processor);
    ASSERT_TRUE (audio.prepare (48000.0, 480).wasOk());
    audio.setLoop (makeDemoLoop (48000.0));
    PacedPlayer player (audio);
    player.start();
    // The transport and the meter are used from this thread while blocks run.
    for (int i = 0; i < 500 && audio.getBlocksProcessed() < 3; ++i)
    {
        audio.setPlaying (i % 2 == 0);
        (void) audio.takeOutputPeak();
        juce::Thread::sleep (10);
    }
    EXPECT_GE (audio.getBlocksProcessed(), 3);
    EXPECT_TRUE (player.stop (2000));
    const auto blocks = audio.getBlocksProcessed();
    juce::Thread::sleep (30);
    EXPECT_EQ (audio.getBlocksProcessed(), blocks);
}
} // namespace
} // namespace vantrel::host
