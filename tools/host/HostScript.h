// The window host's action scripts: one action per line, `#` starts a comment. The text comes from
// outside, so it is parsed here in one pure function that never throws and names the line of the
// first fault.
//
//   click x y                   press and release the left button at (x, y)
//   click NAME                  the same at the centre of the shown component called NAME: its
//                               component id, its name, a button's text (its lines joined by
//                               blanks), its accessible title or its tooltip; in the editor or a
//                               window it opened
//   right-click, double-click   the same with the right button, or two clicks in quick succession
//   hover x y | hover NAME      moves the mouse there and leaves it (help bubbles, tooltips)
//   drag x1 y1 x2 y2 [steps]    press at the first point, move in steps (default 10) to the second, release
//   wheel x y dy                turn the wheel at (x, y); dy in wheel units (one notch is about 0.1..1)
//   key <name or char> [mods]   a key press: a single character or a name (return, escape, tab, space,
//                               backspace, delete, left, right, up, down, home, end, pageup, pagedown,
//                               f1..f12); modifiers shift, ctrl, alt, as separate words or joined by '+'
//   wait ms                     let the host run for that many milliseconds
//   wait-update-check           waits, for as long as it takes, until the editor's update check has
//                               ended and its banner (if any) has shown; a failed check fails the script
//   screenshot name.png         the editor as shown, with the menus and windows over it, to a PNG file
//                               in the screenshot folder
//   menu ITEM                   chooses the item with this text in the open popup menu (its
//                               submenus included), waiting up to 10 s for the menu to open;
//                               "A > B > C" goes through the submenus A and B to C when no item
//                               has the whole text
//   choose-file [PATH]          answers the file chooser that is open or opens next with PATH
//                               (relative to the working folder); without PATH it is cancelled
//   answer yes|no               answers the question box that is open or opens next
//   instance N                  shows the editor of instance N (1-based; see --instances)
//   play / stop                 the transport; play prepares the processor again, as a host does
//   quit                        ends the run
//
// The mouse actions take modifiers before the verb, joined by '+': "shift+click x y",
// "ctrl+alt+right-click NAME", "ctrl+wheel x y 1". They reach the editor through its window as the
// windowing system's would: the focus, double-click counting, hover and popup menus all follow.
//
// NAME, ITEM and PATH are the rest of the line, in double quotes when they hold blanks or start
// with one; '#' always starts a comment. A named click waits up to 10 s for the component to show.
// Coordinates are pixels of the editor as shown (the screenshot's pixels), its top-left corner at 0 0.
#pragma once

#include <string>
#include <vector>

namespace vantrel::host
{
struct ScriptAction
{
    enum class Kind
    {
        click,
        clickNamed,
        hover,
        hoverNamed,
        drag,
        wheel,
        key,
        wait,
        waitUpdateCheck,
        screenshot,
        play,
        stop,
        quit,
        menu,
        chooseFile,
        answer,
        instance
    };

    enum Modifier
    {
        shift = 1,
        ctrl = 2,
        alt = 4
    };

    Kind kind = Kind::wait;
    int line = 0; // 1-based, for messages while running
    int x = 0, y = 0, x2 = 0, y2 = 0;
    int steps = 0;        // drag
    float wheelDelta = 0; // wheel
    int waitMs = 0;       // wait
    std::string key;      // key: a single character, or one of the names above (lower case)
    int modifiers = 0;    // key and the mouse actions: Modifier bits
    bool rightButton = false; // click, clickNamed
    int clicks = 1;           // click, clickNamed: 2 for a double click
    std::string fileName; // screenshot: a plain file name ending in .png
    std::string text;     // clickNamed, hoverNamed: the name; menu: the item; chooseFile: the path (empty: cancel)
    bool yes = false;     // answer
    int instance = 0;     // instance: 1-based
};

struct ScriptParseResult
{
    std::vector<ScriptAction> actions;
    std::string error; // empty when the whole script is good; else "line N: what is wrong"
    bool ok() const { return error.empty(); }
};

// Limits that keep a script from running away.
constexpr int kMaxCoordinate = 100000;
constexpr int kMaxDragSteps = 1000;
constexpr int kMaxWaitMs = 600000;
constexpr float kMaxWheelDelta = 100.0f;
constexpr std::size_t kMaxScriptBytes = 1u << 20;
constexpr std::size_t kMaxScriptActions = 100000;
constexpr std::size_t kMaxScreenshotNameLength = 200;
constexpr int kDefaultDragSteps = 10;
constexpr std::size_t kMaxScriptTextLength = 1000;
constexpr int kMaxInstances = 16;

ScriptParseResult parseHostScript (const std::string& text);

// The key names the parser takes, for messages and help.
const std::vector<std::string>& scriptKeyNames();
} // namespace vantrel::host
