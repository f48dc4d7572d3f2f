// A choice box that also works like a slider: a vertical drag steps through its items (one per 51
// pixels), the wheel steps through them, alt-click selects a fixed item, and a plain click opens
// the drop-down on release rather than on press. Changes arrive as ordinary (asynchronous)
// combo-box changes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel
{
class ComboSlider : public juce::ComboBox
{
public:
    ComboSlider();
    ~ComboSlider() override = default;

    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    juce::String getTooltip() override;

    // Selects the item at position p among the items (id 0 when there is none), asynchronously.
    void selectPosition (int p);

    static constexpr int kDragStepPixels = 50; // a step needs more than this

    juce::Point<int> dragAnchor, lastMousePosition;
    int resetIndex = 0;
    bool buttonDown = false, dragStepped = false, openedOnRelease = false, altClicked = false;

private:
    bool enabledWithParents() const;
};
} // namespace vantrel
