/*
 * Shows and takes down the editor's banner, its help layer and one dialog window. Banner and help
 * layer become children of the editor, while a dialog's content belongs to its own window. Each
 * overlay reports back to this object as change and action listener: results go on to onAction,
 * and a close request is matched to its sender. Overlays that ask to close are parked in retired
 * and deleted on a later message loop turn; the direct close calls delete at once.
 */
#include "gui/framework/OverlayHost.h"

namespace vantrel
{
OverlayHost::OverlayHost (juce::Component& editorComponent, std::function<void (const juce::String&)> action)
    : editor (editorComponent), onAction (std::move (action))
{
}

OverlayHost::~OverlayHost()
{
    // A queued update must not outlive the updater, so it is cancelled first; what it would have
    // deleted goes with retired.clear() below.
    cancelPendingUpdate();
    closeDialog();
    removeCurrentOverlay();
    hideHelpOverlay();
    retired.clear();
}

void OverlayHost::retire (std::unique_ptr<juce::Component> c)
{
    if (c == nullptr)
        return;
    // The caller is usually still inside c's own broadcast, so c only disappears from view here.
    // Several overlays retired before the update runs are deleted together.
    c->setVisible (false);
    retired.push_back (std::move (c));
    triggerAsyncUpdate();
}

void OverlayHost::handleAsyncUpdate()
{
    retired.clear();
}

void OverlayHost::showOverlayInDialog (std::unique_ptr<WindowOverlay> overlay)
{
    if (overlay == nullptr)
        return;
    closeDialog(); // the overlay it holds goes with it; its queued results are dropped

    // The plain pointer stays valid after release() below, because the window then owns the
    // content.
    auto* content = overlay.get();
    auto window = std::make_unique<ZELDialog> (content->title, juce::Colour (0xFFEEEEEEu));
    window->setResizable (false, false);
    window->setScale (uiScale);
    content->setScale (uiScale);
    content->setBufferedToImage (true);
    window->setTitleBarTextCentred (false);
    window->setUsingNativeTitleBar (false);
    window->setContentOwned (overlay.release(), true);
    window->setResizable (false, false);
    window->setDropShadowEnabled (true);
    window->setOpaque (true);
    window->setRepaintsOnMouseActivity (false);
    window->setAlwaysOnTop (true);
    window->centreWithSize (window->getWidth(), window->getHeight());
    window->setVisible (true);
    // The last argument keeps JUCE from deleting the window when the modal state ends; the
    // unique_ptr does that.
    if (modalDialogs)
        window->enterModalState (false, nullptr, false);
    window->centreAroundComponent (&editor, window->getWidth(), window->getHeight());
    window->toFront (true);
    content->takeFocusOnShow(); // typed keys reach the dialog without a click first

    dialog = std::move (window);
    dialogOverlay = content;
    content->addChangeListener (this);
    content->addActionListener (this);
    dialog->addListener (this);
}

InfoBanner& OverlayHost::showInfoBanner (juce::Colour colour, const juce::String& text, const juce::String& actionName,
                                         int autoHideMs, bool closesOnPrepare)
{
    // Built before the old banner is removed, so text or actionName may refer to strings the old
    // one holds.
    auto banner = std::make_unique<InfoBanner> (colour, text, actionName, autoHideMs);
    banner->setBounds (0, 0, editor.getWidth(), toolbarHeight);
    removeCurrentOverlay();
    auto& b = *banner;
    currentOverlay = std::move (banner);
    b.addChangeListener (this);
    b.addActionListener (this);
    bannerClosesOnPrepare = closesOnPrepare;
    b.setScale (uiScale);
    b.resized();
    editor.addAndMakeVisible (b);
    b.toFront (false);
    return b;
}

void OverlayHost::removeCurrentOverlay()
{
    if (currentOverlay == nullptr)
        return;
    editor.removeChildComponent (currentOverlay.get());
    currentOverlay->setLookAndFeel (nullptr);
    currentOverlay.reset();
}

void OverlayHost::closeCurrentOverlay()
{
    removeCurrentOverlay();
}

void OverlayHost::closeDialog()
{
    dialog.reset();
    dialogOverlay = nullptr;
}

DynamicHelpOverlay& OverlayHost::showHelpOverlay (std::unique_ptr<DynamicHelpOverlay> overlay,
                                                  const std::function<void (DynamicHelpOverlay&)>& registerAreas)
{
    auto& o = *overlay;
    if (registerAreas)
        registerAreas (o);
    o.setScale (uiScale);
    // Has to come before switchTooltips (false) below, since removing an older layer turns the
    // tooltips on again.
    hideHelpOverlay();
    helpOverlay = std::move (overlay);
    o.addChangeListener (this);
    o.addActionListener (this);
    o.setScale (uiScale);
    o.setBounds (0, 0, editor.getWidth(), editor.getHeight());
    editor.addAndMakeVisible (o);
    o.toFront (false);
    switchTooltips (false);
    return o;
}

void OverlayHost::hideHelpOverlay()
{
    if (helpOverlay == nullptr)
        return;
    editor.removeChildComponent (helpOverlay.get());
    helpOverlay.reset();
    switchTooltips (true);
}

void OverlayHost::switchTooltips (bool on)
{
    if (tooltipWindow == nullptr)
        return;
    tooltipWindow->setEnabled (on);
    if (! on)
        tooltipWindow->hideTip();
}

void OverlayHost::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Each overlay's close request closes that overlay only: a banner timing out must not take an
    // open dialog, and what the user typed in it, along.
    if (currentOverlay != nullptr && source == currentOverlay.get())
    {
        // Detached while the pointer still holds it. After the move currentOverlay is null, so a
        // new banner can be shown before the old one is deleted.
        editor.removeChildComponent (currentOverlay.get());
        currentOverlay->setLookAndFeel (nullptr);
        retire (std::move (currentOverlay));
    }
    else if (helpOverlay != nullptr && source == helpOverlay.get())
    {
        editor.removeChildComponent (helpOverlay.get());
        retire (std::move (helpOverlay));
        switchTooltips (true);
    }
    else if (dialog != nullptr && source == dialogOverlay)
    {
        // Cleared first, so that a second close request from the same content no longer matches.
        // The modal state is left now rather than at the later deletion, giving the editor its
        // input back at once.
        dialogOverlay = nullptr;
        if (dialog->isCurrentlyModal())
            dialog->exitModalState (0);
        retire (std::move (dialog));
    }
}

void OverlayHost::actionListenerCallback (const juce::String& message)
{
    if (onAction)
        onAction (message);
}

void OverlayHost::dialogClosed (ZELDialog* d)
{
    if (d != nullptr && d == dialog.get())
        closeDialog();
}

void OverlayHost::setUIScale (float s)
{
    if (! AbstractOverlay::isUsableScale (s))
        return;
    // Kept even when nothing is open, because the show methods give it to the next overlay.
    uiScale = s;
    if (currentOverlay != nullptr)
        currentOverlay->setScale (s);
    if (helpOverlay != nullptr)
        helpOverlay->setScale (s);
    if (dialog != nullptr)
    {
        dialog->setScale (s);
        if (dialogOverlay != nullptr)
            dialogOverlay->setScale (s);
    }
}
} // namespace vantrel
