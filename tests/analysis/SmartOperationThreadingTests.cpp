// The real smart operations on the learn thread while the host renders and the panel keeps posting:
// postings during an operation collapse safely, and the processor can go while an operation runs.
// Run under ThreadSanitizer in CI.
#include "LearnTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantrel::test
{
namespace smart_operation_threading_tests
{
namespace
{
class SmartOperationThreadingTest : public AppDataTest
{
};

SmartOperationOptions optionsWith (double amount)
{
    SmartOperationOptions o {};
    o[SmartOption::lowestHz] = 20.0;
    o[SmartOption::highestHz] = 20000.0;
    o[SmartOption::amount] = amount;
    for (int t = 0; t < kSmartOperationTargetCount; ++t)
        o[(size_t) (SmartOption::firstTarget + t)] = 1.0;
    return o;
}

void waitUntilIdle (LearnController& c)
{
    for (int i = 0; i < 20000 && c.busy.load() != 0; ++i)
        juce::Thread::sleep (1);
}
} // namespace

TEST_F (SmartOperationThreadingTest, PostingsWhileOperationsRunAndTheHostRenders)
{
    const auto pink = pinkNoise (14);
    auto p = makeProductProcessor();
    auto& c = p->getLearnController();
    learn (*p, pink, 1.0);
    ASSERT_TRUE (c.useLearnedAsReference());
    learn (*p, pink, 1.0);

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        // As a host does: each block under the processor's callback lock.
        while (! stop.load())
        {
            const juce::ScopedLock lock (p->getCallbackLock());
            renderLooped (*p, pink, 0.01);
        }
    });
    const int operations[] = { 0, 1, 2, 3, 5, 6, 7 };
    for (int i = 0; i < 40; ++i)
        c.postOperation (operations[i % 7], optionsWith (0.3 + 0.01 * i));
    waitUntilIdle (c);
    stop = true;
    audio.join();
    EXPECT_EQ (c.busy.load(), 0);
    // The last posting is the last result: "Generate Starting Point" (i = 39), dynamics written off.
    const auto last = c.getLastResultText();
    EXPECT_TRUE (last.contains ("bandDynRatio_1=\"2.00\"") && last.contains ("bandDynActive_1=\"Off\"")) << last;
    for (int i = 0; i < p->getStateManager().getNumParameters(); ++i)
        EXPECT_TRUE (std::isfinite (p->getStateManager().getParameter (i).getValue()));
}

TEST_F (SmartOperationThreadingTest, ProcessorDestroyedDuringAnOperation)
{
    for (int round = 0; round < 3; ++round)
    {
        auto p = makeProductProcessor();
        auto& c = p->getLearnController();
        learn (*p, pinkNoise (14), 1.0);
        ASSERT_TRUE (c.useLearnedAsReference());
        for (const int op : { 1, 0, 6 })
            c.postOperation (op, optionsWith (0.5 + round * 0.1));
        if (round > 0)
            juce::Thread::sleep (round);
        p.reset();
    }
}
} // namespace smart_operation_threading_tests
} // namespace vantrel::test
