// Dynamic help: while help mode is on, a transparent DynamicHelpOverlay covers the editor without
// taking clicks; ten times a second it finds the registered HelpArea under the mouse and, after a
// short delay, shows a speech bubble (DynamicHelpTip, a window of its own so that it may extend
// beyond the editor) beside that area with the key's headline and description.
#pragma once

#include "gui/framework/HelpTexts.h"
#include "gui/framework/Overlay.h"

namespace vantrel
{
namespace TipPlacement
{
enum : int
{
    automatic = -1,
    below = 0,
    left = 1,
    above = 2,
    right = 3,
    belowCentre = 4 // starts just below the area's vertical centre
};
}

struct HelpArea
{
    juce::Rectangle<int> area; // overlay (editor) coordinates
    juce::String helpKey;
    int placement = TipPlacement::below;
};

// Where the bubble goes, without any component: the target in overlay coordinates, the bubble's
// size, the overlay's origin on the screen, the root window's bounds (for automatic placement) and
// the user areas of the displays.
struct BubbleLayoutInput
{
    juce::Rectangle<int> target;
    int placement = TipPlacement::below;
    int width = 0, height = 0, gap = 0;
    juce::Point<int> overlayOnScreen;
    juce::Rectangle<int> rootBounds;
    juce::Array<juce::Rectangle<int>> displays;
};

struct BubbleLayout
{
    juce::Rectangle<int> bubble; // overlay coordinates
    juce::Point<int> shift;      // how far the screen edges pushed it
    int placement = TipPlacement::below; // the side it ended on
};

BubbleLayout layoutHelpBubble (const BubbleLayoutInput& in);

class DynamicHelpTip : public juce::Component
{
public:
    DynamicHelpTip();
    ~DynamicHelpTip() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    // floor(k × scale + 0.5).
    int r (float k) const noexcept { return (int) std::floor (k * scale + 0.5f); }

    // The bubble in overlay coordinates; also places the description editor inside the tip.
    juce::Rectangle<int> layoutBubble();

    juce::Point<int> bubbleShift;
    LfBubbleTextEditor bubbleLook;
    juce::TextEditor descriptionEditor;
    juce::String title;
    int placement = TipPlacement::automatic;
    juce::Rectangle<int> targetArea;
    int maxBubbleWidth = 300;
    juce::Component* owner = nullptr;
    float scale = 1.0f;
};

class DynamicHelpOverlay : public AbstractOverlay, private juce::Timer
{
public:
    // The embedded help documents, the embedded JSON resources and the user's help file of the
    // product.
    static HelpSources defaultSources (const juce::String& productName);

    // tipOnDesktop false keeps the bubble off the desktop (off-screen tests of the tick's rules).
    explicit DynamicHelpOverlay (const HelpSources& sources, bool tipOnDesktop = true);
    ~DynamicHelpOverlay() override;

    void mouseMove (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override {}
    void resized() override;
    void setScale (float newScale) override;

    void addHelpArea (juce::Rectangle<int> area, const juce::String& helpKey, int placement);
    void clearHelpAreas() { helpAreas.clearQuick(); helpAreas.minimiseStorageOverheads(); }

    // Fills, lays out and shows the tip for shownArea.
    void showHelpTip();
    // Sets the tip window's bounds around the bubble.
    void positionTip();

    // What one tick sees of the desktop.
    struct TickInput
    {
        bool windowFocused = true;
        int clickCount = 0, wheelCount = 0; // the desktop's counters
        juce::Point<int> mouse;             // overlay coordinates
        bool buttonHeld = false;
    };
    void tick (const TickInput& in);

    // The reason the user's help file was rejected, "" when it was fine or absent.
    const juce::String& getUserFileError() const noexcept { return userFileError; }

    DynamicHelpTip tip;
    juce::Point<int> lastMousePosition;
    HelpTexts texts;
    juce::Array<HelpArea> helpAreas;
    int lastClickCount = 0, lastWheelCount = 0;
    int hoveredArea = -1, shownArea = -1;
    int showDelayTicks = 5, idleTicks = 0;

    static constexpr int kTickMs = 100;

private:
    void timerCallback() override;
    void hideTip() { tip.setVisible (false); }

    juce::String userFileError;
};
} // namespace vantrel
