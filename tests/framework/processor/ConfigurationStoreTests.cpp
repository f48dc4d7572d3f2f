// The configuration store: shared tree, section and key rules, change pick-up, snap entries, and
// the failure cases (unwritable target, missing folder, corrupt file) that must never cost the
// user the file.
#include "framework/processor/ConfigurationFiles.h"
#include "framework/processor/ConfigurationStore.h"
#include "tests/support/TestEnvironment.h"

#include <thread>

namespace vantrel::test
{
namespace
{
// The name contains spaces, so the tests also cover a path with spaces in it. Stores take this
// bare name, and the file itself lies in the maker's folder.
const juce::String kProductFile = "ZEL Tirnel XE.conf";

// Stores of one file name share a tree, so a tree left from an earlier test could answer the reads
// of the next one. Releasing the trees before and after each test makes every test start from what
// its own folder holds.
class ConfigurationStoreTest : public AppDataTest
{
protected:
    void SetUp() override { ConfigurationStore::releaseSharedTrees(); }
    void TearDown() override { ConfigurationStore::releaseSharedTrees(); }

    juce::File configFile() const { return appData.makerFolder().getChildFile (kProductFile); }

    // Writes straight to disk, past any store, to play another program changing the file. A store
    // that has already loaded its tree keeps the old contents until it reloads or writes. A failed
    // assertion here returns from this helper alone; the calling test goes on.
    void writeConfig (const juce::String& text) const
    {
        // A test may call this before any store has written, when nothing has created the folder
        // yet. Creating a folder that is already there does no harm.
        appData.makerFolder().createDirectory();
        ASSERT_TRUE (configFile().replaceWithText (text));
    }

    // Drops the found flag and returns the text, which suits tests that know what to expect. A
    // missing key comes back as the marker "<unset>", so it can be told from a key stored with an
    // empty value.
    static juce::String read (ConfigurationStore& store, const juce::String& section, const juce::String& key,
                              const juce::String& alternative = {})
    {
        juce::String value = "<unset>";
        store.getConfigValue (section, key, alternative, value);
        return value;
    }

    // Everything in the maker's folder, hidden files included, to see that no temporary file is left.
    juce::StringArray makerFolderListing() const
    {
        juce::StringArray names;
        for (const auto& f : appData.makerFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        // The file system gives no promise about order, so the names are sorted before they are
        // compared with an expected list.
        names.sort (false);
        return names;
    }
};
} // namespace

// Two stores of one name stand for two processors in the same process. A value written through one
// must be readable through the other at once, with no reload between.
TEST_F (ConfigurationStoreTest, TwoUsersShareOneTreeAndTheFirstWriteCreatesTheFile)
{
    ConfigurationStore processorA (kProductFile), processorB (kProductFile);
    // Taken through A but compared with B's counter further down: the counter belongs to the
    // shared tree, not to the single store.
    const int before = processorA.getChangeCounter();

    EXPECT_EQ (processorA.setConfigValue ("rendering", "always_highest_quality", "yes"), ConfigWriteResult::stored);
    EXPECT_EQ (read (processorB, "rendering", "always_highest_quality"), "yes");
    EXPECT_GT (processorB.getChangeCounter(), before);

    EXPECT_EQ (processorB.setConfigValue ("ui_scale", "scale", "1.5"), ConfigWriteResult::stored);
    EXPECT_EQ (read (processorA, "ui_scale", "scale"), "1.5");

    ASSERT_TRUE (configFile().existsAsFile());
    EXPECT_EQ (processorA.getConfigPath(), configFile().getFullPathName());
    // Parsed here without the store, so the checks see what reached the disk and not what the tree
    // holds in memory.
    const auto xml = juce::parseXML (configFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Vantrel");
    ASSERT_NE (xml->getChildByName ("rendering"), nullptr);
    EXPECT_EQ (xml->getChildByName ("rendering")->getStringAttribute ("always_highest_quality"), "yes");
    // Exactly one name may be listed: a temporary file left by either write would add a second
    // entry and fail the comparison.
    EXPECT_EQ (makerFolderListing(), juce::StringArray { kProductFile });
}

TEST_F (ConfigurationStoreTest, WritesTheSharedTextFormat)
{
    ConfigurationStore store (kProductFile);
    ASSERT_EQ (store.setConfigValue ("refreshRate", "fps", "25"), ConfigWriteResult::stored);
    const auto text = configFile().loadFileAsString();
    // Compared as raw text because an XML parser would hide the line ends. The declaration has to
    // end in a carriage return and a line feed.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE (text.contains ("<refreshRate fps=\"25\"/>"));
}

TEST_F (ConfigurationStoreTest, WritingTheStoredValueAgainTouchesNothing)
{
    ConfigurationStore store (kProductFile);
    ASSERT_EQ (store.setConfigValue ("on_load", "AAX_useLegacyPluginID", "0"), ConfigWriteResult::stored);
    store.reloadConfigFile(); // settle the read-back of our own write
    // Taken after the reload. Otherwise the read-back of the first write could still raise the
    // counter and be mistaken for an effect of the second call.
    const auto stamp = fileStampOf (configFile());
    const int counter = store.getChangeCounter();

    EXPECT_EQ (store.setConfigValue ("on_load", "AAX_useLegacyPluginID", "0"), ConfigWriteResult::unchanged);
    EXPECT_EQ (store.getChangeCounter(), counter);
    // An equal stamp shows that the file was not even rewritten with the same contents, which
    // would look like a change to other readers.
    EXPECT_EQ (fileStampOf (configFile()), stamp);
}

// Section names match in any case, while keys and alternatives must match exactly. The alternative
// is looked up in the same section when the key is absent there: bandGain_2 with oldGain gives
// "9", but bandGain_1 with oldGain stays "1,2".
TEST_F (ConfigurationStoreTest, SectionsIgnoreCaseKeysDoNotAndAlternativesOnlyStandIn)
{
    writeConfig ("<Vantrel><SNAP bandGain_1=\"1,2\" oldGain=\"9\"/><rendering always_highest_quality=\"no\"/></Vantrel>");
    ConfigurationStore store (kProductFile);

    struct Case
    {
        const char* section;
        const char* key;
        const char* alternative;
        bool found;
        const char* value;
    };
    const Case cases[] = {
        { "snap", "bandGain_1", "", true, "1,2" },
        { "Snap", "bandGain_1", "", true, "1,2" },
        { "snap", "BANDGAIN_1", "", false, "<unset>" },
        { "snap", "bandGain_2", "oldGain", true, "9" },       // key absent: alternative answers
        { "snap", "bandGain_1", "oldGain", true, "1,2" },     // key present: alternative ignored
        { "snap", "bandGain_2", "OLDGAIN", false, "<unset>" },
        { "missing", "bandGain_1", "oldGain", false, "<unset>" },
    };
    for (const auto& c : cases)
    {
        // Set again for each case, so that a miss shows the marker and not the value found by the
        // case before.
        juce::String value = "<unset>";
        EXPECT_EQ (store.getConfigValue (c.section, c.key, c.alternative, value), c.found) << c.section << "/" << c.key;
        // On a miss the caller's variable must stay as it was, so callers can preset it with a
        // default.
        EXPECT_EQ (value, c.value) << c.section << "/" << c.key;
    }
}

TEST_F (ConfigurationStoreTest, NewSectionsAreAppendedAndOtherChildrenKept)
{
    // The preset element is not touched by the writes below; it stands for data of another writer
    // in the same file that must come through unchanged.
    writeConfig ("<Vantrel><preset name=\"USER001\" bandGain_1=\"3\"/><snap a=\"1\"/></Vantrel>");
    ConfigurationStore store (kProductFile);

    ASSERT_EQ (store.setConfigValue ("current_version", "version", "2.1.6"), ConfigWriteResult::stored);
    ASSERT_EQ (store.setConfigValue ("snap", "b", "2"), ConfigWriteResult::stored);
    // Overwrites "a" after "b" was added, so the attribute checks can tell replacing in place from
    // removing and appending, which would give the order b, a.
    ASSERT_EQ (store.setConfigValue ("snap", "a", "5"), ConfigWriteResult::stored);

    const auto xml = juce::parseXML (configFile());
    ASSERT_NE (xml, nullptr);
    // Three children are preset, snap and the new current_version. A fourth would mean that a
    // write to snap had made a second section.
    ASSERT_EQ (xml->getNumChildElements(), 3);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "preset");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("bandGain_1"), "3");
    EXPECT_EQ (xml->getChildElement (2)->getTagName(), "current_version");

    // Replaced in place, new ones after the last attribute.
    const auto* snap = xml->getChildElement (1);
    ASSERT_EQ (snap->getNumAttributes(), 2);
    EXPECT_EQ (snap->getAttributeName (0), "a");
    EXPECT_EQ (snap->getAttributeValue (0), "5");
    EXPECT_EQ (snap->getAttributeName (1), "b");
}

// Follows one store through two outside changes. The first is picked up by an explicit reload, the
// second by the re-read that comes before a write.
TEST_F (ConfigurationStoreTest, ChangesOnDiskArePickedUp)
{
    writeConfig ("<Vantrel><ui_scale scale=\"1\"/></Vantrel>");
    ConfigurationStore store (kProductFile);
    // Makes sure the tree is loaded with scale 1 before the file is replaced; without it the later
    // read could be the first load and would prove nothing.
    ASSERT_EQ (read (store, "ui_scale", "scale"), "1");
    const int counter = store.getChangeCounter();

    // Another process (or the preset writer) replaces the file.
    writeConfig ("<Vantrel><ui_scale scale=\"1.25\"/><sliderIncrement mode=\"2\"/></Vantrel>");

    // Plain reads serve the tree without touching the disk ...
    EXPECT_EQ (read (store, "ui_scale", "scale"), "1");
    // ... the change check brings the new contents in and tells the editor.
    EXPECT_TRUE (store.reloadConfigFile());
    EXPECT_EQ (read (store, "ui_scale", "scale"), "1.25");
    EXPECT_GT (store.getChangeCounter(), counter);

    // A write re-reads first, so the other writer's keys survive it.
    writeConfig ("<Vantrel><ui_scale scale=\"2\"/><sliderIncrement mode=\"3\"/></Vantrel>");
    ASSERT_EQ (store.setConfigValue ("refreshRate", "fps", "60"), ConfigWriteResult::stored);
    EXPECT_EQ (read (store, "sliderIncrement", "mode"), "3");
    const auto xml = juce::parseXML (configFile());
    ASSERT_NE (xml, nullptr);
    // The tree held 1.25 before the write and the disk held 2. Finding 2 shows that the new key
    // was merged into the fresh contents and not into the stale tree.
    EXPECT_EQ (xml->getChildByName ("ui_scale")->getStringAttribute ("scale"), "2");
    EXPECT_EQ (xml->getChildByName ("refreshRate")->getStringAttribute ("fps"), "60");
}

TEST_F (ConfigurationStoreTest, ReleasedTreesAreLoadedAnew)
{
    ConfigurationStore store (kProductFile);
    ASSERT_EQ (store.setConfigValue ("ui_scale", "scale", "1"), ConfigWriteResult::stored);
    writeConfig ("<Vantrel><ui_scale scale=\"1.5\"/></Vantrel>");

    ConfigurationStore::releaseSharedTrees(); // the last processor went away
    // The first store still exists at this point. The new one must get a tree loaded from disk
    // with 1.5, not the released tree that held 1.
    ConfigurationStore later (kProductFile);
    EXPECT_EQ (read (later, "ui_scale", "scale"), "1.5");
}

// A file that cannot be parsed gives no tree to merge a new value into. Writing anyway would
// replace the user's remaining text with little more than the new key, so writes report notLoaded
// and the text stays byte for byte.
TEST_F (ConfigurationStoreTest, CorruptFileIsNeverOverwritten)
{
    // The text breaks off inside a tag after a complete ui_scale element. Even that readable part
    // must not be served, as the first read below checks.
    const juce::String corrupt = "<Vantrel><ui_scale scale=\"1.5\"/><presets";
    writeConfig (corrupt);
    ConfigurationStore store (kProductFile);
    const int counter = store.getChangeCounter();

    EXPECT_EQ (read (store, "ui_scale", "scale"), "<unset>");
    EXPECT_EQ (store.setConfigValue ("ui_scale", "scale", "2"), ConfigWriteResult::notLoaded);
    EXPECT_EQ (store.addMissingSnapEntries ({ { "bandGain_1", "", "0" } }), ConfigWriteResult::notLoaded);
    EXPECT_EQ (configFile().loadFileAsString(), corrupt);
    EXPECT_EQ (store.getChangeCounter(), counter);
    EXPECT_EQ (makerFolderListing(), juce::StringArray { kProductFile });

    // Once the user repairs it, the store works again.
    writeConfig ("<Vantrel><ui_scale scale=\"1.5\"/></Vantrel>");
    // No reload is called after the repair, so the write itself has to notice the new contents and
    // read them.
    EXPECT_EQ (store.setConfigValue ("ui_scale", "scale", "2"), ConfigWriteResult::stored);
    EXPECT_EQ (read (store, "ui_scale", "scale"), "2");
}

// An empty file is treated differently from a missing one: a missing file is created by the first
// write, while a file of zero bytes is refused and stays at zero bytes.
TEST_F (ConfigurationStoreTest, EmptyFileCountsAsCorrupt)
{
    writeConfig ("");
    ConfigurationStore store (kProductFile);
    EXPECT_EQ (store.setConfigValue ("ui_scale", "scale", "2"), ConfigWriteResult::notLoaded);
    EXPECT_EQ (configFile().getSize(), 0);
}

// The text is well-formed and even has a matching section and key, but its root is not Vantrel. It
// is therefore handled like a corrupt file: reads find nothing and writes report notLoaded.
TEST_F (ConfigurationStoreTest, ForeignRootIsNotOursToReadOrRewrite)
{
    const juce::String foreign = "<Other><ui_scale scale=\"1.5\"/></Other>";
    writeConfig (foreign);
    ConfigurationStore store (kProductFile);
    const int counter = store.getChangeCounter();

    EXPECT_EQ (read (store, "ui_scale", "scale"), "<unset>");
    EXPECT_EQ (store.setConfigValue ("ui_scale", "scale", "2"), ConfigWriteResult::notLoaded);
    EXPECT_EQ (store.getChangeCounter(), counter);
    EXPECT_EQ (configFile().loadFileAsString(), foreign);
}

TEST_F (ConfigurationStoreTest, FailedWriteIsReportedAndNotStored)
{
    // Root may write anywhere, so the writer's own refusal of a read-only file makes the write fail.
    ConfigurationStore store (kProductFile);
    ASSERT_EQ (store.setConfigValue ("ui_scale", "scale", "1"), ConfigWriteResult::stored);
    const auto before = configFile().loadFileAsString();
    ASSERT_TRUE (configFile().setReadOnly (true));
    // Reads the store's own first write back, which counts as a change. Doing it before the
    // counter is taken keeps that change out of the comparison below.
    EXPECT_TRUE (store.reloadConfigFile());
    const int counter = store.getChangeCounter();

    EXPECT_EQ (store.setConfigValue ("refreshRate", "fps", "60"), ConfigWriteResult::writeFailed);
    EXPECT_EQ (store.addMissingSnapEntries ({ { "bandGain_1", "", "0" } }), ConfigWriteResult::writeFailed);
    EXPECT_EQ (store.getChangeCounter(), counter);
    // A failed write must also leave the shared tree as it was. If the value stayed in memory,
    // every store of this file would show a setting that is lost at the next load.
    EXPECT_EQ (read (store, "refreshRate", "fps"), "<unset>");
    EXPECT_EQ (read (store, "snap", "bandGain_1"), "<unset>");
    EXPECT_EQ (configFile().loadFileAsString(), before);
    EXPECT_EQ (makerFolderListing(), juce::StringArray { kProductFile }); // no temporary file left
    configFile().setReadOnly (false);
}

// Covers an existing key, where the old value must survive in the tree and on disk, and then
// checks that a successful rewrite does not reset the file's permissions.
TEST_F (ConfigurationStoreTest, ReadOnlyFileIsLeftAloneAndKeepsItsPermissions)
{
    ConfigurationStore store (kProductFile);
    ASSERT_EQ (store.setConfigValue ("ui_scale", "scale", "1"), ConfigWriteResult::stored);
    const auto before = configFile().loadFileAsString();
    ASSERT_TRUE (configFile().setReadOnly (true));
    store.reloadConfigFile(); // reads its own write back once, which counts as a change
    const int counter = store.getChangeCounter();

    EXPECT_EQ (store.setConfigValue ("ui_scale", "scale", "2"), ConfigWriteResult::writeFailed);
    EXPECT_EQ (store.getChangeCounter(), counter);
    EXPECT_EQ (read (store, "ui_scale", "scale"), "1");
    EXPECT_EQ (configFile().loadFileAsString(), before);
    EXPECT_EQ (makerFolderListing(), juce::StringArray { kProductFile });

    // Writable again but with its own mode: a rewrite keeps that mode.
    ASSERT_EQ (::chmod (configFile().getFullPathName().toRawUTF8(), 0640), 0);
    // Mode 0640 differs from the 0644 a new file commonly gets, so a rewrite that put a fresh file
    // in place without carrying the mode over would be noticed.
    ASSERT_EQ (store.setConfigValue ("ui_scale", "scale", "2"), ConfigWriteResult::stored);
    struct stat info;
    ASSERT_EQ (::stat (configFile().getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits: a regular file with this mode has st_mode 0100640, and
    // 0100640 & 0777 leaves 0640.
    EXPECT_EQ (info.st_mode & 0777, 0640u);
}

// When the folder cannot exist, reads fall back to the caller's value and writes report notLoaded,
// with no change counted and nothing created.
TEST_F (ConfigurationStoreTest, UnusableFolderDropsReadsAndWrites)
{
    struct Case
    {
        const char* name;
        // Runs after the scoped folder is set up and before the store is made, so the store meets
        // the broken folder from its first access.
        std::function<void (const ScopedAppDataFolder&)> breakFolder;
    };
    const Case cases[] = {
        // The maker's folder cannot be created: a file has its name.
        { "file in place of the maker's folder",
          [] (const ScopedAppDataFolder& d) { ASSERT_TRUE (d.makerFolder().replaceWithText ("x")); } },
        // The application-data folder itself lies under a plain file.
        { "application-data folder under a file",
          [] (const ScopedAppDataFolder& d) {
              const auto blocker = d.folder().getChildFile ("blocker");
              ASSERT_TRUE (blocker.replaceWithText ("x"));
              // Points the application data at a path below a plain file. No directory can be
              // created there, so this fails one level higher than the first case.
              platform::setApplicationDataDirectoryOverride (blocker.getChildFile ("appdata"));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedAppDataFolder folder;
        // The trees were made for another folder. Without the release, the store below could be
        // handed one of those and not look at the broken folder at all.
        ConfigurationStore::releaseSharedTrees();
        c.breakFolder (folder);

        ConfigurationStore store (kProductFile);
        const int counter = store.getChangeCounter();
        juce::String value = "<unset>";
        EXPECT_FALSE (store.getConfigValue ("ui_scale", "scale", "", value));
        EXPECT_EQ (store.setConfigValue ("ui_scale", "scale", "2"), ConfigWriteResult::notLoaded);
        // With no tree to search, the text passed as the default comes back, so the caller still
        // gets a usable snap list.
        EXPECT_EQ (store.readSnapText ("bandGain_1", "0,1"), "0,1");
        EXPECT_EQ (store.getChangeCounter(), counter);
        // Asked of the platform and not of the local folder object, because the second case has
        // moved the application-data folder elsewhere.
        EXPECT_FALSE (platform::makerFolder().isDirectory());
    }
    ConfigurationStore::releaseSharedTrees();
}

// Sections become XML tags and keys become attributes, so both must be valid XML names. Empty
// text, a space, a leading digit and a quotation mark are refused.
TEST_F (ConfigurationStoreTest, InvalidNamesAreRefused)
{
    ConfigurationStore store (kProductFile);
    // The first pair spells out its type because the compiler takes the element type of the list
    // from it; the bare braces after it could not supply one.
    for (const auto& [section, key] : { std::pair<juce::String, juce::String> { "", "k" }, { "two words", "k" },
                                        { "s", "" }, { "s", "1st" }, { "s", "a\"b" } })
        EXPECT_EQ (store.setConfigValue (section, key, "v"), ConfigWriteResult::invalidName) << section << "/" << key;
    // The refusal comes before any file is made: an invalid name must not leave an empty
    // configuration behind.
    EXPECT_FALSE (configFile().exists());
}

TEST_F (ConfigurationStoreTest, SnapEntriesAreAddedOnceAndNeverOverwritten)
{
    writeConfig ("<Vantrel><Snap bandQ_1=\"0.5,1\" oldFreq=\"100\"/></Vantrel>");
    ConfigurationStore store (kProductFile);

    // Of these three entries one is added. An entry is skipped if its own id or its alternative id
    // is already in the section, so neither a user's list nor one under an old id is overridden or
    // doubled.
    const std::vector<ConfigurationStore::SnapEntry> builtIn = {
        { "bandQ_1", "", "0.7,1.4" },           // present: the user's list wins
        { "bandFreq_1", "oldFreq", "20,50" },   // present under its alternative id: skipped
        { "bandGain_1", "", "-6,0,6" },         // absent: added
    };
    ASSERT_TRUE (store.reloadConfigFile());
    // Taken after a reload, so that the step of one checked below comes from the added entry and
    // not from loading the file.
    const int counter = store.getChangeCounter();
    EXPECT_EQ (store.addMissingSnapEntries (builtIn), ConfigWriteResult::stored);
    EXPECT_EQ (store.getChangeCounter(), counter + 1);

    EXPECT_EQ (store.readSnapText ("bandQ_1", "x"), "0.5,1");
    EXPECT_EQ (store.readSnapText ("bandFreq_1", "x"), "x"); // the alternative id is not read
    EXPECT_EQ (store.readSnapText ("bandGain_1", "x"), "-6,0,6");

    // A second instance finds everything there and writes nothing.
    ConfigurationStore second (kProductFile);
    store.reloadConfigFile();
    const auto stamp = fileStampOf (configFile());
    // With every id now present there is nothing to add, so the call must not write at all; the
    // stamp check confirms it.
    EXPECT_EQ (second.addMissingSnapEntries (builtIn), ConfigWriteResult::unchanged);
    EXPECT_EQ (fileStampOf (configFile()), stamp);

    const auto xml = juce::parseXML (configFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 1); // into the existing "Snap", not a second section
}

// Snap lookups are served from memory and do not check the disk. After the file changes to "22"
// the tree still answers "1", until a reload or a write brings the new text in.
TEST_F (ConfigurationStoreTest, SnapTextIsReadFromTheTreeWithoutReRead)
{
    writeConfig ("<Vantrel><snap a=\"1\"/></Vantrel>");
    ConfigurationStore store (kProductFile);
    EXPECT_EQ (store.readSnapText ("a", "0"), "1");
    writeConfig ("<Vantrel><snap a=\"22\"/></Vantrel>");
    EXPECT_EQ (store.readSnapText ("a", "0"), "1");
}

TEST_F (ConfigurationStoreTest, StoresOfOtherFilesAreSeparate)
{
    ConfigurationStore product (kProductFile), global ("global.conf");
    ASSERT_EQ (product.setConfigValue ("ui_scale", "scale", "1.5"), ConfigWriteResult::stored);
    // global.conf does not exist yet, so this read also shows that a missing file simply has no
    // values, and that the product's tree is not used in its place.
    EXPECT_EQ (read (global, "ui_scale", "scale"), "<unset>");
    ASSERT_EQ (global.setConfigValue ("ui_scale", "scale", "2"), ConfigWriteResult::stored);
    EXPECT_EQ (read (product, "ui_scale", "scale"), "1.5");
    EXPECT_TRUE (appData.makerFolder().getChildFile ("global.conf").existsAsFile());
}

TEST_F (ConfigurationStoreTest, ConcurrentWritersLoseNothing)
{
    constexpr int kKeysPerThread = 40;
    // Each thread makes its own store, but both work on the same shared tree and the same file.
    // The prefixes keep the keys apart, a0 to a39 and b0 to b39, so a lost update shows up as a
    // missing attribute.
    auto writer = [] (const char* prefix) {
        ConfigurationStore store (kProductFile);
        for (int k = 0; k < kKeysPerThread; ++k)
            EXPECT_EQ (store.setConfigValue ("stress", prefix + juce::String (k), juce::String (k)),
                       ConfigWriteResult::stored);
    };
    // No file exists when the threads start, so the creation of the file and of the section is
    // contended as well as the later writes.
    std::thread a (writer, "a"), b (writer, "b");
    a.join();
    b.join();

    const auto xml = juce::parseXML (configFile());
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (xml->getChildByName ("stress"), nullptr);
    // Two threads with 40 keys each must leave 80 attributes. A write based on a tree read before
    // the other thread's write would drop keys and give fewer.
    EXPECT_EQ (xml->getChildByName ("stress")->getNumAttributes(), 2 * kKeysPerThread);
}

TEST_F (ConfigurationStoreTest, DirectFileEditsAreSeenByTheTreeAndSpareCorruptFiles)
{
    ConfigurationStore store (kProductFile);
    ASSERT_EQ (store.setConfigValue ("ui_scale", "scale", "1"), ConfigWriteResult::stored);

    // The callback gets the root of the loaded file, and its result decides what follows: true
    // saves the edited tree, false reports unchanged.
    auto addPreset = [] (juce::XmlElement& root) {
        root.createNewChildElement ("preset")->setAttribute ("name", "USER001");
        return true;
    };
    EXPECT_EQ (store.editConfigFile (addPreset), ConfigWriteResult::stored);
    EXPECT_EQ (store.editConfigFile ([] (juce::XmlElement&) { return false; }), ConfigWriteResult::unchanged);

    // The next store write re-reads first and keeps the preset.
    ASSERT_EQ (store.setConfigValue ("ui_scale", "scale", "2"), ConfigWriteResult::stored);
    const auto xml = juce::parseXML (configFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (xml->getChildByName ("preset"), nullptr);
    EXPECT_EQ (xml->getChildByName ("ui_scale")->getStringAttribute ("scale"), "2");

    const juce::String corrupt = "<Vantrel><preset";
    writeConfig (corrupt);
    // The same edit succeeded above, so the refusal comes from the file's state: there is no valid
    // root to hand to the callback.
    EXPECT_EQ (store.editConfigFile (addPreset), ConfigWriteResult::notLoaded);
    EXPECT_EQ (configFile().loadFileAsString(), corrupt);

    ASSERT_TRUE (configFile().deleteFile());
    // A folder with the file's name is neither a missing file to be created nor one that can be
    // read, so the edit reports notLoaded here too.
    ASSERT_TRUE (configFile().createDirectory());
    EXPECT_EQ (store.editConfigFile (addPreset), ConfigWriteResult::notLoaded);
}

// Tests the writer directly, with no store or shared tree in between, and therefore uses a scoped
// folder of its own in place of the fixture.
TEST (ConfigurationFiles, WriterRefusesUnusableTargetsAndLeavesNoTemporaryFile)
{
    ScopedAppDataFolder appData;
    juce::XmlElement xml ("Vantrel");
    const auto folder = appData.folder();

    // Each refusal says why, for the message the user sees.
    const auto readOnly = folder.getChildFile ("locked.conf");
    ASSERT_TRUE (readOnly.replaceWithText ("<Vantrel/>") && readOnly.setReadOnly (true));
    const auto quoted = [] (const juce::File& f) { return "\"" + f.getFullPathName() + "\""; };
    const std::pair<juce::File, juce::String> refused[] = {
        { folder.getChildFile ("missing/sub.conf"), "the folder " + quoted (folder.getChildFile ("missing")) + " does not exist" },
        { folder, quoted (folder) + " is a folder, not a regular file; it was left as it is" },
        { juce::File(), "no file name was given" },
        { readOnly, quoted (readOnly) + " is read-only; it was left as it is" },
    };
    // The whole message is compared, path and quotation marks included, because this text is what
    // the user has to act on.
    for (const auto& [target, reason] : refused)
        EXPECT_EQ (writeConfigurationFile (xml, target).getErrorMessage(), reason);
    readOnly.setReadOnly (false);
    // Removed so that the count below covers just a.conf.
    readOnly.deleteFile();

    const auto target = folder.getChildFile ("a.conf");
    ASSERT_TRUE (writeConfigurationFile (xml, target));
    // The writer may leave one entry in the folder, its target. A temporary file from this write
    // or from one of the refused ones would raise the count.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    // An empty name gives the folder itself, without a trailing separator; a real name is joined
    // to it with one slash.
    EXPECT_EQ (getSettingsFile (""), platform::makerFolder().getFullPathName());
    EXPECT_EQ (getSettingsFile ("global.conf"), platform::makerFolder().getFullPathName() + "/global.conf");
}
} // namespace vantrel::test
