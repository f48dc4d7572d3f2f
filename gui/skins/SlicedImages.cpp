// Bitmaps stretched in three or nine slices.
#include "gui/skins/DrawingHelpers.h"

namespace vantrel
{
namespace
{
// One piece; empty destinations or sources draw nothing (JUCE would assert on them).
void piece (juce::Graphics& g, const juce::Image& image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh)
{
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    g.drawImage (image, dx, dy, dw, dh, sx, sy, sw, sh);
}
} // namespace

void drawThreeSliceImage (juce::Graphics& g, const void* data, int size, int width, int leftCap, int rightCap,
                          bool centreColumnOnly)
{
    const auto image = juce::ImageCache::getFromMemory (data, size);
    if (! image.isValid())
        return;
    const int iw = image.getWidth(), ih = image.getHeight();
    piece (g, image, 0, 0, leftCap, ih, 0, 0, leftCap, ih);
    if (centreColumnOnly)
        piece (g, image, leftCap, 0, width - leftCap - rightCap, ih, iw / 2, 0, 1, ih);
    else
        piece (g, image, leftCap, 0, width - leftCap - rightCap, ih, leftCap, 0, iw - leftCap - rightCap, ih);
    piece (g, image, width - rightCap, 0, rightCap, ih, iw - rightCap, 0, rightCap, ih);
}

void drawNineSliceImage (juce::Graphics& g, const void* data, int size, int width, int height, int left, int top,
                         int right, int bottom)
{
    const auto image = juce::ImageCache::getFromMemory (data, size);
    if (! image.isValid())
        return;
    const int iw = image.getWidth(), ih = image.getHeight();
    const int midW = width - left - right, srcMidW = iw - left - right;
    const int midH = juce::jmax (height - top - bottom, 0), srcMidH = ih - top - bottom;

    auto row = [&] (int dy, int dh, int sy, int sh) {
        piece (g, image, 0, dy, left, dh, 0, sy, left, sh);
        piece (g, image, left, dy, midW, dh, left, sy, srcMidW, sh);
        piece (g, image, width - right, dy, right, dh, iw - right, sy, right, sh);
    };
    row (0, top, 0, top);
    row (top, midH, top, srcMidH);
    row (height - bottom, bottom, ih - bottom, bottom);
}
} // namespace vantrel
