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
        // Past int's range: held at its limits, not wrapped round to a small number.
        { "4294967298", 100, 10 }, { "-4294967298", 100, 10 }, { "99999999999999999999", 100, 10 },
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
    // A loaded machine can only make ticks late, never early: the shortest gap between ticks shows
    // the rate the thread keeps to, whatever the scheduler does. The count of ticks in a second is
    // an upper bound for the same reason.
    struct Result
    {
        int ticks = 0;
        double shortestGapMs = 1.0e9;
    };
    auto measure = [] (int fps) {
        Result r;
        TickOwner owner (fps);
        double last = -1.0;
        owner.onTick = [&] {
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (last >= 0.0)
                r.shortestGapMs = std::min (r.shortestGapMs, now - last);
            last = now;
        };
        const auto start = juce::Time::getMillisecondCounterHiRes();
        pumpMessagesUntil ([&] { return owner.ticks >= 4 && juce::Time::getMillisecondCounterHiRes() - start >= 1000.0; },
                           20000);
        r.ticks = owner.ticks;
        r.ticks = (int) std::lround (r.ticks * 1000.0 / std::max (1000.0, juce::Time::getMillisecondCounterHiRes() - start));
        return r;
    };
    const std::pair<int, double> rates[] = { { 5, 200.0 }, { 25, 40.0 }, { 100, 10.0 } };
    for (const auto& [fps, periodMs] : rates)
    {
        SCOPED_TRACE (fps);
        const auto r = measure (fps);
        // The gap is measured where the message thread runs the tick, a little after the thread woke.
        EXPECT_GE (r.shortestGapMs, 0.75 * periodMs);
        EXPECT_LE (r.ticks, fps + 1);
    }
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
