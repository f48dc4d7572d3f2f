// The window host's action scripts: one action per line, `#` starts a comment. The text comes from
// outside, so it is parsed here in one pure function that never throws and names the line of the
// first fault.
//
//   click x y                   press and release the left button at (x, y)
//   click NAME                  the same at the centre of the shown component called NAME: its
//                               component id, its name, a button's text or its accessible title
//   drag x1 y1 x2 y2 [steps]    press at the first point, move in steps (default 10) to the second, release
//   wheel x y dy                turn the wheel at (x, y); dy in wheel units (one notch is about 0.1..1)
//   key <name or char> [mods]   a key press: a single character or a name (return, escape, tab, space,
//                               backspace, delete, left, right, up, down, home, end, pageup, pagedown,
//                               f1..f12); modifiers shift, ctrl, alt, as separate words or joined by '+'
//   wait ms                     let the host run for that many milliseconds
//   screenshot name.png         the editor as shown, to a PNG file in the screenshot folder
//   menu ITEM                   chooses the item with this text in the open popup menu (its
//                               submenus included), waiting up to 10 s for the menu to open
//   choose-file [PATH]          answers the file chooser that is open or opens next with PATH
//                               (relative to the working folder); without PATH it is cancelled
//   answer yes|no               answers the question box that is open or opens next
//   instance N                  shows the editor of instance N (1-based; see --instances)
//   play / stop                 the transport
//   quit                        ends the run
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
        drag,
        wheel,
        key,
        wait,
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
    int modifiers = 0;    // key: Modifier bits
    std::string fileName; // screenshot: a plain file name ending in .png
    std::string text;     // clickNamed: the name; menu: the item; chooseFile: the path (empty: cancel)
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
