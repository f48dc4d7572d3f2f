// The parameter-bound slider behind every knob and fader: its value is the bound parameter's
// normalised position, its text box shows and reads the parameter's own texts, the wheel moves in
// rounded 1-2-5 steps or jumps between the parameter's snap values, a drag with the snapping
// modifier lands on snap values, and double-click or alt-click returns to the reset value. The
// editor listens to it (value changes and drag start/end reach the parameter and the host).
#pragma once

#include "gui/framework/RotaryRuler.h"

namespace vantrel
{
class Parameter;

// The mix-in that lets the editor find the parameter behind a component.
class ParamManagerComponent
{
public:
    virtual ~ParamManagerComponent() = default;
    virtual void bindParameter (Parameter* p, int parameterIndex) = 0;

    Parameter* parameter = nullptr; // not owned
    int index = -1;
    bool rebindFlag = false; // set by owners that exchange the parameter while the editor runs
};

class BetterSlider : public juce::Slider, public ParamManagerComponent
{
public:
    explicit BetterSlider (const juce::String& name = {});
    ~BetterSlider() override;

    void bindParameter (Parameter* p, int parameterIndex) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override {}
    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics& g) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override {}
    void resized() override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
    double snapValue (double value, DragMode dragMode) override;

    // The nearest of 0, the snap positions and 1 to v (earlier candidates win ties; 1 only when
    // strictly nearer). v itself when the parameter has no snap values.
    double nearestSnapPosition (double v) const;

    RotaryRuler ruler;
    bool mouseButtonDown = false;
    int lastMouseMods = 0;
    bool incrementFlag = false; // swaps the role of the snapping modifier
    double wheelStep = 0.05;
    float scale = 1.0f;
    bool showDot = false;
    juce::Colour dotColour { 0xff000000u };

protected:
    void paintDot (juce::Graphics& g);
};
} // namespace vantrel
