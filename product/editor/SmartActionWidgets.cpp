/*
 * Sorts mouse buttons for the learn button and draws the panel's small widgets. A press records in
 * otherButtonDown whether the left button started it; drag and release read that flag, so JUCE's
 * own button handling sees left presses alone and a right click goes to the listeners instead. The
 * spinner's timer moves angle on by one step and paint derives the whole picture from it.
 */
#include "product/editor/SmartActionWidgets.h"

#include <cmath>

namespace vantrel
{
namespace
{
// Whether the component and all its parents are enabled.
bool effectivelyEnabled (const juce::Component& c) { return c.isEnabled(); }
} // namespace

LearnButton::~LearnButton() { rightClickListeners.clear(); }

void LearnButton::mouseDown (const juce::MouseEvent& e)
{
    otherButtonDown = ! e.mods.isLeftButtonDown();
    if (! otherButtonDown)
        juce::TextButton::mouseDown (e);
}

void LearnButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! otherButtonDown)
        juce::TextButton::mouseDrag (e);
}

void LearnButton::mouseUp (const juce::MouseEvent& e)
{
    if (! otherButtonDown)
    {
        juce::TextButton::mouseUp (e);
        return;
    }
    // A press by another button ends here: a right button released inside the bounds is reported,
    // a middle button or a release outside does nothing.
    otherButtonDown = false;
    if (e.mods.isRightButtonDown() && getLocalBounds().contains (e.getPosition()))
        notifyRightClick();
}

void LearnButton::clicked (const juce::ModifierKeys& modifiers)
{
    if (modifiers.isRightButtonDown())
        notifyRightClick();
    else
        juce::TextButton::clicked (modifiers);
}

void LearnButton::notifyRightClick()
{
    // A listener may remove listeners or delete the button. The index is tested again before each
    // call, and the checker ends the loop before a deleted button's members are read.
    juce::Component::BailOutChecker checker (this);
    for (int i = rightClickListeners.size(); --i >= 0;)
    {
        if (i < rightClickListeners.size())
            rightClickListeners.getUnchecked (i)->learnButtonRightClicked (this);
        if (checker.shouldBailOut())
            return;
    }
}

//==============================================================================
float Spinner::advance (float a) noexcept
{
    a += kStep;
    // One turn at most is taken off: 6.2 + 0.188 = 6.388 becomes about 0.105.
    if (a > kTwoPi)
        a -= kTwoPi;
    if (a < 0.0f)
        a += kTwoPi;
    return a;
}

void Spinner::timerCallback()
{
    if (! isVisible())
        return;
    angle = advance (angle);
    repaint();
}

void Spinner::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float b = 0.25f * w, c = w - 2.0f * b;
    const float halfPi = juce::MathConstants<float>::halfPi;
    // An angle of exactly 2 pi would give quarter 4; it is held at 3 with t = 1, which is the same
    // corner as angle 0. For w = 40 the path has corners at 10 and 30, and 3/4 pi gives quarter 1,
    // t = 0.5, centre (30, 20), scale 0.8.
    const int quarter = juce::jlimit (0, 3, (int) (angle / halfPi));
    const float t = juce::jlimit (0.0f, 1.0f, (angle - (float) quarter * halfPi) / halfPi);
    float x = b, y = b, k = 1.0f;
    switch (quarter)
    {
        case 0: x = b + t * c; y = b; k = 0.6f + 0.4f * t; break;
        case 1: x = b + c; y = b + t * c; k = 0.6f + 0.4f * (1.0f - t); break;
        case 2: x = b + (1.0f - t) * c; y = b + c; k = 0.6f + 0.4f * t; break;
        default: x = b; y = b + (1.0f - t) * c; k = 0.6f + 0.4f * (1.0f - t); break;
    }
    juce::Path square;
    square.addRectangle (-0.5f * b, -0.5f * b, b, b);
    g.setColour (colour);
    g.fillPath (square, juce::AffineTransform::rotation (angle).scaled (k).translated (x, y));
    // The same square reflected through the centre.
    g.fillPath (square, juce::AffineTransform::rotation (angle).scaled (k).translated (w - x, w - y));
}

//==============================================================================
void SmartActionMarker::paint (juce::Graphics& g)
{
    g.fillAll (effectivelyEnabled (*this) ? colour : colour.withAlpha ((juce::uint8) 0x7f));
}

//==============================================================================
void SmartActionDisplayMarker::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;
    const juce::Colour centre (effectivelyEnabled (*this) ? 0xffcc0066u : 0x4ccc0066u);
    // Radial about the vertical middle of the left edge: brightest mid-height, gone at top and bottom.
    g.setGradientFill (juce::ColourGradient (centre, 0.0f, h / 2.0f, juce::Colour (0x00cc0066u), 0.0f, 0.0f, true));
    // Phase 1 starts with a gap: the line begins one dash above the top, where it is clipped.
    const float start = dashPhase == 0 ? 0.0f : -w;
    // Dash and gap are both as long as the line is wide. With w = 3, phase 0 fills 0-3 and 6-9,
    // phase 1 fills 3-6 and 9-12.
    const float dashes[] = { w, w };
    juce::Path line, dashed;
    line.startNewSubPath (w / 2.0f, start);
    line.lineTo (w / 2.0f, h);
    juce::PathStrokeType (w).createDashedStroke (dashed, line, dashes, 2);
    g.fillPath (dashed);
}
} // namespace vantrel
