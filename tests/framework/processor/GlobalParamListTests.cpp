// The seven global settings and "global.conf": defaults, the drawn "id", the file's format, reading
// back, damaged files, and the once-a-second reload when another instance saved.
#include "framework/processor/ConfigurationFiles.h"
#include "framework/processor/GlobalParamList.h"
#include "framework/processor/ParameterKinds.h"

#include "tests/support/TestEnvironment.h"

namespace vantrel::test
{
namespace
{
// Checks the global settings list against a real file in a test folder, with random draws and the
// clock replaced by fakes where a test depends on them. The tests follow the life of a list:
// construction draws an id and sets defaults, load writes the file or reads it, save records the
// file's new time, and reloadIfChanged compares that time with the disk. Two lists in one test
// play two runs or two instances that share nothing but the file.
class GlobalParamListTest : public AppDataTest
{
protected:
    juce::File globalConf() const { return appData.makerFolder().getChildFile ("global.conf"); }

    // The id the list draws from a FakeRandom with this seed: the first draw below 10^8.
    static std::int32_t expectedId (std::uint32_t seed)
    {
        // Gone again when this returns, so a test calls expectedId first and then makes its own
        // FakeRandom with the same seed, which gives the list the same first draw.
        FakeRandom random (seed);
        // The remainder is 0 to 99999999, so it fits an int32: a draw of 4294967295 becomes
        // 94967295.
        return (std::int32_t) (platform::nextRandom() % 100000000u);
    }
};
} // namespace

TEST_F (GlobalParamListTest, SevenSettingsWithTheirDefaults)
{
    const auto id = expectedId (7);
    FakeRandom random (7);
    GlobalParamList list;

    struct Row
    {
        const char* id;
        double minimum, maximum, defaultValue;
        const char* items;
        const char* text;
    };
    // Rows stand in list order, since the loop below pairs row i with parameter i. The id has no
    // fixed text, so its null is replaced by the number drawn.
    const Row rows[] = {
        { "sliderMode", 0, 1, 0, "velocity|linear", "velocity" },
        { "mouseSensitivity", 1, 200, 100, "", "100" },
        { "useOpenGL", 0, 1, 0, "no|yes", "no" },
        { "checkForUpdate", 0, 1, 0, "no|yes", "no" },
        { "showUpdateNotifications", 0, 1, 0, "no|yes", "no" },
        { "cacheAnalyzedAudioFiles", 0, 1, 0, "no|yes", "no" },
        { "id", 0, 100000000, (double) id, "", nullptr },
    };
    ASSERT_EQ (list.getNumParameters(), 7);
    EXPECT_TRUE (list.isCompleted());
    for (int i = 0; i < 7; ++i)
    {
        const auto& row = rows[i];
        auto& p = list.getParameter (i);
        SCOPED_TRACE (row.id);
        EXPECT_EQ (p.getTypeName(), "DiscreteParameter");
        EXPECT_EQ (p.getId(), row.id);
        EXPECT_EQ (p.getName(), row.id);
        EXPECT_TRUE (p.getUnit().isEmpty());
        EXPECT_EQ (p.getDecimals(), 0);
        EXPECT_EQ (p.getFlags(), 0);
        EXPECT_EQ (p.getMinimum(), row.minimum);
        EXPECT_EQ (p.getMaximum(), row.maximum);
        EXPECT_EQ (p.getValue(), row.defaultValue);
        EXPECT_EQ (p.getLabelTokens().joinIntoString ("|"), row.items);
        EXPECT_EQ (p.getText(), row.text != nullptr ? juce::String (row.text) : juce::String (id));
    }
    EXPECT_EQ (list.getParameter (GlobalParamList::idIndex).getId(), "id");
    // An index one past the end yields a parameter with the id "invalid" instead of failing.
    EXPECT_EQ (list.getParameter (7).getId(), "invalid");
    EXPECT_FALSE (appData.makerFolder().exists()) << "construction touches no file";
}

TEST_F (GlobalParamListTest, FirstRunWritesTheDefaultsAndTheSecondReadsThemBack)
{
    const auto id = expectedId (1);
    {
        // Scoped so that this generator and the first list are gone before the second run sets up
        // its own.
        FakeRandom random (1);
        GlobalParamList first;
        first.load();
        EXPECT_EQ (first.getFilePath(), globalConf().getFullPathName());
        EXPECT_NE (first.getFileTime(), 0);
    }
    ASSERT_TRUE (globalConf().existsAsFile());

    const auto text = globalConf().loadFileAsString();
    // The whole file is compared, so element order, indentation, CRLF line ends and item names in
    // place of indexes are all part of the format.
    const juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "\r\n"
                                  "<Vantrel>\r\n"
                                  "  <sliderMode>velocity</sliderMode>\r\n"
                                  "  <mouseSensitivity>100</mouseSensitivity>\r\n"
                                  "  <useOpenGL>no</useOpenGL>\r\n"
                                  "  <checkForUpdate>no</checkForUpdate>\r\n"
                                  "  <showUpdateNotifications>no</showUpdateNotifications>\r\n"
                                  "  <cacheAnalyzedAudioFiles>no</cacheAnalyzedAudioFiles>\r\n"
                                  "  <id>"
                                  + juce::String (id) + "</id>\r\n</Vantrel>\r\n";
    EXPECT_EQ (text, expected);

    // A later run draws another id, but the stored one wins.
    FakeRandom other (999);
    GlobalParamList second;
    // Without this the next check would prove nothing: had both runs drawn the same id, a load
    // that ignored the file would pass too.
    ASSERT_NE (second.getParameter (GlobalParamList::idIndex).getIntValue(), id);
    second.load();
    EXPECT_EQ (second.getParameter (GlobalParamList::idIndex).getIntValue(), id);
    EXPECT_EQ (second.getParameter (GlobalParamList::idIndex).getText(), juce::String (id));
}

TEST_F (GlobalParamListTest, SavedSettingsReadBackEqual)
{
    FakeRandom random (3);
    GlobalParamList saved;
    saved.load();
    // One value per setting in list order. They differ from the defaults except the fifth, which
    // stays at 0.
    const double values[] = { 1, 57, 1, 1, 0, 1, 87654321 };
    for (int i = 0; i < 7; ++i)
    {
        auto& p = saved.getParameter (i);
        // Goes through the text form, as the file does: 1 for sliderMode becomes "linear" and is
        // parsed back to 1.
        ASSERT_TRUE (p.setValueFromText (p.valueToText (values[i])));
    }
    ASSERT_TRUE (saved.save());
    // The list must know the time of its own save, or the next reload check would take it for
    // another instance's.
    EXPECT_EQ (saved.getFileTime(), fileStampOf (globalConf()).modificationMs);

    GlobalParamList loaded;
    loaded.load();
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (loaded.getParameter (i).getValue(), values[i]) << i;
        EXPECT_EQ (loaded.getParameter (i).getText(), saved.getParameter (i).getText()) << i;
    }
    EXPECT_TRUE (globalConf().loadFileAsString().contains ("<sliderMode>linear</sliderMode>"));
}

TEST_F (GlobalParamListTest, ItemTextsDigitsAndDamagedFiles)
{
    struct Case
    {
        const char* name;
        const char* content;
        double useOpenGL;
        bool damaged;
    };
    // An out-of-range digit is limited to the last item, so 2 gives 1. The damaged rows expect 0,
    // the default: even the truncated file's partial "ye" must not count as a value.
    const Case cases[] = {
        { "item name", "<Vantrel><useOpenGL>yes</useOpenGL></Vantrel>", 1, false },
        { "item name in capitals", "<vantrel><USEOPENGL>YES</USEOPENGL></vantrel>", 1, false },
        { "digit beyond the range", "<Vantrel><useOpenGL>2</useOpenGL></Vantrel>", 1, false },
        { "empty", "", 0, true },
        { "truncated", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Vantrel>\r\n  <useOpenGL>ye", 0, true },
        { "not XML", "useOpenGL=yes", 0, true },
        { "foreign root", "<global><useOpenGL>yes</useOpenGL></global>", 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new folder for each case, so no file is left over from the one before.
        ScopedAppDataFolder folder;
        folder.makerFolder().createDirectory();
        const auto file = folder.makerFolder().getChildFile ("global.conf");
        file.replaceWithText (c.content, false, false, "\n");
        // Later checks compare with what the file really holds, as writing may have changed the
        // line ends of c.content.
        const auto written = file.loadFileAsString();

        // Each call takes one notice away and an empty string means none are left. Draining them
        // first keeps notices from earlier work out of this case.
        while (takeConfigurationFileNotice().isNotEmpty()) {}
        GlobalParamList list;
        list.load();
        EXPECT_EQ (list.getParameter (GlobalParamList::useOpenGLIndex).getValue(), c.useOpenGL);
        // No case mentions this setting, so it must keep its default even when the file is
        // readable.
        EXPECT_EQ (list.getParameter (GlobalParamList::mouseSensitivityIndex).getValue(), 100.0);

        // Readable or not, reading never rewrites the file; a damaged one is reported once.
        EXPECT_EQ (file.loadFileAsString(), written);
        const auto notice = takeConfigurationFileNotice();
        EXPECT_EQ (notice.contains ("global.conf"), c.damaged) << notice;
        EXPECT_EQ (takeConfigurationFileNotice(), "");
        if (c.damaged)
        {
            // A second list meets the same damaged file: the notice is not repeated although this
            // list has never reported it, and the refused save leaves the user's text in place.
            GlobalParamList again;
            again.load();
            EXPECT_EQ (takeConfigurationFileNotice(), "") << "told once";
            EXPECT_FALSE (again.save()) << "settings are not saved over a file that cannot be read";
            EXPECT_EQ (file.loadFileAsString(), written);
        }
    }
}

TEST_F (GlobalParamListTest, ReloadsAtMostOnceASecondWhenAnotherInstanceSaved)
{
    FakeClock clock;
    GlobalParamList mine, theirs;
    // The first load creates the file and the second reads it, so both lists start from the same
    // settings and file time.
    mine.load();
    theirs.load();

    clock.advance (1000);
    EXPECT_FALSE (mine.reloadIfChanged()) << "file unchanged";
    // A check that finds nothing new still restarts the one-second wait, which the 999 ms step
    // below relies on.
    EXPECT_EQ (mine.getLastCheckTime(), clock.value());

    theirs.getParameter (GlobalParamList::sliderModeIndex).setValueFromText ("linear");
    ASSERT_TRUE (theirs.save());
    // Make the change visible to a millisecond clock even when both writes share a timestamp.
    ASSERT_TRUE (globalConf().setLastModificationTime (juce::Time (mine.getFileTime() + 5000)));

    clock.advance (999);
    EXPECT_FALSE (mine.reloadIfChanged()) << "checked less than a second ago";
    EXPECT_EQ (mine.getParameter (GlobalParamList::sliderModeIndex).getValue(), 0.0);

    // 999 + 1 makes the full 1000 ms since the last check, so the changed file is now noticed.
    clock.advance (1);
    EXPECT_TRUE (mine.reloadIfChanged());
    EXPECT_EQ (mine.getParameter (GlobalParamList::sliderModeIndex).getValue(), 1.0);
    EXPECT_EQ (mine.getFileTime(), fileStampOf (globalConf()).modificationMs);

    // One's own save is not read back.
    mine.getParameter (GlobalParamList::mouseSensitivityIndex).setValueFromText ("150");
    ASSERT_TRUE (mine.save());
    // Well past the one-second limit, so the false below comes from the file time matching and not
    // from a skipped check.
    clock.advance (5000);
    EXPECT_FALSE (mine.reloadIfChanged());
}
} // namespace vantrel::test
