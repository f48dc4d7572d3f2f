// Simulated input for widget tests: mouse events built for a component and handed straight to its
// handlers, as the desktop would deliver them, and snapshots of components kept as artefacts.
#pragma once

#include "tests/gui/framework/DisplayAtoms.h"
#include "tests/gui/framework/GuiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace vantrel::test
{
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {},
                                    juce::Point<float> downPosition = { -1.0f, -1.0f }, int clicks = 1,
                                    bool dragged = false, juce::Component* originator = nullptr)
{
    const auto now = juce::Time::getCurrentTime();
    if (downPosition.x < 0.0f)
        downPosition = position;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, originator != nullptr ? originator : &c, now,
                             downPosition, now, clicks, dragged);
}

inline juce::MouseWheelDetails wheel (float deltaY, bool smooth = false, bool reversed = false)
{
    juce::MouseWheelDetails w;
    w.deltaX = 0.0f;
    w.deltaY = deltaY;
    w.isReversed = reversed;
    w.isSmooth = smooth;
    w.isInertial = false;
    return w;
}

// The open popup menu's window on the desktop (null when none is open).
inline juce::Component* findOpenMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing()
            && c->getAccessibilityHandler() != nullptr
            && c->getAccessibilityHandler()->getRole() == juce::AccessibilityRole::popupMenu)
            return c;
    return nullptr;
}

inline juce::ModifierKeys leftButton (int extra = 0)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra);
}

// A press and release of the left button at a point of c (local, in c's own coordinates) as the
// desktop delivers them: through the window's peer, whose dispatch finds the component under it.
inline void pressAndReleaseThroughPeer (juce::Component& c, juce::Point<float> local)
{
    auto* peer = c.getPeer();
    if (peer == nullptr)
    {
        ADD_FAILURE() << "the component is in no window";
        return;
    }
    const auto at = peer->getComponent().getLocalPoint (&c, local);
    const auto time = juce::Time::currentTimeMillis();
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    peer->handleMouseEvent (mouse, at, leftButton(), juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, time);
    peer->handleMouseEvent (mouse, at, {}, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, time + 1);
}

// The same at c's centre.
inline void clickThroughPeer (juce::Component& c)
{
    pressAndReleaseThroughPeer (c, c.getLocalBounds().getCentre().toFloat());
}

// A press, drags through the given points and a release, all on c.
inline void dragThrough (juce::Component& c, juce::Point<float> from, std::initializer_list<juce::Point<float>> path,
                         int extraMods = 0)
{
    c.mouseDown (mouseEvent (c, from, leftButton (extraMods)));
    juce::Point<float> last = from;
    for (auto p : path)
    {
        c.mouseDrag (mouseEvent (c, p, leftButton (extraMods), from, 1, true));
        last = p;
    }
    c.mouseUp (mouseEvent (c, last, juce::ModifierKeys (extraMods), from, 1, true));
}

inline juce::Image snapshot (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

// Whether two pictures of the same size differ anywhere inside area: what a part drew, seen
// against a picture taken without it.
inline bool picturesDiffer (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return true;
    return false;
}
} // namespace vantrel::test
