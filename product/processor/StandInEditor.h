// A plain editor for the product processor while the product's own editor is not part of the build:
// JUCE's generic parameter view. It keeps the processor's smart-panel flag the way the product
// editor does, so that the flag's life across editors is the same, and tells the processor while
// it is open.
#pragma once

#include "framework/processor/VantrelAudioProcessor.h"

namespace vantrel
{
class StandInEditor : public juce::GenericAudioProcessorEditor
{
public:
    StandInEditor (VantrelAudioProcessor& processor, bool* smartPanelOpen);
    ~StandInEditor() override;

    bool* getSmartPanelFlag() const noexcept { return smartPanelOpen; }

private:
    VantrelAudioProcessor& owner;
    bool* smartPanelOpen;
};
} // namespace vantrel
