// The lookup of embedded resources by name, and a walk over every name the editor asks for.
#include "resources/BinaryResources.h"
#include "resources/EmbeddedImages.h"
#include "framework/processor/ShortOfMemoryNote.h"
#include "tests/support/AddressSpaceLimit.h"

#include "ResourceDocuments.h"
#include "ResourceImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace vantrel::test
{
namespace
{
// Tests the lookup that turns a resource name into a pointer and a length, and the images, path
// and preset document built on such data. The name hash and the refused names come first, then
// documents and typefaces, then each image set at three scales. For the images, the lookup by name
// and the variant tables must lead to the same bytes, which are also decoded and measured. The
// out-of-memory case runs in a child process, because its memory limit would otherwise stay in
// force for the tests after it.
TEST (NamedResources, HashIsTheThirtyOneMultiplierOverSignedBytes)
{
    // Each step multiplies by 31 and adds the next byte: 97, then 97 * 31 + 98 = 3105, then 3105 *
    // 31 + 99 = 96354.
    EXPECT_EQ (resourceNameHash ("abc"), 96354u);
    EXPECT_EQ (resourceNameHash (""), 0u);
    // Bytes from 0x80 count negative: "\xe9" is -23, so the hash wraps below zero.
    EXPECT_EQ (resourceNameHash ("\xe9"), (std::uint32_t) -23);
    // 31 * 97 = 3007, less 23 gives 2984. Plain char is unsigned on some platforms, where a hash
    // without an explicit signed conversion would give another value.
    EXPECT_EQ (resourceNameHash ("a\xe9"), 31u * 97u + (std::uint32_t) -23);
}

TEST (NamedResources, UnknownNullAndEmptyNamesGiveNothing)
{
    // The cast gives the list a single element type. The last two names show that the match is
    // exact: the "_png" ending is required, and in lower case.
    for (const char* name : { (const char*) nullptr, "", "help_json", "defaultHelp_json", "authors_txt",
                              "pushButtonNormal", "pushButtonNormal_PNG" })
    {
        // Starts at a value no failed lookup may leave behind, so the check for 0 proves that the
        // lookup writes the size even when it finds nothing.
        int size = 1234;
        EXPECT_EQ (getNamedResource (name, size), nullptr) << (name != nullptr ? name : "(null)");
        EXPECT_EQ (size, 0);
    }
}

TEST (NamedResources, DocumentsAndTypefacesAreFoundWithTheirExactLength)
{
    struct Case
    {
        const char* name;
        const unsigned char* data;
        std::size_t size;
    };
    const Case cases[] = {
        { "OpenSansRegular_ttf", resources::OpenSansRegular_ttf, resources::OpenSansRegular_ttf_size },
        { "OpenSansSemibold_ttf", resources::OpenSansSemibold_ttf, resources::OpenSansSemibold_ttf_size },
        { "helpFramework_xml", resources::helpFramework_xml, resources::helpFramework_xml_size },
        { "helpProduct_xml", resources::helpProduct_xml, resources::helpProduct_xml_size },
        { "factoryPresets_xml", resources::factoryPresets_xml, resources::factoryPresets_xml_size },
        { "releaseGlyph_bin", resources::releaseGlyph_bin, resources::releaseGlyph_bin_size },
        { "knobCentre_png", resources::knobCentre_png, resources::knobCentre_png_size },
        { "knobTexture_png", resources::knobTexture_png, resources::knobTexture_png_size },
    };
    for (const auto& c : cases)
    {
        int size = 0;
        // Compares addresses, not contents: the lookup must hand out the embedded array itself
        // rather than a copy.
        EXPECT_EQ (getNamedResource (c.name, size), (const char*) c.data) << c.name;
        EXPECT_EQ ((std::size_t) size, c.size) << c.name;
        // Two sizes of 0 would pass the comparison above, so an empty resource is caught here.
        EXPECT_GT (size, 0) << c.name;
    }
    // The icon face is reachable only through its array.
    int size = 0;
    EXPECT_EQ (getNamedResource ("FontAwesome", size), nullptr);
}

// The pixel sizes the skins, the editor and the panel expect, per image set and variant.
struct ExpectedSet
{
    const char* name;
    // Indexed by variant, as are the heights: 0 for scale 1, 1 for 1.25 and 2 for 1.5.
    int w[3];
    int h[3];
};

// The larger sizes are written out because they do not follow from the first by one rounding rule:
// at 1.25 a width of 55 becomes 68 for "field" but 69 for "toggleOn".
const ExpectedSet expectedSets[] = {
    { "pushButtonPressed", { 76, 95, 114 }, { 26, 33, 39 } },
    { "pushButtonNormal", { 76, 95, 114 }, { 26, 33, 39 } },
    { "pushButtonYellow", { 76, 95, 114 }, { 26, 33, 39 } },
    { "field", { 55, 68, 82 }, { 21, 26, 31 } },
    { "toggleOn", { 55, 69, 83 }, { 21, 26, 32 } },
    { "toggleOff", { 55, 69, 83 }, { 21, 26, 32 } },
    { "squareButtonOn", { 26, 33, 39 }, { 26, 33, 39 } },
    { "squareButtonOff", { 26, 33, 39 }, { 26, 33, 39 } },
    { "medButtonOn", { 55, 69, 83 }, { 40, 50, 60 } },
    { "medButtonOff", { 55, 69, 83 }, { 40, 50, 60 } },
    { "medButtonBigTypoOn", { 55, 69, 83 }, { 40, 50, 60 } },
    { "bigButtonOn", { 48, 60, 72 }, { 64, 80, 96 } },
    { "bigButtonOff", { 48, 60, 72 }, { 64, 80, 96 } },
    { "shapeLowShelfNormal", { 42, 53, 63 }, { 26, 33, 39 } },
    { "shapeLowShelfDown", { 42, 53, 63 }, { 26, 33, 39 } },
    { "shapeBellNormal", { 42, 53, 63 }, { 26, 33, 39 } },
    { "shapeBellDown", { 42, 53, 63 }, { 26, 33, 39 } },
    { "shapeHighShelfNormal", { 42, 53, 63 }, { 26, 33, 39 } },
    { "shapeHighShelfDown", { 42, 53, 63 }, { 26, 33, 39 } },
    { "wideHandleSelected", { 23, 29, 35 }, { 25, 32, 38 } },
    { "wideHandleUnselected", { 23, 29, 35 }, { 25, 32, 38 } },
    { "handleAtlasLowShelf", { 320, 400, 480 }, { 440, 550, 660 } },
    { "handleAtlasBell", { 320, 400, 480 }, { 440, 550, 660 } },
    { "handleAtlasHighShelf", { 320, 400, 480 }, { 440, 550, 660 } },
    { "background", { 830, 1038, 1245 }, { 570, 713, 855 } },
    { "backgroundLower", { 532, 666, 801 }, { 148, 183, 220 } },
    { "smartPanelFrame", { 368, 460, 552 }, { 178, 223, 267 } },
};

TEST (NamedResources, EveryImageExistsAtEveryScaleWithItsSize)
{
    // The names in the table are distinct and each is looked up below, so equal counts also prove
    // that no image set is left out of the table.
    ASSERT_EQ (images::numSets, (int) std::size (expectedSets));
    // Runs parallel to scales and to the variant index, giving for example "field_png",
    // "field125_png" and "field150_png".
    const char* suffix[3] = { "", "125", "150" };
    const float scales[3] = { 1.0f, 1.25f, 1.5f };
    for (const auto& expected : expectedSets)
    {
        const images::NamedSet* found = nullptr;
        for (int i = 0; i < images::numSets; ++i)
            if (juce::String (images::allSets[i].name) == expected.name)
                found = &images::allSets[i];
        // Must stop the test here, since found is dereferenced for each variant below.
        ASSERT_NE (found, nullptr) << expected.name;
        for (int v = 0; v < 3; ++v)
        {
            const auto name = juce::String (expected.name) + suffix[v] + "_png";
            int size = 0;
            const char* data = getNamedResource (name.toRawUTF8(), size);
            ASSERT_NE (data, nullptr) << name;
            EXPECT_EQ (data, found->set->variants[v].data) << name;
            EXPECT_EQ (size, found->set->variants[v].size) << name;
            // Goes through the choice by scale rather than by index, so the size checks also show
            // that scale v leads to variant v.
            const auto image = found->set->imageForScale (scales[v]);
            ASSERT_TRUE (image.isValid()) << name;
            EXPECT_EQ (image.getWidth(), expected.w[v]) << name;
            EXPECT_EQ (image.getHeight(), expected.h[v]) << name;
        }
    }
    // A rectangle made from two numbers has its origin at 0, 0, as an image's bounds do, so this
    // compares width and height. An image that failed to load has empty bounds and fails too.
    EXPECT_EQ (images::knobCentre.loadImage().getBounds(), juce::Rectangle<int> (200, 200));
    EXPECT_EQ (images::knobTexture.loadImage().getBounds(), juce::Rectangle<int> (800, 800));
}

// An image whose pixels do not fit is not decoded, and a note says why for the product to say.
TEST (NamedResources, AnImageThatDoesNotFitIsLeftOutAndNoted)
{
    if (kAddressSpaceIsShadowed)
        GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
    // In this style the child starts the test program afresh instead of continuing from a fork, so
    // memory that earlier tests left in the heap does not help the decode.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The child gets 1,048,576 bytes of headroom, while 800 by 800 pixels take 1,920,000 bytes
    // even at three bytes each. It exits with 0 if the image is null, the note has the expected
    // words and a second take returns null, which shows that taking a note clears it. The direct
    // exit skips static destructors, which would otherwise run under the limit.
    EXPECT_EXIT (
        {
            limitAddressSpace (std::size_t (1) << 20);
            const bool leftOut = images::knobTexture.loadImage().isNull();
            const char* note = takeShortOfMemoryNote();
            const bool noted = note != nullptr && std::strstr (note, "Not enough memory") != nullptr;
            std::_Exit (leftOut && noted && takeShortOfMemoryNote() == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST (NamedResources, VariantIsChosenByTheExactScale)
{
    struct Case
    {
        float scale;
        int index;
    };
    // 1.25 and 1.5 are exact in binary, so plain equality can find them. Everything else falls
    // back to index 0: the next float above 1.25, a scale beyond the largest variant, a negative
    // one, and NaN, which equals nothing.
    const Case cases[] = { { 1.0f, 0 }, { 1.25f, 1 }, { 1.5f, 2 }, { 1.2f, 0 }, { 1.2500001f, 0 }, { 2.0f, 0 },
                           { 0.0f, 0 }, { std::nanf (""), 0 }, { -1.25f, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (scaleVariantIndex (c.scale), c.index) << c.scale;
    // The cap follows the chosen variant, not the scale itself: 1.1 has no variant of its own and
    // gets the cap of index 0.
    EXPECT_EQ (images::toggleOn.capForScale (1.25f), 13);
    EXPECT_EQ (images::toggleOn.capForScale (1.1f), 10);
    EXPECT_EQ (images::bigButtonOn.imageForScale (1.5f).getWidth(), 72);
}

TEST (NamedResources, ReleaseGlyphIsAPathThatFillsSomething)
{
    const auto glyph = paths::loadReleaseGlyph();
    EXPECT_FALSE (glyph.isEmpty());
    // A path can be non-empty and still enclose nothing, as a single horizontal line has no
    // height, so both extents are checked.
    EXPECT_GT (glyph.getBounds().getWidth(), 5.0f);
    EXPECT_GT (glyph.getBounds().getHeight(), 5.0f);
}

TEST (NamedResources, FactoryPresetDocumentIsTheProductsOwn)
{
    int size = 0;
    const char* data = getNamedResource ("factoryPresets_xml", size);
    ASSERT_NE (data, nullptr);
    const auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
    // Null here means that the text is not well-formed XML; the root's tag can be read only after
    // this check.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "presets");
}
} // namespace
} // namespace vantrel::test
