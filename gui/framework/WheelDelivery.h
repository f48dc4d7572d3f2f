// The one rule by which every widget of the editors that acts on the mouse wheel decides whether a
// wheel event is for it. JUCE hands one wheel movement to a widget more than once: a child (a
// slider's or a choice box's text label) passes it on to its parent, and a widget that listens to
// that child's mouse (JUCE makes a bar slider and a choice box do so) gets the child's own copy
// too. Each movement must act once, so a widget takes only the delivery addressed to itself.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace vantrel
{
// Whether the widget acts on this wheel event: the delivery addressed to the widget itself (not a
// copy it hears as a listener of a child), while it and its parents are enabled, with a vertical
// movement (a purely sideways one, a tilt wheel or a sideways trackpad scroll, moves nothing).
inline bool takesWheelEvent (const juce::Component& widget, const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    return e.eventComponent == &widget && widget.isEnabled() && wheel.deltaY != 0.0f && std::isfinite (wheel.deltaY);
}
} // namespace vantrel
