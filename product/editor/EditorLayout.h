// The product editor's geometry at its three user-interface scales: the scale snap, the size rule
// (defaults, the panel-open and display-off sizes, the smallest resizable size, the 4096 limit), the
// places of every named child, the caption rule and the resize corner. Pure functions, so the
// editor's resized and its tests share one source.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <map>

namespace vantrel::layout
{
// floor(k * s + 0.5) in single precision; k may be negative.
int scaled (float k, float s) noexcept;

struct UIScale
{
    float scale = 1.0f;
    int toolbarHeight = 28;
};
// Exactly 1.25 and 1.5 are kept; every other value (NaN included) is 1.0.
UIScale snapUIScale (float requested) noexcept;
juce::String scaleConfigText (float scale); // "1.00", "1.25", "1.50"

struct Sizes
{
    juce::Point<int> standard, panelOpen, displayOff, smallest;
    int defaultWidth = 0, defaultHeightWithoutToolbar = 0; // the controls area of the default size
};
Sizes sizesFor (float scale);

struct SizeChoice
{
    juce::Point<int> size;
    bool store = false; // write "width" and "height" into the editor state
};
// The size the editor takes for a request (0 or less: none).
SizeChoice chooseEditorSize (float scale, int requestedWidth, int requestedHeight, bool panelOpen, bool displayOff);

// The step between the four analyser source buttons for a controls-area height H.
int analyserButtonStep (float scale, int controlsHeight);

struct Layout
{
    std::map<juce::String, juce::Rectangle<int>> bounds; // by member name; band arrays as "name[i]"
    std::array<int, 17> bandLayoutMetrics {};
    bool displayRoom = false;
    juce::Rectangle<int> controlsContainer, darknessLayer, smartPanel;
};

struct LayoutInput
{
    float scale = 1.0f;
    int toolbarHeight = 28;
    int editorWidth = 0, editorHeight = 0;
    bool panelOpen = false;
    int copyButtonRight = 0; // X0: right edge of the toolbar's copy button
};
Layout computeLayout (const LayoutInput&);

// A caption above its control, 8 px wider than it.
juce::Rectangle<int> captionBounds (juce::Rectangle<int> target, int offsetX, int offsetY, int widthReduction, float scale);

// The resize corner: the hover square and the (larger) press square.
bool inCornerHover (juce::Point<int> p, int editorWidth, int editorHeight, float scale);
bool inCornerPress (juce::Point<int> p, int editorWidth, int editorHeight, float scale);
} // namespace vantrel::layout
