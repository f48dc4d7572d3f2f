// A plain editor for the product processor while the product's own editor is not part of the build:
// JUCE's generic parameter view. It keeps the processor's smart-panel flag the way the product
// editor does, so that the flag's life across editors is the same.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantrel
{
class StandInEditor : public juce::GenericAudioProcessorEditor
{
public:
    StandInEditor (juce::AudioProcessor& processor, bool* smartPanelOpen);

    bool* getSmartPanelFlag() const noexcept { return smartPanelOpen; }

private:
    bool* smartPanelOpen;
};
} // namespace vantrel
