// Some hosts swallow the mouse moves over a plug-in window, so hover states never change. Every
// 33 ms this looks where the pointer is; when it has come to rest at a new place over the
// component with no button held, the component's window is given the move the host kept back.
// Moves the window did receive are not repeated: JUCE drops a move to where it already is.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace AAXClasses
{
class FakeMouseMoveGenerator final : private juce::Timer
{
public:
    static constexpr int intervalMs = 33;

    explicit FakeMouseMoveGenerator (juce::Component& target);
    ~FakeMouseMoveGenerator() override;

    // Where the pointer is on the screen; the main mouse source unless replaced (tests).
    void setPointerSource (std::function<juce::Point<float>()> source);

    // One look at the pointer (what the timer runs).
    void tick();

    bool isRunning() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override { tick(); }

    juce::Component& target;
    std::function<juce::Point<float>()> pointer;
    std::optional<juce::Point<float>> lastPosition;
};
} // namespace AAXClasses
