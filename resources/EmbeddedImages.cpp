// The embedded bitmaps by role.
#include "resources/EmbeddedImages.h"

#include "ResourceImages.h"
#include "framework/processor/ShortOfMemoryNote.h"

#include <cstdlib>
#include <cstring>

namespace vantrel
{
namespace
{
// JUCE decodes into an image whose pixel block, when it cannot be allocated, is null and then
// written to: a PNG is decoded only while its pixels fit (twice over, with room to spare).
bool roomToDecode (const void* data, int size)
{
    const auto* b = static_cast<const unsigned char*> (data);
    // The size test comes first because the reads below need 24 bytes: the width sits at bytes 16
    // to 19 and the height at 20 to 23 of a PNG.
    if (size < 24 || std::memcmp (b, "\x89PNG\r\n\x1a\n", 8) != 0)
        return true; // not a PNG: its decoder checks its own sizes
    // PNG stores its numbers with the high byte first. Each byte is widened before its shift, so a
    // high byte of 128 or more does not run into the sign bit of an int.
    const auto be32 = [b] (int at) {
        return (std::size_t) b[at] << 24 | (std::size_t) b[at + 1] << 16 | (std::size_t) b[at + 2] << 8 | (std::size_t) b[at + 3];
    };
    // Four bytes a pixel, doubled, plus 4 MiB: an image of 100 by 50 asks for 40000 + 4194304 =
    // 4234304 bytes.
    const std::size_t bytes = be32 (16) * be32 (20) * 4 * 2 + (std::size_t (4) << 20);
    // Volatile keeps the compiler from dropping the unused allocation and taking the answer as
    // true. The block is only a probe, freed at once so that the decoder can have the room.
    void* volatile room = std::malloc (bytes);
    const bool there = room != nullptr;
    std::free (room);
    return there;
}
} // namespace

// Gives a null image when there is no data or no room, so callers must expect one. The probe runs
// before the cache is asked, and so on every call, even for an image already cached.
juce::Image EmbeddedResource::loadImage() const
{
    // Must come before the probe, which reads through the pointer.
    if (data == nullptr || size <= 0)
        return {};
    if (! roomToDecode (data, size))
    {
        // Not drawn, and said: a control that is missing its picture is not left unexplained.
        noteShortOfMemory ("Not enough memory for the editor's images: some are not drawn.");
        return {};
    }
    // JUCE's cache shares the decoded pixels between calls for the same data, so drawing into the
    // result could change what others show.
    return juce::ImageCache::getFromMemory (data, size);
}

// The index follows the order in which TIRNEL_SET lists its pictures: 1.25 gives 1, 1.5 gives 2,
// and any other scale, such as 1.3 or 2, gives 0. Both constants are exact in binary, so the
// comparisons are dependable for a scale set from them.
int scaleVariantIndex (float scale) noexcept
{
    // Exact comparisons: only the two dedicated scales have their own artwork.
    if (scale == 1.25f)
        return 1;
    if (scale == 1.5f)
        return 2;
    return 0;
}

namespace images
{
// The stem names both the set and its three arrays. The numbers pair with the pictures by
// position, so in 10, 13, 15 the 13 belongs to the 125 picture.
#define TIRNEL_SET(stem, c1, c2, c3) \
    const ImageVariants stem { { { resources::stem##_png, (int) resources::stem##_png_size }, \
                                 { resources::stem##125_png, (int) resources::stem##125_png_size }, \
                                 { resources::stem##150_png, (int) resources::stem##150_png_size } }, \
                               { c1, c2, c3 } };
TIRNEL_SET (pushButtonPressed, 10, 13, 15)
TIRNEL_SET (pushButtonNormal, 10, 13, 15)
TIRNEL_SET (pushButtonYellow, 10, 13, 15)
TIRNEL_SET (field, 10, 13, 15)
TIRNEL_SET (toggleOn, 10, 13, 15)
TIRNEL_SET (toggleOff, 10, 13, 15)
TIRNEL_SET (squareButtonOn, 10, 13, 15)
TIRNEL_SET (squareButtonOff, 10, 13, 15)
TIRNEL_SET (medButtonOn, 10, 13, 15)
TIRNEL_SET (medButtonOff, 10, 13, 15)
TIRNEL_SET (medButtonBigTypoOn, 10, 13, 15)
TIRNEL_SET (bigButtonOn, 10, 13, 15)
TIRNEL_SET (bigButtonOff, 10, 13, 15)
TIRNEL_SET (shapeLowShelfNormal, 0, 0, 0)
TIRNEL_SET (shapeLowShelfDown, 0, 0, 0)
TIRNEL_SET (shapeBellNormal, 0, 0, 0)
TIRNEL_SET (shapeBellDown, 0, 0, 0)
TIRNEL_SET (shapeHighShelfNormal, 0, 0, 0)
TIRNEL_SET (shapeHighShelfDown, 0, 0, 0)
TIRNEL_SET (wideHandleSelected, 0, 0, 0)
TIRNEL_SET (wideHandleUnselected, 0, 0, 0)
TIRNEL_SET (handleAtlasLowShelf, 0, 0, 0)
TIRNEL_SET (handleAtlasBell, 0, 0, 0)
TIRNEL_SET (handleAtlasHighShelf, 0, 0, 0)
TIRNEL_SET (background, 0, 0, 0)
TIRNEL_SET (backgroundLower, 0, 0, 0)
TIRNEL_SET (smartPanelFrame, 0, 0, 0)
#undef TIRNEL_SET

const EmbeddedResource knobCentre { resources::knobCentre_png, (int) resources::knobCentre_png_size };
const EmbeddedResource knobTexture { resources::knobTexture_png, (int) resources::knobTexture_png_size };

// The names are typed by hand beside the pointers, so a new set needs its own row here as well as
// its TIRNEL_SET line. The two knob bitmaps have no scale variants and are not listed.
const NamedSet allSets[] = {
    { "pushButtonPressed", &pushButtonPressed },   { "pushButtonNormal", &pushButtonNormal },
    { "pushButtonYellow", &pushButtonYellow },     { "field", &field },
    { "toggleOn", &toggleOn },                     { "toggleOff", &toggleOff },
    { "squareButtonOn", &squareButtonOn },         { "squareButtonOff", &squareButtonOff },
    { "medButtonOn", &medButtonOn },               { "medButtonOff", &medButtonOff },
    { "medButtonBigTypoOn", &medButtonBigTypoOn }, { "bigButtonOn", &bigButtonOn },
    { "bigButtonOff", &bigButtonOff },             { "shapeLowShelfNormal", &shapeLowShelfNormal },
    { "shapeLowShelfDown", &shapeLowShelfDown },   { "shapeBellNormal", &shapeBellNormal },
    { "shapeBellDown", &shapeBellDown },           { "shapeHighShelfNormal", &shapeHighShelfNormal },
    { "shapeHighShelfDown", &shapeHighShelfDown }, { "wideHandleSelected", &wideHandleSelected },
    { "wideHandleUnselected", &wideHandleUnselected }, { "handleAtlasLowShelf", &handleAtlasLowShelf },
    { "handleAtlasBell", &handleAtlasBell },       { "handleAtlasHighShelf", &handleAtlasHighShelf },
    { "background", &background },                 { "backgroundLower", &backgroundLower },
    { "smartPanelFrame", &smartPanelFrame },
};
// Taken from the array, so it follows when a row is added.
const int numSets = (int) (sizeof (allSets) / sizeof (allSets[0]));
} // namespace images

namespace paths
{
// Holds a path in JUCE's binary form, not a picture, so it is read by loadReleaseGlyph and not by
// loadImage.
const EmbeddedResource releaseGlyph { resources::releaseGlyph_bin, (int) resources::releaseGlyph_bin_size };

// Parses the bytes anew on each call and returns a path of the caller's own, which it may
// transform freely.
juce::Path loadReleaseGlyph()
{
    juce::Path p;
    p.loadPathFromData (releaseGlyph.data, (size_t) releaseGlyph.size);
    return p;
}
} // namespace paths
} // namespace vantrel
