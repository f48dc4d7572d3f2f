/*
 * A JUCE slider that edits one bound Parameter by its normalised position, so the range, the
 * value, the snap points and the typed text are all converted through that parameter.
 * bindParameter sets the slider up. The mouse handlers record the button state and modifiers,
 * which snapValue consults when the base class asks it to adjust a dragged value. The wheel
 * handler works out its own target and sends it as a complete gesture.
 */
#include "gui/framework/BetterSlider.h"

#include "framework/processor/Parameter.h"
#include "gui/framework/WheelDelivery.h"

#include <cmath>

namespace vantrel
{
namespace
{
constexpr int kCtrlFlag = juce::ModifierKeys::ctrlModifier;          // 2
constexpr int kRightButtonFlag = juce::ModifierKeys::rightButtonModifier; // 32

bool isInverted (const Parameter* p)
{
    return p != nullptr && (p->getFlags() & ParameterFlags::inverted) != 0;
}
} // namespace

BetterSlider::BetterSlider (const juce::String& name) : juce::Slider (name)
{
    setRepaintsOnMouseActivity (false);
    setOpaque (false);
    setBufferedToImage (true);
}

BetterSlider::~BetterSlider() = default;

// Null only unbinds: the range, value and ruler stay as they were, and the other methods take
// their paths for no parameter.
void BetterSlider::bindParameter (Parameter* p, int parameterIndex)
{
    parameter = p;
    index = parameterIndex;
    if (p == nullptr)
        return;

    float lo = p->valueToNormalised (p->getLimitedMinimum());
    float hi = p->valueToNormalised (p->getLimitedMaximum());
    // An inverted parameter has its minimum at the higher position, so limits at 0.8 and 0.2
    // become the ordered range 0.2 to 0.8.
    if (isInverted (p))
        std::swap (lo, hi);
    if (lo != ruler.rangeLow || hi != ruler.rangeHigh)
    {
        ruler.rangeLow = lo;
        ruler.rangeHigh = hi;
        ruler.repaint();
    }

    const int steps = p->getNumSteps();
    // A range that collapsed to a point still needs an ordered pair for the slider.
    const double rangeHigh = hi > lo ? (double) hi : (double) lo + 1.0e-6;
    // The interval divides the full span from 0 to 1, not the limited range: 5 steps give 0.25.
    // With fewer than 2 steps it is 0, which means continuous and which the wheel handler tests
    // for.
    setRange ((double) lo, rangeHigh, steps >= 2 ? 1.0 / (double) (steps - 1) : 0.0);
    // Sent to no listener, because binding shows the parameter's value and is not an edit.
    setValue (snapValue ((double) p->getNormalisedValue(), notDragging), juce::dontSendNotification);
    wheelStep = (double) p->getNormalisedStep (true);
    // The last argument makes a single click with alt held reset the value as well.
    setDoubleClickReturnValue (true, (double) p->valueToNormalised (p->getDefault()), juce::ModifierKeys::altModifier);
    if (steps == 0)
        setTextBoxIsEditable (true);
}

void BetterSlider::mouseDown (const juce::MouseEvent& e)
{
    // Recorded before the base call, which may already move the value and ask snapValue about it.
    mouseButtonDown = true;
    lastMouseMods = e.mods.getRawFlags();
    juce::Slider::mouseDown (e);
}

void BetterSlider::mouseDrag (const juce::MouseEvent& e)
{
    mouseButtonDown = true;
    lastMouseMods = e.mods.getRawFlags();
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void BetterSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    mouseButtonDown = false;
}

double BetterSlider::nearestSnapPosition (double v) const
{
    const auto list = parameter != nullptr ? parameter->getSnapValues() : SnapListPtr();
    if (list == nullptr || list->empty())
        return v;
    float best = 0.0f;
    double bestDistance = v;
    for (const double s : *list)
    {
        const float position = parameter->valueToNormalised (s);
        const double d = std::abs ((double) position - v);
        if (d < bestDistance)
        {
            best = position;
            bestDistance = d;
        }
    }
    if (std::abs (1.0 - v) < bestDistance)
        best = 1.0f;
    return (double) best;
}

double BetterSlider::snapValue (double v, DragMode)
{
    if (parameter == nullptr || ! mouseButtonDown)
        return v;
    const auto list = parameter->getSnapValues();
    if (list == nullptr || list->empty())
        return v;
    const bool snapKey = (lastMouseMods & (kCtrlFlag | kRightButtonFlag)) != 0;
    // incrementFlag reverses the key's meaning: when it is off, ctrl or the right button turns
    // snapping on; when it is on, dragging snaps unless one of them is held.
    if (snapKey == incrementFlag)
        return v;
    return nearestSnapPosition (v);
}

void BetterSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A bar slider also hears its text box's copy of each wheel movement.
    if (! takesWheelEvent (*this, e, wheel))
        return;

    const bool ctrlHeld = e.mods.isCtrlDown();
    const auto list = parameter != nullptr ? parameter->getSnapValues() : SnapListPtr();
    const bool snapStepping = ctrlHeld != incrementFlag && list != nullptr && ! list->empty();
    const bool flip = isInverted (parameter) && incrementFlag;
    const double current = getValue();
    double target = current;

    if (! snapStepping)
    {
        const double interval = getInterval();
        double step;
        // Without an interval a notch moves by wheelStep, or a tenth of it with shift; smooth
        // movement scales with deltaY. With an interval a notch moves exactly one interval and
        // smooth movement adds nothing.
        if (interval == 0.0)
        {
            step = wheel.isSmooth ? (double) wheel.deltaY * 25.6 : (wheel.deltaY > 0.0f ? 1.0 : -1.0);
            step *= wheelStep;
            if (e.mods.isShiftDown() && ! e.mods.isCommandDown())
                step *= 0.1;
        }
        else
            step = wheel.isSmooth ? 0.0 : (wheel.deltaY > 0.0f ? interval : -interval);
        if (flip)
            step = -step;
        if (wheel.isReversed)
            step = -step;
        target = current + step;
    }
    else
    {
        const float cur = (float) current;
        // The exact comparison below works because both sides come from the same float conversion.
        // No entry matches when the nearest point is an end missing from the list; the first or
        // last entry is then taken.
        const float candidate = (float) nearestSnapPosition ((double) cur);
        const int count = (int) list->size();
        int k = -1;
        for (int i = 0; i < count && k < 0; ++i)
            if (parameter->valueToNormalised ((*list)[(size_t) i]) == candidate)
                k = i;
        if (k < 0)
            k = cur < 0.5f ? 0 : count - 1;

        int direction = wheel.isSmooth ? 0 : (wheel.deltaY > 0.0f ? 1 : -1);
        if (flip)
            direction = -direction;
        if (wheel.isReversed)
            direction = -direction;

        const double position = (double) parameter->valueToNormalised ((*list)[(size_t) k]);
        // The nearest entry is itself the target unless the value is already at or past it in this
        // direction. With snaps at 0.25, 0.5 and 0.75 and a value of 0.4, the nearest is 0.5: up
        // goes to 0.5, down to 0.25.
        if (direction > 0 && current >= position)
            ++k;
        if (direction < 0 && position >= current)
            --k;
        k = juce::jlimit (0, count - 1, k);
        target = (double) parameter->valueToNormalised ((*list)[(size_t) k]);
    }

    target = juce::jlimit (getMinimum(), getMaximum(), target);

    // One gesture per wheel event, so each notch is one undo step.
    juce::Slider::mouseDown (e);
    // The base-class mouse calls leave mouseButtonDown alone, so with no button held snapValue
    // returns the target unchanged. The synchronous notification reaches listeners before the
    // gesture ends.
    setValue (snapValue (target, notDragging), juce::sendNotificationSync);
    juce::Slider::mouseUp (e);
}

void BetterSlider::paintDot (juce::Graphics& g)
{
    if (! showDot || dotColour.isTransparent())
        return;
    g.setColour (dotColour);
    if (getWidth() == 54)
    {
        g.fillEllipse (15.785714f, 14.285714f, 21.428572f, 21.428572f);
        return;
    }
    // Inside the knob area above the text box: measured against the text box's own height the dot
    // would never show on any other knob size.
    const float t = (float) getTextBoxWidth() / 3.5f;
    const float knobHeight = (float) (getHeight() - getTextBoxHeight());
    // For a 70 by 90 slider with a 70 by 20 text box, t is 20 and the knob height 70, giving a 30
    // by 30 dot at (19, 20). The lower bounds keep small sliders from getting a negative size.
    g.fillEllipse (t - 1.0f, t, juce::jmax (0.0f, (float) getWidth() - 2.0f * t), juce::jmax (0.0f, knobHeight - 2.0f * t));
}

void BetterSlider::paintOverChildren (juce::Graphics& g)
{
    // Drawn here so that the slider lies over its child components, with the dot on top of both.
    juce::Slider::paint (g);
    paintDot (g);
}

void BetterSlider::resized()
{
    juce::Slider::resized();
    ruler.setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - getTextBoxHeight()));
}

double BetterSlider::getValueFromText (const juce::String& text)
{
    if (parameter == nullptr)
        return getValue();
    float position = 0.0f;
    if (parameter->textToNormalisedLenient (text, position))
        return (double) position;
    // Text the parameter cannot read leaves the slider at its current value.
    return getValue();
}

juce::String BetterSlider::getTextFromValue (double v)
{
    if (parameter == nullptr)
        return juce::String (v, 2);
    return parameter->getTextWithUnitForNormalised ((float) v);
}
} // namespace vantrel
