// The host parameter adapters: what the host reads from each parameter kind and flag, the host
// scale, and values the host writes (stored without history and without an echo to the host).
#include "tests/framework/processor/TestProcessor.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>

namespace vantrel::test
{
namespace
{
// Every test gets a new processor, so values, changed bits and host scales set in one test do not
// carry over to the next.
class HostParameterAdapterTest : public AppDataTest
{
protected:
    TestProcessor processor;
    // Bound to the processor's own state manager, so it must stay declared after the processor,
    // which has to be constructed first.
    StateManager& state = processor.getStateManager();
    // Dereferences the pointer without a check, so the index must belong to a parameter that has a
    // host adapter.
    VantrelAudioProcessorParameter& adapter (int p) { return *processor.getHostParameter (p); }
};

TEST_F (HostParameterAdapterTest, KindsAndFlagsAsTheHostSeesThem)
{
    struct Case
    {
        int index;
        int steps;
        bool discrete, boolean, automatable, meta, inverted;
        int valueStrings;
    };
    // JUCE's own default step count for a parameter without steps is this largest int as well.
    constexpr int continuous = std::numeric_limits<int>::max();
    // Discrete kinds have one value string per step, continuous ones none. Each flag is set in
    // some rows and clear in others, so an adapter that answered with a constant would fail.
    const Case cases[] = {
        { TestParams::gain, continuous, false, false, true, false, false, 0 },
        { TestParams::quality, 5, true, false, true, true, false, 5 },
        { TestParams::mode, 3, true, false, true, false, false, 3 },
        { TestParams::bypass, 2, true, true, true, false, false, 2 },
        { TestParams::outputGain, continuous, false, false, false, false, false, 0 },
        { TestParams::inverted, continuous, false, false, true, false, true, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        auto& a = adapter (c.index);
        EXPECT_EQ (a.getNumSteps(), c.steps);
        EXPECT_EQ (a.isDiscrete(), c.discrete);
        EXPECT_EQ (a.isBoolean(), c.boolean);
        EXPECT_EQ (a.isAutomatable(), c.automatable);
        EXPECT_EQ (a.isMetaParameter(), c.meta);
        EXPECT_EQ (a.isOrientationInverted(), c.inverted);
        EXPECT_EQ (a.getAllValueStrings().size(), c.valueStrings);
        EXPECT_EQ (a.getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
    // The order matters: the position in the list is the step the host shows the text for.
    EXPECT_EQ (adapter (TestParams::quality).getAllValueStrings(),
               juce::StringArray ({ "Eco", "Precise", "Insane", "Precise-", "Insane-" }));
}

TEST_F (HostParameterAdapterTest, AnswersComeFromTheParameter)
{
    auto& p = state.getParameter (TestParams::gain);
    auto& a = adapter (TestParams::gain);
    EXPECT_EQ (a.getName (3), "Gain"); // the length is not applied
    EXPECT_EQ (a.getLabel(), "dB");
    // The host works with positions from 0 to 1, so the default is compared after conversion and
    // not in dB.
    EXPECT_FLOAT_EQ (a.getDefaultValue(), p.valueToNormalised (p.getDefault()));
    state.setParameterValue (TestParams::gain, 0.75f);
    EXPECT_FLOAT_EQ (a.getValue(), 0.75f);
    EXPECT_EQ (a.getCurrentValueAsText(), p.getText());
    EXPECT_EQ (a.getText (0.25f, 2), p.getTextForNormalised (0.25f));
    EXPECT_FLOAT_EQ (a.getValueForText (p.getTextForNormalised (0.25f)), 0.25f);
    // Text that holds no number is answered with -1, which lies outside the 0 to 1 range and so
    // cannot be mistaken for a position.
    EXPECT_FLOAT_EQ (a.getValueForText ("no number"), -1.0f);
}

// With a scale, the host position is the parameter's normalised value divided by the scale and
// held to 1; going the other way it is multiplied by the scale.
TEST_F (HostParameterAdapterTest, HostScaleShiftsTextsAndParsedPositions)
{
    auto& p = state.getParameter (TestParams::gain);
    auto& a = adapter (TestParams::gain);
    state.hostValueScale.set (TestParams::gain, 0.5f);
    // Host position 0.5 times scale 0.5 is the parameter's 0.25, so both texts must agree.
    EXPECT_EQ (a.getText (0.5f, 0), p.getTextForNormalised (0.25f));
    // 0.25 / 0.5 = 0.5. The value has passed through a rounded text, hence the tolerance.
    EXPECT_NEAR (a.getValueForText (p.getTextForNormalised (0.25f)), 0.5f, 1e-5);
    EXPECT_FLOAT_EQ (a.getValueForText (p.getTextForNormalised (0.8f)), 1.0f); // held
    // The value and the default are on the host's grid too, held to it.
    state.setParameterValue (TestParams::gain, 0.25f);
    EXPECT_FLOAT_EQ (a.getValue(), 0.5f);
    state.setParameterValue (TestParams::gain, 0.8f);
    // 0.8 / 0.5 would be 1.6, beyond what a host accepts, so it is held to 1.
    EXPECT_FLOAT_EQ (a.getValue(), 1.0f);
    EXPECT_FLOAT_EQ (a.getDefaultValue(), std::min (1.0f, p.valueToNormalised (p.getDefault()) / 0.5f));
    state.hostValueScale.erase (TestParams::gain);
    // Only the answer was held to 1. The parameter kept its 0.8, which shows again once the scale
    // is gone.
    EXPECT_FLOAT_EQ (a.getValue(), 0.8f);
}

TEST_F (HostParameterAdapterTest, HostWritesReachTheDspAndEditorButNotBackToTheHost)
{
    RecordingListener listener;
    processor.addListener (&listener);
    // Clears all bits left from construction, so those seen below can only come from the host's
    // write.
    for (int i = 0; i < TestParams::count; ++i)
        state.getParameter (i).clearChangedBits (0xFFFFFFFFu);
    auto& p = state.getParameter (TestParams::gain);
    // Compared after the write to show that a value from the host adds no undo step.
    const auto undoBefore = state.getUndoText();

    adapter (TestParams::gain).setValue (0.8f);
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 0.8f);
    EXPECT_TRUE (p.testChangedBits (ParameterChangedBits::dspUpdate));
    EXPECT_TRUE (p.testChangedBits (ParameterChangedBits::editorRefresh));
    EXPECT_FALSE (p.testChangedBits (ParameterChangedBits::hostNotification));
    EXPECT_EQ (state.getUndoText(), undoBefore);

    // Sends out whatever notifications are pending. Without this call an empty listener would
    // prove little, as an echo could still be waiting.
    processor.flushParameterChanges();
    EXPECT_TRUE (listener.values.empty());

    // With a scale the host position is multiplied back; non-finite values are ignored.
    state.hostValueScale.set (TestParams::gain, 0.5f);
    adapter (TestParams::gain).setValue (0.5f);
    // 0.5 from the host times the scale 0.5 is stored as 0.25, and the NaN that follows must leave
    // it there.
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 0.25f);
    adapter (TestParams::gain).setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 0.25f);
    // The listener is a local and dies before the processor, so it has to be unregistered first.
    processor.removeListener (&listener);
}

TEST_F (HostParameterAdapterTest, HostWriteWhileTheStateLockIsBusyStillLands)
{
    state.getParameter (TestParams::q).clearChangedBits (0xFFFFFFFFu);
    std::atomic<bool> holding { false }, release { false };
    // Plays the GUI thread: it takes the state lock and keeps it until released.
    std::thread gui ([&] {
        const juce::ScopedLock lock (state.getLock());
        holding = true;
        while (! release)
            std::this_thread::yield();
    });
    // Waits until the lock is really held; otherwise the write could come first and the test would
    // pass without any contention.
    while (! holding)
        std::this_thread::yield();
    adapter (TestParams::q).setValue (0.6f); // must not wait for the GUI thread
    // Set only after setValue has returned, so a setValue that waited for the lock would hang here
    // for good.
    release = true;
    // The lock is free after the join, and the flags the thread refers to are still alive until
    // then.
    gui.join();
    EXPECT_FLOAT_EQ (state.getParameter (TestParams::q).getNormalisedValue(), 0.6f);
    EXPECT_FALSE (state.getParameter (TestParams::q).testChangedBits (ParameterChangedBits::hostNotification));
}
} // namespace
} // namespace vantrel::test
