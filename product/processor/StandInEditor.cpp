// The stand-in editor.
#include "product/processor/StandInEditor.h"

namespace vantrel
{
// Reports an open editor to the processor from construction until destruction; the panel flag's
// pointer is merely kept for callers.
StandInEditor::StandInEditor (VantrelAudioProcessor& processor, bool* smartPanelOpenFlag)
    : juce::GenericAudioProcessorEditor (processor), owner (processor), smartPanelOpen (smartPanelOpenFlag)
{
    owner.setEditorOpen (true);
}

StandInEditor::~StandInEditor()
{
    owner.setEditorOpen (false);
}
} // namespace vantrel
