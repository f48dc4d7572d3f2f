// The state manager core on the test product: value changes, gestures, the editor flags, the host
// order, and the configuration file shared between state managers of one process.
#include "framework/processor/ConfigurationFiles.h"
#include "framework/processor/StateManager.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/TestProduct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace vantrel
{
namespace state_manager_tests
{
namespace
{
namespace TP = test::TestParams;
// Mask over the ordinary change bits, for tests that ask about them together rather than about one
// bit.
constexpr std::uint32_t allBits = ParameterChangedBits::allOrdinary;

// Counts the steps behind the current position in the history ring. Adding the size before the
// modulo keeps the result from going negative once the position has wrapped: in a ring of 256 with
// oldest at 250 and position at 3, (3 - 250 + 256) % 256 gives 9. Equal indices count as 0, so the
// largest count is one less than the size.
int undoSteps (const StateManager& sm)
{
    const auto& h = sm.history;
    return (h.position.load() - h.oldest.load() + h.size) % h.size;
}
} // namespace

// Each test gets its own fixture object and with it a new state manager, so no edits, flags or
// history carry over from one test to the next.
class StateManagerTests : public test::AppDataTest
{
protected:
    // Declared before the manager, so the fake clock exists before the manager is built and
    // outlives it.
    test::FakeClock clock;
    std::unique_ptr<StateManager> sm = test::createTestStateManager();
    Parameter& param (std::int32_t i) { return sm->getParameter (i); }
    // Clears all 32 bits of every parameter, not just those in allBits, so that a bit seen later
    // must come from the call under test.
    void clearBits()
    {
        for (std::int32_t i = 0; i < sm->getNumParameters(); ++i)
            param (i).clearChangedBits (0xFFFFFFFFu);
    }
};

TEST_F (StateManagerTests, ConstructionState)
{
    EXPECT_EQ (sm->getNumParameters(), TP::count);
    EXPECT_EQ (sm->gestureActive.size(), (size_t) TP::count);
    EXPECT_TRUE (sm->history.isEmpty());
    EXPECT_EQ (sm->history.entries.size(), 256u);
    EXPECT_TRUE (sm->recordingEnabled.load());
    EXPECT_FALSE (sm->hasHostOrder);
    EXPECT_FALSE (sm->presetModified.load());
    // Tests further down write to this path directly, which only reaches the manager if both
    // resolve the same file.
    EXPECT_EQ (sm->configFilePath, getSettingsFile (test::testConfigFileName));
}

TEST_F (StateManagerTests, RecordParameterChangeStoresRecordsAndFlags)
{
    clearBits();
    sm->recordParameterChange (TP::gain, 0.75f);
    EXPECT_FLOAT_EQ (param (TP::gain).getNormalisedValue(), 0.75f);
    EXPECT_TRUE (param (TP::gain).testChangedBits (ParameterChangedBits::hostNotification));
    EXPECT_EQ (undoSteps (*sm), 1);
    EXPECT_TRUE (sm->historyChanged.load());
    EXPECT_TRUE (sm->presetModified.load());
    // A single edit is enough to make the current state differ from the other A/B state.
    EXPECT_FALSE (sm->equalsOtherABState.load());
}

// Recording the position a parameter already has adds no undo step, yet still raises the change
// bits and marks the preset modified. setParameterValue behaves differently: given the current
// position, it does neither.
TEST_F (StateManagerTests, SamePositionRecordsNothingButRaisesBits)
{
    clearBits();
    // Read back from the parameter rather than written as a constant, so the two floats are
    // exactly equal.
    const float x = param (TP::gain).getNormalisedValue();
    sm->recordParameterChange (TP::gain, x);
    EXPECT_EQ (undoSteps (*sm), 0);
    EXPECT_TRUE (param (TP::gain).testChangedBits (allBits));
    EXPECT_TRUE (sm->presetModified.load());
}

// The rows share one manager and nothing is reset between them, so a step or a modified flag left
// by one row would also fail the rows after it.
TEST_F (StateManagerTests, IgnoredChanges)
{
    struct Case
    {
        const char* what;
        std::int32_t index;
        float position;
    };
    const Case cases[] = {
        { "negative index", -1, 0.5f },
        { "index past the end", TP::count, 0.5f },
        { "NaN position", TP::gain, std::nanf ("") },
        { "infinite position", TP::gain, INFINITY },
    };
    for (const auto& c : cases)
    {
        const float before = param (TP::gain).getNormalisedValue();
        sm->recordParameterChange (c.index, c.position);
        // The gesture calls take only the index. In the two rows with a bad position they
        // therefore open and close a valid gesture on gain, which must leave no entry because no
        // value was accepted in between.
        sm->beginParameterGesture (c.index);
        sm->endParameterGesture (c.index);
        EXPECT_EQ (undoSteps (*sm), 0) << c.what;
        EXPECT_EQ (param (TP::gain).getNormalisedValue(), before) << c.what;
        EXPECT_FALSE (sm->presetModified.load()) << c.what;
    }
}

// Two ways to keep a change out of the history, a parameter that is not recorded and recording
// switched off for the whole manager. In both the value itself is still stored, with or without a
// gesture around it.
TEST_F (StateManagerTests, NotRecordedFlagAndRecordingOff)
{
    sm->recordParameterChange (TP::meterFloor, 0.2f);
    sm->beginParameterGesture (TP::meterFloor);
    sm->recordParameterChange (TP::meterFloor, 0.3f);
    sm->endParameterGesture (TP::meterFloor);
    EXPECT_FLOAT_EQ (param (TP::meterFloor).getNormalisedValue(), 0.3f);
    EXPECT_EQ (undoSteps (*sm), 0);

    sm->recordingEnabled = false;
    sm->recordParameterChange (TP::gain, 0.9f);
    sm->beginParameterGesture (TP::frequency);
    sm->recordParameterChange (TP::frequency, 0.9f);
    sm->endParameterGesture (TP::frequency);
    EXPECT_EQ (undoSteps (*sm), 0);
    EXPECT_FLOAT_EQ (param (TP::frequency).getNormalisedValue(), 0.9f);
}

// Twenty moves from 0.02 up to 0.4, with the clock advancing 2000 in total, must collapse into one
// entry. That entry holds the position from before the gesture, so one undo goes back to the start
// and not to the move before last.
TEST_F (StateManagerTests, GestureIsOneStepBackToItsStart)
{
    const float start = param (TP::frequency).getNormalisedValue();
    sm->beginParameterGesture (TP::frequency);
    EXPECT_TRUE (sm->isGestureActive (TP::frequency));
    for (int i = 1; i <= 20; ++i)
    {
        clock.advance (100);
        sm->recordParameterChange (TP::frequency, 0.02f * (float) i);
    }
    sm->endParameterGesture (TP::frequency);
    EXPECT_FALSE (sm->isGestureActive (TP::frequency));
    ASSERT_EQ (undoSteps (*sm), 1);
    EXPECT_EQ (sm->history.newest().kind, HistoryEntryKind::parameterValue);
    EXPECT_EQ (sm->history.newest().position, start);
}

TEST_F (StateManagerTests, GestureEndingAtItsStartLeavesNoEntry)
{
    sm->recordParameterChange (TP::gain, 0.6f); // an earlier step that must survive
    // Puts time between the gain edit and the drag, so that the two stay separate steps.
    clock.advance (5000);
    const float start = param (TP::frequency).getNormalisedValue();
    sm->beginParameterGesture (TP::frequency);
    sm->recordParameterChange (TP::frequency, 0.1f);
    // Returns to exactly the starting position. The gesture then has nothing to undo and its entry
    // goes, which leaves the gain edit as the newest one.
    sm->recordParameterChange (TP::frequency, start);
    sm->endParameterGesture (TP::frequency);
    EXPECT_EQ (undoSteps (*sm), 1);
    EXPECT_EQ (sm->history.newest().parameterIndex, TP::gain);
}

TEST_F (StateManagerTests, SetParameterValueSkipsHistoryAndHost)
{
    clearBits();
    // The no-change case has to run first, while presetModified is still false; the real change
    // below sets it.
    sm->setParameterValue (TP::gain, param (TP::gain).getNormalisedValue());
    EXPECT_FALSE (param (TP::gain).testChangedBits (allBits));
    EXPECT_FALSE (sm->presetModified.load());

    sm->setParameterValue (TP::gain, 0.25f);
    EXPECT_FLOAT_EQ (param (TP::gain).getNormalisedValue(), 0.25f);
    EXPECT_TRUE (param (TP::gain).testChangedBits (ParameterChangedBits::dspUpdate));
    EXPECT_FALSE (param (TP::gain).testChangedBits (ParameterChangedBits::hostNotification));
    EXPECT_EQ (undoSteps (*sm), 0);
    EXPECT_TRUE (sm->presetModified.load());
}

TEST_F (StateManagerTests, HostOrderAndInverse)
{
    // Without a host order, host positions and parameter indices are the same.
    EXPECT_EQ (sm->hostPositionOf (3), 3);
    ASSERT_TRUE (sm->setHostParameterOrder (test::testHostOrder()));
    EXPECT_TRUE (sm->hasHostOrder);
    for (std::int32_t h = 0; h < TP::count; ++h)
    {
        EXPECT_EQ (sm->hostOrderInverse[(size_t) sm->hostOrder[(size_t) h]], h);
        EXPECT_EQ (sm->hostPositionOf (sm->parameterAtHostPosition (h)), h);
    }
    // The loop above would also pass for an unchanged order. This shows that the order really
    // moved something: the last parameter now comes first.
    EXPECT_EQ (sm->parameterAtHostPosition (0), TP::count - 1);
}

// Covers an empty list, one that is too short, one that names a parameter twice and so omits
// another, and one with an index just past the end. After each refusal the plain index mapping
// must still hold.
TEST_F (StateManagerTests, HostOrderThatIsNoPermutationIsRefused)
{
    auto duplicate = test::testHostOrder();
    duplicate[1] = duplicate[0];
    auto outOfRange = test::testHostOrder();
    outOfRange[0] = TP::count;
    const std::vector<std::vector<std::int32_t>> bad = { {}, { 0, 1 }, duplicate, outOfRange };
    for (const auto& order : bad)
    {
        EXPECT_FALSE (sm->setHostParameterOrder (order));
        EXPECT_FALSE (sm->hasHostOrder);
        EXPECT_EQ (sm->hostPositionOf (2), 2);
    }
}

TEST_F (StateManagerTests, TwoStateManagersShareTheConfigurationFile)
{
    auto other = test::createTestStateManager();
    ASSERT_EQ (sm->setConfigValue ("rendering", "always_highest_quality", "yes"), ConfigWriteResult::stored);
    juce::String value;
    ASSERT_TRUE (other->getConfigValue ("rendering", "always_highest_quality", "", value));
    EXPECT_EQ (value, "yes");

    ASSERT_EQ (other->setConfigValue ("ui_scale", "scale", "1.5"), ConfigWriteResult::stored);
    // The section was written as "ui_scale", so this also checks that the lookup ignores the case
    // of the section name.
    ASSERT_TRUE (sm->getConfigValue ("UI_SCALE", "scale", "", value));
    EXPECT_EQ (value, "1.5");
    // The value was stored by the other manager, so "unchanged" means the comparison is with the
    // shared content and not with this manager's own last write.
    EXPECT_EQ (sm->setConfigValue ("ui_scale", "scale", "1.5"), ConfigWriteResult::unchanged);
}

TEST_F (StateManagerTests, ChangeOnDiskIsPickedUp)
{
    ASSERT_EQ (sm->setConfigValue ("refreshRate", "fps", "25"), ConfigWriteResult::stored);
    const auto file = juce::File (getSettingsFile (test::testConfigFileName));
    // Another process rewrites the file, keeping our key and adding its own.
    auto root = juce::parseXML (file);
    ASSERT_NE (root, nullptr);
    root->createNewChildElement ("current_version")->setAttribute ("version", "9.9.9");
    ASSERT_TRUE (writeConfigurationFile (*root, file));
    // Moves the file time well past the first write. Both writes can otherwise fall within one
    // tick of the file system's clock and look like the same version.
    file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));

    EXPECT_TRUE (sm->reloadConfigFile());
    juce::String value;
    ASSERT_TRUE (sm->getConfigValue ("current_version", "version", "", value));
    EXPECT_EQ (value, "9.9.9");
}

TEST_F (StateManagerTests, CorruptConfigurationFileIsNeverOverwritten)
{
    const auto file = juce::File (getSettingsFile (test::testConfigFileName));
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // Cut off in the middle of an attribute, so it cannot be parsed. Reads must fail, writes must
    // not report success, and the text must stay as it was.
    ASSERT_TRUE (file.replaceWithText ("<Vantrel><snap gain="));
    juce::String value;
    EXPECT_FALSE (sm->getConfigValue ("snap", "gain", "", value));
    EXPECT_NE (sm->setConfigValue ("ui_scale", "scale", "2"), ConfigWriteResult::stored);
    EXPECT_NE (sm->saveSnapValues(), ConfigWriteResult::stored);
    EXPECT_EQ (file.loadFileAsString(), "<Vantrel><snap gain=");
}

TEST_F (StateManagerTests, SnapValuesFromBuiltInsAndConfiguration)
{
    sm->loadSnapValues (TP::gain, "-6,0,6", true);
    ASSERT_EQ (sm->saveSnapValues(), ConfigWriteResult::stored);
    juce::String stored;
    ASSERT_TRUE (sm->getConfigValue ("snap", "gain", "", stored));
    // The stored list has gained -18 and 18 at its ends, which "-6,0,6" did not contain.
    EXPECT_EQ (stored, "-18.0,-6.0,0.0,6.0,18.0");

    // The user's edit wins over the built-in list in a second instance.
    ASSERT_EQ (sm->setConfigValue ("snap", "gain", "-12,12"), ConfigWriteResult::stored);
    auto other = test::createTestStateManager();
    other->loadSnapValues (TP::gain, "-6,0,6", true);
    EXPECT_EQ (*other->getParameter (TP::gain).getSnapValues(), (SnapList { -18.0, -12.0, 12.0, 18.0 }));
    // With false the configured "-12,12" is ignored and the built-in list is used, again with the
    // two end values added.
    other->loadSnapValues (TP::gain, "-6,0,6", false);
    EXPECT_EQ (*other->getParameter (TP::gain).getSnapValues(), (SnapList { -18.0, -6.0, 0.0, 6.0, 18.0 }));
    // The list in memory now differs from the "-12,12" in the file, yet saving reports no change,
    // so the user's entry is kept.
    EXPECT_EQ (other->saveSnapValues(), ConfigWriteResult::unchanged);
}
} // namespace state_manager_tests
} // namespace vantrel

namespace vantrel
{
namespace state_manager_tests
{
// Whole-state recalls are counted (odd only while one is applied); a user's change of one control,
// its undo, and the operations that leave the values alone are not.
TEST_F (StateManagerTests, RecallsOfAWholeStateAreCounted)
{
    struct Case
    {
        const char* name;
        std::function<void (StateManager&)> operation;
        bool recall;
    };
    // Taken before any operation runs, so the later row applies the starting state again.
    const juce::String code = [this] { return sm->getStateCode ("ZEL Tirnel XE"); }();
    // The rows run in order on the same manager and build on each other: each undo row reverses
    // the row just before it, so they cannot be reordered freely.
    const std::vector<Case> cases {
        { "one parameter", [] (StateManager& s) { s.recordParameterChange (TP::gain, 0.3f); }, false },
        { "its undo", [] (StateManager& s) { s.undo(); }, false },
        { "preset selection", [] (StateManager& s) { s.selectPreset (2); }, true },
        { "undo of the selection", [] (StateManager& s) { s.undo(); }, true },
        { "next preset", [] (StateManager& s) { s.nextPreset(); }, true },
        { "B", [] (StateManager& s) { s.selectB(); }, true },
        { "copy B to A", [] (StateManager& s) { s.copyBToA(); }, true },
        { "state code", [code] (StateManager& s) { s.applyStateCode (code, "ZEL Tirnel XE"); }, true },
        { "revert", [] (StateManager& s) { s.revertCurrentPreset(); }, true },
        { "partial preset of a smart operation", [] (StateManager& s) {
              juce::XmlElement e ("p");
              e.setAttribute ("_Partial_", 1);
              s.applyPartialPreset (e, false);
          }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = sm->stateRecalls.load();
        c.operation (*sm);
        const auto after = sm->stateRecalls.load();
        // An even count after the operation shows that no recall was left open.
        EXPECT_EQ (after % 2, 0u);
        EXPECT_EQ (after != before, c.recall);
    }

    // Nested recalls count once, and the count is odd while one is being applied.
    const auto before = sm->stateRecalls.load();
    {
        const StateManager::ScopedRecall outer (*sm);
        EXPECT_EQ (sm->stateRecalls.load() % 2, 1u);
        sm->selectPreset (1);
        EXPECT_EQ (sm->stateRecalls.load() % 2, 1u);
    }
    EXPECT_EQ (sm->stateRecalls.load(), before + 2);
}
} // namespace state_manager_tests
} // namespace vantrel
