// Every image the editor embeds: its file stem, pixel size and painter. Scaled variants are
// painted at their own size from the same geometry (never resampled), so they stay sharp.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace vantrel::art
{
struct ArtImage
{
    juce::String stem; // the file is stem + ".png"; the embedded array is stem + "_png"
    int width = 0;
    int height = 0;
    float scale = 1.0f;
    bool opaque = false;
    float grain = 0.0f; // fine noise over the finished image, against banding in large gradients
    std::function<void (juce::Graphics&, int width, int height, float scale)> paint;
};

std::vector<ArtImage> artCatalogue();

// Renders one image.
juce::Image renderArt (const ArtImage&);

// The release-type glyph of the image toggle, in JUCE's binary path format.
juce::Path releaseGlyph();
} // namespace vantrel::art
