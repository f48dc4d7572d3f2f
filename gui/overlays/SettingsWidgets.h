// Two small parts of the settings window: the mouse picture that shows (and swaps) which mouse
// button drags continuously and which in steps, and the badge on the "Updates" tab.
#pragma once

#include "gui/framework/PrimaryClickButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel
{
class MouseToggleButton : public PrimaryClickToggleButton
{
public:
    MouseToggleButton();
    ~MouseToggleButton() override;

    void resized() override {}
    void paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown) override;

    // Where paintButton puts things for a w × h button.
    struct Layout
    {
        float fontHeight = 0.0f;
        int baseline = 0;          // black text; the white pass sits one pixel higher
        int leftTextRight = 0;     // right end of the left text
        int rightTextLeft = 0;     // start of the right text
        juce::Rectangle<float> mouseArea; // the picture fitted and centred in here
    };
    static Layout layoutFor (int w, int h);
    // The mouse outline scaled into area, keeping its proportions.
    juce::AffineTransform mouseTransform (juce::Rectangle<float> area) const;

    juce::Path mouseShape;
};

class MenuMarker : public juce::Component
{
public:
    MenuMarker() = default;
    ~MenuMarker() override = default;
    void paint (juce::Graphics& g) override;
    void resized() override {}
};

// The outline of a computer mouse (about 254 × 475 units): body with cable, wheel, and the two
// button areas as separate sub-paths.
juce::Path makeMouseShape();
} // namespace vantrel
