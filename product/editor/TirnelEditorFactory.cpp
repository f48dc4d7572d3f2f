// The processor's editor is the product editor. Defined here, beside the editor, so that the
// processor's library needs no editor headers; the two libraries link as one group.
#include "product/editor/TirnelEditor.h"
#include "product/processor/TirnelProcessor.h"

#include <memory>
#include <new>

namespace vantrel
{
// An editor that cannot get its memory or its tick thread is not made: the host gets none (and
// the processor says why once) instead of an exception or a window that never shows.
juce::AudioProcessorEditor* VantrelTirnelXEAudioProcessor::createEditor()
{
    std::unique_ptr<VantrelTirnelXEAudioProcessorEditor> editor;
    try
    {
        editor = std::make_unique<VantrelTirnelXEAudioProcessorEditor> (*this, &getSmartPanelOpenFlag());
    }
    catch (const std::bad_alloc&)
    {
        reportShortOfMemory ("Not enough memory to open the editor.", false);
        return nullptr;
    }
    if (! editor->isTicking())
    {
        reportShortOfMemory ("The editor's thread could not be started (out of memory or threads): no editor.", false);
        return nullptr;
    }
    return editor.release();
}
} // namespace vantrel
