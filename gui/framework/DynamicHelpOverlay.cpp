/*
 * Polls the desktop on a timer, picks the hovered area from the focus, mouse and click readings,
 * and places a bubble beside it. timerCallback gathers the readings and tick acts on them, keeping
 * hoveredArea (under the mouse) apart from shownArea (last handed to the tip). showHelpTip must
 * measure the text first, because positionTip calls layoutBubble, which sizes the bubble from the
 * editor and passes plain rectangles to layoutHelpBubble. The shift found there is kept in
 * bubbleShift, which paint uses to aim the pointer.
 */
#include "gui/framework/DynamicHelpOverlay.h"

#include "resources/BinaryResources.h"
#include "resources/EmbeddedTypefaces.h"

#include <cmath>

namespace vantrel
{
namespace
{
// A null pointer or a size of zero gives an empty string.
juce::String resourceText (const char* name)
{
    int size = 0;
    const char* data = getNamedResource (name, size);
    return data != nullptr && size > 0 ? juce::String::fromUTF8 (data, size) : juce::String();
}

// For a target at (100, 50) sized 40 x 20, a 200 x 60 bubble and a gap of 14, below gives (20, 84)
// and above gives (20, -23). An unknown code gives the overlay's origin.
juce::Point<int> bubbleOrigin (int code, juce::Rectangle<int> a, int W, int H, int m)
{
    const int ax = a.getX(), ay = a.getY(), aw = a.getWidth(), ah = a.getHeight();
    switch (code)
    {
        case TipPlacement::below: return { ax + aw / 2 - W / 2, ay + ah + m };
        case TipPlacement::left: return { ax - W - m, ay + ah / 2 - H / 2 };
        case TipPlacement::above: return { ax + aw / 2 - W / 2, ay - H - m + 1 };
        case TipPlacement::right: return { ax + aw + m, ay + ah / 2 - H / 2 };
        case TipPlacement::belowCentre: return { ax + aw / 2 - W / 2, ay + ah / 2 + m };
        default: return { 0, 0 };
    }
}
} // namespace

BubbleLayout layoutHelpBubble (const BubbleLayoutInput& in)
{
    const auto a = in.target;
    const int ax = a.getX(), ay = a.getY(), aw = a.getWidth(), ah = a.getHeight();
    const int W = in.width, H = in.height, m = in.gap;

    int code = in.placement;
    if (code == TipPlacement::automatic)
    {
        const auto t = in.rootBounds;
        const int tw = t.getWidth(), th = t.getHeight();
        // Both ends belong to the middle band: with a root 1000 wide, a left edge from 180 to 820
        // chooses between above and below, and other targets go to a side.
        if ((int) (0.18f * (float) tw) <= ax && ax <= (int) (0.82f * (float) tw))
            code = ay < t.getY() + th / 2 ? TipPlacement::above : TipPlacement::below;
        else
            code = ax >= t.getX() + tw / 2 ? TipPlacement::right : TipPlacement::left;
    }

    BubbleLayout out;
    out.placement = code;
    auto origin = bubbleOrigin (code, a, W, H, m);
    out.bubble = { origin.x, origin.y, W, H };

    const juce::Rectangle<int> S (origin.x + in.overlayOnScreen.x, origin.y + in.overlayOnScreen.y, W, H);
    juce::RectangleList<int> screen;
    for (auto d : in.displays)
        if (! d.isEmpty())
            screen.addWithoutMerging (d);
    // Tested against the displays joined together, so a bubble lying across two adjacent screens
    // counts as visible and keeps a zero shift.
    if (screen.containsRectangle (S))
        return out;

    // These stay true only while the bubble lies within every non-empty display on that axis. With
    // no displays both stay true, and the bubble keeps its origin.
    bool fitsV = true, fitsH = true;
    int dx = 0, dy = 0;
    for (auto d : in.displays)
    {
        if (d.isEmpty())
            continue;
        fitsV = fitsV && S.getY() >= d.getY() && S.getBottom() <= d.getBottom();
        fitsH = fitsH && S.getX() >= d.getX() && S.getRight() <= d.getRight();
        if (! S.isEmpty() && d.intersects (S))
        {
            // The shift is what brings the bubble back to the edge: a bottom at 1120 on a display
            // ending at 1080 gives dy = -40. If it sticks out at both ends, the later test wins.
            if (S.getY() < d.getY())
                dy = d.getY() - S.getY();
            if (S.getBottom() > d.getBottom())
                dy = d.getBottom() - S.getBottom();
            if (S.getX() < d.getX())
                dx = d.getX() - S.getX();
            if (S.getRight() > d.getRight())
                dx = d.getRight() - S.getRight();
        }
    }
    out.shift = { dx, dy };

    int x = origin.x, y = origin.y;
    bool switchedSide = false;
    // Too wide a reach slides a bubble that is above or below, but moves one at a side across the
    // target. belowCentre is left out here and in the vertical step, so it stays at its origin.
    if (! fitsH && code >= 0 && code <= 3)
    {
        switch (code)
        {
            case TipPlacement::below: x = ax + aw / 2 - W / 2 + dx; y = ay + ah + m; break;
            case TipPlacement::above: x = ax + aw / 2 - W / 2 + dx; y = ay - H - m + 1; break;
            // The shift was measured for the side the bubble leaves: the new side takes none.
            case TipPlacement::left: code = TipPlacement::right; x = ax + aw + m; y = ay + ah / 2 - H / 2 + dy; switchedSide = true; break;
            case TipPlacement::right: code = TipPlacement::left; x = ax - W - m; y = ay + ah / 2 - H / 2 + dy; switchedSide = true; break;
            default: break;
        }
    }
    // Runs second and sees the side chosen by the horizontal step. It computes x and y afresh, so
    // the horizontal correction has to be applied again here.
    if (! fitsV && code >= 0 && code <= 3)
    {
        const int sideDx = switchedSide ? 0 : dx;
        switch (code)
        {
            case TipPlacement::below: code = TipPlacement::above; x = ax + aw / 2 - W / 2 + dx; y = ay - H - m + 1; break;
            case TipPlacement::above: code = TipPlacement::below; x = ax + aw / 2 - W / 2 + dx; y = ay + ah + m + dy; break;
            case TipPlacement::left: x = ax - W - m + sideDx; y = ay + ah / 2 - H / 2 + dy; break;
            case TipPlacement::right: x = ax + aw + m + sideDx; y = ay + ah / 2 - H / 2 + dy; break;
            default: break;
        }
    }
    out.placement = code;
    out.bubble = { x, y, W, H };
    return out;
}

//==============================================================================
DynamicHelpTip::DynamicHelpTip()
{
    descriptionEditor.setMultiLine (true, true);
    descriptionEditor.setReadOnly (true);
    descriptionEditor.setLookAndFeel (&bubbleLook);
    addAndMakeVisible (descriptionEditor);
}

DynamicHelpTip::~DynamicHelpTip()
{
    // JUCE expects a custom look to be detached from its component before the look is destroyed.
    descriptionEditor.setLookAndFeel (nullptr);
}

juce::Rectangle<int> DynamicHelpTip::layoutBubble()
{
    const int teW = descriptionEditor.getWidth(), teH = descriptionEditor.getHeight();
    // The lower limit is applied last, so the bubble is at least 180 scaled units wide even when
    // maxBubbleWidth is smaller.
    const int W = juce::jmax (juce::jmin (r ((float) maxBubbleWidth), teW + 2 * r (9)), r (180));
    const int H = teH + r (20) + 3 * r (9);
    descriptionEditor.setIndents (0, 0);
    // At scale 1 the text starts at (23, 52) in the tip: 14 of margin plus 9 of padding across,
    // and 14 plus 38 for the headline down. The size is kept, so calling this again is harmless.
    descriptionEditor.setBounds (r (9) + r (14), r (20) + r (18) + r (14), teW, teH);

    BubbleLayoutInput in;
    in.target = targetArea;
    in.placement = placement;
    in.width = W;
    in.height = H;
    in.gap = r (14);
    if (owner != nullptr)
    {
        in.overlayOnScreen = owner->localPointToGlobal (juce::Point<int>());
        auto* root = owner->getTopLevelComponent();
        in.rootBounds = root->getBounds();
    }
    for (auto& d : juce::Desktop::getInstance().getDisplays().displays)
        in.displays.add (d.userArea);

    const auto out = layoutHelpBubble (in);
    bubbleShift = out.shift;
    return out.bubble;
}

void DynamicHelpTip::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float s = scale;
    auto centre = targetArea.getCentre();
    if (owner != nullptr)
        centre = owner->localPointToGlobal (centre);
    const auto tipOnScreen = getScreenPosition();
    const float tx = (float) tipOnScreen.x, ty = (float) tipOnScreen.y;
    const float a = (float) r (8) / 2.0f;
    const float dx = (float) bubbleShift.x, dy = (float) bubbleShift.y;
    const float bw = juce::jmax (0.0f, w - 28.0f), bh = juce::jmax (0.0f, h - 28.0f);

    juce::Path p;
    const float cx = (float) centre.x, cy = (float) centre.y;
    // A target centre within the tip's width puts the pointer on the top or bottom edge, otherwise
    // on the left or right one.
    if (tx <= cx && cx <= tx + w)
    {
        // Subtracting the shift moves the pointer against the bubble's own displacement: a bubble
        // pushed 40 left has its pointer 40 right of the middle, still at the target.
        if (cy < ty + h / 2.0f)
            p.addTriangle (w / 2 - a - dx, 14.0f, w / 2 + a - dx, 14.0f, w / 2 - dx, 0.0f);
        else
            p.addTriangle (w / 2 - a - dx, bh + 14.0f, w / 2 + a - dx, bh + 14.0f, w / 2 - dx, h);
    }
    else
    {
        if (cx < tx + w / 2.0f)
            p.addTriangle (14.0f, h / 2 - a - dy, 14.0f, h / 2 + a - dy, 0.0f, h / 2 - dy);
        else
            p.addTriangle (bw + 14.0f, h / 2 - a - dy, bw + 14.0f, h / 2 + a - dy, w, h / 2 - dy);
    }
    p.addRoundedRectangle (14.0f, 14.0f, bw, bh, (float) r (4));

    // Whole-pixel shadow offsets that grow with the scale: -1, 1 and 2 at scale 1, -2, 2 and 4 at
    // scale 2. The white fill comes afterwards and leaves just the rims showing.
    const float lo = std::floor (0.5f - s), hi = std::floor (s + 0.5f), hi2 = std::floor (2.0f * s + 0.5f);
    g.setColour (juce::Colour (0x30000000u));
    g.fillPath (p, juce::AffineTransform::translation (0.0f, lo));
    g.fillPath (p, juce::AffineTransform::translation (lo, 0.0f));
    g.fillPath (p, juce::AffineTransform::translation (hi, 0.0f));
    g.setColour (juce::Colour (0x15000000u));
    g.fillPath (p, juce::AffineTransform::translation (0.0f, hi));
    g.fillPath (p, juce::AffineTransform::translation (hi, hi));
    g.fillPath (p, juce::AffineTransform::translation (hi2, hi2));
    g.setColour (juce::Colour (0xffffffffu));
    g.fillPath (p);

    g.setColour (juce::Colour (0xff000000u));
    g.setFont (makeEmbeddedFontSemiBold ((float) r (16)));
    g.drawText (title, juce::Rectangle<int> (r (24), r (22), getWidth() - 2 * r (23), r (20)),
                juce::Justification::centredLeft, true);
}

//==============================================================================
HelpSources DynamicHelpOverlay::defaultSources (const juce::String& productName)
{
    HelpSources s;
    s.productDocument = resourceText ("helpProduct_xml");
    s.frameworkDocument = resourceText ("helpFramework_xml");
    s.resources = [] (const juce::String& name) { return resourceText (name.toRawUTF8()); };
    s.userFile = HelpTexts::userHelpFile (productName);
    return s;
}

DynamicHelpOverlay::DynamicHelpOverlay (const HelpSources& sources, bool tipOnDesktop)
{
    tip.setOpaque (false);
    tip.setInterceptsMouseClicks (false, false);

    userFileError = texts.load (sources);
    if (userFileError.isNotEmpty())
        showHelpFileError (this, userFileError);

    // The overlay takes no mouse events, so the mouse has to be polled in timerCallback.
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (false);

    // layoutBubble and paint convert between overlay and screen coordinates through this pointer.
    tip.owner = this;
    if (tipOnDesktop)
    {
        tip.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                          | juce::ComponentPeer::windowIgnoresKeyPresses);
        tip.setAlwaysOnTop (true);
    }
    startTimer (kTickMs);
}

DynamicHelpOverlay::~DynamicHelpOverlay()
{
    // Stopped first, so no tick can reach the tip while it is being taken down.
    stopTimer();
    if (tip.isOnDesktop())
        tip.removeFromDesktop();
}

void DynamicHelpOverlay::resized()
{
    // In double, so that 600 pixels give exactly 250.
    const double q = (double) getWidth() / 2.4;
    // The cap of 360 applies from a width of 864 upwards.
    tip.maxBubbleWidth = q > 360.0 ? 360 : (int) q;
    repaint();
    // With both indices cleared, the next mouse move into an area counts as a new entry.
    hoveredArea = -1;
    shownArea = -1;
}

void DynamicHelpOverlay::setScale (float newScale)
{
    AbstractOverlay::setScale (newScale);
    overlayLook.scale = newScale;
    // Must precede the font, whose size comes from tip.r and so from this scale.
    tip.scale = newScale;
    const auto font = makeEmbeddedFontRegular ((float) tip.r (14));
    tip.descriptionEditor.setFont (font);
    // setFont affects text inserted later; the text already in the editor needs this call.
    tip.descriptionEditor.applyFontToAllText (font);
    tip.repaint();
}

void DynamicHelpOverlay::addHelpArea (juce::Rectangle<int> area, const juce::String& helpKey, int placement)
{
    // Where areas overlap, the one added first wins, since tick stops at the first match.
    helpAreas.add ({ area, helpKey, placement });
}

void DynamicHelpOverlay::showHelpTip()
{
    // The range check covers -1 and an index left over from a longer list. An empty key or title
    // returns early and leaves the tip as it was.
    const auto key = juce::isPositiveAndBelow (shownArea, helpAreas.size()) ? helpAreas.getReference (shownArea).helpKey
                                                                            : juce::String();
    if (key.isEmpty())
        return;
    const auto text = texts.lookup (key);
    if (text.title.isEmpty())
        return;

    const auto& area = helpAreas.getReference (shownArea);
    tip.placement = area.placement;
    tip.targetArea = area.area;
    tip.title = text.title;

    auto& editor = tip.descriptionEditor;
    editor.setText (text.description, true);
    // The 18 is the padding of 9 on both sides: a maximum of 250 gives 232 at scale 1 and 348 at
    // scale 1.5.
    const int w = (int) (((float) (tip.maxBubbleWidth - 18) + 0.5f) * scale);
    editor.setBounds (0, 0, w, (int) (scale * 200.5f));
    // The width has to be set before the height is read, because it decides where the lines wrap;
    // the height set above is provisional.
    editor.setBounds (0, 0, w, editor.getTextHeight() + 2);
    editor.setScrollbarsShown (false);

    positionTip();

    // A tip with this title is invisible to the eye but still counts as visible, so tick treats
    // its area as shown.
    const float alpha = text.title == HelpTexts::kBlindTitle ? 0.0f : 1.0f;
    if (tip.getAlpha() != alpha)
        tip.setAlpha (alpha);
    tip.setVisible (true);
    editor.setVisible (true);
    tip.repaint();
}

void DynamicHelpOverlay::positionTip()
{
    // Grows the bubble on each side to make room for pointer and shadow: at scale 1, 250 x 107
    // becomes a window of 278 x 135.
    const int g = (int) (scale * 14.5f);
    auto bubble = tip.layoutBubble();
    bubble = { bubble.getX() - g, bubble.getY() - g, juce::jmax (0, bubble.getWidth() + 2 * g),
               juce::jmax (0, bubble.getHeight() + 2 * g) };
    tip.setBounds (bubble.withPosition (localPointToGlobal (bubble.getPosition())));
}

void DynamicHelpOverlay::tick (const TickInput& in)
{
    // lastMousePosition is kept, so after focus returns an area is looked for once the mouse is
    // somewhere else.
    if (! in.windowFocused)
    {
        hideTip();
        hoveredArea = shownArea = -1;
        showDelayTicks = 0;
        return;
    }

    const bool clicked = in.clickCount > lastClickCount || in.wheelCount > lastWheelCount;
    lastClickCount = in.clickCount;
    lastWheelCount = in.wheelCount;

    // Repeated on every focused tick, so that the bubble follows when the editor window moves.
    positionTip();
    // shownArea is kept, so the bubble does not come back while the mouse stays in the same area.
    if (clicked)
        hideTip();

    if (in.mouse != lastMousePosition)
    {
        lastMousePosition = in.mouse;
        int found = -1;
        for (int i = 0; i < helpAreas.size(); ++i)
            if (helpAreas.getReference (i).area.contains (in.mouse))
            {
                found = i;
                break;
            }
        if (found != hoveredArea)
        {
            // Entering an area with a button down counts as leaving, so a drag across the editor
            // opens no bubbles.
            if (found < 0 || in.buttonHeld)
            {
                hideTip();
                hoveredArea = shownArea = -1;
                tip.bubbleShift = {};
            }
            else
            {
                hoveredArea = found;
                // Coming from a shown area, the new one is shown at once; otherwise the delay
                // starts from zero.
                if (shownArea == -1)
                    showDelayTicks = 0;
                else
                {
                    shownArea = found;
                    showHelpTip();
                }
            }
        }
    }

    if (hoveredArea == -1 || hoveredArea == shownArea || tip.isVisible())
    {
        if (! tip.isVisible())
            ++idleTicks;
        return;
    }
    // After a longer pause the bubble opens on the seventh tick, counting the one that entered the
    // area. If no more than two idle ticks have passed since the last bubble, it opens at once.
    if (showDelayTicks > 5 || idleTicks <= 2)
    {
        showDelayTicks = idleTicks = 0;
        shownArea = hoveredArea;
        showHelpTip();
    }
    else
        ++showDelayTicks;
}

void DynamicHelpOverlay::timerCallback()
{
    TickInput in;
    auto* peer = getPeer();
    in.windowFocused = peer != nullptr && peer->isFocused();
    auto& desktop = juce::Desktop::getInstance();
    in.clickCount = desktop.getMouseButtonClickCounter();
    in.wheelCount = desktop.getMouseWheelMoveCounter();
    const auto pos = desktop.getMainMouseSource().getScreenPosition();
    // A null source means screen coordinates, converted here to the overlay's own, in which the
    // areas are registered.
    in.mouse = getLocalPoint (nullptr, juce::Point<int> (juce::roundToInt (pos.x), juce::roundToInt (pos.y)));
    in.buttonHeld = desktop.getMainMouseSource().getCurrentModifiers().isAnyMouseButtonDown();
    tick (in);
}
} // namespace vantrel
