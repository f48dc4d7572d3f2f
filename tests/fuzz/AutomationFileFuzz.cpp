// The render host's automation files: the parser the tool hands a file's bytes to (after reading it
// as a regular file of bounded size). Any bytes give sorted, bounded changes or one error naming
// a line.
#include "tests/fuzz/FuzzSupport.h"
#include "tools/render/Automation.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel::render;
    const auto parsed = parseAutomation (reinterpret_cast<const char*> (data), size);
    if (! parsed.ok())
    {
        vantrel::fuzz::require (parsed.lines.empty(), "a failed parse returns no changes");
        vantrel::fuzz::require (parsed.error.startsWith ("line ") || parsed.error.startsWith ("the file is longer"),
                                "errors name their line");
        return 0;
    }
    for (std::size_t i = 0; i < parsed.lines.size(); ++i)
    {
        const auto& l = parsed.lines[i];
        vantrel::fuzz::require (l.frame >= 0 && l.frame <= kMaxAutomationFrame, "frames stay in range");
        vantrel::fuzz::require (l.line >= 1, "lines count from 1");
        vantrel::fuzz::require (i == 0 || parsed.lines[i - 1].frame < l.frame
                                    || (parsed.lines[i - 1].frame == l.frame && parsed.lines[i - 1].line < l.line),
                                "changes come by frame, in the file's order at one frame");
        vantrel::fuzz::require (l.id.isNotEmpty() && ! l.id.containsAnyOf (" \t\r\n"), "ids are one word");
        vantrel::fuzz::require (l.text.isNotEmpty() && l.text == l.text.trim() && ! l.text.containsAnyOf ("\r\n"),
                                "texts are trimmed and on one line");
    }
    return 0;
}
