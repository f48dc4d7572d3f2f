/*
 * Paints a one-line notice and turns clicks and the time-out into messages. The time-out, the
 * close button and a click on a strip without an action all meet in timerCallback(), which asks
 * the owner to close the banner; the banner does not remove itself.
 */
#include "gui/framework/InfoBanner.h"

namespace vantrel
{
InfoBanner::InfoBanner (juce::Colour c, const juce::String& t, const juce::String& action, int autoHideMs)
    : closeButton (juce::String::charToString ((juce::juce_wchar) 0xF00D)), colour (c), actionName (action), text (t)
{
    closeButton.setLookAndFeel (&closeButtonLook);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);
    setOpaque (true);
    // The text is painted, so accessibility clients (and scripted hosts) learn it from the title.
    setTitle (text);
    if (autoHideMs != 0)
        startTimer (autoHideMs);
}

InfoBanner::~InfoBanner()
{
    stopTimer();
    closeButton.removeListener (this);
    closeButton.setLookAndFeel (nullptr);
}

juce::Colour InfoBanner::lightened (juce::Colour c)
{
    // Truncates after the sum: 0 becomes 170, 128 becomes 212 and 255 stays 255.
    const auto lift = [] (juce::uint8 v) { return (juce::uint8) (int) (255.0f - (float) (255 - v) * 0.33333334f); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

void InfoBanner::paint (juce::Graphics& g)
{
    const float s = scale;
    g.fillAll (lightened (colour));
    // At scale 1 the text starts at 6 and is 40 narrower than the strip, so it ends 34 before the
    // right edge, where the close zone begins.
    drawShadowText (g, text, 6, 3, getWidth() - (int) (40.5f * s), getHeight() - (int) (6.5f * s), 15.5f * s, false,
                    juce::Justification::centredLeft, true, juce::Colour (0xFF000000u));
}

void InfoBanner::resized()
{
    if (closeButton.getParentComponent() != this)
        return;
    const float s = scale;
    const int d = (int) (20.5f * s), m = (int) (3.5f * s);
    closeButton.setBounds (getWidth() - d - m, m, d, getHeight() - (int) (6.5f * s));
}

void InfoBanner::setScale (float s)
{
    AbstractOverlay::setScale (s);
    // The base class ignores an unusable scale without telling, so it is tested again before the
    // glyph's look takes it.
    if (isUsableScale (s))
        closeButtonLook.scale = s;
    repaint();
}

void InfoBanner::timerCallback()
{
    stopTimer();
    sendChangeMessage();
}

void InfoBanner::buttonClicked (juce::Button* b)
{
    // Clicks are dropped while JUCE's desktop animator moves any component.
    if (juce::Desktop::getInstance().getAnimator().isAnimating())
        return;
    if (b == &closeButton)
        timerCallback();
}

void InfoBanner::mouseUp (const juce::MouseEvent& e)
{
    // Judged by where the press began, not where it ended: in a strip 500 wide, presses from x =
    // 466 on do nothing here.
    const int x = juce::roundToInt (e.mouseDownPosition.x);
    if (x >= getWidth() - kCloseZoneWidth)
        return;
    if (actionName.isNotEmpty())
        sendActionMessage (actionName);
    else
        timerCallback();
}
} // namespace vantrel
