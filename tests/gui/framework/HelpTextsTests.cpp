// Help texts from the built-in documents, embedded JSON and the user's file: which source wins, how
// keys compare, fallbacks for missing members, and user files that are rejected (broken, too large,
// too deep) or skipped (absent, a folder) while the built-in texts stay.
#include "gui/framework/HelpTexts.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>

namespace vantrel::test
{
namespace
{
// The name becomes the front part of the user file's name: userHelpFile is expected to end in "ZEL
// Tirnel XE_help.json", so a change here must be made in the path test as well.
constexpr const char* kProduct = "ZEL Tirnel XE";

// Its "help" entry clashes with the one in the product document, and "Dynamic help mode" is the
// title expected when no JSON source defines that key.
const char* const kFrameworkDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<helpResources>
  <help title="Dynamic help mode"><![CDATA[Shows detailed information tooltips for all elements of the user interface.]]></help>
  <undoRedo title="Undo/Redo"><![CDATA[The undo/redo buttons allow to navigate previous control states.]]></undoRedo>
</helpResources>
)";

// Each odd entry stands for one edge case: bypassButton has white space around its CDATA and a
// blank line inside it, untitled has no title attribute, empty has a title but no text, and help
// loses to the framework document.
const char* const kProductDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<helpResources>
  <hpFreqSlider title="High Pass Frequency"><![CDATA[Specifies the highpass corner frequency.]]></hpFreqSlider>
  <bypassButton title="Equal Loudness Bypass">
    <![CDATA[Line one.

Second paragraph.]]>
  </bypassButton>
  <untitled><![CDATA[No headline here.]]></untitled>
  <empty title="Nothing inside"/>
  <help title="Product help"><![CDATA[Overridden by the framework document.]]></help>
</helpResources>
)";

class HelpTextsTest : public AppDataTest
{
protected:
    // Gives a test both XML documents plus whatever embedded JSON it passes in. userFile is only a
    // path here, so a test that wants a user file must write it before it calls load.
    HelpSources sources (std::map<juce::String, juce::String> resources = {})
    {
        HelpSources s;
        s.productDocument = kProductDocument;
        s.frameworkDocument = kFrameworkDocument;
        // The map is captured by value, so the callback stays valid after this function returns. A
        // name that is not in the map yields an empty string.
        s.resources = [resources] (const juce::String& name) {
            const auto it = resources.find (name);
            return it != resources.end() ? it->second : juce::String();
        };
        s.userFile = HelpTexts::userHelpFile (kProduct);
        return s;
    }

    // A failed ASSERT leaves only this helper: the test is marked as failed, but its body still
    // goes on to the next statement.
    void writeUserFile (const juce::String& text)
    {
        auto f = HelpTexts::userHelpFile (kProduct);
        ASSERT_TRUE (f.getParentDirectory().createDirectory());
        ASSERT_TRUE (f.replaceWithText (text));
    }
};
} // namespace

TEST_F (HelpTextsTest, TheUserFileLivesInTheMakersFolder)
{
    EXPECT_EQ (HelpTexts::userHelpFile (kProduct), appData.makerFolder().getChildFile ("ZEL Tirnel XE_help.json"));
}

TEST_F (HelpTextsTest, LookupAcrossTheSources)
{
    // The user's "help" entry has a title and no description, and "numbers" holds values that are
    // not strings. The lookups below show how such members are turned into text.
    writeUserFile (R"({ "help": {
        "help": { "title": "My help" },
        "hpFreqSlider": { "title": "User HP", "description": "From the user." },
        "blind": { "title": "*BLIND*", "description": "" },
        "numbers": { "title": 42, "description": [1, 2] }
    }, "other": 1 })");
    HelpTexts help;
    // An empty result means there is nothing to report. undoRedo stands in both embedded sources
    // to show their order, while bypassButton is only in help_json and has no description.
    ASSERT_EQ (help.load (sources ({ { "help_json", R"({ "help": { "undoRedo": { "title": "Embedded", "description": "E" },
                                                              "bypassButton": { "title": "Embedded bypass" } } })" },
                                     { "defaultHelp_json", R"({ "help": { "undoRedo": { "title": "Default", "description": "D" } } })" } })),
               "");

    struct Case
    {
        const char* key;
        const char* title;
        const char* description;
    };
    // The first source that has the key supplies the whole entry; members are not mixed. For
    // "help" the user's title comes with "Error: description", although the framework document has
    // a description. "HPFREQSLIDER" misses the exact JSON keys and is then found in the XML, where
    // case does not matter.
    const Case cases[] = {
        { "hpFreqSlider", "User HP", "From the user." },                         // user file wins
        { "HPFREQSLIDER", "High Pass Frequency", "Specifies the highpass corner frequency." }, // JSON keys are exact
        { "help", "My help", "Error: description" },
        { "undoRedo", "Default", "D" },                                          // later embedded source wins
        { "bypassButton", "Embedded bypass", "Error: description" },
        { "BYPASSBUTTON", "Equal Loudness Bypass", "Line one.\n\nSecond paragraph." }, // white space around CDATA
        { "untitled", "Warning: Missing headline", "No headline here." },
        { "empty", "Nothing inside", "" },
        { "blind", "*BLIND*", "" },
        { "numbers", "42", "" },
        { "nobodyKnowsMe", "", "" },
        { "", "", "" },
    };
    for (const auto& c : cases)
    {
        const auto t = help.lookup (c.key);
        EXPECT_EQ (t.title, c.title) << c.key;
        // The description of "numbers" is an array, and its text form is left open, so the empty
        // string in that row is not checked. Its title is checked: 42 becomes "42".
        if (juce::String (c.key) != "numbers")
        {
            EXPECT_EQ (t.description, c.description) << c.key;
        }
    }
}

TEST_F (HelpTextsTest, ARejectedUserFileKeepsTheBuiltInTexts)
{
    struct Case
    {
        const char* name;
        juce::String content;
        bool rejected;
    };
    // The bare value is valid JSON, yet it is refused because a help file needs more than a single
    // value at its top. In "too large" the padding alone has kMaxHelpJsonBytes characters, so the
    // braces and the key around it push the file over the limit.
    const Case cases[] = {
        { "not JSON", "{ \"help\": { \"help\": { \"title\": \"Broken\" } ", true },
        { "XML instead", "<helpResources><help title=\"X\"/></helpResources>", true },
        { "a bare value", "\"help\"", true },
        { "deep nesting", juce::String::repeatedString ("[", 100000), true },
        { "too large", "{ \"pad\": \"" + juce::String::repeatedString ("x", (int) kMaxHelpJsonBytes) + "\" }", true },
        { "empty", "", false }, // nothing to override with: skipped quietly
        { "valid without help", "{ \"something\": {} }", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each round overwrites the same file and loads into a new HelpTexts, so texts from an
        // earlier round cannot satisfy the lookups.
        writeUserFile (c.content);
        HelpTexts help;
        const auto reason = help.load (sources());
        EXPECT_EQ (reason.isNotEmpty(), c.rejected) << reason;
        EXPECT_EQ (help.lookup ("help").title, "Dynamic help mode");
        EXPECT_EQ (help.lookup ("hpFreqSlider").title, "High Pass Frequency");
    }
}

TEST_F (HelpTextsTest, AnAbsentUserFileOrAFolderIsSkippedWithoutAMessage)
{
    HelpTexts help;
    EXPECT_EQ (help.load (sources()), "");
    // Creates a folder at the very path of the user file. The second load on the same object must
    // then skip it just as quietly as the missing file.
    ASSERT_TRUE (HelpTexts::userHelpFile (kProduct).createDirectory());
    EXPECT_EQ (help.load (sources()), "");
    EXPECT_EQ (help.lookup ("undoRedo").title, "Undo/Redo");
}

TEST_F (HelpTextsTest, BrokenBuiltInSourcesGiveNoTextsButNoFailure)
{
    // All the built-in sources are unusable here, and load still returns an empty string. Its
    // result therefore cannot tell whether the built-in texts were read.
    HelpSources s;
    s.productDocument = "<helpResources><open>";
    s.frameworkDocument = "";
    s.resources = [] (const juce::String&) { return juce::String ("{ not json"); };
    HelpTexts help;
    EXPECT_EQ (help.load (s), "");
    EXPECT_EQ (help.lookup ("help").title, "");
}

TEST (HelpJsonReader, BoundsAndTopLevel)
{
    juce::var v;
    EXPECT_TRUE (parseHelpJson ("{ \"help\": {} }", v).wasOk());
    EXPECT_TRUE (v.isObject());
    // The limit is inclusive: kMaxHelpJsonDepth nested arrays are read, and one more is refused.
    EXPECT_TRUE (parseHelpJson (juce::String::repeatedString ("[", kMaxHelpJsonDepth) + juce::String::repeatedString ("]", kMaxHelpJsonDepth), v).wasOk());
    EXPECT_TRUE (parseHelpJson (juce::String::repeatedString ("[", kMaxHelpJsonDepth + 1) + juce::String::repeatedString ("]", kMaxHelpJsonDepth + 1), v).failed());
    // The successful parse before had left an array in v, so this shows that a failure clears the
    // old value.
    EXPECT_TRUE (v.isVoid());
    // Brackets inside strings do not count as nesting.
    EXPECT_TRUE (parseHelpJson ("{ \"t\": \"" + juce::String::repeatedString ("[{\\\"", 100) + "\" }", v).wasOk());
    EXPECT_TRUE (parseHelpJson ("42", v).failed());
}
} // namespace vantrel::test
