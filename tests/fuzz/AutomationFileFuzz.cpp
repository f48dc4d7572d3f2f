// The render host's automation files, through the road the tool reads them by (a regular file of
// bounded size, then the parser): any bytes give sorted, bounded changes or one error naming a line.
#include "tests/fuzz/FuzzSupport.h"
#include "tools/render/Automation.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel::render;
    vantrel::fuzz::setUpOnce();
    const auto file = vantrel::fuzz::makerFolder().getChildFile ("automation.txt");
    vantrel::fuzz::writeBytes (file, data, size);
    const auto read = readAutomationFile (file);
    const auto direct = parseAutomation (reinterpret_cast<const char*> (data), size);
    vantrel::fuzz::require (read.ok() == direct.ok() && read.lines.size() == direct.lines.size(),
                            "the file gives what its bytes give");
    if (! read.ok())
    {
        vantrel::fuzz::require (read.lines.empty(), "a failed parse returns no changes");
        vantrel::fuzz::require (read.error.startsWith (file.getFullPathName() + ": line ")
                                    || read.error.startsWith (file.getFullPathName() + ": the file is longer"),
                                "errors name the file and their line");
        return 0;
    }
    for (std::size_t i = 0; i < read.lines.size(); ++i)
    {
        const auto& l = read.lines[i];
        vantrel::fuzz::require (l.frame >= 0 && l.frame <= kMaxAutomationFrame, "frames stay in range");
        vantrel::fuzz::require (l.line >= 1, "lines count from 1");
        vantrel::fuzz::require (i == 0 || read.lines[i - 1].frame < l.frame
                                    || (read.lines[i - 1].frame == l.frame && read.lines[i - 1].line < l.line),
                                "changes come by frame, in the file's order at one frame");
        vantrel::fuzz::require (l.id.isNotEmpty() && ! l.id.containsAnyOf (" \t\r\n"), "ids are one word");
        vantrel::fuzz::require (l.text.isNotEmpty() && l.text == l.text.trim() && ! l.text.containsAnyOf ("\r\n"),
                                "texts are trimmed and on one line");
    }
    return 0;
}
