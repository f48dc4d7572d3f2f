// The stand-in editor.
#include "product/processor/StandInEditor.h"

namespace vantrel
{
StandInEditor::StandInEditor (juce::AudioProcessor& processor, bool* smartPanelOpenFlag)
    : juce::GenericAudioProcessorEditor (processor), smartPanelOpen (smartPanelOpenFlag)
{
}
} // namespace vantrel
