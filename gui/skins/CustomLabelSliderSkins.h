// The main-control skin's value fields, sliders and background-less buttons: each changes one or a
// few painters of LookAndFeelCustom.
#pragma once

#include "gui/skins/LookAndFeelCustom.h"

namespace vantrel
{
// Grey fields: the glass strip with a grey marker strip at its left.
class LookAndFeelGrey : public LookAndFeelCustom
{
public:
    LookAndFeelGrey();
    void drawLabel (juce::Graphics&, juce::Label&) override;
};

class LookAndFeelGreyTextSlider : public LookAndFeelCustom
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
};

// The small and big knobs: drawn as the base draws them (the knob adapts its detail to its size).
class LookAndFeelSmallSlider : public LookAndFeelCustom
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

class LookAndFeelBigSlider : public LookAndFeelCustom
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

class LookAndFeelGreyBigSlider : public LookAndFeelBigSlider
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
};

class LookAndFeelGreySmallSlider : public LookAndFeelSmallSlider
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
};

class LookAndFeelTextSlider : public LookAndFeelCustom
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
};

// Buttons without a body: text only.
class LookAndFeelNakedButton : public LookAndFeelCustom
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
};

class LookAndFeelNakedButtonBig : public LookAndFeelNakedButton
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
};
} // namespace vantrel
