// The window host's script parser: standard library only, so the fuzz build can take it alone.
#include "tools/host/HostScript.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vantrel::host
{
namespace
{
// Runs of blanks give no empty words, so callers may take front() of a word unchecked. Quotes mean
// nothing here: menu "Pink Noise" gives three words, which is why actions that take a text use
// restOfLine instead.
std::vector<std::string> splitWords (const std::string& line)
{
    std::vector<std::string> words;
    std::string current;
    for (const char c : line)
    {
        if (c == ' ' || c == '\t')
        {
            if (! current.empty())
                words.push_back (std::move (current));
            // A moved-from string has no specified content, so it is cleared before the next word
            // is gathered.
            current.clear();
        }
        else
            current.push_back (c);
    }
    // The last word has no blank after it to push it out.
    if (! current.empty())
        words.push_back (std::move (current));
    return words;
}

// Changes ASCII letters only, whatever the locale, and works on its own copy.
std::string lowerCase (std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return s;
}

// A whole decimal integer inside [low, high]; no signs other than a leading '-', no blanks.
bool parseInteger (const std::string& word, long low, long high, int& out)
{
    // Twelve characters hold at most 999999999999, which fits a 64-bit long, so the sum below
    // cannot overflow there.
    if (word.empty() || word.size() > 12)
        return false;
    std::size_t i = word[0] == '-' ? 1 : 0;
    // A lone "-" has no digits.
    if (i == word.size())
        return false;
    long value = 0;
    for (; i < word.size(); ++i)
    {
        if (word[i] < '0' || word[i] > '9')
            return false;
        value = value * 10 + (word[i] - '0');
    }
    if (word[0] == '-')
        value = -value;
    // The range is checked on the long, before the narrowing to int, and `out` is written only on
    // success.
    if (value < low || value > high)
        return false;
    out = (int) value;
    return true;
}

// A plain decimal number (digits, one optional point, optional leading '-'): no exponents, hex,
// "nan" or "inf", and the C locale's point whatever the process locale says.
bool parseDecimal (const std::string& word, float low, float high, float& out)
{
    // The length limit also bounds the number: 24 digits stay far inside a double.
    if (word.empty() || word.size() > 24)
        return false;
    std::size_t i = word[0] == '-' ? 1 : 0;
    double whole = 0.0, scale = 1.0;
    bool point = false, digits = false;
    for (; i < word.size(); ++i)
    {
        const char c = word[i];
        // A second point fails this test, is no digit either, and so ends in the refusal below.
        if (c == '.' && ! point)
            point = true;
        else if (c >= '0' && c <= '9')
        {
            digits = true;
            if (point)
                scale /= 10.0;
            // Digits on both sides of the point build one integer, and each one after the point
            // divides the scale by ten: "12.25" gives 1225 and 0.01, so 12.25.
            whole = whole * 10.0 + (c - '0');
        }
        else
            return false;
    }
    // Refuses "-", "." and "-.", while ".5" and "5." pass.
    if (! digits)
        return false;
    double value = whole * scale;
    if (word[0] == '-')
        value = -value;
    // Compared as a double: 100.00000001 is refused for a limit of 100, although it would round to
    // 100 as a float.
    if (! std::isfinite (value) || value < low || value > high)
        return false;
    out = (float) value;
    return true;
}

// With no slash allowed and no dot in front, a name can neither lead to another folder nor be
// "..".
bool isPlainFileName (const std::string& name)
{
    if (name.empty() || name.size() > kMaxScreenshotNameLength || name[0] == '.')
        return false;
    for (const char c : name)
    {
        const bool fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
                          || c == '_' || c == '-';
        if (! fine)
            return false;
    }
    const std::string suffix = ".png";
    // The size test must come first: for a shorter name the unsigned subtraction would wrap and
    // substr would throw. "A.PNG" passes too, as the suffix is compared in lower case.
    return name.size() > suffix.size() && lowerCase (name.substr (name.size() - suffix.size())) == suffix;
}

// Reads the words from `first` on, each of which may join several modifiers with "+". It serves
// both the prefix of a mouse verb and the words after a key. On failure `bad` holds what to show
// the user.
bool parseModifiers (const std::vector<std::string>& words, std::size_t first, int& out, std::string& bad)
{
    out = 0;
    for (std::size_t w = first; w < words.size(); ++w)
    {
        std::string part;
        // The added "+" closes the last part, so the loop needs no special end: "shift+ctrl" is
        // read as "shift+ctrl+" and gives two parts.
        const std::string word = lowerCase (words[w]) + "+";
        for (const char c : word)
        {
            if (c != '+')
            {
                part.push_back (c);
                continue;
            }
            if (part == "shift")
                out |= ScriptAction::shift;
            else if (part == "ctrl" || part == "control" || part == "cmd" || part == "command")
                out |= ScriptAction::ctrl;
            else if (part == "alt" || part == "option")
                out |= ScriptAction::alt;
            else
            {
                // An empty part, as in "shift++ctrl", would show nothing, so the whole word is
                // shown instead.
                bad = part.empty() ? words[w] : part;
                return false;
            }
            part.clear();
        }
    }
    return true;
}

// The line's text after its first word, without the blanks around it; a text in double quotes
// loses its quotes (and may hold no quote itself). False with what is wrong otherwise.
bool restOfLine (const std::string& line, std::string& out, std::string& error)
{
    // Three passes skip the blanks in front, the first word and the blanks after it. A verb with
    // modifiers, such as shift+click, is one word here.
    std::size_t i = 0;
    const auto blank = [] (char c) { return c == ' ' || c == '\t'; };
    while (i < line.size() && blank (line[i]))
        ++i;
    while (i < line.size() && ! blank (line[i]))
        ++i;
    while (i < line.size() && blank (line[i]))
        ++i;
    std::size_t end = line.size();
    while (end > i && blank (line[end - 1]))
        --end;
    out = line.substr (i, end - i);
    if (! out.empty() && out.front() == '"')
    {
        // The size test catches a text that is a single quote, which is both its first and its
        // last character.
        if (out.size() < 2 || out.back() != '"')
        {
            error = "the text has no closing double quote";
            return false;
        }
        out = out.substr (1, out.size() - 2);
    }
    // Runs after the outer quotes are gone, so it finds quotes inside a quoted text as well as in
    // an unquoted one.
    if (out.find ('"') != std::string::npos)
    {
        error = "a text cannot hold a double quote";
        return false;
    }
    if (out.size() > kMaxScriptTextLength)
    {
        error = "the text is longer than " + std::to_string (kMaxScriptTextLength) + " characters";
        return false;
    }
    return true;
}

// Makes script text fit for an error message: at most 40 characters, with "..." when cut, and "?"
// for what does not print.
std::string printable (const std::string& word)
{
    std::string shown;
    for (const char c : word.substr (0, 40))
        shown.push_back (c >= 0x20 && c < 0x7f ? c : '?');
    return word.size() > 40 ? shown + "..." : shown;
}
} // namespace

// The list is built once, on the first call, and the reference stays valid afterwards. Names must
// be lower case here, because the parser lowers a typed name before comparing.
const std::vector<std::string>& scriptKeyNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n { "return", "escape", "tab",  "space", "backspace", "delete",  "left",
                                     "right",  "up",     "down", "home",  "end",       "pageup", "pagedown" };
        for (int i = 1; i <= 12; ++i)
            n.push_back ("f" + std::to_string (i));
        return n;
    }();
    return names;
}

// Gives the whole script or nothing: the first bad line empties the actions and leaves its number
// and reason in the error. Blank lines and comments give no action but are counted, so the numbers
// match the user's editor.
ScriptParseResult parseHostScript (const std::string& text)
{
    ScriptParseResult result;
    if (text.size() > kMaxScriptBytes)
    {
        result.error = "the script is longer than " + std::to_string (kMaxScriptBytes) + " bytes";
        return result;
    }

    int lineNumber = 0;
    std::size_t start = 0;
    // With "<=" the piece after the last newline is read too. For "quit\n" the second pass starts
    // at 5, the text's size, and finds an empty line; start then becomes 6 and the loop ends. An
    // empty script is valid and has no actions.
    while (start <= text.size())
    {
        auto end = text.find ('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr (start, end - start);
        start = end + 1;
        ++lineNumber;

        // Writes into the shared result and also returns it. A branch can therefore `return fail
        // (...)`, while helpers that return bool call it and leave their caller to `return
        // result`.
        const auto fail = [&] (const std::string& what) {
            result.actions.clear();
            result.error = "line " + std::to_string (lineNumber) + ": " + what;
            return result;
        };

        // Comments go before the character check, so they may hold any bytes. The cut ignores
        // quotes, so a text cannot contain "#".
        if (const auto hash = line.find ('#'); hash != std::string::npos)
            line.erase (hash);
        // Accepts files with Windows line ends; any other carriage return is refused as a control
        // character.
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        // The casts matter where char is signed: a byte above 0x7f would be negative and be taken
        // for a control character.
        for (const char c : line)
            if ((unsigned char) c < 0x20 && c != '\t')
                return fail ("control characters are not allowed");
            else if ((unsigned char) c >= 0x7f)
                return fail ("only plain ASCII text is allowed outside comments");

        const auto words = splitWords (line);
        if (words.empty())
            continue;
        // Tested before the action is added, so exactly kMaxScriptActions are allowed.
        if (result.actions.size() >= kMaxScriptActions)
            return fail ("more than " + std::to_string (kMaxScriptActions) + " actions");

        ScriptAction a;
        a.line = lineNumber;
        auto verb = lowerCase (words[0]);
        // Modifiers held during a mouse action come before its verb: "shift+ctrl+click".
        if (const auto plus = verb.rfind ('+'); plus != std::string::npos && plus + 1 < verb.size())
        {
            // For "shift+ctrl+click" the last plus splits off "click" and leaves "shift+ctrl" for
            // parseModifiers. A verb ending in "+" is not split and fails later as unknown.
            const auto base = verb.substr (plus + 1);
            if (base != "click" && base != "right-click" && base != "double-click" && base != "drag" && base != "wheel"
                && base != "hover")
                return fail ("modifiers go only before a mouse action (click, right-click, double-click, hover, drag, wheel)");
            std::string bad;
            if (! parseModifiers ({ verb.substr (0, plus) }, 0, a.modifiers, bad))
                return fail ("unknown modifier '" + printable (bad) + "' (shift, ctrl, alt)");
            verb = base;
        }
        const auto count = words.size() - 1;
        // Records the error itself, as does `coordinate`, so a caller must return `result` and not
        // call `fail` again.
        const auto wantCount = [&] (std::size_t n, const char* usage) -> bool {
            if (count == n)
                return true;
            fail (std::string ("expected: ") + usage);
            return false;
        };
        const auto coordinate = [&] (std::size_t index, int& out) -> bool {
            if (parseInteger (words[index], -kMaxCoordinate, kMaxCoordinate, out))
                return true;
            fail ("'" + printable (words[index]) + "' is not a whole number of pixels in -"
                  + std::to_string (kMaxCoordinate) + ".." + std::to_string (kMaxCoordinate));
            return false;
        };

        // Tried on every line, but a failure counts only for actions that take a text: the line
        // key " is a valid key press although its quote never closes.
        std::string text, textError;
        const bool textOk = restOfLine (line, text, textError);

        // A click whose first word starts like a number takes coordinates; else it names a component.
        const auto numeric = [&] (std::size_t index) {
            // A component whose name starts with a digit or sign needs quotes, because click "8x"
            // starts with a quote and so is taken as a name.
            const char c = words[index].front();
            return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
        };
        const bool pointing = verb == "click" || verb == "right-click" || verb == "double-click" || verb == "hover";
        a.rightButton = verb == "right-click";
        a.clicks = verb == "double-click" ? 2 : 1;
        // A bare "click" lands here as well, so its error shows the x y form.
        if (pointing && (count == 0 || numeric (1)))
        {
            a.kind = verb == "hover" ? ScriptAction::Kind::hover : ScriptAction::Kind::click;
            if (! wantCount (2, (verb + " x y").c_str()) || ! coordinate (1, a.x) || ! coordinate (2, a.y))
                return result;
        }
        else if (pointing || verb == "menu")
        {
            a.kind = verb == "menu" ? ScriptAction::Kind::menu
                     : verb == "hover" ? ScriptAction::Kind::hoverNamed
                                       : ScriptAction::Kind::clickNamed;
            if (! textOk)
                return fail (textError);
            // Also refuses a pair of quotes with nothing between them.
            if (text.empty())
                return fail (verb == "menu" ? "expected: menu ITEM" : "expected: " + verb + " NAME");
            a.text = text;
        }
        else if (verb == "choose-file")
        {
            a.kind = ScriptAction::Kind::chooseFile;
            if (! textOk)
                return fail (textError);
            // An empty text is valid here and stands for cancelling the chooser.
            a.text = text;
        }
        else if (verb == "answer")
        {
            a.kind = ScriptAction::Kind::answer;
            // A wrong number of words becomes an empty word, so one test refuses both cases.
            const auto word = count == 1 ? lowerCase (words[1]) : std::string();
            if (word != "yes" && word != "no")
                return fail ("expected: answer yes, or answer no");
            a.yes = word == "yes";
        }
        else if (verb == "instance")
        {
            a.kind = ScriptAction::Kind::instance;
            if (! wantCount (1, "instance N"))
                return result;
            // Checked against the fixed maximum only; the parser is not told how many instances
            // this run has.
            if (! parseInteger (words[1], 1, kMaxInstances, a.instance))
                return fail ("the instance must be a whole number in 1.." + std::to_string (kMaxInstances));
        }
        else if (verb == "drag")
        {
            a.kind = ScriptAction::Kind::drag;
            if (count != 4 && count != 5)
                return fail ("expected: drag x1 y1 x2 y2 [steps]");
            if (! coordinate (1, a.x) || ! coordinate (2, a.y) || ! coordinate (3, a.x2) || ! coordinate (4, a.y2))
                return result;
            a.steps = kDefaultDragSteps;
            // The count is tested first, because words[5] exists only when steps were given.
            if (count == 5 && ! parseInteger (words[5], 1, kMaxDragSteps, a.steps))
                return fail ("steps must be a whole number in 1.." + std::to_string (kMaxDragSteps));
        }
        else if (verb == "wheel")
        {
            a.kind = ScriptAction::Kind::wheel;
            if (! wantCount (3, "wheel x y dy") || ! coordinate (1, a.x) || ! coordinate (2, a.y))
                return result;
            // The message spells out its range by hand, so a change to kMaxWheelDelta needs a
            // change there too.
            if (! parseDecimal (words[3], -kMaxWheelDelta, kMaxWheelDelta, a.wheelDelta))
                return fail ("'" + printable (words[3]) + "' is not a decimal number in -100..100");
        }
        else if (verb == "key")
        {
            a.kind = ScriptAction::Kind::key;
            if (count < 1)
                return fail ("expected: key <name or character> [modifiers]");
            const auto& k = words[1];
            // A single character keeps its case, so "A" and "a" differ, while "Return" is lowered
            // to match the list.
            if (k.size() == 1)
                a.key = k;
            else
            {
                a.key = lowerCase (k);
                bool known = false;
                for (const auto& name : scriptKeyNames())
                    known = known || name == a.key;
                if (! known)
                    return fail ("unknown key '" + printable (k) + "' (a single character or a key name)");
            }
            std::string bad;
            // Starts after the key, so "shift+ctrl" and "shift ctrl" mean the same.
            if (! parseModifiers (words, 2, a.modifiers, bad))
                return fail ("unknown modifier '" + printable (bad) + "' (shift, ctrl, alt)");
        }
        else if (verb == "wait")
        {
            a.kind = ScriptAction::Kind::wait;
            if (! wantCount (1, "wait ms"))
                return result;
            if (! parseInteger (words[1], 0, kMaxWaitMs, a.waitMs))
                return fail ("the wait must be a whole number of milliseconds in 0.." + std::to_string (kMaxWaitMs));
        }
        else if (verb == "wait-update-check")
        {
            a.kind = ScriptAction::Kind::waitUpdateCheck;
            if (count != 0)
                return fail ("'" + verb + "' takes no arguments");
        }
        else if (verb == "screenshot")
        {
            a.kind = ScriptAction::Kind::screenshot;
            if (! wantCount (1, "screenshot name.png"))
                return result;
            // Uses the split word, not the unquoted text, so a quoted name is refused.
            if (! isPlainFileName (words[1]))
                return fail ("'" + printable (words[1])
                             + "' is not a plain file name ending in .png (letters, digits, '.', '_', '-')");
            a.fileName = words[1];
        }
        else if (verb == "play" || verb == "stop" || verb == "quit")
        {
            // Parsing goes on after a quit, so mistakes in later lines still fail the script.
            a.kind = verb == "play" ? ScriptAction::Kind::play
                     : verb == "stop" ? ScriptAction::Kind::stop
                                      : ScriptAction::Kind::quit;
            if (count != 0)
                return fail ("'" + verb + "' takes no arguments");
        }
        else
            return fail ("unknown action '" + printable (words[0])
                         + "' (click, right-click, double-click, hover, drag, wheel, key, wait, wait-update-check, screenshot, "
                           "menu, choose-file, answer, instance, play, stop, quit)");

        // Only a line that passed its branch's checks gets here; the failing paths have returned.
        result.actions.push_back (std::move (a));
    }
    return result;
}
} // namespace vantrel::host
