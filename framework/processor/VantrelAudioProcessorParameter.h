// The thin adapter through which the host sees one product parameter. It holds no value of its own:
// every answer comes from the Parameter it stands for, shifted by the state manager's host scale
// for that parameter (host position = internal position / factor). The processor base makes one
// per parameter; JUCE's parameter tree owns them.
#pragma once

#include "framework/processor/Parameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantrel
{
class VantrelAudioProcessor;

class VantrelAudioProcessorParameter : public juce::AudioProcessorParameter
{
public:
    VantrelAudioProcessorParameter (VantrelAudioProcessor& owner, std::int32_t parameterIndex);

    std::int32_t getProductParameterIndex() const noexcept { return parameterIndex; }

    // The host's position: what the host reads back is on the grid its writes come in on.
    float getValue() const override;
    // The host's position goes into the product parameter (no history, no echo to the host).
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float position, int maximumStringLength) const override;
    // -1 when the text does not parse.
    float getValueForText (const juce::String& text) const override;
    bool isOrientationInverted() const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;
    Category getCategory() const override { return genericParameter; }
    juce::String getCurrentValueAsText() const override;
    juce::StringArray getAllValueStrings() const override;

private:
    Parameter& parameter() const noexcept;
    // The host scale factor of this parameter; 1 without one.
    float scale() const;
    // An internal position as the host's position: divided by the scale and held to 0 ... 1.
    float toHost (float position) const;

    VantrelAudioProcessor& processor;
    const std::int32_t parameterIndex;
};
} // namespace vantrel
