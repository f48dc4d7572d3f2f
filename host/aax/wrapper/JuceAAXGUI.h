// The plug-in window's object: puts the processor's editor into a wrapper component, attaches it to
// the view the host provides, keeps the host view's size in step with the editor, and passes
// parameter clicks, highlights and modifier keys between host and editor. Here the host's native
// view (view type 1) is a component the host owns; the wrapper becomes its child.
#pragma once

#include "host/aax/Libs/AAXLibrary/source/AAX_CEffectGUI.h"
#include "host/aax/wrapper/FakeMouseMoveGenerator.h"
#include "host/aax/wrapper/JuceAAXProcessor.h"
#include "host/aax/wrapper/ModifierKeys.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace AAXClasses
{
constexpr std::int32_t nativeViewType = 1;

// Highlight colour of a host colour code.
juce::Colour highlightColour (std::int32_t code);

class JuceAAX_GUI final : public AAX_CEffectGUI, public ModifierKeyProvider
{
public:
    static AAX_IACFEffectGUI* Create();
    ~JuceAAX_GUI() override;

    AAX_Result viewSize (AAX_Point* outSize) const override;
    AAX_Result parameterUpdated (AAX_CParamID) override { return AAX_SUCCESS; }
    AAX_Result setControlHighlight (AAX_CParamID id, AAX_CBoolean highlighted, std::int32_t colour) override;

    // JUCE's modifier flags of the keys the host reports: shift and alt only.
    int modifierKeysFromHost() const override;

    juce::Component* getWrapperComponent() const noexcept;
    juce::AudioProcessorEditor* getEditor() const noexcept;
    FakeMouseMoveGenerator* getMouseMoveGenerator() noexcept;

protected:
    void createViewContents() override;
    void createViewContainer() override;
    void deleteViewContainer() override;

private:
    JuceAAX_GUI() = default;
    void deleteSelf() override;
    ModifierKeyReceiver* modifierKeyReceiver() const;

    class ContentWrapperComponent;
    const juce::ScopedJuceInitialiser_GUI guiScope;
    std::unique_ptr<ContentWrapperComponent> wrapper;
};
} // namespace AAXClasses
