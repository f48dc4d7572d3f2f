// The editor's side of the overlay machinery: it shows the banner and the help layer as children of
// the editor and dialogs in their own window, listens to the results (action messages) and close
// requests (change messages) of each, and fixes who deletes which overlay on every road. The editor
// base owns one and forwards its overlay commands to it.
#pragma once

#include "gui/framework/DynamicHelpOverlay.h"
#include "gui/framework/InfoBanner.h"

#include <functional>
#include <memory>

namespace vantrel
{
// The editor's tooltip window. JUCE's own goes on showing tips while it is disabled; this one shows
// none then, so that in help mode the help bubble is the only tip on the screen.
class EditorTooltipWindow : public juce::TooltipWindow
{
public:
    using juce::TooltipWindow::TooltipWindow;
    juce::String getTipFor (juce::Component& c) override
    {
        return isEnabled() ? juce::TooltipWindow::getTipFor (c) : juce::String();
    }
};

class OverlayHost : public juce::ChangeListener,
                    public juce::ActionListener,
                    public ZELDialog::Listener,
                    private juce::AsyncUpdater
{
public:
    // editor: the component the banner and the help layer cover. onAction runs every result an
    // overlay reports (the editor's action handling).
    OverlayHost (juce::Component& editor, std::function<void (const juce::String&)> onAction);
    ~OverlayHost() override;

    // Shows a dialog in a new window over the editor, replacing (and deleting) any open one; the
    // window owns the overlay from here on.
    void showOverlayInDialog (std::unique_ptr<WindowOverlay> overlay);
    // Replaces the banner at once (the old one's time-out never fires). autoHideMs 0: no time-out.
    InfoBanner& showInfoBanner (juce::Colour colour, const juce::String& text, const juce::String& actionName,
                                int autoHideMs, bool closesOnPrepare);
    void closeCurrentOverlay();
    void closeDialog();

    // Help mode: the layer over the whole editor (replacing an older one) with the tooltip window off
    // while it lasts. registerAreas fills the layer's help areas.
    DynamicHelpOverlay& showHelpOverlay (std::unique_ptr<DynamicHelpOverlay> overlay,
                                         const std::function<void (DynamicHelpOverlay&)>& registerAreas);
    void hideHelpOverlay();

    // A close request closes the overlay that sent it and nothing else.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void actionListenerCallback (const juce::String& message) override;
    void dialogClosed (ZELDialog* d) override;

    // Applies the scale to the banner, the help layer and an open dialog.
    void setUIScale (float s);

    AbstractOverlay* getCurrentOverlay() const noexcept { return currentOverlay.get(); }
    DynamicHelpOverlay* getHelpOverlay() const noexcept { return helpOverlay.get(); }
    ZELDialog* getDialog() const noexcept { return dialog.get(); }
    WindowOverlay* getDialogOverlay() const noexcept { return dialog != nullptr ? dialogOverlay : nullptr; }

    float uiScale = 1.0f;
    int toolbarHeight = 28;
    bool bannerClosesOnPrepare = false;
    EditorTooltipWindow* tooltipWindow = nullptr; // the editor's, switched off in help mode
    // When set, dialogs are not made modal (tests that step the message loop themselves).
    bool modalDialogs = true;

private:
    void removeCurrentOverlay();
    // Off hides a tip already showing too.
    void switchTooltips (bool on);
    // An overlay that asked to be closed is taken out at once and deleted right after its own
    // broadcast has finished, which must not outlive its broadcaster.
    void retire (std::unique_ptr<juce::Component> c);
    void handleAsyncUpdate() override;
    std::vector<std::unique_ptr<juce::Component>> retired;

    juce::Component& editor;
    std::function<void (const juce::String&)> onAction;
    std::unique_ptr<AbstractOverlay> currentOverlay;
    std::unique_ptr<DynamicHelpOverlay> helpOverlay;
    std::unique_ptr<ZELDialog> dialog;
    WindowOverlay* dialogOverlay = nullptr; // owned by dialog
};
} // namespace vantrel
