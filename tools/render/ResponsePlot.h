// The response-curve picture: the static and dynamic curves the processor serves to its editor
// (and, when there are any, the learned and reference level curves in a panel of their own), drawn with JUCE's Graphics into an image on a logarithmic 20 Hz - 20 kHz axis with a dB grid,
// written as PNG. No window is involved.
#pragma once

#include "tools/render/ProcessorControl.h"

#include <juce_graphics/juce_graphics.h>

namespace vantrel::render
{
constexpr double kPlotLowHz = 20.0;
constexpr double kPlotHighHz = 20000.0;
constexpr int kPlotPoints = 512;
constexpr int kPlotWidth = 1000, kPlotHeight = 500, kPlotLevelHeight = 320; // pixels

// kPlotPoints frequencies spaced evenly on the logarithmic axis.
std::vector<double> plotFrequencies();

// The dB span shown: +-12 or +-24 like the editor, wider in steps of 12 dB when the curves need it.
double plotRangeDb (const ResponseCurves& curves);

juce::Image drawResponsePlot (const ResponseCurves& curves, const juce::String& title, int width = kPlotWidth,
                              int height = kPlotHeight);

// Level curves in dB (learned input, reference) on their own frequencies; either may be empty.
struct LevelCurves
{
    std::vector<double> frequencies;
    std::vector<double> learnedDb;
    std::vector<double> referenceDb;
    std::vector<double> resultDb; // the learned curve through the applied smart result
    bool empty() const { return learnedDb.empty() && referenceDb.empty() && resultDb.empty(); }
};

// The response plot with a panel of level curves under it (only the response without any).
juce::Image drawResponsePlot (const ResponseCurves& curves, const LevelCurves& levels, const juce::String& title,
                              int width = kPlotWidth, int height = kPlotHeight, int levelHeight = kPlotLevelHeight);

// Whether there is room to draw a plot of that size and encode it. JUCE's painting cannot fail
// cleanly (an edge table or image it cannot allocate is a null block it then writes to), so a plot
// is drawn only with room for it a few times over.
bool roomToDrawPlot (int width, int height);

// Writes the image as PNG to a temporary file beside target and renames it into place.
juce::Result writePng (const juce::Image& image, const juce::File& target);
} // namespace vantrel::render
