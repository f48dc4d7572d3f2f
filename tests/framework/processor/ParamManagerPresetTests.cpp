// Preset slots and the preset-XML vocabulary on the test product: set-up, round trips, partial
// elements, alternative ids, damaged "logical" copies, slot numbers and the stored user presets.
#include "framework/processor/ConfigurationFiles.h"
#include "framework/processor/ParamManager.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/TestProduct.h"

#include <gtest/gtest.h>

namespace vantrel
{
namespace
{
using test::TestParams::count;
namespace TP = test::TestParams;

// Googletest's fatal assertions need a function returning void, so a parse failure is only
// recorded here and null is returned. Callers dereference the result at once, so the texts passed
// in must be well-formed XML.
std::unique_ptr<juce::XmlElement> parse (const char* text)
{
    auto e = juce::parseXML (juce::String (text));
    EXPECT_NE (e, nullptr);
    return e;
}

// Gives the location only. Tests that put their own content there create the parent folder first.
juce::File configFile()
{
    return juce::File (getSettingsFile (test::testConfigFileName));
}
} // namespace

// Googletest constructs a new fixture for each test, so changes to slots, parameters and flags do
// not carry over. The base class is constructed before the manager and destroyed after it.
class ParamManagerPresetTests : public test::AppDataTest
{
protected:
    std::unique_ptr<ParamManager> pm = test::createTestParamManager();
    Parameter& param (std::int32_t i) { return pm->getParameter (i); }
};

TEST_F (ParamManagerPresetTests, SetUpNamesSlotsAndAppliesSlotZero)
{
    // The 85 slots are 25 with built-in presets or places for them (0 to 24), followed by 60 user
    // slots (25 to 84).
    ASSERT_EQ (pm->getNumPresetSlots(), 85);
    EXPECT_EQ (pm->presetSlots[0].name, "Default");
    EXPECT_EQ (pm->presetSlots[1].name, "Bright");
    // Unnamed slots get generated names. Below 25 the number is the slot index, while user slots
    // start again at 1, so slot 84 gives 84 - 24 = 60.
    EXPECT_EQ (pm->presetSlots[4].name, "PRST004");
    EXPECT_EQ (pm->presetSlots[24].name, "PRST024");
    EXPECT_EQ (pm->presetSlots[25].name, "USER001");
    EXPECT_EQ (pm->presetSlots[84].name, "USER060");
    // Slot 3 is the last one filled by the product here; slot 4 exists and has a name but is not
    // in use.
    EXPECT_TRUE (pm->presetSlots[3].inUse);
    EXPECT_FALSE (pm->presetSlots[4].inUse);
    for (const auto& slot : pm->presetSlots)
    {
        EXPECT_FALSE (slot.modified);
        // Directly after set-up the values match the defaults in every slot, which is the
        // unmodified state.
        EXPECT_EQ (slot.defaults, slot.values);
    }
    // The parameters already hold slot 0's values, although the test has not loaded a preset
    // itself.
    EXPECT_DOUBLE_EQ (param (TP::ratio).getValue(), 2.0);
    EXPECT_EQ (param (TP::mode).getIntValue(), 1);
    EXPECT_EQ (pm->currentPreset.load(), 0);
    EXPECT_TRUE (pm->abLinked.load());
    EXPECT_FALSE (pm->bSelected.load());
    EXPECT_TRUE (pm->equalsOtherABState());
    EXPECT_FALSE (pm->isCurrentPresetModified());
}

TEST_F (ParamManagerPresetTests, WrittenElementReadsBackEqual)
{
    PresetState r (count);
    // Starts from a filled preset, so the parameters not overwritten below take part in the round
    // trip with real values.
    r.copyFrom (pm->presetSlots[1]);
    r.values[TP::gain] = -7.5;
    r.values[TP::frequency] = 250.0;
    r.values[TP::ratio] = 100.0; // "inf"
    r.values[TP::analyzerMode] = 3.0;
    r.extraAttributes.clear();

    juce::XmlElement e ("preset");
    pm->writePresetXml (r, e, true);
    EXPECT_FALSE (e.hasAttribute ("analyzerMode")); // not saved
    EXPECT_EQ (e.getStringAttribute ("ratio"), "inf");
    EXPECT_EQ (e.getStringAttribute ("gain"), "-7.5");
    ASSERT_NE (e.getChildByName ("logical"), nullptr);

    // Through text and back, as stored in a file.
    auto reparsed = juce::parseXML (e.toString());
    ASSERT_NE (reparsed, nullptr);
    PresetState back (count);
    // The reading record holds 2 and the written one 3, so the final check can tell a kept value
    // from one that came through the file.
    back.values[TP::analyzerMode] = 2.0;
    pm->readPresetXml (back, *reparsed);
    for (std::int32_t i = 0; i < count; ++i)
    {
        if (i != TP::analyzerMode)
        {
            EXPECT_DOUBLE_EQ (back.values[(size_t) i], r.values[(size_t) i]) << param (i).getId();
        }
    }
    EXPECT_DOUBLE_EQ (back.values[TP::analyzerMode], 2.0); // keeps the reading record's value
    EXPECT_TRUE (back.inUse);
    // Without the _Partial_ attribute an element counts as complete.
    EXPECT_FALSE (back.partial);
}

TEST_F (ParamManagerPresetTests, WriteKeepsExistingAttributeOrderAndOneLogicalChild)
{
    auto e = parse (R"(<preset ratio="3.0" extra="x"><logical gain="1"/></preset>)");
    // Written twice to show that the second call updates what the first left. An existing
    // attribute keeps its position, a new one goes to the end, and the logical child is found
    // again instead of being added a second time.
    pm->writePresetXml (pm->presetSlots[0], *e, true);
    pm->writePresetXml (pm->presetSlots[0], *e, true);
    EXPECT_EQ (e->getAttributeName (0), "ratio");
    EXPECT_EQ (e->getAttributeName (1), "extra");
    EXPECT_EQ (e->getAttributeName (2), "gain");
    EXPECT_EQ (e->getNumChildElements(), 1);
}

TEST_F (ParamManagerPresetTests, PartialElementSetsOnlyNamedParameters)
{
    // One parameter is named as a text attribute and the other only in the logical child; both
    // ways mark it as set.
    auto e = parse (R"(<r _Partial_="true" gain="4.0"><logical q="2.5"/></r>)");
    PresetState r (count);
    r.copyFrom (pm->presetSlots[0]);
    // A copy, because reading changes the record's values in place.
    const auto before = r.values;
    pm->readPresetXml (r, *e);
    EXPECT_TRUE (r.partial);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const bool named = i == TP::gain || i == TP::q;
        EXPECT_EQ (r.isSet (i), named) << i;
        if (! named)
        {
            EXPECT_EQ (r.values[(size_t) i], before[(size_t) i]);
        }
    }
    EXPECT_DOUBLE_EQ (r.values[TP::gain], 4.0);
    EXPECT_DOUBLE_EQ (r.values[TP::q], 2.5);

    // Applying it moves exactly those two.
    const double freq = param (TP::frequency).getValue();
    // Only parameters marked as set are passed on, so the frequency, which the element does not
    // name, has to stay where it was.
    pm->applyPresetState (r);
    EXPECT_DOUBLE_EQ (param (TP::gain).getValue(), 4.0);
    EXPECT_DOUBLE_EQ (param (TP::q).getValue(), 2.5);
    EXPECT_DOUBLE_EQ (param (TP::frequency).getValue(), freq);
}

// The expected gain shows where the value came from: -9 is what the record held before, 1 is the
// parameter's current value, and other numbers come from the XML.
struct LookupCase
{
    const char* what;
    const char* xml;
    double expectedGain;
    bool expectedFound; // in a partial element
};

TEST_F (ParamManagerPresetTests, ValueLookupOrder)
{
    param (TP::gain).setValue (true, 1.0); // the parameter's current value
    // For one parameter the text under its own id comes first, then the logical value under that
    // id, and after these the alternative id. Text that cannot be parsed, with no logical value to
    // fall back on, puts the current value into the record but leaves it unset, whereas an absent
    // or unusable logical value leaves the record untouched.
    const LookupCase cases[] = {
        { "text wins over logical", R"(<p _Partial_="1" gain="2.0"><logical gain="3"/></p>)", 2.0, true },
        { "logical when no text", R"(<p _Partial_="1"><logical gain="3"/></p>)", 3.0, true },
        { "logical over alternative-id text", R"(<p _Partial_="1" oldGain="5.0"><logical gain="3"/></p>)", 3.0, true },
        { "alternative id text", R"(<p _Partial_="1" oldGain="5.0"/>)", 5.0, true },
        { "alternative id in logical", R"(<p _Partial_="1"><logical oldGain="6"/></p>)", 6.0, true },
        { "unparsable text falls to logical", R"(<p _Partial_="1" gain="loud"><logical gain="3"/></p>)", 3.0, true },
        { "unparsable text alone: current value", R"(<p _Partial_="1" gain="loud"/>)", 1.0, false },
        { "non-numeric logical is skipped", R"(<p _Partial_="1"><logical gain="abc"/></p>)", -9.0, false },
        { "non-finite logical is skipped", R"(<p _Partial_="1"><logical gain="nan"/></p>)", -9.0, false },
        { "absent: record keeps its value", R"(<p _Partial_="1"/>)", -9.0, false },
        { "decimal comma", R"(<p _Partial_="1" gain="2,5"/>)", 2.5, true },
    };
    for (const auto& c : cases)
    {
        // A new record for each row, so a mark or value from one case cannot pass for the result
        // of the next.
        PresetState r (count);
        r.values[TP::gain] = -9.0;
        pm->readPresetXml (r, *parse (c.xml));
        EXPECT_DOUBLE_EQ (r.values[TP::gain], c.expectedGain) << c.what;
        EXPECT_EQ (r.isSet (TP::gain), c.expectedFound) << c.what;
    }
}

TEST_F (ParamManagerPresetTests, ExtraAttributesTravelWithPresets)
{
    auto fresh = test::makeTestParameters();
    fresh->initPresetSlots();
    // Has to come between creating the slots and finishing the set-up: the names present at that
    // moment become the known extra attributes.
    fresh->currentExtraAttributes["skin"] = "dark";
    fresh->finishPresetSetUp();
    EXPECT_EQ (fresh->extraAttributeNames.count ("skin"), 1u);

    PresetState r (count);
    fresh->readPresetXml (r, *parse (R"(<p skin="light" unknown="x"/>)"));
    // The attribute "unknown" was not registered during set-up and is dropped.
    EXPECT_EQ (r.extraAttributes, (ExtraAttributes { { "skin", "light" } }));
    fresh->readPresetXml (r, *parse (R"(<p/>)"));
    // A complete element that does not mention the attribute resets it to the default, so "light"
    // from the previous read does not survive.
    EXPECT_EQ (r.extraAttributes, (ExtraAttributes { { "skin", "dark" } })); // from the defaults
    fresh->readPresetXml (r, *parse (R"(<p _Partial_="yes"/>)"));
    // A partial element does not fill in defaults; with nothing named, the record ends up with no
    // extra attributes. "yes" marks an element as partial just as "1" and "true" do elsewhere.
    EXPECT_TRUE (r.extraAttributes.empty());
}

TEST_F (ParamManagerPresetTests, PresetNumbers)
{
    // Both ends of both ranges. Built-in slots are numbered from 1 (slot 24 is 25) and user slots
    // from 1000, so slot 84 is 1000 + 84 - 25 = 1059. The mapping must hold in both directions,
    // since files store the number and not the slot.
    const std::pair<int, int> cases[] = { { 0, 1 }, { 24, 25 }, { 25, 1000 }, { 84, 1059 } };
    for (const auto& [slot, number] : cases)
    {
        EXPECT_EQ (pm->presetNumber (slot), number);
        EXPECT_EQ (pm->slotForNumber (number), slot);
    }
}

TEST_F (ParamManagerPresetTests, LoadSkipsParametersNotLoadedFromPresets)
{
    param (TP::quality).setValue (true, 4.0);
    pm->loadSlot (3); // "Hard" names quality="Insane"
    // The preset's quality is ignored and the value set before loading stays, while the ratio from
    // the same preset is applied.
    EXPECT_EQ (param (TP::quality).getIntValue(), 4);
    EXPECT_DOUBLE_EQ (param (TP::ratio).getValue(), 100.0);
    // Loading also moves the parameter's default to the preset's value, not just its current
    // value.
    EXPECT_DOUBLE_EQ (param (TP::outputGain).getDefault(), -3.0);
    EXPECT_TRUE (pm->presetChosen);
    EXPECT_EQ (pm->currentPreset.load(), 3);
}

TEST_F (ParamManagerPresetTests, StoreCurrentStateFollowsABLink)
{
    param (TP::gain).setValue (true, 5.0);
    // While A and B are linked, one store writes the parameters to both records and to the current
    // preset slot, and marks that slot as modified.
    pm->storeCurrentState();
    EXPECT_DOUBLE_EQ (pm->abRecordA.values[TP::gain], 5.0);
    EXPECT_DOUBLE_EQ (pm->abRecordB.values[TP::gain], 5.0);
    EXPECT_DOUBLE_EQ (pm->presetSlots[0].values[TP::gain], 5.0);
    EXPECT_TRUE (pm->presetSlots[0].modified);

    // With the link off only the selected side follows. A is selected here, so B keeps the 5.0
    // from the first store.
    pm->abLinked = false;
    param (TP::gain).setValue (true, 6.0);
    pm->storeCurrentState();
    EXPECT_DOUBLE_EQ (pm->abRecordA.values[TP::gain], 6.0);
    EXPECT_DOUBLE_EQ (pm->abRecordB.values[TP::gain], 5.0);
}

TEST_F (ParamManagerPresetTests, RestoreStoredPresetEmptiesUserSlot)
{
    // Loading comes first because restoring works on the current preset, and this call makes slot
    // 30 the current one.
    pm->loadSlot (30);
    auto& slot = pm->presetSlots[30];
    // Set by hand to stand for a user preset that is in use, without writing a file.
    slot.inUse = true;
    slot.name = "Mine";
    param (TP::gain).setValue (true, 9.0);
    pm->storeCurrentState();
    pm->restoreStoredPreset();
    EXPECT_FALSE (slot.inUse);
    EXPECT_FALSE (slot.modified);
    // The generated name is back: slot 30 is the sixth user slot, 30 - 24 = 6.
    EXPECT_EQ (slot.name, "USER006");
    EXPECT_TRUE (pm->presetListChanged.load());
    EXPECT_DOUBLE_EQ (param (TP::gain).getValue(), pm->storedPresets[30].values[TP::gain]);
}

TEST_F (ParamManagerPresetTests, ModifiedAndABComparisons)
{
    param (TP::gain).setValue (true, 1.0);
    // No store is needed first: the comparison looks at the live parameters.
    EXPECT_TRUE (pm->isCurrentPresetModified());
    EXPECT_FALSE (pm->equalsOtherABState());
    param (TP::gain).setValue (true, 0.0);
    // The answer depends on the values and is not a flag that sticks, so returning the gain to
    // slot 0's value of 0 clears it.
    EXPECT_FALSE (pm->isCurrentPresetModified());
    pm->currentExtraAttributes["skin"] = "x";
    // Extra attributes count as part of the state, even when every parameter matches.
    EXPECT_TRUE (pm->isCurrentPresetModified());
    EXPECT_FALSE (pm->equalsOtherABState());
}

TEST_F (ParamManagerPresetTests, ResetToStoredPresetsReturnsToSlotZero)
{
    // The current slot, the A/B flags and a preset name are all moved away from their set-up
    // state, so each check below has something to undo.
    pm->loadSlot (2);
    pm->abLinked = false;
    pm->bSelected = true;
    pm->presetSlots[2].name = "Renamed";
    pm->resetToStoredPresets();
    EXPECT_EQ (pm->currentPreset.load(), 0);
    EXPECT_EQ (pm->presetSlots[2].name, "Gentle");
    EXPECT_TRUE (pm->abLinked.load());
    EXPECT_FALSE (pm->bSelected.load());
    EXPECT_DOUBLE_EQ (param (TP::gain).getValue(), 0.0);
    EXPECT_FALSE (pm->isCurrentPresetModified());
}

// ---- user presets in the configuration file

TEST_F (ParamManagerPresetTests, FirstStoreCreatesFileWithOrderedElement)
{
    // Slot 25 is the first user slot, which is why number 1000 is expected in the file.
    pm->loadSlot (25);
    param (TP::gain).setValue (true, 2.5);
    ASSERT_TRUE (pm->writeCurrentPresetToFile (test::testConfigFileName));
    // Storing is what turns an empty user slot into one in use.
    EXPECT_TRUE (pm->presetSlots[25].inUse);

    auto root = juce::parseXML (configFile());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "Vantrel");
    auto* preset = root->getChildByName ("presets")->getChildByName ("preset");
    ASSERT_NE (preset, nullptr);
    // The order is fixed: number, name, then the parameters, with gain as the first of them.
    EXPECT_EQ (preset->getAttributeName (0), "_No_");
    EXPECT_EQ (preset->getStringAttribute ("_No_"), "1000");
    EXPECT_EQ (preset->getAttributeName (1), "_Name_");
    EXPECT_EQ (preset->getAttributeName (2), "gain");
    EXPECT_EQ (preset->getStringAttribute ("gain"), "2.5");
    EXPECT_EQ (preset->getChildElement (0)->getTagName(), "logical");
    EXPECT_TRUE (configFile().loadFileAsString().contains ("\r\n"));
}

TEST_F (ParamManagerPresetTests, DeletedPresetIsSkippedAndRevivedByStoring)
{
    pm->loadSlot (26);
    param (TP::gain).setValue (true, -4.0);
    ASSERT_TRUE (pm->writeCurrentPresetToFile (test::testConfigFileName));
    // Deleting marks the element in the file and does not remove it; the element is still there
    // for the next store to reuse.
    ASSERT_TRUE (pm->markPresetDeletedInFile (test::testConfigFileName, 26));

    // Reading back a deleted element leaves the slot at its stored copy.
    pm->reloadCurrentPresetFromFile (test::testConfigFileName);
    EXPECT_FALSE (pm->presetSlots[26].inUse);
    EXPECT_DOUBLE_EQ (param (TP::gain).getValue(), 0.0);

    param (TP::gain).setValue (true, -3.0);
    ASSERT_TRUE (pm->writeCurrentPresetToFile (test::testConfigFileName));
    auto root = juce::parseXML (configFile());
    auto* presets = root->getChildByName ("presets");
    EXPECT_EQ (presets->getNumChildElements(), 1); // the element was reused
    // Storing again resets the mark to "0" on the same element, so the preset counts as live
    // again.
    EXPECT_EQ (presets->getChildElement (0)->getStringAttribute ("_Deleted_"), "0");

    // An unsaved change, so the reload has something to discard; -3 comes back from the file and
    // the slot is no longer modified.
    param (TP::gain).setValue (true, 7.0);
    pm->reloadCurrentPresetFromFile (test::testConfigFileName);
    EXPECT_DOUBLE_EQ (param (TP::gain).getValue(), -3.0);
    EXPECT_FALSE (pm->presetSlots[26].modified);
}

TEST_F (ParamManagerPresetTests, FreeUserSlotSkipsLiveElements)
{
    EXPECT_EQ (pm->findFreeUserPresetSlot (test::testConfigFileName), 25); // no file
    ASSERT_TRUE (configFile().getParentDirectory().createDirectory());
    // Numbers 1000 and 1001 are live and block slots 25 and 26. Number 1002 is marked as deleted,
    // so slot 27 is free. A number outside the user range and an element without a number are
    // ignored.
    ASSERT_TRUE (configFile().replaceWithText (
        R"(<Vantrel><presets><preset _No_="1000"/><preset _No_="1001"/><preset _No_="1002" _Deleted_="1"/>)"
        R"(<preset _No_="9999"/><preset/></presets></Vantrel>)"));
    EXPECT_EQ (pm->findFreeUserPresetSlot (test::testConfigFileName), 27);

    juce::String all = "<Vantrel><presets>";
    // The numbers 1000 to 1059 cover the 60 user slots, so none is left and the search answers -1.
    for (int n = 1000; n < 1060; ++n)
        all << "<preset _No_=\"" << n << "\"/>";
    all << "</presets></Vantrel>";
    ASSERT_TRUE (configFile().replaceWithText (all));
    EXPECT_EQ (pm->findFreeUserPresetSlot (test::testConfigFileName), -1);
}

TEST_F (ParamManagerPresetTests, CorruptFileIsNeverOverwritten)
{
    ASSERT_TRUE (configFile().getParentDirectory().createDirectory());
    // The text breaks off inside an attribute, so it cannot be parsed as XML.
    const juce::String corrupt = "<Vantrel><presets><preset _No_=\"1000\" gain=";
    ASSERT_TRUE (configFile().replaceWithText (corrupt));

    pm->loadSlot (25);
    EXPECT_FALSE (pm->writeCurrentPresetToFile (test::testConfigFileName));
    // A failed store must not leave the slot marked as in use, or the list would show a preset
    // that is not in the file.
    EXPECT_FALSE (pm->presetSlots[25].inUse);
    EXPECT_FALSE (pm->markPresetDeletedInFile (test::testConfigFileName, 25));
    EXPECT_EQ (configFile().loadFileAsString(), corrupt);
    // An unreadable file yields no live elements, so the search gives the first user slot, as it
    // does when there is no file. Storing there still fails.
    EXPECT_EQ (pm->findFreeUserPresetSlot (test::testConfigFileName), 25);
}

TEST_F (ParamManagerPresetTests, UnwritableFolderReportsFailure)
{
    // The maker's folder cannot exist: a regular file stands where it would be.
    ASSERT_TRUE (juce::File (getSettingsFile ({})).replaceWithText ("not a folder"));
    pm->loadSlot (25);
    // Cleared after loading the slot, so the last check shows whether the failed store itself
    // raised the flag.
    pm->presetListChanged = false;
    EXPECT_FALSE (pm->writeCurrentPresetToFile (test::testConfigFileName));
    EXPECT_FALSE (pm->presetSlots[25].inUse);
    EXPECT_FALSE (pm->presetListChanged.load());
}
} // namespace vantrel
