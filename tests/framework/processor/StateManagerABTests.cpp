// Whole-state operations of the state manager: A/B selection and copying, captured states, full and
// partial preset elements, the state copy code and pasted codes good and bad, returning a range of
// parameters to the preset, and the ordering of parameter blocks.
#include "framework/processor/StateManager.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/TestProduct.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantrel
{
namespace
{
namespace TP = test::TestParams;
// Edits travel through normalised float positions, so values come back to float precision.
#define EXPECT_VALUE(actual, expected) EXPECT_NEAR ((actual), (expected), 1e-5 * (1.0 + std::abs (expected)))
constexpr const char* productName = "ZEL Tirnel XE";

int undoSteps (const StateManager& sm)
{
    const auto& h = sm.history;
    return (h.position.load() - h.oldest.load() + h.size) % h.size;
}
} // namespace

class StateManagerABTests : public test::AppDataTest
{
protected:
    test::FakeClock clock;
    std::unique_ptr<StateManager> sm = test::createTestStateManager();

    ParamManager& pm() { return *sm->paramManager; }
    Parameter& param (std::int32_t i) { return sm->getParameter (i); }
    double value (std::int32_t i) { return param (i).getValue(); }
    void edit (std::int32_t i, double v)
    {
        clock.advance (2000);
        sm->recordParameterChange (i, param (i).valueToNormalised (v));
    }
    std::vector<double> values() { return pm().currentValues(); }
    std::unique_ptr<juce::XmlElement> parse (const char* text) { return juce::parseXML (juce::String (text)); }
};

TEST_F (StateManagerABTests, LinkedUntilTheFirstCopy)
{
    EXPECT_TRUE (pm().abLinked.load());
    edit (TP::gain, 3.0);
    sm->selectB();
    EXPECT_TRUE (pm().bSelected.load());
    EXPECT_VALUE (value (TP::gain), 3.0); // linked: B followed the edit
    EXPECT_EQ (sm->getUndoText(), "Restore A/B back to A");

    sm->selectA();
    sm->copyAToB();
    EXPECT_FALSE (pm().abLinked.load());
    EXPECT_TRUE (sm->equalsOtherABState.load());
    EXPECT_EQ (sm->getUndoText(), "Revert A>B to initial state");

    // Independent now: A's edit stays in A.
    edit (TP::gain, -4.0);
    sm->selectB();
    EXPECT_VALUE (value (TP::gain), 3.0);
    sm->selectA();
    EXPECT_VALUE (value (TP::gain), -4.0);

    // Undo back over the copy links them again.
    while (sm->getUndoText() != "Revert A>B to initial state")
        ASSERT_TRUE (sm->undo());
    ASSERT_TRUE (sm->undo());
    EXPECT_TRUE (pm().abLinked.load());
}

TEST_F (StateManagerABTests, CopyBothWays)
{
    // Make A and B differ: A has gain 2, B has gain -5.
    sm->copyAToB();
    edit (TP::gain, 2.0);
    sm->selectB();
    edit (TP::gain, -5.0);

    struct Case
    {
        bool aToB;
        bool selectBFirst;
        double expectedNow;   // gain right after the copy
        double expectedOther; // gain after switching to the other record
    };
    const Case cases[] = {
        { true, false, 2.0, 2.0 },  // A>B with A selected: nothing visible changes
        { true, true, 2.0, 2.0 },   // A>B with B selected: B takes A's values at once
        { false, false, -5.0, -5.0 }, // B>A with A selected: A takes B's values at once
        { false, true, -5.0, -5.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "aToB " << c.aToB << " B selected " << c.selectBFirst);
        // Reset the records to A = 2, B = -5.
        sm->selectA();
        edit (TP::gain, 2.0);
        sm->selectB();
        edit (TP::gain, -5.0);
        if (! c.selectBFirst)
            sm->selectA();
        const auto steps = undoSteps (*sm);

        if (c.aToB)
            sm->copyAToB();
        else
            sm->copyBToA();
        EXPECT_EQ (undoSteps (*sm), steps + 1);
        EXPECT_VALUE (value (TP::gain), c.expectedNow);
        EXPECT_TRUE (sm->equalsOtherABState.load());
        if (c.selectBFirst)
            sm->selectA();
        else
            sm->selectB();
        EXPECT_VALUE (value (TP::gain), c.expectedOther);

        // Undoing the switch and the copy brings back the overwritten record.
        ASSERT_TRUE (sm->undo());
        ASSERT_TRUE (sm->undo());
        EXPECT_EQ (pm().bSelected.load(), c.selectBFirst);
        const auto& overwritten = c.aToB ? pm().abRecordB : pm().abRecordA;
        const bool overwrittenShown = c.aToB == c.selectBFirst;
        EXPECT_VALUE (overwrittenShown ? value (TP::gain) : overwritten.getValue (TP::gain), c.aToB ? -5.0 : 2.0);
    }
}

TEST_F (StateManagerABTests, CaptureAndApplyStateIsOneUndoStep)
{
    edit (TP::gain, 6.0);
    edit (TP::mode, 2.0);
    PresetState saved (TP::count);
    sm->captureState (saved);
    EXPECT_VALUE (saved.getValue (TP::gain), 6.0);
    EXPECT_TRUE (saved.isSet (TP::mode));
    const auto before = values();

    sm->recordingEnabled = false;
    sm->recordParameterChange (TP::gain, 0.1f);
    sm->recordParameterChange (TP::frequency, 0.9f);
    PresetState previewed (TP::count);
    sm->captureState (previewed);
    ASSERT_TRUE (sm->applyState (saved));
    sm->recordingEnabled = true;
    const auto steps = undoSteps (*sm);
    ASSERT_TRUE (sm->applyState (previewed));
    EXPECT_EQ (undoSteps (*sm), steps + 1);
    EXPECT_VALUE (value (TP::frequency), previewed.getValue (TP::frequency));
    ASSERT_TRUE (sm->undo());
    EXPECT_EQ (values(), before);

    // A record of another parameter list is refused.
    EXPECT_FALSE (sm->applyState (PresetState (3)));
    EXPECT_FALSE (sm->applyState (PresetState()));
    EXPECT_EQ (values(), before);
}

TEST_F (StateManagerABTests, PartialAndFullElements)
{
    edit (TP::q, 3.0);
    const auto before = values();
    const auto steps = undoSteps (*sm);

    sm->applyPartialPreset (*parse (R"(<p _Partial_="1" gain="4.5" ratio="3.0"/>)"), true);
    EXPECT_EQ (undoSteps (*sm), steps + 1);
    auto after = values();
    for (std::int32_t i = 0; i < TP::count; ++i)
    {
        if (i != TP::gain && i != TP::ratio)
        {
            EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << i;
        }
    }
    EXPECT_VALUE (value (TP::gain), 4.5);
    EXPECT_VALUE (value (TP::ratio), 3.0);
    ASSERT_TRUE (sm->undo());
    EXPECT_EQ (values(), before);

    // A full element keeps what it does not name at the current values...
    sm->applyPartialPreset (*parse (R"(<p gain="1.5"/>)"), false);
    EXPECT_VALUE (value (TP::gain), 1.5);
    EXPECT_VALUE (value (TP::q), before[TP::q]);
    // ...or, starting from defaults, at each parameter's default (except what is never saved).
    edit (TP::analyzerMode, 3.0);
    sm->applyPartialPreset (*parse (R"(<p gain="1.5"/>)"), true);
    EXPECT_VALUE (value (TP::q), param (TP::q).getRangeDefault());
    EXPECT_VALUE (value (TP::analyzerMode), 3.0);
}

TEST_F (StateManagerABTests, CopyCodeRoundTrip)
{
    edit (TP::gain, -7.5);
    edit (TP::frequency, 2500.0);
    edit (TP::mode, 2.0);
    edit (TP::ratio, 8.0);
    edit (TP::bypass, 1.0);
    edit (TP::analyzerMode, 3.0); // never saved

    const auto code = sm->getStateCode (productName);
    EXPECT_TRUE (code.startsWith ("<ZELTirnelXE "));
    EXPECT_FALSE (code.containsAnyOf ("\r\n"));
    EXPECT_FALSE (code.startsWith ("<?xml"));
    EXPECT_FALSE (code.contains ("analyzerMode"));
    EXPECT_FALSE (code.contains ("logical"));
    EXPECT_FALSE (code.contains ("_No_"));

    const auto expected = values();
    auto other = test::createTestStateManager();
    juce::String sharedName = "stale";
    ASSERT_TRUE (other->applyStateCode ("  " + code + "\n", productName, &sharedName));
    EXPECT_TRUE (sharedName.isEmpty());
    for (std::int32_t i = 0; i < TP::count; ++i)
    {
        const auto& p = other->getParameter (i);
        const auto wanted = i == TP::analyzerMode ? other->paramManager->storedPresets[0].getValue (i) : expected[(size_t) i];
        EXPECT_NEAR (p.getValue(), wanted, 1e-9 + std::abs (wanted) * 1e-4) << p.getId();
    }
    ASSERT_TRUE (other->undo()); // the paste is one step
    EXPECT_VALUE (other->getParameter (TP::gain).getValue(), 0.0);

    // The share code's name travels out to the caller.
    const auto shared = code.replaceFirstOccurrenceOf ("<ZELTirnelXE ", "<ZELTirnelXE _preset_name=\"My Mix\" ");
    ASSERT_TRUE (other->applyStateCode (shared, productName, &sharedName));
    EXPECT_EQ (sharedName, "My Mix");
}

TEST_F (StateManagerABTests, BadPastesChangeOnlyWhatParses)
{
    struct Case
    {
        const char* text;
        bool accepted;
        double gain;      // expected afterwards (starts at 0)
        double frequency; // starts at 1000
    };
    const Case cases[] = {
        { "", false, 0.0, 1000.0 },
        { "just some words", false, 0.0, 1000.0 },
        { "<ZELTirnelXE gain=\"3.0\"", false, 0.0, 1000.0 },
        { "<ZELTirnelXE gain=\"3.0\" frequency=\"2000\"", false, 0.0, 1000.0 },
        { "<OtherProduct gain=\"3.0\"/>", false, 0.0, 1000.0 },
        { "<zeltirnelxe gain=\"3.0\"/>", false, 0.0, 1000.0 },
        { "<ZELTirnelXE/>", true, 0.0, 1000.0 },
        { "<ZELTirnelXE nonsense=\"1\" gain=\"abc\"/>", true, 0.0, 1000.0 },
        { "<ZELTirnelXE gain=\"abc\" frequency=\"2000\"/>", true, 0.0, 2000.0 },
        { "<ZELTirnelXE gain=\"nan\" frequency=\"inf\"/>", true, 0.0, 1000.0 },
        { "<ZELTirnelXE gain=\"2.5\"><logical frequency=\"zzz\"/></ZELTirnelXE>", true, 2.5, 1000.0 },
        { "<ZELTirnelXE oldGain=\"-1.5\"/>", true, -1.5, 1000.0 },
        { "<ZELTirnelXE gain=\"4.0\"/>trailing words", false, 0.0, 1000.0 },
        { "<ZELTirnelXE gain=\"4.0\" gain=\"5.0\"/>", false, 0.0, 1000.0 },
        { "<ZELTirnelXE gain=\"4.0\"><ZELTirnelXE gain=\"5.0\"/></ZELTirnelXE>", true, 4.0, 1000.0 },
        { "<ZELTirnelXE gain=\"4.0\">", false, 0.0, 1000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto fresh = test::createTestStateManager();
        const auto before = fresh->paramManager->currentValues();
        EXPECT_EQ (fresh->applyStateCode (c.text, productName), c.accepted);
        EXPECT_VALUE (fresh->getParameter (TP::gain).getValue(), c.gain);
        EXPECT_VALUE (fresh->getParameter (TP::frequency).getValue(), c.frequency);
        if (! c.accepted)
        {
            EXPECT_TRUE (fresh->history.isEmpty());
            EXPECT_EQ (fresh->paramManager->currentValues(), before);
        }
        for (const auto v : fresh->paramManager->currentValues())
            EXPECT_TRUE (std::isfinite (v));
    }
}

TEST_F (StateManagerABTests, ParameterRangeReturnsToThePresetInOneStep)
{
    sm->selectPreset (1); // "Bright": gain 3.5, frequency 8000, attack 5
    edit (TP::gain, -9.0);
    edit (TP::frequency, 300.0);
    edit (TP::attack, 50.0);
    edit (TP::quality, 4.0); // not loaded from presets
    const auto edited = values();
    const auto steps = undoSteps (*sm);

    sm->pushParameterRangeUndo (TP::gain, TP::frequency);
    EXPECT_EQ (undoSteps (*sm), steps + 1);
    EXPECT_VALUE (value (TP::gain), 3.5);
    EXPECT_VALUE (value (TP::frequency), 8000.0);
    EXPECT_VALUE (value (TP::attack), 50.0);
    EXPECT_TRUE (sm->presetModified.load());

    sm->pushParameterRangeUndo (TP::quality, TP::quality);
    EXPECT_VALUE (value (TP::quality), 4.0);

    ASSERT_TRUE (sm->undo());
    ASSERT_TRUE (sm->undo());
    for (std::int32_t i = 0; i < TP::count; ++i)
        EXPECT_NEAR (value (i), edited[(size_t) i], 1e-6 * (1.0 + std::abs (edited[(size_t) i]))) << i;

    // A range reaching outside the list is cut to it.
    sm->pushParameterRangeUndo (-5, 1000);
    EXPECT_VALUE (value (TP::gain), 3.5);
}

TEST_F (StateManagerABTests, SortParameterBlocks)
{
    // Two blocks of two parameters, keyed by their first: (gain, frequency) and (attack, release).
    const auto set = [&] (std::int32_t i, float x) { sm->setParameterValue (i, x); };
    set (TP::gain, 0.8f);
    set (TP::frequency, 0.3f);
    set (TP::attack, 0.2f);
    set (TP::release, 0.6f);
    const float p[] = { param (TP::gain).getNormalisedValue(), param (TP::frequency).getNormalisedValue(),
                        param (TP::attack).getNormalisedValue(), param (TP::release).getNormalisedValue() };

    sm->sortParameterBlocks ({ TP::gain, TP::attack }, 0, 1);
    EXPECT_EQ (param (TP::gain).getNormalisedValue(), p[2]);
    EXPECT_EQ (param (TP::frequency).getNormalisedValue(), p[3]);
    EXPECT_EQ (param (TP::attack).getNormalisedValue(), p[0]);
    EXPECT_EQ (param (TP::release).getNormalisedValue(), p[1]);
    EXPECT_EQ (undoSteps (*sm), 1);
    ASSERT_TRUE (sm->undo());
    EXPECT_EQ (param (TP::gain).getNormalisedValue(), p[0]);
    EXPECT_EQ (param (TP::release).getNormalisedValue(), p[3]);

    // Already in order: nothing recorded, but every position is written again.
    set (TP::gain, 0.1f);
    clock.advance (5000);
    const auto steps = undoSteps (*sm);
    for (std::int32_t i = 0; i < TP::count; ++i)
        param (i).clearChangedBits (0xFFFFFFFFu);
    sm->sortParameterBlocks ({ TP::gain, TP::attack }, 0, 1);
    EXPECT_EQ (undoSteps (*sm), steps);
    EXPECT_TRUE (param (TP::release).testChangedBits (ParameterChangedBits::dspUpdate));

    // Keys outside the list and an empty offset range change nothing.
    sm->sortParameterBlocks ({ TP::attack, 500, -3 }, 0, 0);
    sm->sortParameterBlocks ({ TP::attack, TP::gain }, 1, 0);
    sm->sortParameterBlocks ({}, 0, 3);
    sm->sortParameterBlocks ({ TP::count - 1, TP::gain }, 0, 1); // the first block would reach outside
    EXPECT_EQ (param (TP::gain).getNormalisedValue(), 0.1f);
    EXPECT_EQ (param (TP::attack).getNormalisedValue(), p[2]);
}
} // namespace vantrel
