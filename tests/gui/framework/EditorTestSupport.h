// The editor shell on the test processor, with a fake clipboard and a recording link opener, and
// clicks delivered the way the desktop would deliver them.
#pragma once

#include "gui/framework/VantrelEditor.h"
#include "tests/framework/processor/TestProcessor.h"
#include "tests/gui/framework/WidgetTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace vantrel::test
{
struct FakeClipboard : StateClipboard
{
    juce::String getText() override { return text; }
    void setText (const juce::String& t) override { text = t; }
    juce::String text;
};

struct RecordingLinkOpener : LinkOpener
{
    void openLink (const juce::URL& url) override { opened.add (url.toString (true)); }
    juce::StringArray opened;
};

// Counts its ticks; the base tick does the rest.
class CountingEditor : public VantrelEditor
{
public:
    explicit CountingEditor (VantrelAudioProcessor* p) : VantrelEditor (p) {}
    void timerTick() override
    {
        ticks.fetch_add (1);
        VantrelEditor::timerTick();
    }
    std::atomic<int> ticks { 0 };
};

inline void click (juce::Component& c)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (mouseEvent (c, centre, leftButton()));
    c.mouseUp (mouseEvent (c, centre, {}));
}
} // namespace vantrel::test

namespace vantrel::test
{
// Puts the component on the desktop in a window of its own and gives that window the keyboard
// focus, as a window manager does for a window the user opened. A virtual display has no window
// manager, and JUCE closes a pop-up menu at once in a process it does not think is in front.
inline bool showInFront (juce::Component& c, int windowFlags = 0)
{
    if (! c.isOnDesktop())
        c.addToDesktop (windowFlags);
    c.setVisible (true);
    return pumpMessagesUntil (
        [&c]
        {
            c.toFront (true); // takes effect once the window is mapped
            auto* peer = c.getPeer();
            return peer != nullptr && peer->isFocused() && juce::Process::isForegroundProcess();
        },
        15000);
}

// Presses the open menu's item with this text as a user would; false when there is none.
inline bool pressMenuItem (const juce::String& text)
{
    auto* window = findOpenMenuWindow();
    if (window == nullptr)
        return false;
    for (auto* item : window->getChildren())
        if (auto* h = item->getAccessibilityHandler(); h != nullptr && h->getTitle() == text)
            return h->getActions().invoke (juce::AccessibilityActionType::press);
    return false;
}
} // namespace vantrel::test
