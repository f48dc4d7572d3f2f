// The two platform services the editor reaches outside the process: the text clipboard (the state
// copy and paste) and the default web browser (the product page). Each is a small interface so that
// tests can put a recording fake in its place; the defaults use JUCE's.
#pragma once

#include <juce_core/juce_core.h>

namespace vantrel
{
class StateClipboard
{
public:
    virtual ~StateClipboard() = default;
    // Plain text; empty when the clipboard holds none.
    virtual juce::String getText() = 0;
    virtual void setText (const juce::String& text) = 0;

    // JUCE's system clipboard (X11 selection here).
    static StateClipboard& system();
};

class LinkOpener
{
public:
    virtual ~LinkOpener() = default;
    virtual void openLink (const juce::URL& url) = 0;

    // The default web browser.
    static LinkOpener& system();
};
} // namespace vantrel
