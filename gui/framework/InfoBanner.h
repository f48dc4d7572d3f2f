// A one-line notice over the editor's toolbar row: a tinted strip with a text, a close glyph at its
// right end, an optional action that a click on the strip sends, and an optional time-out. The
// editor shows at most one (OverlayHost::showInfoBanner).
#pragma once

#include "gui/framework/Overlay.h"

namespace vantrel
{
class InfoBanner : public AbstractOverlay, private juce::Timer
{
public:
    InfoBanner (juce::Colour colour, const juce::String& text, const juce::String& actionName, int autoHideMs);
    ~InfoBanner() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void setScale (float s) override;

    // The strip's fill: each of red, green and blue two thirds of the way to white, alpha kept.
    static juce::Colour lightened (juce::Colour c);
    // Presses that begin this close to the right edge belong to the close glyph.
    static constexpr int kCloseZoneWidth = 34;

    LookAndFeelOverlaySymbol closeButtonLook;
    PrimaryClickToggleButton closeButton;
    juce::Colour colour;
    juce::String actionName;
    juce::String text;

    // The time-out's own road, for owners and tests: stop the timer and ask to be closed.
    void timerCallback() override;
};
} // namespace vantrel
