// The smart-operations panel against the learn thread: a result still being computed when the
// panel closes (or the operation changes) is dropped, and quick settings changes leave the
// parameters at the last preview or at the state before opening, never at a stale result.
#include "tests/product/editor/SmartPanelTestSupport.h"

namespace vantrel::test
{
TEST_F (SmartPanelTest, AResultStillBeingComputedWhenThePanelClosesIsDropped)
{
    learnPink();
    auto& sm = processor->getStateManager();
    auto& c = processor->getLearnController();
    const auto original = parameterValues (sm);
    const auto undoBefore = sm.getUndoText();
    const auto resultBefore = c.getLastResultText();
    auto panel = makePanel();
    open (*panel);
    {
        // Holding the state lock keeps the learn thread from applying until the panel has closed:
        // it has its result once the result text changed, and then waits for the lock.
        const juce::ScopedLock hold (sm.getLock());
        chooseOperation (*panel, SmartOperation::GenerateMultiband);
        ASSERT_TRUE (waitUntil ([&] { return c.getLastResultText() != resultBefore; }));
        panel->cancelOperation();
    }
    waitIdle();
    pumpMessagesQueuedSoFar();
    EXPECT_EQ (parameterValues (sm), original);
    EXPECT_EQ (sm.getUndoText(), undoBefore);
    EXPECT_EQ (c.busy.load(), 0);

    // A later session still previews.
    open (*panel);
    chooseOperation (*panel, SmartOperation::GenerateStartingPoint);
    waitIdle();
    EXPECT_NE (parameterValues (sm), original);
    panel->cancelOperation();
}

TEST_F (SmartPanelTest, QuickChangesAndClosingNeverLeaveAStaleResult)
{
    learnPink (2.0);
    auto& sm = processor->getStateManager();
    const auto original = parameterValues (sm);
    auto panel = makePanel();
    const int operations[] = { SmartOperation::GenerateStartingPoint, SmartOperation::GenerateMultiband,
                               SmartOperation::StaticDeresonate, SmartOperation::AutoHpLp };
    for (int round = 0; round < 12; ++round)
    {
        open (*panel);
        for (int k = 0; k <= round % 4; ++k)
            chooseOperation (*panel, operations[(round + k) % 4]);
        if (round % 3 == 0)
            waitIdle();
        panel->cancelOperation();
        waitIdle();
        EXPECT_EQ (parameterValues (sm), original) << round;
    }
}
} // namespace vantrel::test
