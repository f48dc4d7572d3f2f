/*
 * Forwards the two interfaces to JUCE's clipboard and browser calls, and hands each out as one
 * shared object.
 */
#include "gui/framework/EditorPlatform.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel
{
namespace
{
struct SystemClipboard final : StateClipboard
{
    juce::String getText() override { return juce::SystemClipboard::getTextFromClipboard(); }
    void setText (const juce::String& text) override { juce::SystemClipboard::copyTextToClipboard (text); }
};

struct SystemLinkOpener final : LinkOpener
{
    void openLink (const juce::URL& url) override { url.launchInDefaultBrowser(); }
};
} // namespace

StateClipboard& StateClipboard::system()
{
    // Created on the first call and kept until the process exits, so callers may hold the
    // reference but must not delete it.
    static SystemClipboard instance;
    return instance;
}

LinkOpener& LinkOpener::system()
{
    static SystemLinkOpener instance;
    return instance;
}
} // namespace vantrel
