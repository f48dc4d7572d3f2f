// The window host's action scripts: any text parses to actions or to one error naming a line, and
// every action it returns lies inside the limits the host relies on.
#include "tests/fuzz/FuzzSupport.h"
#include "tools/host/HostScript.h"

#include <cmath>
#include <string>

// Hands the raw input to parseHostScript in one call and checks the result. A failure must carry
// no actions and an error with a known prefix. On success each action is held against the limit
// constants, some for every kind and some only for the kind that uses them. The first broken
// property aborts the process through require.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel::host;
    // The explicit size keeps zero bytes in the script; the input has no terminator to rely on.
    const auto result = parseHostScript (std::string (reinterpret_cast<const char*> (data), size));
    if (! result.ok())
    {
        vantrel::fuzz::require (result.actions.empty(), "a failed parse returns no actions");
        // rfind with position 0 matches only at the start, so this is a prefix test. The second
        // prefix admits errors that give no line.
        vantrel::fuzz::require (result.error.rfind ("line ", 0) == 0 || result.error.rfind ("the script", 0) == 0,
                                "errors name their line");
        return 0;
    }
    for (const auto& a : result.actions)
    {
        vantrel::fuzz::require (a.line >= 1, "lines count from 1");
        // Checked for every kind, so actions that use no coordinates must still hold values in
        // range.
        for (const int c : { a.x, a.y, a.x2, a.y2 })
            vantrel::fuzz::require (c >= -kMaxCoordinate && c <= kMaxCoordinate, "coordinates stay in range");
        vantrel::fuzz::require (a.kind != ScriptAction::Kind::drag || (a.steps >= 1 && a.steps <= kMaxDragSteps),
                                "drag steps stay in range");
        vantrel::fuzz::require (std::isfinite (a.wheelDelta) && std::abs (a.wheelDelta) <= kMaxWheelDelta,
                                "wheel steps stay finite and bounded");
        vantrel::fuzz::require (a.waitMs >= 0 && a.waitMs <= kMaxWaitMs, "waits stay in range");
        vantrel::fuzz::require (a.text.size() <= kMaxScriptTextLength && a.text.find ('"') == std::string::npos
                                    && a.text.find ('\n') == std::string::npos && a.text.find ('#') == std::string::npos,
                                "texts stay bounded, on one line and without quotes");
        const bool named = a.kind == ScriptAction::Kind::clickNamed || a.kind == ScriptAction::Kind::hoverNamed
                           || a.kind == ScriptAction::Kind::menu;
        // == binds tighter than ||, so chooseFile passes with or without a text. For other kinds,
        // a text must be present exactly when named is true.
        vantrel::fuzz::require (named == ! a.text.empty() || a.kind == ScriptAction::Kind::chooseFile,
                                "named clicks and hovers and menu items have a text, other actions none");
        vantrel::fuzz::require (a.kind != ScriptAction::Kind::instance || (a.instance >= 1 && a.instance <= kMaxInstances),
                                "instances stay in range");
        // Only leading dots are refused: "a..png" passes, "..png" does not. More than four
        // characters means "a.png" passes and ".png" fails.
        if (a.kind == ScriptAction::Kind::screenshot)
            vantrel::fuzz::require (a.fileName.find ('/') == std::string::npos && a.fileName.find ("..") != 0
                                        && a.fileName.size() > 4,
                                    "screenshot names stay plain file names");
    }
    return 0;
}
