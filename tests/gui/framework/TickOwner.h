// A small component that owns a tick thread the way the editor base does: registers, starts the
// thread at a frame rate, and in its destructor stops the ticks before anything else goes.
#pragma once

#include "gui/framework/EditorTimerThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantrel::test
{
class TickOwner : public juce::Component, public EditorTickTarget
{
public:
    explicit TickOwner (int framesPerSecond, bool start = true)
    {
        joinLiveEditors();
        if (start)
            thread.restart (this, tickPeriodMs (framesPerSecond));
    }
    ~TickOwner() override { stopTicks (thread); }

    void timerTick() override
    {
        ++ticks;
        if (onTick != nullptr)
            onTick();
    }

    int ticks = 0;
    std::function<void()> onTick;
    EditorTimerThread thread;
};
} // namespace vantrel::test
