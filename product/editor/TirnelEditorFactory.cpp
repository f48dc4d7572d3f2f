// The processor's editor is the product editor. Defined here, beside the editor, so that the
// processor's library needs no editor headers; the two libraries link as one group.
#include "product/editor/TirnelEditor.h"
#include "product/processor/TirnelProcessor.h"

namespace vantrel
{
juce::AudioProcessorEditor* VantrelTirnelXEAudioProcessor::createEditor()
{
    return new VantrelTirnelXEAudioProcessorEditor (*this, &getSmartPanelOpenFlag());
}
} // namespace vantrel
