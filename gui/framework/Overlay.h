// The overlay machinery: every banner, the help layer and every dialog is an AbstractOverlay, a
// component that reports a result as an action message ("addUserPresetOverlay_add") and asks to be
// closed with a change message. Dialogs derive from WindowOverlay and are shown on the desktop in a
// ZELDialog, the window that owns them. OverlayHost.h holds the editor's side: who owns which
// overlay and what deletes it.
#pragma once

#include "gui/framework/PrimaryClickButton.h"
#include "gui/skins/LookAndFeelOverlay.h"
#include "gui/skins/OverlayButtonSkins.h"
#include "gui/skins/OverlaySkinVariants.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace vantrel
{
class AbstractOverlay : public juce::Component,
                        public juce::Button::Listener,
                        public juce::ChangeBroadcaster,
                        public juce::ActionBroadcaster
{
public:
    AbstractOverlay();
    ~AbstractOverlay() override;

    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override {}
    void resized() override {}
    void buttonClicked (juce::Button*) override {}

    // Re-lays out and repaints only when s differs. A scale that is not a positive finite number is
    // ignored: every size is a constant times the scale. Overrides call this first and then hand
    // s to their own skins, when it is usable.
    virtual void setScale (float s);
    static bool isUsableScale (float s) noexcept { return std::isfinite (s) && s > 0.0f; }

    // Embossed text: a white copy one pixel lower, then the text (0x55000000 unless hasColour).
    virtual void drawShadowText (juce::Graphics& g, const juce::String& text, int x, int y, int w, int h,
                                 float fontHeight, bool semiBold, juce::Justification justification, bool hasColour,
                                 juce::Colour colour);
    // One line at 14 × scale on a baseline, embossed the same way.
    virtual void drawSmallShadowText (juce::Graphics& g, const juce::String& text, int x, int baselineY,
                                      juce::Justification justification, juce::Colour colour);

    // The skins the subclasses give their children; the base attaches none of them.
    LookAndFeelOverlay overlayLook;
    LookAndFeelOverlayButton buttonLook;
    LookAndFeelBigLabel bigLabelLook;
    LookAndFeelOverlaySymbol symbolLook;
    float scale = 1.0f;

protected:
    static bool scaleDiffers (float a, float b) noexcept;
};

// The body every dialog shares: a light window with a shadow under its top edge. Dialogs run
// resized() first in their own layout and place their children from the areas it computes.
class WindowOverlay : public AbstractOverlay
{
public:
    WindowOverlay() = default;
    ~WindowOverlay() override = default;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button*) override {}
    void setScale (float s) override;
    virtual void paintWindow (juce::Graphics& g, juce::String& windowTitle);

    // Escape closes the dialog as its window's close button does.
    bool keyPressed (const juce::KeyPress& key) override;
    // Closes the dialog as its window's close button does (without a window: asks to be closed).
    void dismiss();
    // Where the keys go when the window opens: the dialog itself, so that Escape and Return reach it.
    virtual void takeFocusOnShow();

    int windowWidth = 0, windowHeight = 0, shadowSize = 0;
    juce::Rectangle<int> windowArea;
    int margin = 0;
    juce::Rectangle<int> contentArea;
    // The dialog's title; it names the window that shows it.
    juce::String title;
};

// The desktop window that shows one WindowOverlay over the editor; it owns the overlay.
class ZELDialog : public juce::DocumentWindow
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void dialogClosed (ZELDialog* dialog) = 0;
    };

    ZELDialog (const juce::String& name, juce::Colour background);
    ~ZELDialog() override;

    // Title bar int(30.5 × s) high; nothing when s is the current scale or not usable.
    void setScale (float s);
    float getScale() const noexcept { return scale; }

    void addListener (Listener* l) { listeners.addIfNotAlreadyThere (l); }
    void removeListener (Listener* l) { listeners.removeFirstMatchingValue (l); }

    int getDesktopWindowStyleFlags() const override;
    // Escape as the close button, wherever the focus is in the window.
    bool keyPressed (const juce::KeyPress& key) override;
    // A window system may make the window active only after it was shown: the dialog's field takes
    // the keys then, unless a text field in the window has them.
    void activeWindowStatusChanged() override;
    // The window itself has no use for the keys: they go on to its dialog.
    void focusGained (FocusChangeType cause) override;
    // Tells the listeners, last registered first, until one of them deletes the dialog.
    void closeButtonPressed() override;

    juce::Array<Listener*> listeners;

private:
    float scale = std::numeric_limits<float>::quiet_NaN(); // none until the first setScale
    JUCE_DECLARE_WEAK_REFERENCEABLE (ZELDialog)
};
} // namespace vantrel
