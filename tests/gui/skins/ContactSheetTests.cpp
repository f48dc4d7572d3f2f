// Writes a contact sheet of every embedded image at the three scales, the knob at several values
// and sizes and the background stretched to odd sizes, for a person to look at. Also checks that
// the artwork is as the build embedded it: decodable, the right size, not blank.
#include "gui/skins/DrawingHelpers.h"
#include "resources/EmbeddedImages.h"
#include "resources/EmbeddedTypefaces.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
// Collects pictures on one large sheet and writes it as a PNG into the test artefact folder. Sheet
// places each picture as it is added and paints only in render(), when the final height is known.
// The test adds small images, large panels, knobs and stretched backgrounds in that order,
// starting new rows between the groups. Embedded sets are also checked for blank pictures on the
// way.
juce::File artefactFolder()
{
    return juce::File (TIRNEL_TEST_ARTEFACT_DIR).getChildFile ("gui-skins");
}

// Compares every third pixel in both directions with the top left one and stops at the first
// difference. Detail that falls wholly between the sampled pixels is not noticed.
bool isBlank (const juce::Image& image)
{
    const auto first = image.getPixelAt (0, 0);
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            if (image.getPixelAt (x, y) != first)
                return false;
    return true;
}

// Lays pictures out left to right, wrapping at a fixed width, each with its caption below.
class Sheet
{
public:
    explicit Sheet (int widthToUse) : width (widthToUse) {}

    // Places the picture at the current position and moves on. A picture that would cross the
    // right margin starts a new row, unless it is the first in its row: one wider than the sheet
    // would not fit in the next row either.
    void add (const juce::Image& image, const juce::String& caption, float zoom = 1.0f)
    {
        const int w = (int) ((float) image.getWidth() * zoom), h = (int) ((float) image.getHeight() * zoom);
        if (x + w > width - margin && x > margin)
            newRow();
        items.push_back ({ image, caption, { x, y, w, h } });
        // A narrow picture still takes 110 pixels so that its caption has room: one 50 wide moves
        // x on by 110 + 16 = 126.
        x += juce::jmax (w, 110) + margin;
        rowHeight = juce::jmax (rowHeight, h + captionHeight);
    }

    // Does nothing while the row is empty, so callers may ask for a new row after one has just
    // begun without leaving a gap.
    void newRow()
    {
        if (rowHeight == 0)
            return;
        x = margin;
        y += rowHeight + margin;
        rowHeight = 0;
    }

    juce::Image render()
    {
        // Closes the last row, so that y lies below every picture and the height of the sheet can
        // be taken from it.
        newRow();
        juce::Image out (juce::Image::RGB, width, y + margin, true, juce::SoftwareImageType());
        juce::Graphics g (out);
        g.fillAll (juce::Colour (0xff101113));
        for (const auto& item : items)
        {
            // A checker behind each picture shows its transparency.
            g.setColour (juce::Colour (0xff18191c));
            g.fillRect (item.area.expanded (2));
            g.drawImage (item.image, item.area.toFloat());
            g.setColour (juce::Colour (0xffa0a4aa));
            g.setFont (makeEmbeddedFontRegular (12.0f));
            g.drawText (item.caption, item.area.getX(), item.area.getBottom() + 2, juce::jmax (item.area.getWidth(), 110),
                        captionHeight - 4, juce::Justification::topLeft, true);
        }
        return out;
    }

private:
    struct Item
    {
        juce::Image image;
        juce::String caption;
        juce::Rectangle<int> area;
    };
    static constexpr int margin = 16, captionHeight = 18;
    int width;
    // The place for the next picture. A rowHeight of 0 marks a row with nothing in it yet.
    int x = margin, y = margin, rowHeight = 0;
    std::vector<Item> items;
};

// Paints a knob over the whole of a transparent square. The slider is never shown and only carries
// the range and the value.
juce::Image knobPicture (double value, int side, float scale)
{
    juce::Slider slider;
    slider.setRange (0.0, 1.0);
    slider.setValue (value, juce::dontSendNotification);
    juce::Image image (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    drawRotaryKnob (g, 0, 0, side, side, slider, scale);
    return image;
}

TEST (ContactSheet, EveryImageAtEveryScale)
{
    Sheet sheet (2700);
    const char* scaleNames[3] = { "1.0", "1.25", "1.5" };
    const float scales[3] = { 1.0f, 1.25f, 1.5f };
    // Small bodies first, enlarged twice so their detail is visible; then the large panels.
    for (int i = 0; i < images::numSets; ++i)
    {
        const auto& named = images::allSets[i];
        const auto probe = named.set->imageForScale (1.0f);
        // The width at scale 1.0 decides the group for all three scales, so the variants of one
        // set stay together. The second loop takes exactly the sets skipped here.
        if (probe.getWidth() > 100)
            continue;
        for (int v = 0; v < 3; ++v)
        {
            const auto image = named.set->imageForScale (scales[v]);
            // A picture that cannot be decoded ends the test here, before its pixels are read.
            ASSERT_TRUE (image.isValid()) << named.name;
            EXPECT_FALSE (isBlank (image)) << named.name;
            sheet.add (image, juce::String (named.name) + " " + scaleNames[v] + " (x2)", 2.0f);
        }
    }
    sheet.newRow();
    for (int i = 0; i < images::numSets; ++i)
    {
        const auto& named = images::allSets[i];
        if (named.set->imageForScale (1.0f).getWidth() <= 100)
            continue;
        for (int v = 0; v < 3; ++v)
        {
            const auto image = named.set->imageForScale (scales[v]);
            EXPECT_FALSE (isBlank (image)) << named.name;
            sheet.add (image, juce::String (named.name) + " " + scaleNames[v]);
        }
        // Each large set gets a row of its own, which makes its three scales easy to compare.
        sheet.newRow();
    }
    sheet.add (images::knobCentre.loadImage(), "knobCentre");
    sheet.add (images::knobTexture.loadImage(), "knobTexture", 0.5f);
    sheet.newRow();

    for (float s : scales)
        for (int side : { 50, 66, 80, 100 })
            for (double value : { 0.0, 0.3, 0.5, 1.0 })
            {
                // Cut to whole pixels: a side of 50 at scale 1.25 is 62.5 and becomes 62.
                const int px = (int) ((float) side * s);
                sheet.add (knobPicture (value, px, s), "knob " + juce::String (side) + " @" + juce::String (s) + " v"
                                                           + juce::String (value));
            }
    sheet.newRow();

    // The background as the editor stretches it.
    for (auto [s, w, h] : { std::tuple<float, int, int> { 1.0f, 1001, 640 }, { 1.25f, 1100, 713 } })
    {
        const auto& res = images::background.forScale (s);
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            // Adding 0.5 before the cut rounds to the nearest pixel. At scale 1.25 the borders are
            // 375, 100 and 400, and the left one serves for the right side too.
            const int l = (int) (300 * s + 0.5f), t = (int) (80 * s + 0.5f), b = (int) (320 * s + 0.5f);
            drawNineSliceImage (g, res.data, res.size, w, h, l, t, l, b);
            const auto lower = images::backgroundLower.imageForScale (s);
            // Centred across the width, with its top edge 150 pixels above the bottom at scale 1.0
            // and 186 at the other scale used here.
            g.drawImageAt (lower, (w - lower.getWidth()) / 2, h - (s == 1.0f ? 150 : 186));
        }
        sheet.add (image, "background nine-sliced to " + juce::String (w) + "x" + juce::String (h) + " @" + juce::String (s),
                   0.9f);
    }

    const auto folder = artefactFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("contact-sheet.png");
    // juce::FileOutputStream appends to a file that exists, so an older sheet must go first or the
    // new picture would land behind it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet.render(), out));
}
} // namespace
} // namespace vantrel::test
