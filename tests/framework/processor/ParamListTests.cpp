// Parameter lists: slots, the sentinel for bad indices, completion, the settings-file XML and the
// file round trip in a throwaway maker's folder (unreadable files give the current values and are
// written anew; nothing else in the folder is touched).
#include "framework/processor/ParamList.h"
#include "framework/processor/ParamManager.h"
#include "framework/processor/ParameterKinds.h"

#include "tests/support/TestEnvironment.h"

#include <map>
#include <vector>

namespace vantrel::test
{
namespace
{
// Records its destruction so ownership and order can be checked.
struct Recorded : Parameter
{
    // Keeps a reference to the caller's log, so the log has to outlive the parameter and the list
    // that owns it. Apart from the id, its settings are placeholders: a plain 0 to 10 range with
    // default 1.
    Recorded (const char* id, std::vector<juce::String>& log)
        : Parameter (id, "", "", 1, "", 0.0, 10.0, 1.0, 0), destroyed (log)
    {
    }
    // A destructor body runs before the base class is destroyed, so the id can still be read here.
    ~Recorded() override { destroyed.push_back (getId()); }
    std::vector<juce::String>& destroyed;
};

// Three settings of different kinds; "secret" carries flag 0x0400 (not saved).
std::unique_ptr<ParamList> makeList()
{
    // Slots 0 to 3 are filled without a gap, because completion stops at an empty slot. The tests
    // below address the parameters by these fixed indices.
    auto list = std::make_unique<ParamList> (4);
    list->setParameter (0, std::make_unique<DecibelParameter> ("outGain", "", "dB", 1, "", -18.0, 18.0, 0.0, 0));
    list->setParameter (1, std::make_unique<FrequencyParameter> ("hpFreq", "", "", 10.0, 40000.0, 20.0));
    // Item names count from the minimum: eco is 0, precise is 1 and insane is 2. The tests set the
    // number and expect the name in the file.
    list->setParameter (2, std::make_unique<DiscreteParameter> ("mode", "", "", 0, 2, 0, "eco|precise|insane", 0));
    // The default of 3 differs from the values the tests put in (5, 7 and 8), so a result shows
    // whether this parameter was read, written or left alone.
    list->setParameter (3, std::make_unique<DiscreteParameter> ("secret", "", "", 0, 9, 3, "",
                                                                ParameterFlags::notSaved));
    list->complete();
    return list;
}

// Builds the path only; neither the file nor its folder is created here.
juce::File settingsFile (const ScopedAppDataFolder& appData, const char* name = "test.conf")
{
    return appData.makerFolder().getChildFile (name);
}

// Every file in the folder with its content, to show that nothing but the target changed.
std::map<juce::String, juce::String> folderContents (const juce::File& folder)
{
    std::map<juce::String, juce::String> contents;
    // Folders are recorded by name with a marker instead of content, so a created or removed
    // subfolder shows up in the comparison while changes inside it do not.
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        contents[f.getFileName()] = f.isDirectory() ? "<dir>" : f.loadFileAsString();
    // The first pass leaves out hidden files, so names with a leading dot are gathered separately;
    // otherwise a leftover temporary file of that kind would go unnoticed. A file found by both
    // passes still takes one entry, since the map is keyed by name.
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".*"))
        contents[f.getFileName()] = f.loadFileAsString();
    return contents;
}
} // namespace

TEST (ParamList, SlotsOwnershipAndTheSentinel)
{
    // Declared outside the inner block so that it is still alive when the list's destructor writes
    // to it.
    std::vector<juce::String> destroyed;
    {
        ParamList list (3);
        EXPECT_EQ (list.getNumParameters(), 3);
        EXPECT_EQ (list.getParameter (0).getId(), "invalid") << "an empty slot";
        // Addresses are compared, not ids: an index below zero and one just past the last slot
        // both give the one shared sentinel object.
        EXPECT_EQ (&list.getParameter (-1), &invalidParameter());
        EXPECT_EQ (&list.getParameter (3), &invalidParameter());

        EXPECT_TRUE (list.setParameter (0, std::make_unique<Recorded> ("a", destroyed)));
        EXPECT_TRUE (list.setParameter (1, std::make_unique<Recorded> ("b", destroyed)));
        EXPECT_TRUE (list.setParameter (2, std::make_unique<Recorded> ("c", destroyed)));
        // A refused parameter is not handed back. Ownership went into the call, so the object is
        // destroyed and logs its id although no slot changed.
        EXPECT_FALSE (list.setParameter (3, std::make_unique<Recorded> ("outside", destroyed)));
        EXPECT_FALSE (list.setParameter (-1, std::make_unique<Recorded> ("negative", destroyed)));
        // Filling an occupied slot succeeds and destroys the earlier occupant, which is why "b"
        // follows the two refused ids in the log.
        EXPECT_TRUE (list.setParameter (1, std::make_unique<Recorded> ("b2", destroyed)));
        EXPECT_EQ (destroyed, (std::vector<juce::String> { "outside", "negative", "b" }));
        EXPECT_EQ (list.getParameter (1).getId(), "b2");
        // Cleared so that the check after the block sees only what the list's own destruction
        // adds.
        destroyed.clear();
    }
    EXPECT_EQ (destroyed, (std::vector<juce::String> { "c", "b2", "a" })) << "last slot first";
}

TEST (ParamList, CompleteStopsAtAnEmptySlotAndGivesContinuousParametersSnapGrids)
{
    // Slot 1 stays empty on purpose, with a continuous parameter on either side of it.
    ParamList gap (3);
    gap.setParameter (0, std::make_unique<DecibelParameter> ("g", "", "dB", 1, "", -18.0, 18.0, 0.0, 0));
    gap.setParameter (2, std::make_unique<LogParameter> ("q", "", "", 2, "", 0.1, 12.0, 1.0, 0));
    EXPECT_FALSE (gap.complete());
    EXPECT_FALSE (gap.isCompleted());
    // Completion walks upwards from slot 0, so the parameter before the gap already has its grid
    // when the call fails. A false result therefore does not mean that nothing was changed.
    EXPECT_FALSE (gap.getParameter (0).getSnapValues()->empty());
    EXPECT_TRUE (gap.getParameter (2).getSnapValues()->empty()) << "not reached";

    // The same completion is reached through ParamManager, this time with both slots filled.
    ParamManager full (2);
    full.setParameter (0, std::make_unique<LogParameter> ("q", "", "", 2, "", 0.1, 12.0, 1.0, 0));
    full.setParameter (1, std::make_unique<DiscreteParameter> ("m", "", "", 0, 3, 0, "", 0));
    EXPECT_TRUE (full.complete());
    EXPECT_TRUE (full.isCompleted());
    EXPECT_FALSE (full.getParameter (0).getSnapValues()->empty());
    EXPECT_TRUE (full.getParameter (1).getSnapValues()->empty()) << "stepped parameters get no grid";
}

TEST (ParamList, WriteToXmlUpdatesMatchingChildrenAndKeepsTheRest)
{
    auto list = makeList();
    list->getParameter (0).setValue (false, -4.5);
    list->getParameter (2).setValue (false, 2.0);

    // The gain child differs from the id "outGain" in case and mixes text, a comment and an
    // element, so both the matching and the replacement of text are put to work.
    auto root = juce::parseXML ("<Vantrel keep=\"1\"><OUTGAIN>old<!-- note --><b>x</b>more</OUTGAIN>"
                                "<other>stays</other><secret>7</secret></Vantrel>");
    ASSERT_NE (root, nullptr);
    list->writeToXml (*root);

    EXPECT_EQ (root->getStringAttribute ("keep"), "1");
    // Three children were there before. The gain child is reused, and only hpFreq and mode have no
    // match, so two are appended: 3 + 2 = 5.
    ASSERT_EQ (root->getNumChildElements(), 5);
    auto* gain = root->getChildElement (0);
    EXPECT_EQ (gain->getTagName(), "OUTGAIN") << "the matching child keeps its tag";
    // "old" and "more" are gone, the b element with its "x" stays, and the new text comes after
    // it, giving "x" followed by "-4.5".
    EXPECT_EQ (gain->getAllSubText(), "x-4.5") << "text children replaced, elements kept";
    EXPECT_EQ (root->getChildElement (1)->getAllSubText(), "stays");
    EXPECT_EQ (root->getChildElement (2)->getAllSubText(), "7") << "a not-saved parameter is left alone";
    EXPECT_EQ (root->getChildElement (3)->getTagName(), "hpFreq");
    // The stored text carries no unit, and a discrete parameter is stored by its item name, not by
    // its number.
    EXPECT_EQ (root->getChildElement (3)->getAllSubText(), "20");
    EXPECT_EQ (root->getChildElement (4)->getTagName(), "mode");
    EXPECT_EQ (root->getChildElement (4)->getAllSubText(), "insane");
}

TEST (ParamList, SaveThenLoadReadsBackEqual)
{
    ScopedAppDataFolder appData;
    auto saved = makeList();
    saved->getParameter (0).setValue (false, 3.3);
    saved->getParameter (1).setValue (false, 2549.0); // stored as its text: 2500 Hz
    saved->getParameter (2).setValue (false, 1.0);
    saved->getParameter (3).setValue (false, 8.0);

    // The folder does not exist yet, so a successful save also shows that saving creates it.
    EXPECT_FALSE (appData.makerFolder().exists());
    ASSERT_TRUE (saved->saveToFile ("test.conf"));
    ASSERT_TRUE (settingsFile (appData).existsAsFile());

    const auto text = settingsFile (appData).loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Vantrel>\r\n")) << text;
    EXPECT_TRUE (text.contains ("<outGain>3.3</outGain>\r\n"));
    EXPECT_FALSE (text.contains ("secret"));
    // With the CRLF pairs removed, a newline that is still there must have been a bare one.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CRLF";

    // Values travel as display texts and come back through the 32-bit position: the texts are equal.
    auto loaded = makeList();
    EXPECT_TRUE (loaded->loadFromFile ("test.conf"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (loaded->getParameter (i).getText(), saved->getParameter (i).getText()) << i;
    EXPECT_NEAR (loaded->getParameter (0).getValue(), 3.3, 1e-5);
    // The result is the rounded 2500, not the 2549 that was set: precision beyond the display text
    // is lost in the file.
    EXPECT_NEAR (loaded->getParameter (1).getValue(), 2500.0, 0.01);
    EXPECT_EQ (loaded->getParameter (2).getText(), "precise");
    EXPECT_EQ (loaded->getParameter (3).getValue(), 3.0) << "not saved, so still the default";
    // A load marks the loaded parameter as changed for the ordinary listeners' bits. The mask
    // keeps other bits out of the comparison.
    EXPECT_EQ (loaded->getParameter (0).getChangedBits() & ParameterChangedBits::allOrdinary,
               ParameterChangedBits::allOrdinary);
}

TEST (ParamList, LoadMatchesTagsIgnoringCaseAndReadsNotSavedParameters)
{
    ScopedAppDataFolder appData;
    appData.makerFolder().createDirectory();
    // The line feed is passed explicitly because replaceWithText would otherwise turn the line
    // ends into CRLF, and the later check that reading does not rewrite the file would mean
    // nothing.
    settingsFile (appData).replaceWithText ("<?xml version=\"1.0\"?>\n<VANTREL extra=\"kept\">\n"
                                            "  <OUTGAIN>-6,5</OUTGAIN>\n  <mode>INSANE</mode>\n"
                                            "  <hpFreq>loud</hpFreq>\n  <secret>5</secret>\n"
                                            "  <unknown>zzz</unknown>\n</VANTREL>\n",
                                            false, false, "\n");
    auto list = makeList();
    EXPECT_TRUE (list->loadFromFile ("test.conf"));
    // A decimal comma reads like a point, so "-6,5" gives -6.5.
    EXPECT_NEAR (list->getParameter (0).getValue(), -6.5, 1e-5);
    EXPECT_EQ (list->getParameter (1).getValue(), 20.0) << "an unreadable text is ignored";
    EXPECT_EQ (list->getParameter (2).getValue(), 2.0);
    EXPECT_EQ (list->getParameter (3).getValue(), 5.0) << "read although it is never written";
    EXPECT_EQ (settingsFile (appData).loadFileAsString().contains ("\r\n"), false) << "reading does not rewrite";

    // Saving edits the XML that is already in the file: the root's spelling, its extra attribute
    // and the unknown child survive, and only the matched texts are replaced.
    ASSERT_TRUE (list->saveToFile ("test.conf"));
    auto root = juce::parseXML (settingsFile (appData));
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "VANTREL");
    EXPECT_EQ (root->getStringAttribute ("extra"), "kept");
    // The value is written back in its own format, so the comma has become a point.
    EXPECT_EQ (root->getChildByName ("OUTGAIN")->getAllSubText(), "-6.5");
    EXPECT_EQ (root->getChildByName ("unknown")->getAllSubText(), "zzz");
    EXPECT_EQ (root->getChildByName ("secret")->getAllSubText(), "5");
    // The count ignores case, since a second child spelled "outGain" would escape the lookup by
    // exact name above.
    int gainChildren = 0;
    for (auto* child : root->getChildIterator())
        gainChildren += child->getTagName().equalsIgnoreCase ("outGain") ? 1 : 0;
    EXPECT_EQ (gainChildren, 1) << "no second child for the same id";
}

// Two outcomes are told apart. A missing file is created with the current values, while a file
// that exists but cannot be parsed, or has another root, is refused by loading and saving and
// keeps its content.
TEST (ParamList, UnreadableFilesGiveCurrentValuesAndAreLeftAlone)
{
    struct Case
    {
        const char* name;
        const char* content; // null: no file at all
    };
    const Case cases[] = {
        { "missing", nullptr },
        { "empty", "" },
        { "truncated", "<?xml version=\"1.0\"?>\r\n<Vantrel>\r\n  <outGain>5.0</outGain>\r\n  <mo" },
        { "unclosed root", "<Vantrel><outGain>5.0</outGain>" },
        { "not XML", "outGain = 5.0\nmode = insane\n" },
        { "binary", "\x01\x02\xff\xfe\x00garbage" },
        { "foreign root", "<Settings><outGain>5.0</outGain></Settings>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedAppDataFolder appData;
        appData.makerFolder().createDirectory();
        auto neighbour = appData.makerFolder().getChildFile ("ZEL Tirnel XE.conf");
        neighbour.replaceWithText ("<Vantrel><snap bandGain_1=\":::6L\"/></Vantrel>");
        appData.makerFolder().getChildFile ("presets").createDirectory();
        if (c.content != nullptr)
            settingsFile (appData).replaceWithText (c.content);

        // Taken before the first load, so anything that loading or saving leaves behind shows up
        // as a difference.
        auto before = folderContents (appData.makerFolder());
        const auto written = settingsFile (appData).loadFileAsString();
        auto list = makeList();
        // Moved away from the default of 0, so a failed load that reset the parameters would be
        // noticed.
        list->getParameter (0).setValue (false, -1.0);
        // False is the answer for a missing file too, even though this call creates it.
        EXPECT_FALSE (list->loadFromFile ("test.conf"));
        EXPECT_EQ (list->getParameter (0).getValue(), -1.0);
        EXPECT_EQ (list->getParameter (2).getValue(), 0.0);

        auto fresh = makeList();
        if (c.content == nullptr)
        {
            // A first run: written with the current values, and readable.
            EXPECT_TRUE (fresh->loadFromFile ("test.conf"));
            // The fresh list starts at 0.0, so "-1.0" can only have come from the file the first
            // list wrote.
            EXPECT_EQ (fresh->getParameter (0).getText(), "-1.0");
            before.erase ("test.conf");
        }
        else
        {
            // The user's file stays as it was, through loading and saving alike.
            EXPECT_FALSE (fresh->loadFromFile ("test.conf"));
            EXPECT_FALSE (list->saveToFile ("test.conf"));
            EXPECT_EQ (settingsFile (appData).loadFileAsString(), written);
        }

        // Nothing else in the folder changed, and no temporary file was left behind.
        auto after = folderContents (appData.makerFolder());
        // The target is taken out of both maps because it was checked above and, in the missing
        // case, now exists.
        after.erase ("test.conf");
        before.erase ("test.conf");
        EXPECT_EQ (after, before);
    }
}

TEST (ParamList, UnwritableFolderFailsSoftly)
{
    ScopedAppDataFolder appData;
    // A regular file occupies the folder's path, so the folder cannot be created and nothing can
    // be stored in it.
    appData.makerFolder().replaceWithText ("a file where the folder should be");
    auto list = makeList();
    EXPECT_FALSE (list->saveToFile ("test.conf"));
    list->getParameter (0).setValue (false, 2.0);
    EXPECT_FALSE (list->loadFromFile ("test.conf"));
    EXPECT_EQ (list->getParameter (0).getValue(), 2.0);
    EXPECT_EQ (appData.makerFolder().loadFileAsString(), "a file where the folder should be");

    // An empty file name fails in both directions instead of being taken for the folder itself.
    EXPECT_FALSE (list->saveToFile ({}));
    EXPECT_FALSE (list->loadFromFile ({}));
}
} // namespace vantrel::test
