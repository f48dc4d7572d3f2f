// Bitmaps stretched in three or nine slices.
#include "gui/skins/DrawingHelpers.h"

#include <cstring>

namespace vantrel
{
namespace
{
// A source rectangle stretched to dw x dh by nearest-neighbour copying. JUCE's transformed drawing
// blends a stretched piece's outer pixels with the transparent outside, which leaves a visible seam
// at slice borders; copying keeps every destination pixel a real source pixel. The artwork varies
// only across the direction of stretch, so nothing is lost.
juce::Image stretched (const juce::Image& image, int sx, int sy, int sw, int sh, int dw, int dh)
{
    juce::Image out (image.getFormat(), dw, dh, false, juce::SoftwareImageType());
    const juce::Image::BitmapData in (image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (out, juce::Image::BitmapData::writeOnly);
    const auto stride = (size_t) in.pixelStride;
    for (int y = 0; y < dh; ++y)
    {
        const int fromY = sy + (int) (((juce::int64) (2 * y + 1) * sh) / (2 * dh));
        for (int x = 0; x < dw; ++x)
        {
            const int fromX = sx + (int) (((juce::int64) (2 * x + 1) * sw) / (2 * dw));
            std::memcpy (to.getPixelPointer (x, y), in.getPixelPointer (fromX, fromY), stride);
        }
    }
    return out;
}

// One piece; pieces at natural size are blitted, others stretched first. Empty pieces draw nothing.
void piece (juce::Graphics& g, const juce::Image& image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh)
{
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    // Source rectangles reaching outside the image (a bitmap smaller than its caps) are cut to it.
    const auto src = juce::Rectangle<int> (sx, sy, sw, sh).getIntersection (image.getBounds());
    if (src.isEmpty())
        return;
    if (dw == sw && dh == sh)
        g.drawImageAt (image.getClippedImage (src), dx + (src.getX() - sx), dy + (src.getY() - sy));
    else
        g.drawImageAt (stretched (image, src.getX(), src.getY(), src.getWidth(), src.getHeight(), dw, dh), dx, dy);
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
