// The window host's script parser: every action form it takes, and each fault with its line.
#include "tools/host/HostScript.h"

#include <gtest/gtest.h>

namespace vantrel::host
{
namespace
{
using Kind = ScriptAction::Kind;

// Pins line counting, defaults and case handling on one long script. The checks address actions by
// index, so a form inserted in the middle shifts every index and line number after it.
TEST (HostScript, ReadsEveryActionWithItsLine)
{
    const auto r = parseHostScript ("# a comment\n"
                                    "click 10 20\n"
                                    "\n"
                                    "  drag 1 2 -3 4   # trailing comment\n"
                                    "DRAG 1 2 3 4 7\r\n"
                                    "wheel 5 6 -0.5\n"
                                    "key a\n"
                                    "key Return shift+ctrl\n"
                                    "key f12 alt shift\n"
                                    "wait 250\n"
                                    "screenshot after-drag_1.PNG\n"
                                    "play\n"
                                    "stop\n"
                                    "quit\n"
                                    "wait-update-check");
    ASSERT_TRUE (r.ok()) << r.error;
    // ASSERT rather than EXPECT, since the indexing below would read past the end of a shorter
    // list.
    ASSERT_EQ (r.actions.size(), 13u);
    const auto& a = r.actions;

    EXPECT_EQ (a[0].kind, Kind::click);
    EXPECT_EQ (a[0].line, 2);
    EXPECT_EQ (a[0].x, 10);
    EXPECT_EQ (a[0].y, 20);

    EXPECT_EQ (a[1].kind, Kind::drag);
    EXPECT_EQ (a[1].line, 4);
    // A negative coordinate parses. The parser checks only the number's form and range, as it
    // knows nothing of the editor's size.
    EXPECT_EQ (a[1].x2, -3);
    // The fifth number of a drag is optional. With four numbers the steps fall back to
    // kDefaultDragSteps; the next drag gives 7, which must also be read correctly with a carriage
    // return right behind it.
    EXPECT_EQ (a[1].steps, kDefaultDragSteps);
    EXPECT_EQ (a[2].steps, 7);

    EXPECT_EQ (a[3].kind, Kind::wheel);
    EXPECT_FLOAT_EQ (a[3].wheelDelta, -0.5f);

    EXPECT_EQ (a[4].key, "a");
    EXPECT_EQ (a[4].modifiers, 0);
    // Key names are stored in lower case, so "Return" becomes "return" and code that compares keys
    // needs one spelling only.
    EXPECT_EQ (a[5].key, "return");
    EXPECT_EQ (a[5].modifiers, ScriptAction::shift | ScriptAction::ctrl);
    EXPECT_EQ (a[6].key, "f12");
    // Modifiers are bits joined by OR. "alt shift" with a space and "shift+ctrl" with a plus are
    // both accepted, and their order doesn't matter.
    EXPECT_EQ (a[6].modifiers, ScriptAction::shift | ScriptAction::alt);

    EXPECT_EQ (a[7].waitMs, 250);
    // Unlike key names, a file name keeps its case, and the .png ending is matched whatever its
    // case.
    EXPECT_EQ (a[8].fileName, "after-drag_1.PNG");
    EXPECT_EQ (a[9].kind, Kind::play);
    EXPECT_EQ (a[10].kind, Kind::stop);
    EXPECT_EQ (a[11].kind, Kind::quit);
    EXPECT_EQ (a[11].line, 14);
    EXPECT_EQ (a[12].kind, Kind::waitUpdateCheck);
}

// The button, click count and modifiers are fields of one action, not kinds of their own:
// "double-click 3 4" is a single click action with clicks at 2. The same action word gives the
// plain kind with coordinates and the named kind with a text.
TEST (HostScript, MouseActionsTakeTheirButtonClicksAndModifiers)
{
    struct Case
    {
        const char* line;
        Kind kind;
        bool right;
        int clicks, modifiers;
        const char* text; // the name, for the named forms
    };
    constexpr int shift = ScriptAction::shift, ctrl = ScriptAction::ctrl, alt = ScriptAction::alt;
    // In the fourth row, "ctrl+alt+" becomes the two modifier bits, "right-click" sets the right
    // button with one click, and the quoted text turns click into clickNamed with the quotes
    // removed. Rows that say nothing of a button or count expect the defaults, left and 1, even
    // for hover, wheel and drag.
    const Case cases[] = {
        { "right-click 3 4", Kind::click, true, 1, 0, "" },
        { "double-click 3 4", Kind::click, false, 2, 0, "" },
        { "Shift+click 3 4", Kind::click, false, 1, shift, "" },
        { "ctrl+alt+right-click \"EL BYPASS\"", Kind::clickNamed, true, 1, ctrl | alt, "EL BYPASS" },
        { "alt+double-click gainSlider", Kind::clickNamed, false, 2, alt, "gainSlider" },
        { "hover 3 4", Kind::hover, false, 1, 0, "" },
        { "hover \"A > B\"", Kind::hoverNamed, false, 1, 0, "A > B" },
        { "ctrl+wheel 3 4 1", Kind::wheel, false, 1, ctrl, "" },
        { "shift+drag 1 2 3 4", Kind::drag, false, 1, shift, "" },
    };
    for (const auto& c : cases)
    {
        const auto r = parseHostScript (c.line);
        // A failed ASSERT leaves the whole test, so later rows don't run. The row's text is
        // streamed because the loop gives no other hint of which one failed.
        ASSERT_TRUE (r.ok()) << c.line << ": " << r.error;
        ASSERT_EQ (r.actions.size(), 1u) << c.line;
        const auto& a = r.actions[0];
        EXPECT_EQ (a.kind, c.kind) << c.line;
        EXPECT_EQ (a.rightButton, c.right) << c.line;
        EXPECT_EQ (a.clicks, c.clicks) << c.line;
        EXPECT_EQ (a.modifiers, c.modifiers) << c.line;
        EXPECT_EQ (a.text, c.text) << c.line;
        // Named forms have no coordinates to check, and the drag row is left out because it starts
        // at 1 2 rather than 3 4.
        if (c.kind == Kind::click || c.kind == Kind::hover || c.kind == Kind::wheel)
        {
            EXPECT_EQ (a.x, 3) << c.line;
            EXPECT_EQ (a.y, 4) << c.line;
        }
    }
}

TEST (HostScript, EmptyAndCommentOnlyScriptsHaveNoActions)
{
    // A script with nothing to do is a success with an empty list, not a fault.
    for (const char* text : { "", "\n\n", "# only\n   # comments\n", "\t \n" })
    {
        const auto r = parseHostScript (text);
        EXPECT_TRUE (r.ok()) << r.error;
        EXPECT_TRUE (r.actions.empty());
    }
}

TEST (HostScript, EachFaultNamesItsLineAndKeepsNoActions)
{
    struct Case
    {
        const char* text;
        const char* expected; // the whole message
    };
    // Range rows sit just past a limit: 100001 pixels, 0 and 1001 steps, instance 0 and 17, 600001
    // ms. Arguments that look numeric are held to the coordinate form, so "click 1.5 2" is a bad
    // number and not a control named "1.5 2". Messages are compared whole, so a new action or a
    // changed limit means editing the rows that quote it.
    const Case cases[] = {
        { "jump 1 2", "line 1: unknown action 'jump' (click, right-click, double-click, hover, drag, wheel, key, wait, "
                      "wait-update-check, screenshot, menu, choose-file, answer, instance, play, stop, quit)" },
        { "hover", "line 1: expected: hover x y" },
        { "right-click 1", "line 1: expected: right-click x y" },
        { "double-click \"\"", "line 1: expected: double-click NAME" },
        { "hyper+click 1 2", "line 1: unknown modifier 'hyper' (shift, ctrl, alt)" },
        { "shift+wait 10", "line 1: modifiers go only before a mouse action (click, right-click, double-click, hover, "
                           "drag, wheel)" },
        { "shift+key a", "line 1: modifiers go only before a mouse action (click, right-click, double-click, hover, "
                         "drag, wheel)" },
        { "click", "line 1: expected: click x y" },
        { "click \"\"", "line 1: expected: click NAME" },
        { "menu", "line 1: expected: menu ITEM" },
        { "menu \"Pink Noise", "line 1: the text has no closing double quote" },
        { "menu \"", "line 1: the text has no closing double quote" },
        { "menu Say \"hi\"", "line 1: a text cannot hold a double quote" },
        { "choose-file \"a\"b\"", "line 1: a text cannot hold a double quote" },
        { "answer", "line 1: expected: answer yes, or answer no" },
        { "answer maybe", "line 1: expected: answer yes, or answer no" },
        { "answer yes no", "line 1: expected: answer yes, or answer no" },
        { "instance", "line 1: expected: instance N" },
        { "instance 0", "line 1: the instance must be a whole number in 1..16" },
        { "instance 17", "line 1: the instance must be a whole number in 1..16" },
        { "click 1", "line 1: expected: click x y" },
        { "click 1 2 3", "line 1: expected: click x y" },
        { "click 1.5 2", "line 1: '1.5' is not a whole number of pixels in -100000..100000" },
        { "click 100001 2", "line 1: '100001' is not a whole number of pixels in -100000..100000" },
        { "click - 2", "line 1: '-' is not a whole number of pixels in -100000..100000" },
        { "click 0x10 2", "line 1: '0x10' is not a whole number of pixels in -100000..100000" },
        { "play\ndrag 1 2 3", "line 2: expected: drag x1 y1 x2 y2 [steps]" },
        { "drag 1 2 3 4 0", "line 1: steps must be a whole number in 1..1000" },
        { "drag 1 2 3 4 1001", "line 1: steps must be a whole number in 1..1000" },
        { "wheel 1 2", "line 1: expected: wheel x y dy" },
        { "wheel 1 2 nan", "line 1: 'nan' is not a decimal number in -100..100" },
        { "wheel 1 2 1e3", "line 1: '1e3' is not a decimal number in -100..100" },
        { "wheel 1 2 100.5", "line 1: '100.5' is not a decimal number in -100..100" },
        { "key", "line 1: expected: key <name or character> [modifiers]" },
        { "key enterr", "line 1: unknown key 'enterr' (a single character or a key name)" },
        { "key a hyper", "line 1: unknown modifier 'hyper' (shift, ctrl, alt)" },
        { "key a shift+", "line 1: unknown modifier 'shift+' (shift, ctrl, alt)" },
        { "wait", "line 1: expected: wait ms" },
        { "wait -1", "line 1: the wait must be a whole number of milliseconds in 0..600000" },
        { "wait 600001", "line 1: the wait must be a whole number of milliseconds in 0..600000" },
        { "screenshot", "line 1: expected: screenshot name.png" },
        { "screenshot ../up.png",
          "line 1: '../up.png' is not a plain file name ending in .png (letters, digits, '.', '_', '-')" },
        { "screenshot a/b.png",
          "line 1: 'a/b.png' is not a plain file name ending in .png (letters, digits, '.', '_', '-')" },
        { "screenshot shot.jpg",
          "line 1: 'shot.jpg' is not a plain file name ending in .png (letters, digits, '.', '_', '-')" },
        { "screenshot .png", "line 1: '.png' is not a plain file name ending in .png (letters, digits, '.', '_', '-')" },
        { "play now", "line 1: 'play' takes no arguments" },
        { "quit 0", "line 1: 'quit' takes no arguments" },
        { "wait-update-check 10", "line 1: 'wait-update-check' takes no arguments" },
        { "click 1\x01 2", "line 1: control characters are not allowed" },
        { "wait 1\nclick \xc3\xa9 1", "line 2: only plain ASCII text is allowed outside comments" },
    };
    for (const auto& c : cases)
    {
        const auto r = parseHostScript (c.text);
        EXPECT_EQ (r.error, c.expected) << "script: " << c.text;
        EXPECT_TRUE (r.actions.empty()) << "script: " << c.text;
    }
}

TEST (HostScript, ReadsTheActionsThatTakeText)
{
    struct Case
    {
        const char* line;
        Kind kind;
        const char* text;
    };
    // Unquoted text runs to the end of the line or to a comment, with its inner spaces kept and
    // its ends trimmed; quotes keep the outer spaces too. Only choose-file may have an empty text,
    // with or without quotes, while the fault table shows click and menu refusing it.
    const Case cases[] = {
        { "click APPLY", Kind::clickNamed, "APPLY" },
        { "click   Smart Ops  ", Kind::clickNamed, "Smart Ops" },
        { "click \"  spaced  \"", Kind::clickNamed, "  spaced  " },
        { "menu \"Pink Noise\"", Kind::menu, "Pink Noise" },
        { "menu Pink Noise # the reference", Kind::menu, "Pink Noise" },
        { "Menu\tFrom File...", Kind::menu, "From File..." },
        { "choose-file /tmp/my ref.wav", Kind::chooseFile, "/tmp/my ref.wav" },
        { "choose-file \"refs/a.wav\"", Kind::chooseFile, "refs/a.wav" },
        { "choose-file", Kind::chooseFile, "" },
        { "choose-file \"\"", Kind::chooseFile, "" },
    };
    for (const auto& c : cases)
    {
        const auto r = parseHostScript (c.line);
        ASSERT_TRUE (r.ok()) << c.line << ": " << r.error;
        ASSERT_EQ (r.actions.size(), 1u) << c.line;
        EXPECT_EQ (r.actions[0].kind, c.kind) << c.line;
        EXPECT_EQ (r.actions[0].text, c.text) << c.line;
    }

    // The answer is read whatever its case, and 16 is the highest instance accepted, next to the
    // 17 refused above.
    const auto r = parseHostScript ("answer YES\nanswer no\ninstance 16\n");
    ASSERT_TRUE (r.ok()) << r.error;
    EXPECT_TRUE (r.actions[0].yes);
    EXPECT_FALSE (r.actions[1].yes);
    EXPECT_EQ (r.actions[2].kind, Kind::instance);
    EXPECT_EQ (r.actions[2].instance, 16);

    // The limit counts the text alone, not the "menu " before it: exactly kMaxScriptTextLength
    // characters pass and one more is refused.
    EXPECT_TRUE (parseHostScript ("menu " + std::string (kMaxScriptTextLength, 'x')).ok());
    EXPECT_EQ (parseHostScript ("menu " + std::string (kMaxScriptTextLength + 1, 'x')).error,
               "line 1: the text is longer than " + std::to_string (kMaxScriptTextLength) + " characters");
}

TEST (HostScript, NonAsciiInCommentsIsFine)
{
    // The bytes are UTF-8 accented letters, which are refused outside a comment. A hex escape
    // takes in every hex digit that follows it, so a letter from a to f straight after one would
    // change the byte.
    const auto r = parseHostScript ("click 1 2 # d\xc3\xa9j\xc3\xa0 vu\n");
    ASSERT_TRUE (r.ok()) << r.error;
    EXPECT_EQ (r.actions.size(), 1u);
}

TEST (HostScript, OversizedScriptsAreRefused)
{
    // The text is one long comment with no action in it, so only its size can be at fault. The
    // message names no line because the limit is on the whole script.
    EXPECT_EQ (parseHostScript (std::string (kMaxScriptBytes + 1, '#')).error,
               "the script is longer than " + std::to_string (kMaxScriptBytes) + " bytes");

    std::string many;
    // The <= is meant: it writes one line more than the limit. At 5 bytes a line the script must
    // also stay within kMaxScriptBytes, or the size message would come instead.
    for (std::size_t i = 0; i <= kMaxScriptActions; ++i)
        many += "play\n";
    // With one action on each line, the first one too many stands on line kMaxScriptActions + 1.
    EXPECT_EQ (parseHostScript (many).error, "line " + std::to_string (kMaxScriptActions + 1) + ": more than "
                                                 + std::to_string (kMaxScriptActions) + " actions");
}
} // namespace
} // namespace vantrel::host
