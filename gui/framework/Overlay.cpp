/*
 * Base behaviour for panels drawn over the editor and for the dialog windows that can hold them. A
 * scale change stores the factor, lays the panel out and repaints it. Closing is a request: an
 * overlay inside a ZELDialog passes it to the dialog, which tells its listeners, and otherwise a
 * change message goes out. When the dialog becomes active or gains focus, it hands the keyboard to
 * its overlay, so Escape works at once.
 */
#include "gui/framework/Overlay.h"

#include "gui/skins/SkinPainters.h"
#include "resources/EmbeddedTypefaces.h"

#include <cmath>

namespace vantrel
{
AbstractOverlay::AbstractOverlay() : juce::Component (juce::String())
{
    setBufferedToImage (true);
}

AbstractOverlay::~AbstractOverlay() = default;

bool AbstractOverlay::scaleDiffers (float a, float b) noexcept
{
    // NaN on either side counts as different, so a current scale of NaN cannot block a usable new
    // one.
    return std::isnan (a) || std::isnan (b) || a != b;
}

void AbstractOverlay::setScale (float s)
{
    // An unchanged scale returns here, which spares the layout and the redrawing of the buffered
    // image.
    if (! isUsableScale (s) || ! scaleDiffers (s, scale))
        return;
    scale = s;
    resized();
    repaint();
}

void AbstractOverlay::drawShadowText (juce::Graphics& g, const juce::String& text, int x, int y, int w, int h,
                                      float fontHeight, bool semiBold, juce::Justification justification,
                                      bool hasColour, juce::Colour colour)
{
    g.setFont (semiBold ? makeEmbeddedFontSemiBold (fontHeight) : makeEmbeddedFontRegular (fontHeight));
    // A half-transparent white copy goes one pixel lower first, and the text must be drawn over
    // it. The offset stays one pixel at any scale.
    g.setColour (juce::Colour (0x7FFFFFFFu));
    skin::drawTextOnPixelRows (g, text, juce::Rectangle<float> ((float) x, (float) (y + 1), (float) w, (float) h), justification);
    // Without a colour of its own the text is black at one third opacity (0x55 of 0xFF), and the
    // colour argument is ignored.
    g.setColour (hasColour ? colour : juce::Colour (0x55000000u));
    skin::drawTextOnPixelRows (g, text, juce::Rectangle<float> ((float) x, (float) y, (float) w, (float) h), justification);
}

void AbstractOverlay::drawSmallShadowText (juce::Graphics& g, const juce::String& text, int x, int baselineY,
                                           juce::Justification justification, juce::Colour colour)
{
    g.setFont (makeEmbeddedFontRegular (14.0f * scale));
    g.setColour (juce::Colour (0x99FFFFFFu));
    g.drawSingleLineText (text, x, baselineY + 1, justification);
    g.setColour (colour);
    g.drawSingleLineText (text, x, baselineY, justification);
}

//==============================================================================
void WindowOverlay::setScale (float s)
{
    AbstractOverlay::setScale (s);
    // The base call may have refused the scale silently, so the looks need the same test to stay
    // in step with it.
    if (! isUsableScale (s))
        return;
    buttonLook.scale = s;
    symbolLook.scale = s;
}

void WindowOverlay::resized()
{
    const float s = scale;
    // Casts cut off the fraction: scale 1 gives a window of 420 x 200 with margin 14 and content
    // of 392 x 172, scale 2 gives 841 x 401 with margin 29. Only the fields are computed; the
    // component's own bounds are not set here.
    windowWidth = (int) (420.5f * s);
    windowHeight = (int) (200.5f * s);
    shadowSize = (int) (2.5f * s);
    windowArea = { 0, 0, windowWidth + shadowSize, windowHeight };
    margin = (int) (14.5f * s);
    contentArea = { margin, 0, windowWidth - 2 * margin, windowHeight - 2 * margin };
}

void WindowOverlay::paint (juce::Graphics& g)
{
    paintWindow (g, title);
}

void WindowOverlay::paintWindow (juce::Graphics& g, juce::String&)
{
    const int w = getWidth(), h = getHeight();
    // The size follows the component's real bounds, while the position stays as the layout left
    // it; mouseDown relies on that position.
    windowArea.setSize (w, h);
    const float W = (float) w;

    g.setColour (juce::Colour (0xFFEEEEEEu));
    // Starts 10 above the component and is 10 taller, so it ends exactly at the bottom edge.
    g.fillRoundedRectangle (0.0f, -10.0f, W, (float) h + 10.0f, 0.0f);

    // The window's top edge casts a shadow on what lies under the title bar.
    if (scale == 1.0f)
    {
        const juce::uint32 alphas[] = { 0x99000000u, 0x55000000u, 0x22000000u, 0x11000000u };
        for (int i = 0; i < 4; ++i)
        {
            // The half-pixel offset centres each one-pixel line on its row, so it does not blur
            // over two.
            g.setColour (juce::Colour (alphas[i]));
            g.drawLine (0.0f, (float) i + 0.5f, W - 0.5f, (float) i + 0.5f);
        }
    }
    else
    {
        const juce::uint32 alphas[] = { 0x99000000u, 0x50000000u, 0x20000000u, 0x10000000u, 0x09000000u };
        for (int i = 0; i < 5; ++i)
        {
            g.setColour (juce::Colour (alphas[i]));
            g.drawLine (1.0f, (float) i + 0.5f, W - 0.5f, (float) i + 0.5f);
        }
    }
    // Drawn last, because it covers the darkest shadow row with a nearly opaque white edge.
    g.setColour (juce::Colour (0xEEFFFFFFu));
    g.drawLine (0.0f, 0.5f, W, 0.5f);
}

void WindowOverlay::mouseDown (const juce::MouseEvent& e)
{
    const int left = windowArea.getX(), top = windowArea.getY();
    // The offset counts on both sides: with left = 10 and a width of 440, x from 10 to 430 is on
    // the window. At the origin that resized() sets, the whole component counts as window.
    const bool onWindow = left <= e.x && e.x <= getWidth() - left && top <= e.y && e.y <= getHeight() - top;
    if (! onWindow)
        sendChangeMessage();
}

bool WindowOverlay::keyPressed (const juce::KeyPress& key)
{
    // Returning false for other keys lets JUCE offer them to the parent components.
    if (key != juce::KeyPress::escapeKey)
        return false;
    dismiss();
    return true;
}

void WindowOverlay::dismiss()
{
    if (auto* window = findParentComponentOfClass<ZELDialog>())
        window->closeButtonPressed(); // the editor retires the window: it goes after this event
    else
        sendChangeMessage();
}

void WindowOverlay::takeFocusOnShow()
{
    // Has to come before the grab: JUCE gives focus only to a component that wants it and would
    // otherwise look for another one.
    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
}

//==============================================================================
ZELDialog::ZELDialog (const juce::String& name, juce::Colour background)
    : juce::DocumentWindow (name, background, juce::DocumentWindow::closeButton, true)
{
}

ZELDialog::~ZELDialog()
{
    // Closes every open JUCE popup menu, not just those of this dialog, so that none stays on
    // screen after the window has gone.
    juce::PopupMenu::dismissAllActiveMenus();
}

void ZELDialog::setScale (float s)
{
    if (! AbstractOverlay::isUsableScale (s) || ! (std::isnan (scale) || s != scale))
        return;
    scale = s;
    // Only the frame is scaled here, with a title bar of 30 at scale 1 and 61 at scale 2; the
    // content's own scale is not touched.
    setTitleBarHeight ((int) (30.5f * s));
    resized();
    repaint (getTitleBarArea());
    resized();
}

int ZELDialog::getDesktopWindowStyleFlags() const
{
    // Clears just the taskbar flag and keeps the other flags the base class chose.
    return juce::DocumentWindow::getDesktopWindowStyleFlags() & ~juce::ComponentPeer::windowAppearsOnTaskbar;
}

bool ZELDialog::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return juce::DocumentWindow::keyPressed (key);
    closeButtonPressed();
    return true;
}

void ZELDialog::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    if (! isActiveWindow())
        return;
    // The window's default choice may be a button; a field the user clicked into keeps the keys.
    auto* focused = getCurrentlyFocusedComponent();
    // The text field must lie inside this dialog; one focused elsewhere does not stop the overlay
    // from taking the keys.
    if (focused != nullptr && isParentOf (focused) && dynamic_cast<juce::TextEditor*> (focused) != nullptr)
        return;
    if (auto* overlay = dynamic_cast<WindowOverlay*> (getContentComponent()))
        overlay->takeFocusOnShow();
}

void ZELDialog::focusGained (FocusChangeType)
{
    if (auto* overlay = dynamic_cast<WindowOverlay*> (getContentComponent()))
        overlay->takeFocusOnShow();
}

void ZELDialog::closeButtonPressed()
{
    // A listener may delete this dialog during its callback. The weak reference then turns null,
    // which is the only way to learn that members must not be touched any more.
    juce::WeakReference<ZELDialog> self (this);
    for (int i = listeners.size(); i > 0; --i)
    {
        // A listener may remove others: continue with the last one that still exists.
        i = juce::jmin (i, self->listeners.size());
        // If the first call of three empties the list, i goes from 2 to 0 here and the loop ends
        // before an invalid index is used.
        if (i <= 0)
            break;
        self->listeners.getUnchecked (i - 1)->dialogClosed (this);
        if (self == nullptr)
            return;
    }
}
} // namespace vantrel
