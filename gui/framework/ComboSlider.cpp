/*
 * Turns mouse gestures into item selections and decides on release whether a press was a plain
 * click. mouseDown resets the drag state and sets the anchor, mouseDrag records whether a step was
 * made, and mouseUp reads that record. Drag, wheel and alt-click all select through
 * selectPosition, so listeners are told later from the message loop, not inside the mouse handler.
 */
#include "gui/framework/ComboSlider.h"
#include "gui/framework/WheelDelivery.h"

namespace vantrel
{
ComboSlider::ComboSlider() : juce::ComboBox (juce::String())
{
    setRepaintsOnMouseActivity (false);
    setPaintingIsUnclipped (true);
    setBufferedToImage (false);
}

bool ComboSlider::enabledWithParents() const
{
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isEnabled())
            return false;
    return true;
}

void ComboSlider::selectPosition (int p)
{
    setSelectedId (getItemId (p), juce::sendNotificationAsync);
}

void ComboSlider::mouseDown (const juce::MouseEvent& e)
{
    // JUCE's handling is left out on purpose: nothing opens on press.
    if (e.mods.isAltDown())
    {
        selectPosition (resetIndex);
        altClicked = true;
    }
    openedOnRelease = false;
    buttonDown = true;
    dragStepped = false;
    dragAnchor = lastMousePosition = e.getPosition();
}

void ComboSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (enabledWithParents())
    {
        const int dy = e.y - dragAnchor.y;
        const int selected = getSelectedItemIndex();
        bool stepped = false;
        // With an anchor at y = 100, y = 150 does nothing and y = 151 selects the next item. With
        // nothing selected the index is -1, so a downward drag starts at item 0.
        if (dy > kDragStepPixels && selected + 1 < getNumItems())
        {
            selectPosition (selected + 1);
            stepped = true;
        }
        else if (dy < -kDragStepPixels && selected > 0)
        {
            selectPosition (selected - 1);
            stepped = true;
        }
        if (stepped)
        {
            // The anchor moves to the pointer, not by a fixed 50 pixels, so one event makes one
            // step at most, however far it jumped.
            dragAnchor = e.getPosition();
            dragStepped = true;
        }
    }
    lastMousePosition = e.getPosition();
}

void ComboSlider::mouseUp (const juce::MouseEvent& e)
{
    buttonDown = false;
    if (! dragStepped && ! openedOnRelease && ! altClicked)
    {
        // The base class opens its list from its own press handler, so the release is passed
        // there.
        juce::ComboBox::mouseDown (e);
        openedOnRelease = true;
    }
    else
        openedOnRelease = false;
    altClicked = false;
}

void ComboSlider::mouseExit (const juce::MouseEvent&)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != this && ! isParentOf (focused))
        openedOnRelease = false;
}

void ComboSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Only wheel events passed on from the text label that covers the box are used.
    if (! takesWheelEvent (*this, e, wheel) || e.originalComponent == this)
        return;
    // Smooth scrolling gives 0 and selects nothing. A positive, unreversed notch becomes -1,
    // towards the first item.
    int direction = wheel.isSmooth ? 0 : (wheel.deltaY > 0.0f ? 1 : -1);
    if (! wheel.isReversed)
        direction = -direction;
    const int selected = getSelectedItemIndex();
    if (direction > 0 && selected + 1 < getNumItems())
        selectPosition (selected + 1);
    else if (direction < 0 && selected > 0)
        selectPosition (selected - 1);
}

juce::String ComboSlider::getTooltip()
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getTooltip();
    return juce::ComboBox::getTooltip();
}
} // namespace vantrel
