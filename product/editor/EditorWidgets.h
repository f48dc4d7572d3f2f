// The small widgets the product editor places on its surface: captions, image toggles, the shade
// over the editor while the smart-operations panel is open, the signal-flow picture of the bands and
// the background with its resize grip. They hold no state beyond what the editor and its tick give.
#pragma once

#include "gui/framework/PrimaryClickButton.h"
#include "product/editor/DisplayWidgets.h"

namespace vantrel
{
class StateManager;

void drawRoutingText (juce::Graphics&, const juce::String& text, juce::Justification, juce::Colour,
                      juce::Rectangle<float> area, float fontHeight, float alpha);

class ScalableLabel : public juce::Label
{
public:
    using juce::Label::Label;
    float scale = 1.0f;
};

// A caption: the layout places it from its control's bounds and these offsets (construction-scale pixels).
class ControlLabel : public ScalableLabel
{
public:
    using ScalableLabel::ScalableLabel;

    juce::Component* control = nullptr; // not owned
    int offsetX = 0, offsetY = 0, widthReduction = 0;
};

class ScalableButton : public PrimaryClickButton<juce::Button>
{
public:
    using PrimaryClickButton<juce::Button>::PrimaryClickButton;
    float scale = 1.0f;
};

class AlphaButton : public ScalableButton
{
public:
    AlphaButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void resized() override {}

private:
    juce::Path glyph;
};

class DarknessLayer : public ScalableButton
{
public:
    DarknessLayer() : ScalableButton ("darkness") {}
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void resized() override {}
};

class RoutingGraph : public ScalableComp
{
public:
    RoutingGraph();
    void paint (juce::Graphics&) override;
    void resized() override {}

    // The picture's opacity: dimmed while the plug-in or the host bypasses.
    float pictureOpacity() const;
    // "t", "ts", "*" or "" for band b (0..5).
    juce::String dynamicsMarker (int band) const;

    bool hostBypass = false;
    StateManager* stateManager = nullptr; // not owned
};

class Background : public ScalableComp
{
public:
    Background();
    void paint (juce::Graphics&) override;
    void resized() override {}

    juce::Colour gripColour() const { return cornerHovered || resizing ? juce::Colour (0xff818181) : juce::Colour (0xff414141); }

    bool cornerHovered = false, resizing = false, displayHidden = false;

private:
    // The sliced picture rendered once at whole pixels, for contexts under a window scale.
    juce::Image slicedPicture;
    juce::Point<int> slicedPictureSize;
    float slicedPictureScale = 0.0f;
};
} // namespace vantrel
