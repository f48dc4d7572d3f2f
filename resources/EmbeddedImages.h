// The embedded bitmaps by role, each in its three variants (user-interface scale 1.0, 1.25, 1.5)
// with the slice caps that go with each variant. A painter picks the variant by the exact scale:
// 1.25 and 1.5 select their own, every other value (NaN included) the 1.0 artwork.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vantrel
{
struct EmbeddedResource
{
    const void* data = nullptr;
    int size = 0;

    // Decoded once through JUCE's image cache (keyed by the data pointer).
    juce::Image loadImage() const;
};

// 0 for the 1.0 artwork, 1 for 1.25, 2 for 1.5.
int scaleVariantIndex (float scale) noexcept;

struct ImageVariants
{
    EmbeddedResource variants[3];
    int caps[3] = { 0, 0, 0 }; // slice caps in image pixels, per variant

    const EmbeddedResource& forScale (float scale) const noexcept { return variants[scaleVariantIndex (scale)]; }
    int capForScale (float scale) const noexcept { return caps[scaleVariantIndex (scale)]; }
    juce::Image imageForScale (float scale) const { return forScale (scale).loadImage(); }
};

namespace images
{
// Push-button bodies 76x26 / 95x33 / 114x39, caps 10 / 13 / 15.
extern const ImageVariants pushButtonPressed, pushButtonNormal, pushButtonYellow;
// The dark glass strip behind labels and combo boxes, 55x21 / 68x26 / 82x31.
extern const ImageVariants field;
// Toggle bodies 55x21 / 69x26 / 83x32.
extern const ImageVariants toggleOn, toggleOff;
// Square bodies 26x26 / 33x33 / 39x39 (also the image toggle's on and off images).
extern const ImageVariants squareButtonOn, squareButtonOff;
// Medium bodies 55x40 / 69x50 / 83x60, and the on body for big type.
extern const ImageVariants medButtonOn, medButtonOff, medButtonBigTypoOn;
// Big bodies 48x64 / 60x80 / 72x96.
extern const ImageVariants bigButtonOn, bigButtonOff;
// Filter-shape buttons 42x26 / 53x33 / 63x39: normal (dark) and down (blue) per shape.
extern const ImageVariants shapeLowShelfNormal, shapeLowShelfDown, shapeBellNormal, shapeBellDown,
    shapeHighShelfNormal, shapeHighShelfDown;
// Wide-band handle 23x25 / 29x32 / 35x38.
extern const ImageVariants wideHandleSelected, wideHandleUnselected;
// Band-handle atlases 320x440 / 400x550 / 480x660: 8 columns x 11 rows of square tiles.
extern const ImageVariants handleAtlasLowShelf, handleAtlasBell, handleAtlasHighShelf;
// Editor background (nine slices) 830x570 / 1038x713 / 1245x855 and its lower panel
// 532x148 / 666x183 / 801x220.
extern const ImageVariants background, backgroundLower;
// Frame of the smart-operations plot 368x178 / 460x223 / 552x267.
extern const ImageVariants smartPanelFrame;

// Knob centre highlight 200x200 and surface texture 800x800 (one size each).
extern const EmbeddedResource knobCentre, knobTexture;

// Every image set above, for walks over the whole artwork.
struct NamedSet
{
    const char* name;
    const ImageVariants* set;
};
extern const NamedSet allSets[];
extern const int numSets;
} // namespace images

namespace paths
{
// The release-type glyph of the image toggle, in JUCE's binary path format.
extern const EmbeddedResource releaseGlyph;
juce::Path loadReleaseGlyph();
} // namespace paths
} // namespace vantrel
