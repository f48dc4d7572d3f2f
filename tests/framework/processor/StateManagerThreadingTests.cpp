// The state lock under contention: GUI-side threads change values, drag, select presets, undo and
// redo at once while an editor-like reader polls the lock-free flags. Run under ThreadSanitizer in CI.
#include "framework/processor/StateManager.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/TestProduct.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace vantrel
{
namespace
{
namespace TP = test::TestParams;
constexpr int iterations = 2000;
} // namespace

class StateManagerThreadingTests : public test::AppDataTest
{
protected:
    std::unique_ptr<StateManager> sm = test::createTestStateManager();
};

TEST_F (StateManagerThreadingTests, ConcurrentChangesUndoAndPolling)
{
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;

    for (std::int32_t index : { TP::gain, TP::frequency, TP::q })
        threads.emplace_back ([this, index] {
            for (int i = 0; i < iterations; ++i)
            {
                if (i % 50 == 0)
                    sm->beginParameterGesture (index);
                sm->recordParameterChange (index, (float) (i % 100) / 100.0f);
                if (i % 50 == 49)
                    sm->endParameterGesture (index);
            }
        });

    threads.emplace_back ([this] {
        for (int i = 0; i < iterations / 4; ++i)
        {
            sm->undo();
            (void) sm->getUndoText();
            if (i % 3 == 0)
                sm->redo();
            if (i % 100 == 0)
                sm->selectPreset (i % 4);
            // Nested locking: an operation that calls others while holding the lock.
            const juce::ScopedLock outer (sm->getLock());
            sm->setParameterValue (TP::attack, (float) (i % 10) / 10.0f);
        }
    });

    std::atomic<int> polls { 0 };
    std::thread reader ([&] {
        do // at least once, however late a loaded machine starts this thread
        {
            // What the editor's tick reads without the lock.
            (void) sm->historyChanged.exchange (false);
            (void) sm->presetModified.load();
            (void) sm->equalsOtherABState.load();
            (void) sm->paramManager->currentPreset.load();
            const auto p = sm->history.position.load();
            EXPECT_TRUE (p >= 0 && p < sm->history.size);
            EXPECT_TRUE (std::isfinite (sm->getParameter (TP::gain).getNormalisedValue()));
            ++polls;
        } while (! stop.load());
    });

    for (auto& t : threads)
        t.join();
    stop = true;
    reader.join();
    EXPECT_GT (polls.load(), 0);

    // Every gesture ended, and the ring is consistent: undo stops after at most 255 steps.
    for (std::int32_t i = 0; i < TP::count; ++i)
        EXPECT_FALSE (sm->isGestureActive (i));
    int undone = 0;
    while (sm->undo())
        ++undone;
    EXPECT_LE (undone, 255);
    EXPECT_TRUE (sm->history.isEmpty());
}

TEST_F (StateManagerThreadingTests, TwoStateManagersWriteTheSharedFileConcurrently)
{
    auto other = test::createTestStateManager();
    std::thread a ([&] {
        for (int i = 0; i < 50; ++i)
            sm->setConfigValue ("a", "k" + juce::String (i), juce::String (i));
    });
    std::thread b ([&] {
        for (int i = 0; i < 50; ++i)
        {
            other->setConfigValue ("b", "k" + juce::String (i), juce::String (i));
            juce::String v;
            other->getConfigValue ("a", "k0", "", v);
        }
    });
    a.join();
    b.join();

    juce::String v;
    ASSERT_TRUE (sm->getConfigValue ("b", "k49", "", v));
    EXPECT_EQ (v, "49");
    ASSERT_TRUE (other->getConfigValue ("a", "k49", "", v));
    EXPECT_EQ (v, "49");
}
} // namespace vantrel
