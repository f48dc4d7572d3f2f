// The "SMART OPERATIONS" side panel of the product editor: learning, reference and operation choice, preview, apply
// and cancel. The editor owns one, shows it on demand and drives it from its tick.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class StateManager;
class VantrelTemplateLearnController;

class SmartActionComponent : public juce::Component
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        // The panel closed after "APPLY" or "CANCEL".
        virtual void smartActionComponentClosed() = 0;
    };

    SmartActionComponent (VantrelTemplateLearnController& controller, StateManager& stateManager);
    ~SmartActionComponent() override;

    void addListener (Listener* l);
    void removeListener (Listener* l);

    void setScale (float newScale);
    float getScale() const noexcept { return scale; }

    // Called by the editor's tick while the panel is open.
    void updateStatus();

    // Read and cleared by the editor's tick.
    bool showReferenceOnMainDisplay = false;
    bool referenceDisplayChanged = false;

private:
    StateManager* stateManager;
    VantrelTemplateLearnController* controller;
    juce::Array<Listener*> listeners;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmartActionComponent)
};
