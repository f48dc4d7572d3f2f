// The skin of the product editor's main controls: dark glass fields, bitmap push buttons and
// toggles, white Open Sans text, the vector knob for rotary sliders and a near-black popup menu.
// Its subclasses (the label, slider and button skins) change single painters.
#pragma once

#include "gui/skins/ScalableLookAndFeel.h"

namespace vantrel
{
struct ImageVariants;

class LookAndFeelCustom : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelCustom();
    ~LookAndFeelCustom() override = default;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent (juce::Component&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool, bool, bool) override {}
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    void drawTabButtonText (juce::TabBarButton&, juce::Graphics&, bool, bool) override {}

    // Set up here and handed to no component: for owners that want the controls' shadow.
    juce::DropShadowEffect dropShadow;

protected:
    // The glass strip behind editable labels: the one centre column stretched.
    void paintLabelField (juce::Graphics&, juce::Label&);
    // The grey marker strip of the grey fields, in whole pixels or in unrounded floats.
    void paintGreyStrip (juce::Graphics&, juce::Label&, bool unrounded);
    // The whole grey field: glass strip, marker strip and the text beside the marker.
    void paintGreyField (juce::Graphics&, juce::Label&, bool unroundedStrip);
    // The label's text in its colour × the enabled factor, with an optional black shadow (alpha ×
    // shadowFactor × the enabled factor) drawn first; one line, never squashed.
    void paintLabelText (juce::Graphics&, juce::Label&, const juce::Font&, juce::Rectangle<int> area,
                         const juce::Rectangle<int>* shadowArea, float shadowFactor);
    // The text area inside the label's border, moved to `top`.
    static juce::Rectangle<int> borderedArea (juce::Label&, int top);

    // A toggle on its bitmaps: the on body (or, with onNeedsEnabled, the on body only while
    // enabled), three slices, then a shadow one pixel right and down and the text, whose alpha
    // follows the toggle and enabled states. The text area is (int(5.5 s), textTop,
    // W − int(10.5 s), H − heightCut).
    void paintBitmapToggle (juce::Graphics&, juce::ToggleButton&, const ImageVariants& on, const ImageVariants& off,
                            bool onNeedsEnabled, bool centreColumnOnly, const juce::Font&, int textTop, int heightCut,
                            int maxLines);
};
} // namespace vantrel
