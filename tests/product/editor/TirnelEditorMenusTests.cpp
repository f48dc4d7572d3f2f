// The product editor's menus on the real editor: the quality popup's items, ids, ticks and colours as
// built and as the quality button hands them over, what each result writes (also ids the menu never
// gives), and the display and context commands the editor answers.
#include "tests/product/editor/EditorInputTestSupport.h"
#include "tests/gui/overlays/OverlayTestSupport.h"

#include "framework/processor/ConfigurationFiles.h"

#include "dsp/base/EngineCodes.h"
#include "gui/framework/DynamicHelpOverlay.h"
#include "gui/framework/HelpTexts.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantrel::test
{
namespace tirnel_editor_menus_tests
{
namespace
{
using namespace ProductParams;
using Changes = std::map<std::int32_t, double>;

// The tests catch the popup the quality button builds through qualityMenuRunner and flatten it
// into MenuLine rows, so it can be compared with a table by position. Results and commands skip
// the popup: their ids go straight to qualityMenuResult or handleMenuCommand, and the parameters
// that changed since a snapshot are compared with a map, so a stray extra write fails a case just
// as a missing one does. The remaining tests look at the editor's own state, its size and the
// messages shown to the user.
struct MenuLine
{
    int id;
    juce::String text;
    bool ticked, header, separator;
};

// The iterator is not recursive, so a submenu would show up as a single row without its contents.
std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({ item.itemID, item.text, item.isTicked, item.isSectionHeader, item.isSeparator });
    }
    return lines;
}

class EditorMenus : public EditorInputTest
{
};

TEST_F (EditorMenus, TheQualityButtonHandsOverTheQualityMenu)
{
    // The three values differ in which row they tick: quality 2.0 ticks id 3, since an id is the
    // value plus one; filterMode 1.0 ticks id 12 and fixedLatency 1.0 ticks id 13.
    processor.set (quality, 2.0);   // "Insane+"
    processor.set (filterMode, 1.0); // "Surgical"
    processor.set (fixedLatency, 1.0);
    auto e = open();
    // Stays empty unless the runner is called, which tells "no menu" apart from an empty menu.
    std::optional<juce::PopupMenu> shown;
    e->qualityMenuRunner = [&shown] (const juce::PopupMenu& m) { shown = m; };
    clickWith (e->qualityCombo);
    ASSERT_TRUE (shown.has_value());
    // The button opens a menu and must not stay switched on after the click.
    EXPECT_FALSE (e->qualityCombo.getToggleState());

    // Columns are id, text, ticked, header, separator. Rows stand in menu order, which is not id
    // order: the modes run 1, 4, 5, 2, 3. The 0 given for headers and separators is a filler that
    // is not compared.
    const std::vector<std::tuple<int, const char*, bool, bool, bool>> expected = {
        { 0, "Quality", false, true, false },
        { 1, "Eco", false, false, false },
        { 4, "Precise", false, false, false },
        { 5, "Insane", false, false, false },
        { 2, "Precise+", false, false, false },
        { 3, "Insane+", true, false, false },
        { 0, "", false, false, true },
        { 10, "Set quality for all instances", false, false, false },
        { 0, "", false, false, true },
        { 0, "Curves", false, true, false },
        { 11, "Musical", false, false, false },
        { 12, "Surgical", true, false, false },
        { 0, "", false, false, true },
        { 13, "Fixed Latency Mode", true, false, false },
    };
    const auto lines = linesOf (*shown);
    // Has to stop the test on a mismatch, because the loop below indexes the table by the menu's
    // row count.
    ASSERT_EQ (lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto& [id, text, ticked, header, separator] = expected[i];
        SCOPED_TRACE (i);
        EXPECT_EQ (lines[i].separator, separator);
        EXPECT_EQ (lines[i].header, header);
        if (separator)
            continue;
        EXPECT_EQ (lines[i].text, text);
        EXPECT_EQ (lines[i].ticked, ticked);
        if (! header)
        {
            EXPECT_EQ (lines[i].id, id);
        }
    }

    // The curve items carry the yellow turned a little either way.
    for (juce::PopupMenu::MenuItemIterator it (*shown); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID == 11 || item.itemID == 12)
        {
            // The rotation is a fraction of the full hue circle: -0.01 turns "Musical" back by 3.6
            // degrees, 0.02 turns "Surgical" on by 7.2.
            const auto want = juce::Colour (0xFFFED723).withRotatedHue (item.itemID == 11 ? -0.01f : 0.02f);
            EXPECT_EQ (item.colour.getARGB(), want.getARGB()) << item.itemID;
        }
    }
}

TEST_F (EditorMenus, EachQualityResultWritesItsParameterAndNothingElse)
{
    // The numbers are parameter values, so id 4 ("Precise") writes 3.0. Id 10 is in the menu but
    // not here, as it reaches other instances too; QualityForAllInstances covers it.
    const std::vector<std::pair<int, Changes>> cases = {
        { 1, { { quality, 0.0 } } },
        { 2, { { quality, 1.0 } } },
        { 3, { { quality, 2.0 } } },
        { 4, { { quality, 3.0 } } },
        { 5, { { quality, 4.0 } } },
        { 11, { { filterMode, 0.0 } } },
        { 12, { { filterMode, 1.0 } } },
        { 13, { { fixedLatency, 1.0 } } },
        // Dismissed, or ids the menu never gives: nothing.
        { 0, {} }, { -1, {} }, { 6, {} }, { 7, {} }, { 9, {} }, { 14, {} }, { 1000, {} },
        { std::numeric_limits<int>::max(), {} }, { std::numeric_limits<int>::min(), {} },
    };
    for (const auto& [id, expected] : cases)
    {
        processor.set (quality, id == 5 ? 0.0 : 4.0); // every code the case writes is a change
        // Id 11 writes 0.0 and so starts from 1.0; otherwise its write would not show as a change.
        processor.set (filterMode, id == 11 ? 1.0 : 0.0);
        // The item is a toggle, so its expected 1.0 holds only when starting from off.
        processor.set (fixedLatency, 0.0);
        auto e = open();
        // Taken after the editor is open, so that anything opening it writes is not counted
        // against the result.
        const auto before = positions();
        Editor::qualityMenuResult (id, e.get());
        const auto changed = changedSince (before);
        EXPECT_EQ (changed, expected) << id << ": " << describe (changed);
    }

    // The fixed-latency item switches back; a result for an editor that has gone is dropped.
    processor.set (fixedLatency, 1.0);
    auto e = open();
    Editor::qualityMenuResult (13, e.get());
    processor.flushAll();
    EXPECT_FALSE (processor.param (fixedLatency).getBoolValue());
    // There is nothing to compare here: the check is that the call returns without touching the
    // missing editor.
    Editor::qualityMenuResult (1, nullptr);
}

// The quality box's help speaks of the modes by the names the menu shows, and says of exactly those
// whose engine code runs the saturation stage that they add it.
TEST_F (EditorMenus, TheQualityHelpNamesTheMenusModesAndWhichOnesSaturate)
{
    auto e = open();
    std::optional<juce::PopupMenu> shown;
    e->qualityMenuRunner = [&shown] (const juce::PopupMenu& m) { shown = m; };
    clickWith (e->qualityCombo);
    ASSERT_TRUE (shown.has_value());

    HelpTexts texts;
    texts.load (DynamicHelpOverlay::defaultSources (VantrelAudioProcessor::kProductName));
    const auto help = texts.lookup ("qualityCombo").description;
    ASSERT_TRUE (help.isNotEmpty());
    // Split into lines because a mode's name and its mention of saturation have to stand on the
    // same line.
    auto lines = juce::StringArray::fromLines (help);
    const auto namesMode = [] (const juce::String& line, const juce::String& mode) {
        // A whole name: "Precise" is not found in "Precise+".
        for (int at = line.indexOf (mode); at >= 0; at = line.indexOf (at + 1, mode))
        {
            // When the name ends the line this reads the string's terminating null, which is
            // neither letter, digit nor sign, so the name still counts.
            const auto after = line[at + mode.length()];
            if ((at == 0 || ! juce::CharacterFunctions::isLetterOrDigit (line[at - 1]))
                && ! juce::CharacterFunctions::isLetterOrDigit (after) && after != '+' && after != '-')
                return true;
        }
        return false;
    };

    // Counted so that a menu without mode rows cannot pass by skipping the loop's checks.
    int modes = 0;
    for (const auto& line : linesOf (*shown))
    {
        if (line.header || line.separator || line.id < 1 || line.id > 5)
            continue;
        ++modes;
        const int code = line.id - 1; // the parameter's value, the engine's quality code
        int mentions = 0;
        for (const auto& helpLine : lines)
            if (namesMode (helpLine, line.text))
            {
                ++mentions;
                // Works both ways: a saturating mode must say so and any other must not. The
                // search is case-sensitive.
                EXPECT_EQ (helpLine.contains ("saturation"), dsp::hasSaturationStages (code)) << line.text << ": " << helpLine;
            }
        EXPECT_EQ (mentions, 1) << line.text << " in:\n" << help;
    }
    EXPECT_EQ (modes, 5);
    // namesMode rejects a name followed by a minus, so these need a plain search of the whole
    // text.
    for (const char* stale : { "Precise-", "Insane-" })
        EXPECT_FALSE (help.contains (stale)) << help;
}

TEST_F (EditorMenus, DisplayAndContextCommands)
{
    // Within each thousand the value is the id's offset less one: 1003 writes 2.0, 3002 writes
    // 1.0.
    const std::vector<std::pair<int, Changes>> cases = {
        { 1001, { { analyzerMode, 0.0 } } },
        { 1003, { { analyzerMode, 2.0 } } },
        { 1004, { { analyzerMode, 3.0 } } },
        { 2001, { { analyzerSpeed, 0.0 } } },
        { 2003, { { analyzerSpeed, 2.0 } } },
        { 3002, { { displayFftRange, 1.0 } } },
        { 4002, { { displayEqRange, 1.0 } } },
        // Past what the parameters hold, between the ranges, or not the display's: nothing.
        { 1999, {} }, { 2999, {} }, { 3999, {} }, { 4999, {} }, { 2000, {} }, { 3000, {} }, { 4000, {} },
        { 6000, {} }, { 6999, {} }, { 7001, {} }, { 999999, {} }, { -5, {} },
    };
    for (const auto& [id, expected] : cases)
    {
        // Mode and speed start at 1.0 and the two ranges at 0.0, values none of the writing cases
        // gives, so each expected write is a visible change.
        for (std::int32_t i : { (std::int32_t) analyzerMode, (std::int32_t) analyzerSpeed, (std::int32_t) displayFftRange,
                                (std::int32_t) displayEqRange })
            processor.set (i, i == analyzerMode ? 1.0 : i == analyzerSpeed ? 1.0 : 0.0);
        auto e = open();
        const auto before = positions();
        e->handleMenuCommand (id);
        const auto changed = changedSince (before);
        EXPECT_EQ (changed, expected) << id << ": " << describe (changed);
    }
}

TEST_F (EditorMenus, TheSizeResetGoesToOneHundredPercentAndItsDefaultSize)
{
    // Stored before opening, because the editor takes its scale from the settings when it is
    // built.
    setScale (1.5f);
    auto e = open();
    ASSERT_FLOAT_EQ (e->uiScale, 1.5f);
    e->handleMenuCommand (7000);
    EXPECT_FLOAT_EQ (e->uiScale, 1.0f);
    EXPECT_EQ (e->getWidth(), 830);
    EXPECT_EQ (e->getHeight(), 598);
}

TEST_F (EditorMenus, TheReferenceCommandBeforeAnythingWasLearnedOnlySetsTheFlags)
{
    auto e = open();
    ASSERT_FALSE (processor.getLearnController().hasLearnedData());
    // A copy, so the comparison after the command would notice the curve being overwritten
    // although nothing was learned.
    const auto curve = e->displayData.shortTermCurve;
    e->handleMenuCommand (5001);
    EXPECT_TRUE (e->smartPanel.showReferenceOnMainDisplay);
    EXPECT_TRUE (e->smartPanel.referenceDisplayChanged);
    EXPECT_EQ (e->displayData.shortTermCurve, curve);

    // Shown by hand, so that the second command, which switches the reference off again, has
    // something to hide.
    e->display.learnedLayer.setVisible (true);
    e->handleMenuCommand (5001);
    EXPECT_FALSE (e->smartPanel.showReferenceOnMainDisplay);
    EXPECT_FALSE (e->display.learnedLayer.isVisible());
}

TEST_F (EditorMenus, SettingsThatCannotBeSavedAreToldWithTheReasonOncePerChange)
{
    RecordingDesktop desktop;
    auto e = open();
    const juce::File product (getSettingsFile (processor.getStateManager().configFileName));
    const juce::File global (getSettingsFile (GlobalParamList::kFileName));
    // Both files must exist already, or there would be nothing to make read-only.
    ASSERT_TRUE (product.existsAsFile() && global.existsAsFile());
    struct Case
    {
        // The name as the message quotes it, not a settings key.
        const char* setting;
        juce::File file;
        std::function<void()> change;
    };
    // One setting for each file: the scale goes to the product's settings, the caching choice to
    // the global ones.
    const Case cases[] = {
        { "User Interface Scale", product, [&] { e->handleMenuCommand (MenuCommand::scale150); } },
        { "Automatically cache analyzed audio files", global,
          [&] { e->smartPanel.referenceMenuResult (SmartActionComponent::menuCacheAnalysedFiles); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setting);
        desktop.messages.clear();
        const auto before = c.file.loadFileAsString();
        ASSERT_TRUE (c.file.setReadOnly (true));
        c.change();
        // Made writable before the checks, since a failing ASSERT leaves the test at once and
        // would leave the file locked.
        c.file.setReadOnly (false);
        // Exactly one: the list was cleared for this case, so a repeated message for the same
        // change fails too.
        ASSERT_EQ (desktop.messages.size(), 1);
        EXPECT_EQ (desktop.messages[0], "Setting not saved: The setting \"" + juce::String (c.setting) + "\" was not saved: \""
                                            + c.file.getFullPathName() + "\" is read-only; it was left as it is.");
        EXPECT_EQ (c.file.loadFileAsString(), before);
    }
    // The scale holds for this editor; choosing the same scale again is no change the user made.
    EXPECT_FLOAT_EQ (e->uiScale, 1.5f);
    desktop.messages.clear();
    // The file is locked again so that an attempt to save would be reported; silence then shows
    // that choosing the current scale tries no save.
    ASSERT_TRUE (product.setReadOnly (true));
    e->handleMenuCommand (MenuCommand::scale150);
    product.setReadOnly (false);
    EXPECT_TRUE (desktop.messages.isEmpty()) << desktop.messages.joinIntoString ("\n");
}
} // namespace
} // namespace tirnel_editor_menus_tests
} // namespace vantrel::test
