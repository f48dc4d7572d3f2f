// The tick thread's pacing and the frame-rate rules. Counts are loose on purpose: they show the
// rate, not the scheduler's punctuality.
#include "tests/gui/framework/GuiTestSupport.h"
#include "tests/gui/framework/TickOwner.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
TEST (EditorTimerThread, FrameRateTextsAndSettings)
{
    struct Case
    {
        const char* text;
        int fps, periodMs;
    };
    const Case cases[] = {
        { "0", 5, 200 }, { "", 5, 200 }, { "5", 5, 200 }, { "6", 6, 166 }, { "25", 25, 40 }, { "30", 30, 33 },
        { "99", 99, 10 }, { "100", 100, 10 }, { "250", 100, 10 }, { "-3", 100, 10 }, { "abc", 5, 200 }, { "60fps", 60, 16 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (frameRateFromText (c.text), c.fps) << c.text;
        EXPECT_EQ (tickPeriodMs (frameRateFromText (c.text)), c.periodMs) << c.text;
    }

    const std::pair<double, int> settings[] = { { 3.0, 5 }, { 60.7, 60 }, { 150.0, 100 }, { -1.0e30, 5 }, { 1.0e30, 100 },
                                                { std::numeric_limits<double>::quiet_NaN(), 5 } };
    for (const auto& [value, fps] : settings)
        EXPECT_EQ (frameRateFromSetting (value), fps) << value;
}

TEST (EditorTimerThread, TicksFollowTheFrameRate)
{
    auto countTicks = [] (int fps) {
        TickOwner owner (fps);
        pumpMessagesFor (1000);
        return owner.ticks;
    };
    const int at5 = countTicks (5), at25 = countTicks (25), at100 = countTicks (100);
    // Nominal 5, 25 and up to 100 per second; wide bounds keep a loaded machine from failing this.
    EXPECT_GE (at5, 2);
    EXPECT_LE (at5, 6);
    EXPECT_GE (at25, 10);
    EXPECT_LE (at25, 26);
    EXPECT_GT (at100, 2 * at25);
    EXPECT_LE (at100, 101);
}

TEST (EditorTimerThread, NoTickWithoutTheMessageLoopAndNoPileUp)
{
    TickOwner owner (100);
    // The message thread is busy for 300 ms: one tick is in flight, not thirty.
    juce::Thread::sleep (300);
    pumpMessagesFor (5);
    EXPECT_LE (owner.ticks, 2);
}

TEST (EditorTimerThread, AStoppedOwnerIsNotTicked)
{
    TickOwner owner (25, false);
    pumpMessagesFor (200);
    EXPECT_EQ (owner.ticks, 0);
    owner.thread.restart (&owner, tickPeriodMs (100));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return owner.ticks >= 3; }, 5000));
}
} // namespace vantrel::test
