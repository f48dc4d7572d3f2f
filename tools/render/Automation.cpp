// Parsing of the render host's automation files.
#include "tools/render/Automation.h"

#include "framework/processor/GuardedXml.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace vantrel::render
{
namespace
{
bool isBlank (char c) { return c == ' ' || c == '\t'; }

// More than a processor's parameters; past it an id is held per line (its line is longer then).
constexpr std::size_t kSharedIds = 256;

// A frame: decimal digits only, no sign, at most kMaxAutomationFrame.
bool readFrame (std::string_view word, juce::int64& frame)
{
    if (word.empty() || word.size() > 18)
        return false;
    juce::int64 v = 0;
    for (const char c : word)
    {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v > kMaxAutomationFrame)
        return false;
    frame = v;
    return true;
}

// A word for a message: printable ASCII, shortened.
std::string shown (std::string_view word)
{
    std::string s;
    for (const char c : word.substr (0, 40))
        s.push_back (c >= 0x20 && c < 0x7f ? c : '?');
    return word.size() > 40 ? s + "..." : s;
}
} // namespace

AutomationParse parseAutomation (const char* bytes, std::size_t size)
{
    AutomationParse result;
    if (size > kMaxAutomationBytes)
    {
        result.error = "the file is longer than " + juce::String ((juce::int64) kMaxAutomationBytes) + " bytes";
        return result;
    }
    // Read in place: a line costs its change and its texts, no copy of the file.
    std::string_view text (bytes, size);
    if (text.substr (0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix (3);
    // One change a line at most, so the list is made once, no larger than the file's lines.
    result.lines.reserve (std::min<std::size_t> (std::size_t (std::count (text.begin(), text.end(), '\n')) + 1,
                                                 kMaxAutomationLines));
    // A parameter's id is held once, shared by its lines.
    std::vector<juce::String> ids;

    int lineNumber = 0;
    for (std::size_t start = 0; start <= text.size();)
    {
        auto end = text.find ('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr (start, end - start);
        start = end + 1;
        ++lineNumber;

        const auto fail = [&] (const juce::String& what) {
            result.lines.clear();
            result.error = "line " + juce::String (lineNumber) + ": " + what;
            return result;
        };
        if (! line.empty() && line.back() == '\r')
            line.remove_suffix (1);
        for (const char c : line)
            if (((unsigned char) c < 0x20 && c != '\t') || c == 0x7f)
                return fail ("control characters are not allowed");
        if (! isValidUtf8 (line.data(), line.size()))
            return fail ("the text is not valid UTF-8");

        const auto first = std::find_if_not (line.begin(), line.end(), isBlank);
        if (first == line.end() || *first == '#')
            continue;
        if (result.lines.size() >= kMaxAutomationLines)
            return fail ("more than " + juce::String ((juce::int64) kMaxAutomationLines) + " changes");

        // FRAME, ID, then the rest of the line as the display text.
        const auto frameEnd = std::find_if (first, line.end(), isBlank);
        const auto idStart = std::find_if_not (frameEnd, line.end(), isBlank);
        const auto idEnd = std::find_if (idStart, line.end(), isBlank);
        const auto textStart = std::find_if_not (idEnd, line.end(), isBlank);
        auto textEnd = line.end();
        while (textEnd != textStart && isBlank (*(textEnd - 1)))
            --textEnd;

        AutomationLine change;
        change.line = lineNumber;
        const std::string_view frameWord (&*first, std::size_t (frameEnd - first));
        if (! readFrame (frameWord, change.frame))
            return fail ("\"" + juce::String (shown (frameWord)) + "\" is no frame (a whole number from 0 to "
                         + juce::String (kMaxAutomationFrame) + "); the line reads FRAME ID TEXT");
        if (idStart == line.end())
            return fail ("a parameter id and a text must follow the frame (FRAME ID TEXT)");
        if (textStart == line.end())
            return fail ("a text must follow the parameter id (FRAME ID TEXT)");
        // Checked as UTF-8 above, without zero bytes.
        const std::string_view id (&*idStart, std::size_t (idEnd - idStart));
        const auto known = std::find_if (ids.begin(), ids.end(), [id] (const juce::String& k) {
            return k.getNumBytesAsUTF8() == id.size() && std::memcmp (k.toRawUTF8(), id.data(), id.size()) == 0;
        });
        if (known != ids.end())
            change.id = *known;
        else if (! stringFromUtf8 (id.data(), id.size(), change.id))
            return fail ("the text is not valid UTF-8");
        else if (ids.size() < kSharedIds)
            ids.push_back (change.id);
        if (! stringFromUtf8 (&*textStart, std::size_t (textEnd - textStart), change.text))
            return fail ("the text is not valid UTF-8");
        result.lines.push_back (std::move (change));
    }
    std::stable_sort (result.lines.begin(), result.lines.end(),
                      [] (const AutomationLine& a, const AutomationLine& b) { return a.frame < b.frame; });
    return result;
}

AutomationParse readAutomationFile (const juce::File& file)
{
    AutomationParse result;
    const auto name = file.getFullPathName();
    // Only a regular file of bounded size: a FIFO or a device cannot hang the run.
    const auto read = readRegularFile (file, kMaxAutomationBytes);
    if (read.isMissing())
        result.error = name + ": no such automation file";
    else if (! read.ok())
        result.error = "the automation file " + read.error;
    else
    {
        try
        {
            result = parseAutomation (read.bytes.data(), read.bytes.size());
        }
        catch (const std::bad_alloc&)
        {
            result = {};
            result.error = "not enough memory to hold its changes";
        }
        if (! result.ok())
            result.error = name + ": " + result.error;
    }
    return result;
}
} // namespace vantrel::render
