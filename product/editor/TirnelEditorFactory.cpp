// The processor's editor is the product editor. Defined here, beside the editor, so that the
// processor's library needs no editor headers; the two libraries link as one group.
#include "product/editor/TirnelEditor.h"
#include "framework/processor/WorkerThread.h"
#include "product/processor/TirnelProcessor.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace vantrel
{
namespace
{
constexpr std::size_t kEditorRoom = std::size_t { 48 } << 20;
constexpr const char* kNoRoomForEditor = "not enough memory to make it";
// Why its tick thread could not be started, told apart as the thread's start tells them.
constexpr const char* kNoMemoryForTickThread = "its thread could not be started (not enough memory)";
constexpr const char* kTickThreadLimit = "its thread could not be started (the limit on threads or processes was reached)";
constexpr const char* kNoTickThread = "its thread could not be started";

// The log line's text is made where memory ran out: when it cannot be, the refusal's reason (a
// literal) is all that is said.
void logRefusal (VantrelTirnelXEAudioProcessor& processor, const char* what) noexcept
{
    try
    {
        processor.reportShortOfMemory (what, false);
    }
    catch (const std::bad_alloc&)
    {
    }
}
}

// An editor that cannot get its memory or its tick thread is not made: the host gets none (and
// the processor says why once) instead of an exception or a window that never shows.
juce::AudioProcessorEditor* VantrelTirnelXEAudioProcessor::createEditor()
{
    // JUCE's containers are not safe against a throw half-way through their construction (a string
    // list made from literals destroys an element it never made), so an editor that runs out of
    // memory while it is being made can crash instead of failing: it is begun only with room for all
    // it takes (some 35 MB of address space at 384 kHz, its tick thread's stack included).
    editorRefusal = kNoRoomForEditor;
    if (void* volatile room = std::malloc (kEditorRoom); room != nullptr)
    {
        std::free (room);
    }
    else
    {
        logRefusal (*this, "Not enough memory to open the editor.");
        return nullptr;
    }
    std::unique_ptr<VantrelTirnelXEAudioProcessorEditor> editor;
    try
    {
        editor = std::make_unique<VantrelTirnelXEAudioProcessorEditor> (*this, &getSmartPanelOpenFlag());
    }
    catch (const std::bad_alloc&)
    {
        logRefusal (*this, "Not enough memory to open the editor.");
        return nullptr;
    }
    if (! editor->isTicking())
    {
        const char* why = editor->whyNotTicking();
        const bool limit = why == WorkerThread::kThreadLimitToStart, memory = why == WorkerThread::kNoMemoryToStart;
        editorRefusal = limit ? kTickThreadLimit : memory ? kNoMemoryForTickThread : kNoTickThread;
        logRefusal (*this, limit    ? "The editor's thread could not be started (the limit on threads or processes was reached): no editor."
                           : memory ? "The editor's thread could not be started (not enough memory): no editor."
                                    : "The editor's thread could not be started: no editor.");
        return nullptr;
    }
    editorRefusal = nullptr;
    return editor.release();
}
} // namespace vantrel
