/*
 * Polls the pointer on a timer and hands each changed position to the target's window as a mouse
 * event, unless a button is down or the pointer is outside a showing target.
 */
#include "host/aax/wrapper/FakeMouseMoveGenerator.h"

namespace AAXClasses
{
FakeMouseMoveGenerator::FakeMouseMoveGenerator (juce::Component& c) : target (c)
{
    startTimer (intervalMs);
}

FakeMouseMoveGenerator::~FakeMouseMoveGenerator()
{
    stopTimer();
}

void FakeMouseMoveGenerator::setPointerSource (std::function<juce::Point<float>()> source)
{
    pointer = std::move (source);
}

void FakeMouseMoveGenerator::tick()
{
    const auto position = pointer ? pointer() : juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    // An empty lastPosition equals no position, so the first tick gets past this.
    if (lastPosition == position)
        return;
    // Stored before the checks below, so a place reached during a drag is not sent after the
    // release until the pointer moves again.
    lastPosition = position;

    // A held button makes it a drag, which the host does pass on.
    const auto mods = juce::ModifierKeys::currentModifiers;
    if (mods.isAnyMouseButtonDown() || ! target.isShowing())
        return;
    auto* peer = target.getPeer();
    if (peer == nullptr || ! target.getScreenBounds().toFloat().contains (position))
        return;
    // The peer works in its window's own coordinates, hence the conversion from screen position.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (position), mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}
} // namespace AAXClasses
