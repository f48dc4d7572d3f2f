// What each skin draws, recorded through a graphics context that keeps every fill, image and text:
// colours, rectangles, fonts and states where the skins fix them exactly.
#include "gui/skins/CustomButtonSkins.h"
#include "gui/skins/CustomLabelSliderSkins.h"
#include "gui/skins/IconGlyph.h"
#include "gui/skins/LookAndFeelContextMenu.h"
#include "gui/skins/LookAndFeelOverlay.h"
#include "gui/skins/LookAndFeelToolbar.h"
#include "gui/skins/OverlayButtonSkins.h"
#include "gui/skins/OverlaySkinVariants.h"
#include "gui/skins/SkinColourTables.h"
#include "gui/skins/SmartActionLF.h"
#include "resources/EmbeddedTypefaces.h"
#include "tests/gui/skins/RecordingContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace vantrel::test
{
namespace
{
using R = Recorded;

// Runs the painter at once against a fresh context, so the lambdas may capture locals by reference
// and no state carries over from one recording to the next. The records come back in drawing
// order, which lets the tests tell a shadow from the text painted over it.
std::vector<Recorded> record (const std::function<void (juce::Graphics&)>& paint)
{
    RecordingContext context;
    {
        juce::Graphics g (context);
        paint (g);
    }
    return context.records;
}

// Returns copies, so the argument may be the temporary that record() gives back. The order within
// the kind is kept; indices in the result therefore count only records of that kind.
std::vector<Recorded> only (const std::vector<Recorded>& records, R::Kind kind)
{
    std::vector<Recorded> out;
    for (const auto& r : records)
        if (r.kind == kind)
            out.push_back (r);
    return out;
}

// Builds a button without a parent or window. The button does not own the skin, so the skin must
// be declared before it and outlive it. Hover and press are not set here: the tests pass them
// straight to the skin's drawing methods, while the toggle and enabled states are read from the
// button.
template <typename ButtonType>
std::unique_ptr<ButtonType> makeButton (juce::LookAndFeel& lf, const juce::String& text, int w, int h, bool on = false,
                                        bool enabled = true)
{
    auto b = std::make_unique<ButtonType> (text);
    b->setLookAndFeel (&lf);
    b->setBounds (0, 0, w, h);
    b->setToggleState (on, juce::dontSendNotification);
    b->setEnabled (enabled);
    return b;
}

// As makeButton, for labels. The skin must outlive the label here too.
std::unique_ptr<juce::Label> makeLabel (juce::LookAndFeel& lf, const juce::String& text, int w, int h, bool editable = false,
                                        bool enabled = true)
{
    auto l = std::make_unique<juce::Label> ("label", text);
    l->setLookAndFeel (&lf);
    l->setBounds (0, 0, w, h);
    // The second argument allows editing by double click, which is enough for the label to count
    // as editable. No editor is opened, so the skins are asked to draw the resting label.
    l->setEditable (false, editable);
    l->setEnabled (enabled);
    return l;
}

// Compares the four numbers separately with a tolerance of a hundredth of a pixel, which absorbs
// float rounding but not a shift of half a pixel. The caller's text names the rectangle that
// failed.
void expectRect (juce::Rectangle<float> actual, juce::Rectangle<float> expected, const char* what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 0.01f) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), 0.01f) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 0.01f) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 0.01f) << what;
}
} // namespace

TEST (SkinColourTables, VariantsDifferOnlyInTheirRows)
{
    // The grey field skin changes one colour of the main-control skin.
    int differing = 0;
    // Rows are compared by position, so this relies on both tables listing their ids in the same
    // order. The checks inside the branch then pin down which id differs and its grey value.
    for (size_t i = 0; i < skinTables::custom.size(); ++i)
        if (skinTables::custom[i].argb != skinTables::grey[i].argb)
        {
            ++differing;
            EXPECT_EQ (skinTables::grey[i].id, (juce::uint32) juce::TextButton::textColourOffId);
            EXPECT_EQ (skinTables::grey[i].argb, 0xff666666u);
        }
    EXPECT_EQ (differing, 1);

    // The bubble keeps the overlay's label colour; the text-editor skin changes it.
    LfBubbleTextEditor bubble;
    LfTextEditor editor;
    LookAndFeelOverlay overlay;
    // Compared with a live overlay skin instead of a literal, so the check holds for whatever
    // colour the overlay's table gives.
    EXPECT_EQ (bubble.findColour (juce::Label::textColourId), overlay.findColour (juce::Label::textColourId));
    EXPECT_EQ (editor.findColour (juce::Label::textColourId).getARGB(), 0xff111111u);
    EXPECT_EQ (bubble.findColour (juce::TextEditor::textColourId).getARGB(), 0xff000000u);
    // Ids outside the short list keep the overlay's value.
    EXPECT_EQ (bubble.findColour (0x1004502).getARGB(), 0x20000000u);

    SmartActionLF smart;
    EXPECT_EQ (smart.findColour (juce::DocumentWindow::textColourId).getARGB(), 0xffffffffu);
    LookAndFeelToolbarSymbol symbol;
    EXPECT_EQ (symbol.findColour (juce::Toolbar::separatorColourId).getARGB(), 0x20000000u);
}

TEST (SkinMenus, ItemSizes)
{
    struct Case
    {
        juce::LookAndFeel* skin;
        float scale;
        bool separator;
        int standard;
        int width, height; // width -1: not checked
    };
    LookAndFeelContextMenu menu;
    LookAndFeelToolbar toolbar;
    SmartActionLF smart;
    LookAndFeelOverlay overlay;
    // Item heights in the 21-pixel skins follow 21 × scale, rounded: 26.25 gives 26 and 31.5 gives
    // 32. They ignore the standard height, as the row with 40 shows, while the overlay takes it
    // over (30) and falls back to 18 for zero. A separator is half the standard height, 25 / 2 =
    // 12, or 10 when none is given, whatever the scale.
    const Case cases[] = {
        { &menu, 1.0f, false, 0, -1, 21 },   { &menu, 1.25f, false, 0, -1, 26 },  { &menu, 1.5f, false, 0, -1, 32 },
        { &menu, 1.0f, false, 40, -1, 21 },  { &menu, 1.0f, true, 0, 50, 10 },    { &menu, 1.5f, true, 25, 50, 12 },
        { &toolbar, 1.0f, false, 0, -1, 21 }, { &toolbar, 1.25f, false, 12, -1, 26 }, { &toolbar, 1.5f, true, 25, 50, 12 },
        { &smart, 1.5f, false, 0, -1, 32 },  { &overlay, 1.0f, false, 30, -1, 30 }, { &overlay, 1.0f, false, 0, -1, 18 },
        { &overlay, 1.5f, true, 0, 75, 10 },
    };
    for (const auto& c : cases)
    {
        // The table holds plain LookAndFeel pointers, but scale lives in ScalableLookAndFeel. The
        // reference cast throws if a skin in the table is not scalable, so a wrong row fails at
        // once. The scale stays set on the shared skin, which is why each case writes its own.
        dynamic_cast<juce::ScalableLookAndFeel&> (*c.skin).scale = c.scale;
        int w = 0, h = 0;
        c.skin->getIdealPopupMenuItemSize ("Item", c.separator, c.standard, w, h);
        EXPECT_EQ (h, c.height) << c.scale << " " << c.standard;
        if (c.width >= 0)
        {
            EXPECT_EQ (w, c.width);
        }
    }
}

TEST (SkinMenus, Separators)
{
    // A 10-pixel context-menu separator: dark line in the fifth row, light one in the sixth.
    LookAndFeelContextMenu menu;
    // The first flag after the area marks the row as a separator; text and shortcut are empty
    // because the row shows neither. The lines arrive as plain rectangle fills.
    auto rows = only (record ([&] (juce::Graphics& g) {
                          menu.drawPopupMenuItem (g, { 0, 0, 100, 10 }, true, true, false, false, false, {}, {}, nullptr,
                                                  nullptr);
                      }),
                      R::rect);
    ASSERT_EQ (rows.size(), 2u);
    // An inset of 4 at both ends leaves 100 - 8 = 92 pixels, and the line sits just above the
    // middle of the 10-pixel row.
    expectRect (rows[0].bounds, { 4, 4, 92, 1 }, "dark line");
    EXPECT_EQ (rows[0].colour().getARGB(), 0x20000000u);
    expectRect (rows[1].bounds, { 4, 5, 92, 1 }, "light line");
    EXPECT_EQ (rows[1].colour().getARGB(), 0x10ffffffu);

    // The toolbar's separators are inset int(15.5 × scale): 19 at 1.25.
    LookAndFeelToolbar toolbar;
    toolbar.scale = 1.25f;
    rows = only (record ([&] (juce::Graphics& g) {
                     toolbar.drawPopupMenuItem (g, { 0, 0, 100, 10 }, true, true, false, false, false, {}, {}, nullptr,
                                                nullptr);
                 }),
                 R::rect);
    ASSERT_EQ (rows.size(), 2u);
    // 15.5 × 1.25 is 19.375, cut to 19; taken off both ends of 100 it leaves 62. Only the inset
    // grows with the scale, the line stays one pixel high.
    expectRect (rows[0].bounds, { 19, 4, 62, 1 }, "toolbar separator");
    EXPECT_EQ (rows[0].colour().getARGB(), 0x33000000u);
}

TEST (SkinMenus, RowsByState)
{
    struct Case
    {
        bool active, highlighted, ticked, subMenu;
    };
    LookAndFeelContextMenu menu;
    LookAndFeelToolbar toolbar;
    // Both menus must follow the same rules for geometry, opacity and number of shapes. Their
    // colours may differ, so the expected ones are looked up in the skin being drawn.
    for (auto* skin : std::initializer_list<juce::LookAndFeel*> { &menu, &toolbar })
        for (const auto c : { Case { true, false, false, false }, Case { true, true, false, false },
                              Case { false, false, true, false }, Case { true, false, false, true } })
        {
            const auto rec = record ([&] (juce::Graphics& g) {
                skin->drawPopupMenuItem (g, { 0, 0, 200, 21 }, false, c.active, c.highlighted, c.ticked, c.subMenu,
                                         "Save", "Ctrl+S", nullptr, nullptr);
            });
            const auto texts = only (rec, R::glyphs);
            // The name comes first and the shortcut second. The assertion stops the test here
            // because the checks below index both runs.
            ASSERT_EQ (texts.size(), 2u);
            EXPECT_EQ (texts[0].text, "Save");
            EXPECT_EQ (texts[1].text, "Ctrl+S");
            EXPECT_LE (texts[1].bounds.getRight(), 200.0f);
            const auto paths = only (rec, R::path);
            // A tick and a submenu arrow are one path each, and the highlight is a rectangle, so
            // counting by kind tells them apart. The plain row must give neither.
            EXPECT_EQ (paths.size(), (c.ticked ? 1u : 0u) + (c.subMenu ? 1u : 0u));
            const auto fills = only (rec, R::rect);
            EXPECT_EQ (fills.size(), c.highlighted ? 1u : 0u);
            if (c.highlighted)
            {
                // The row of 200 × 21 drawn in by one pixel on each side: 198 × 19.
                expectRect (fills[0].bounds, { 1, 1, 198, 19 }, "highlight");
                EXPECT_EQ (fills[0].colour(), skin->findColour (juce::PopupMenu::highlightedBackgroundColourId));
                EXPECT_EQ (texts[0].colour(), skin->findColour (juce::PopupMenu::highlightedTextColourId));
            }
            // The fade of an inactive row is expected in the opacity, not in the colour's alpha,
            // and it must cover the tick as well as the text.
            EXPECT_FLOAT_EQ (texts[0].opacity, c.active ? 1.0f : 0.3f);
            for (const auto& p : paths)
                EXPECT_FLOAT_EQ (p.opacity, c.active ? 1.0f : 0.3f);
        }
}

TEST (ToolbarSkin, BodyShadesByState)
{
    LookAndFeelToolbar toolbar;
    // The body as drawn: a light rim on the left and top, a face lit from above, a darker outer edge
    // on the right and bottom; pressed it is darker, disabled faded and darker.
    struct Pixels
    {
        juce::Colour faceTop, faceMiddle, faceBottom, rim, edge, edgeBottom;
    };
    // Draws the same body twice. The recording gives the exact layer rectangles, and a real image
    // gives the blended pixels, since the recording context keeps a gradient's definition but not
    // the shades it produces.
    const auto paint = [&] (bool down, bool enabled) {
        auto b = makeButton<juce::ToggleButton> (toolbar, "x", 60, 24, false, enabled);
        const auto rec = only (record ([&] (juce::Graphics& g) { toolbar.drawToggleButton (g, *b, false, down); }), R::path);
        // Gtest's ASSERT macros cannot be used in a lambda that returns a value, so the size is
        // expected first and tested again before the indexing.
        EXPECT_EQ (rec.size(), 3u);
        if (rec.size() == 3u)
        {
            // The three rectangles overlap so that thin margins stay visible. The edge covers x 1
            // to 59, the rim 1 to 57 and the face 2 to 58. Column 1 therefore shows the rim and
            // column 58 only the edge; downwards, rim and face end at 23, so row 23 shows the edge
            // alone.
            expectRect (rec[0].bounds, { 1, 1, 58, 23 }, "outer edge");
            expectRect (rec[1].bounds, { 1, 1, 56, 22 }, "light rim");
            expectRect (rec[2].bounds, { 2, 2, 56, 21 }, "face");
            for (const auto& layer : rec)
                EXPECT_TRUE (layer.isGradient());
        }
        // The image starts out transparent, so the alpha read back is that of the body itself and
        // shows the fade of a disabled button.
        juce::Image image (juce::Image::ARGB, 60, 24, true);
        {
            // The Graphics lives in its own scope, so drawing has ended before the pixels are
            // read.
            juce::Graphics g (image);
            toolbar.drawToggleButton (g, *b, false, down);
        }
        // Left of the centred text.
        return Pixels { image.getPixelAt (8, 4), image.getPixelAt (8, 12), image.getPixelAt (8, 20),
                        image.getPixelAt (1, 12), image.getPixelAt (58, 12), image.getPixelAt (8, 23) };
    };
    const auto up = paint (false, true), pressed = paint (true, true), disabled = paint (false, false);
    for (const auto* p : { &up, &pressed })
    {
        EXPECT_EQ (p->faceMiddle.getAlpha(), 255);
        // Light from above means brightness must fall from row 4 over row 12 to row 20. The margin
        // of 0.02 rules out a flat face that passes through rounding.
        EXPECT_GT (p->faceTop.getBrightness(), p->faceMiddle.getBrightness() + 0.02f);
        EXPECT_GT (p->faceMiddle.getBrightness(), p->faceBottom.getBrightness() + 0.02f);
        EXPECT_GT (p->rim.getBrightness(), p->faceMiddle.getBrightness() + 0.05f);
        EXPECT_LT (p->edge.getBrightness(), p->faceMiddle.getBrightness());
        // The outer edge may be as dark as the foot of the face, hence the small allowance instead
        // of a strict order.
        EXPECT_LT (p->edgeBottom.getBrightness(), p->faceBottom.getBrightness() + 0.01f);
    }
    // Pressed: every part at 70 % of its brightness.
    for (const auto& [a, b] : { std::pair { up.faceMiddle, pressed.faceMiddle }, std::pair { up.rim, pressed.rim },
                                std::pair { up.edge, pressed.edge } })
        EXPECT_NEAR (b.getBrightness() / a.getBrightness(), 0.7f, 0.03f);
    // Disabled: drawn at half opacity, the face and rim at half their brightness under it.
    EXPECT_NEAR (disabled.faceMiddle.getFloatAlpha(), 0.5f, 0.02f);
    // Brightness is read apart from alpha, so it compares directly with the opaque button. The
    // alpha of 0.5 checked above needs the body faded as a whole: three stacked opaque fills, each
    // faded by itself, would add up to 1 - 0.5³ = 0.875.
    EXPECT_NEAR (disabled.faceMiddle.getBrightness() / up.faceMiddle.getBrightness(), 0.5f, 0.05f);
    EXPECT_NEAR (disabled.rim.getBrightness() / up.rim.getBrightness(), 0.5f, 0.05f);
}

TEST (ToolbarSkin, SymbolHeightsAndLetters)
{
    LookAndFeelToolbarSymbol symbol;
    struct Case
    {
        juce::String text;
        float scale, height;
    };
    // The height depends on the whole text. The arrow 0xf063 alone is 10 × scale, 0xf27e alone is
    // 13, and anything without a size of its own gets 12.4. Two arrows in one text fall in that
    // last group, so a skin that looked only at the first character would fail.
    const Case cases[] = { { iconGlyphText (0xf063), 1.0f, 10.0f }, { iconGlyphText (0xf063), 1.5f, 15.0f },
                           { iconGlyphText (0xf27e), 1.0f, 13.0f }, { iconGlyphText (0xf00c), 1.0f, 12.4f },
                           { iconGlyphText (0xf063) + iconGlyphText (0xf063), 1.0f, 12.4f } };
    for (const auto& c : cases)
    {
        symbol.scale = c.scale;
        auto b = makeButton<juce::ToggleButton> (symbol, c.text, 30, 24, true);
        const auto texts = only (record ([&] (juce::Graphics& g) { symbol.drawToggleButton (g, *b, false, false); }), R::glyphs);
        // First the dark copy, then the glyph itself; the differing fill keeps them in separate
        // runs. The button is on, so the second run must use the on colour.
        ASSERT_EQ (texts.size(), 2u);
        EXPECT_NEAR (texts[1].font.getHeight(), c.height, 1e-4f);
        EXPECT_EQ (texts[0].colour().getARGB(), 0x99000000u);
        EXPECT_EQ (texts[1].colour(), b->findColour (juce::TextButton::textColourOnId));
    }

    // A/B: the bright letter, the dim one and the shadows, enabled and not.
    LookAndFeelToolbarAB ab;
    LookAndFeelToolbarBA ba;
    for (bool enabled : { true, false })
        for (auto* skin : std::initializer_list<LookAndFeelToolbar*> { &ab, &ba })
        {
            // The button has no text of its own; the skin supplies both letters. The two skins
            // draw the same picture with the bright and dim roles exchanged.
            const bool aBright = skin == &ab;
            auto b = makeButton<juce::ToggleButton> (*skin, {}, 40, 24, false, enabled);
            const auto texts = only (record ([&] (juce::Graphics& g) { skin->drawToggleButton (g, *b, false, false); }), R::glyphs);
            // The order is A's shadow, A, B's shadow, B, so the odd indices are the letters and
            // the even ones their shadows.
            ASSERT_EQ (texts.size(), 4u);
            // A disabled button halves the alpha of each letter, 0xff to 0x80 and 0x7f to 0x40.
            // The opacity of 0.5 checked below comes on top, so the bright letter ends at about a
            // quarter of its strength.
            const auto bright = enabled ? 0xffffffffu : 0x80ffffffu, dim = enabled ? 0x7fffffffu : 0x40ffffffu;
            EXPECT_EQ (texts[0].text, "A");
            EXPECT_EQ (texts[1].colour().getARGB(), aBright ? bright : dim);
            EXPECT_EQ (texts[3].colour().getARGB(), aBright ? dim : bright);
            EXPECT_EQ (texts[0].colour().getARGB(), 0x55000000u);
            // A's shadow is shifted by one pixel only when A is the bright letter; otherwise it
            // lies exactly beneath. B's shadow is shifted in both skins.
            EXPECT_NEAR (texts[0].origin.x - texts[1].origin.x, aBright ? 1.0f : 0.0f, 1e-3f);
            EXPECT_NEAR (texts[2].origin.x - texts[3].origin.x, 1.0f, 1e-3f);
            EXPECT_NEAR (texts[3].origin.x - texts[1].origin.x, 10.0f, 1.5f); // "B" 2 × d right of "A"
            EXPECT_FLOAT_EQ (texts[1].opacity, enabled ? 1.0f : 0.5f);
        }
}

TEST (ToolbarSkin, ComboBoxHandsItsMenuColourToTheSkin)
{
    LookAndFeelToolbar toolbar;
    juce::ComboBox box;
    box.setLookAndFeel (&toolbar);
    box.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff102030));
    box.setBounds (0, 0, 100, 24);
    // The recording itself is thrown away; it only supplies a Graphics. What counts is the side
    // effect: drawing the box copies its popup background colour into the skin, where the menu's
    // drawing code can find it.
    record ([&] (juce::Graphics& g) { toolbar.drawComboBox (g, 100, 24, false, 0, 0, 0, 0, box); });
    EXPECT_EQ (toolbar.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff102030u);
    // Lets go of the skin before either object is destroyed.
    box.setLookAndFeel (nullptr);
}

TEST (SkinTooltips, BoundsPerSkin)
{
    LookAndFeelToolbar toolbar;
    toolbar.scale = 1.25f;
    // The size is measured with the skin's own layout, so the expected bounds follow the typeface
    // and the scale instead of fixed pixel numbers.
    const auto layout = toolbar.makeTooltipLayout ("Hello", juce::Colours::black);
    const auto r = toolbar.getTooltipBounds ("Hello", { 100, 200 }, { 0, 0, 10, 10 });
    // At 1.25 the tip starts 13 pixels right of and below the mouse, with 20 added to the text's
    // width and 10 to its height. The parent area of 10 × 10 lies far from that point, so the
    // result also shows that the tip is not pushed back into it.
    EXPECT_EQ (r, juce::Rectangle<int> (113, 213, (int) layout.getWidth() + 20, (int) layout.getHeight() + 10));

    LookAndFeelContextMenu menu;
    const auto ml = menu.makeTooltipLayout ("Hi", juce::Colours::black);
    // This skin ignores the mouse position and answers with a rectangle at the origin, so placing
    // the tip is left to the caller. The text gets 6 pixels in each direction.
    EXPECT_EQ (menu.getTooltipBounds ("Hi", { 300, 300 }, {}),
               juce::Rectangle<int> (0, 0, (int) (ml.getWidth() + 6.0f), (int) (ml.getHeight() + 6.0f)));

    LookAndFeelOverlay overlay;
    EXPECT_EQ (overlay.getTooltipBounds ("Hi", { 300, 300 }, {}).getPosition(), juce::Point<int> (0, 0));
}

TEST (OverlaySkin, ButtonBodyByState)
{
    LookAndFeelOverlay overlay;
    struct Case
    {
        bool highlighted, down, enabled;
        size_t layers;
        float height; // of the first layer
        juce::uint32 top;
    };
    // A raised button has one layer more than a pressed one and is a pixel shorter, 23 against 24.
    // The disabled row expects the same layers and the same top colour as the normal one, because
    // the fade is carried by the opacity alone.
    const Case cases[] = { { false, false, true, 4, 23, 0xffeaeaea }, { true, false, true, 4, 23, 0xfff9f9f9 },
                           { false, true, true, 3, 24, 0xffe7e7e7 }, { false, false, false, 4, 23, 0xffeaeaea } };
    for (const auto& c : cases)
    {
        auto b = makeButton<juce::TextButton> (overlay, "OK", 80, 24, false, c.enabled);
        const auto rec = record ([&] (juce::Graphics& g) { overlay.drawButtonBackground (g, *b, {}, c.highlighted, c.down); });
        const auto paths = only (rec, R::path);
        ASSERT_EQ (paths.size(), c.layers);
        expectRect (paths[0].bounds, { 0, 0, 80, c.height }, "shadow");
        EXPECT_EQ (paths[0].colour().getARGB(), 0x33000000u);
        ASSERT_TRUE (paths.back().isGradient());
        // Colour 0 is the first stop of the gradient, the shade at the top of the face. It is
        // where normal, highlighted and pressed buttons differ.
        EXPECT_EQ (paths.back().fill.gradient->getColour (0).getARGB(), c.top);
        // The face is inset by 2 on all sides of the first layer: 80 - 4 = 76 wide and 19 or 20
        // high.
        expectRect (paths.back().bounds, { 2, 2, 76, c.height - 4 }, "face");
        EXPECT_FLOAT_EQ (paths.back().opacity, c.enabled ? 1.0f : 0.5f);
    }

    // Text: white copy one pixel below, halved alpha when disabled, one pixel lower while down.
    for (bool enabled : { true, false })
        for (bool down : { false, true })
        {
            auto b = makeButton<juce::TextButton> (overlay, "OK", 80, 24, false, enabled);
            const auto texts = only (record ([&] (juce::Graphics& g) { overlay.drawButtonText (g, *b, false, down); }), R::glyphs);
            // Index 0 is the white copy and index 1 the text, in drawing order. Only the text
            // loses alpha when disabled; the white copy stays opaque.
            ASSERT_EQ (texts.size(), 2u);
            EXPECT_EQ (texts[0].colour().getARGB(), 0xffffffffu);
            EXPECT_EQ (texts[1].colour().getARGB(), enabled ? 0xff111111u : 0x80111111u);
            EXPECT_NEAR (texts[0].origin.y - texts[1].origin.y, 1.0f, 1e-3f);
            EXPECT_EQ (texts[1].text, "OK");
        }
    // The loop above compares the two copies within one drawing, which would not notice if both
    // stayed in place on a press. Here a raised and a pressed drawing are compared with each
    // other.
    auto b = makeButton<juce::TextButton> (overlay, "OK", 80, 24);
    const auto up = only (record ([&] (juce::Graphics& g) { overlay.drawButtonText (g, *b, false, false); }), R::glyphs);
    const auto pressed = only (record ([&] (juce::Graphics& g) { overlay.drawButtonText (g, *b, false, true); }), R::glyphs);
    EXPECT_NEAR (pressed[1].origin.y - up[1].origin.y, 1.0f, 1e-3f);
}

TEST (OverlaySkin, ToggleLabelAndAlert)
{
    LookAndFeelOverlay overlay;
    overlay.scale = 1.25f;
    // 14 × 1.25 = 17.5: the font height keeps its fraction, while the alert button height is a
    // whole number.
    EXPECT_FLOAT_EQ (overlay.getButtonFont().getHeight(), 17.5f);
    EXPECT_EQ (overlay.getAlertWindowButtonHeight(), 28);

    // The tick box always takes the highlighted face; a ticked one shows a black dot.
    overlay.scale = 1.0f;
    auto t = makeButton<juce::ToggleButton> (overlay, "Option", 120, 20, true);
    const auto rec = only (record ([&] (juce::Graphics& g) { overlay.drawToggleButton (g, *t, false, false); }), R::path);
    // The first four paths are the layers of a raised button body, with the face at index 3, and
    // the dot comes last. The highlighted argument is false here, yet the face must have the
    // highlighted top colour 0xfff9f9f9.
    ASSERT_EQ (rec.size(), 6u);
    EXPECT_EQ (rec[3].fill.gradient->getColour (0).getARGB(), 0xfff9f9f9u);
    EXPECT_EQ (rec[5].colour().getARGB(), 0xff000000u);
    expectRect (rec[5].bounds, { 6, 9, 5, 5 }, "dot: W − 12 × scale");

    // A label not being edited: text never squashed, a black frame whatever its outline says.
    auto label = makeLabel (overlay, "Text", 100, 20);
    // A colour the skin must not use. If the frame followed the label's outline it would come out
    // red.
    label->setColour (juce::Label::outlineColourId, juce::Colours::red);
    const auto lr = record ([&] (juce::Graphics& g) { overlay.drawLabel (g, *label); });
    // An outline reaches the context as a list of thin rectangles and is recorded as one entry
    // with their common bounds, so one frame is one record.
    const auto frames = only (lr, R::rectList);
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_EQ (frames[0].colour().getARGB(), 0xff000000u);
    expectRect (frames[0].bounds, { 0, 0, 100, 20 }, "frame");

    // Alert box: three shadow lines under the band at 1.0, four at any other scale.
    for (float s : { 1.0f, 1.25f })
    {
        overlay.scale = s;
        juce::TextLayout layout;
        // An empty layout is enough, since only the box's paths are counted. That makes 8 paths in
        // all at 1.0 and 9 at 1.25.
        const auto lines = only (record ([&] (juce::Graphics& g) { overlay.paintAlertBox (g, 300, 150, { 10, 50, 280, 60 }, layout); }),
                                 R::path);
        // Three rounded bodies, the band, then the lines (strokes become paths).
        EXPECT_EQ (lines.size(), (s == 1.0f ? 4u : 5u) + 4u) << s;
    }
}

TEST (OverlaySkinVariants, CheckboxSymbolAndBubble)
{
    // A ticked 15 × 15 box at 1.0: the check glyph centred in two 35 × 35 areas one pixel apart.
    LookAndFeelOverlayCheckbox checkbox;
    auto t = makeButton<juce::ToggleButton> (checkbox, {}, 40, 20, true);
    // The arguments after the size are ticked, enabled, highlighted and down. The skin is called
    // directly with the box's rectangle, so the button's own size of 40 × 20 does not decide where
    // the glyph lands.
    const auto texts = only (record ([&] (juce::Graphics& g) { checkbox.drawTickBox (g, *t, 0, 2, 15, 15, true, true, false, false); }),
                             R::glyphs);
    ASSERT_EQ (texts.size(), 2u);
    EXPECT_EQ (texts[0].colour().getARGB(), 0x22000000u);
    EXPECT_EQ (texts[1].colour().getARGB(), 0xff000000u);
    EXPECT_FLOAT_EQ (texts[1].font.getHeight(), 13.0f);
    EXPECT_NEAR (texts[0].bounds.getCentreX() - texts[1].bounds.getCentreX(), 1.0f, 1e-3f);
    EXPECT_NEAR (texts[0].bounds.getCentreY() - texts[1].bounds.getCentreY(), 1.0f, 1e-3f);
    // An area 35 wide starting at -9 has its centre at -9 + 17.5 = 8.5, one pixel right of the
    // centre of the 15-pixel box. The tolerance allows for the glyph's advance not being a whole
    // number.
    EXPECT_NEAR (texts[1].bounds.getCentreX(), -9.0f + 17.5f, 1.0f);
    // The toggle is still on here, so an empty result proves that the ticked argument decides and
    // not the button's state.
    const auto unticked = record ([&] (juce::Graphics& g) { checkbox.drawTickBox (g, *t, 0, 2, 15, 15, false, true, false, false); });
    EXPECT_TRUE (only (unticked, R::glyphs).empty());

    // A disabled check box fades once to 0.5: the body's own fade inside the toggle's adds nothing.
    auto disabled = makeButton<juce::ToggleButton> (checkbox, "Option", 120, 20, true, false);
    const auto faded = record ([&] (juce::Graphics& g) { checkbox.drawToggleButton (g, *disabled, false, false); });
    ASSERT_FALSE (faded.empty());
    // Nested layers multiply in the recording context, so a second fade would show up as 0.25.
    // Checking all records catches a part that was left out of the fade as well as one faded
    // twice.
    for (const auto& r : faded)
        EXPECT_FLOAT_EQ (r.opacity, 0.5f);

    // Icon toggles: arrows 10 × scale, anything else 11 × scale.
    LookAndFeelOverlaySymbol symbol;
    symbol.scale = 1.5f;
    // At 1.5 the arrow gives 10 × 1.5 = 15 and the cross 11 × 1.5 = 16.5. A single run also means
    // that this skin paints no shadow under the icon.
    for (auto [code, height] : { std::pair<juce::juce_wchar, float> { 0xf061, 15.0f }, { 0xf00d, 16.5f } })
    {
        auto b = makeButton<juce::ToggleButton> (symbol, iconGlyphText (code), 30, 30);
        const auto glyphs = only (record ([&] (juce::Graphics& g) { symbol.drawToggleButton (g, *b, false, false); }), R::glyphs);
        ASSERT_EQ (glyphs.size(), 1u);
        EXPECT_FLOAT_EQ (glyphs[0].font.getHeight(), height);
    }

    // The bubble draws black text whatever the label's colour or state, and frames it.
    LfBubbleTextEditor bubble;
    // Disabled and red at once: either property would change the drawn colour if the bubble took
    // it into account.
    auto label = makeLabel (bubble, "Help", 100, 20, false, false);
    label->setColour (juce::Label::textColourId, juce::Colours::red);
    const auto rec = record ([&] (juce::Graphics& g) { bubble.drawLabel (g, *label); });
    const auto lt = only (rec, R::glyphs);
    // One run means no shadow copy, unlike the labels of the other overlay skins tested below.
    ASSERT_EQ (lt.size(), 1u);
    EXPECT_EQ (lt[0].colour().getARGB(), 0xff000000u);
    EXPECT_FLOAT_EQ (lt[0].font.getHeight(), 15.0f);
    EXPECT_EQ (only (rec, R::rectList).size(), 1u);

    LfTextEditor editorSkin;
    editorSkin.scale = 1.5f;
    // 15 × 1.5 = 22.5. The label still has the bubble as its skin; the editor skin is asked
    // directly, so its own scale counts.
    EXPECT_FLOAT_EQ (editorSkin.getLabelFont (*label).getHeight(), 22.5f);
}

TEST (OverlayButtonSkins, TogglesLabelsAndTitles)
{
    LookAndFeelOverlayButton skin;
    struct Case
    {
        bool highlighted, on;
        juce::uint32 colour;
    };
    // A label is grey only when the button is neither on nor under the mouse. Either condition
    // alone is enough to turn it black, and the white copy beneath does not change.
    for (const auto c : { Case { true, false, 0xff000000 }, Case { false, false, 0xff999999 }, Case { false, true, 0xff000000 } })
    {
        auto b = makeButton<juce::ToggleButton> (skin, "Tab", 80, 24, c.on);
        const auto texts = only (record ([&] (juce::Graphics& g) { skin.drawToggleButton (g, *b, c.highlighted, false); }), R::glyphs);
        ASSERT_EQ (texts.size(), 2u);
        EXPECT_EQ (texts[0].colour().getARGB(), 0xffffffffu);
        EXPECT_EQ (texts[1].colour().getARGB(), c.colour);
    }

    // A disabled text button looks exactly like an enabled one.
    auto enabled = makeButton<juce::TextButton> (skin, "Go", 80, 24);
    auto disabled = makeButton<juce::TextButton> (skin, "Go", 80, 24, false, false);
    const auto a = only (record ([&] (juce::Graphics& g) { skin.drawButtonText (g, *enabled, false, false); }), R::glyphs);
    // The disabled button is also drawn as pressed, so this covers two things at once: being
    // disabled does not pale the text, and a press does not move it. The loop compares both the
    // white copy and the text.
    const auto d = only (record ([&] (juce::Graphics& g) { skin.drawButtonText (g, *disabled, false, true); }), R::glyphs);
    ASSERT_EQ (a.size(), 2u);
    ASSERT_EQ (d.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (a[i].colour(), d[i].colour());
        EXPECT_EQ (a[i].origin, d[i].origin);
    }

    // A disabled label: half-alpha text, full white copy; the border's left and top move it.
    auto label = makeLabel (skin, "Name", 120, 30, false, false);
    // The order is top, left, bottom, right. Four different values make a mix-up of sides visible:
    // the text must start near x = 9, the left one.
    label->setBorderSize ({ 6, 9, 2, 3 });
    const auto lt = only (record ([&] (juce::Graphics& g) { skin.drawLabel (g, *label); }), R::glyphs);
    ASSERT_EQ (lt.size(), 2u);
    EXPECT_EQ (lt[0].colour().getARGB(), 0xffffffffu);
    EXPECT_EQ (lt[1].colour().getARGB(), 0x80000000u);
    EXPECT_NEAR (lt[1].origin.x, 9.0f, 1.0f);
    EXPECT_NEAR (lt[0].origin.y - lt[1].origin.y, 1.0f, 1e-3f);

    // The title at 1.5 is 36 high and never squashed.
    LookAndFeelBigLabel title;
    // At 1.5 a height of 36 means 24 × scale, far more than this long title can show in 120
    // pixels.
    title.scale = 1.5f;
    auto big = makeLabel (title, "A very long overlay title indeed", 120, 40);
    const auto tt = only (record ([&] (juce::Graphics& g) { title.drawLabel (g, *big); }), R::glyphs);
    ASSERT_EQ (tt.size(), 2u);
    EXPECT_FLOAT_EQ (tt[1].font.getHeight(), 36.0f);
    EXPECT_FLOAT_EQ (tt[1].font.getHorizontalScale(), 1.0f);
    EXPECT_EQ (tt[1].colour().getARGB(), 0xff111111u);
    // With the horizontal scale fixed at 1, the title can only stay inside the label's 120 pixels
    // by being shortened. One pixel is allowed for the last glyph's advance.
    EXPECT_LE (tt[1].bounds.getRight(), 121.0f);
}

TEST (CustomSkin, BitmapsByScaleAndState)
{
    struct Case
    {
        float scale;
        int imageHeight, cap;
    };
    LookAndFeelCustom custom;
    // The bitmaps come in fixed sizes. At 1.1 the strip is still 21 high with caps of 10, where
    // plain scaling would ask for 21 × 1.1 = 23.1; 1.25 and 1.5 have sets of their own.
    for (const auto c : { Case { 1.25f, 26, 13 }, Case { 1.1f, 21, 10 }, Case { 1.5f, 32, 15 } })
    {
        custom.scale = c.scale;
        auto t = makeButton<juce::ToggleButton> (custom, "On", 100, 40, true);
        const auto images = only (record ([&] (juce::Graphics& g) { custom.drawToggleButton (g, *t, false, false); }), R::picture);
        // The pictures are the left cap, the stretched middle and the right cap, in that order.
        // The right cap must end at the button's edge, so at 1.25 it starts at 100 - 13 = 87.
        ASSERT_EQ (images.size(), 3u) << c.scale;
        EXPECT_EQ (images[0].image.getHeight(), c.imageHeight);
        EXPECT_EQ (images[0].image.getWidth(), c.cap);
        EXPECT_FLOAT_EQ (images[2].bounds.getX(), (float) (100 - c.cap));
    }

    // A disabled button: body and text at opacity 0.3, the text alpha 0x33 while up.
    custom.scale = 1.0f;
    // Body and text go into one recording, so the filters below can check that both carry the same
    // fade.
    auto b = makeButton<juce::TextButton> (custom, "Press", 76, 26, false, false);
    const auto rec = record ([&] (juce::Graphics& g) {
        custom.drawButtonBackground (g, *b, {}, false, false);
        custom.drawButtonText (g, *b, false, false);
    });
    for (const auto& r : only (rec, R::picture))
        EXPECT_FLOAT_EQ (r.opacity, 0.3f);
    const auto texts = only (rec, R::glyphs);
    ASSERT_EQ (texts.size(), 1u);
    // The low alpha and the opacity add to each other: 0x33 is 0.2, and at opacity 0.3 the text
    // keeps about 0.06 of its strength.
    EXPECT_EQ (texts[0].colour().getAlpha(), 0x33);
    EXPECT_FLOAT_EQ (texts[0].opacity, 0.3f);
    // Enabled, the text keeps its full opacity.
    b->setEnabled (true);
    // The same button is drawn again after being enabled, so the difference comes from the state
    // and not from another size or text.
    const auto enabledTexts = only (record ([&] (juce::Graphics& g) { custom.drawButtonText (g, *b, false, false); }), R::glyphs);
    ASSERT_EQ (enabledTexts.size(), 1u);
    EXPECT_FLOAT_EQ (enabledTexts[0].opacity, 1.0f);

    // A combo box 30 high stretches the 21-pixel strip to 30 at every scale.
    for (float s : { 1.0f, 1.5f })
    {
        custom.scale = s;
        juce::ComboBox box;
        // The box needs no skin of its own, since drawComboBox() is called directly on the skin
        // under test.
        box.setBounds (0, 0, 90, 30);
        const auto images = only (record ([&] (juce::Graphics& g) { custom.drawComboBox (g, 90, 30, false, 0, 0, 0, 0, box); }),
                                  R::picture);
        ASSERT_EQ (images.size(), 3u);
        for (const auto& i : images)
            EXPECT_NEAR (i.bounds.getHeight(), 30.0f, 0.01f);
        // The caps stay 10 wide at both scales, which leaves 90 - 20 = 70 for the middle. This
        // differs from the toggles above, whose caps grow with the scale.
        expectRect (images[1].bounds, { 10, 0, 70, 30 }, "middle");
    }
    // The loop has left the scale at 1.5, so 14 is the font height at that scale, for a box that
    // was never given a size.
    EXPECT_FLOAT_EQ (custom.getComboBoxFont (*std::make_unique<juce::ComboBox>()).getHeight(), 14.0f);
}

TEST (CustomSkin, LabelsByClass)
{
    struct Case
    {
        // All skins in the table derive from the main-control skin, so one pointer type serves
        // them and the virtual drawLabel() picks the variant.
        LookAndFeelCustom* skin;
        bool editable, enabled;
        size_t images;      // field pieces
        bool strip;
        size_t texts;       // with shadow: 2
        // With two runs this is the colour of the shadow, with one that of the text, because the
        // shadow is drawn first.
        juce::uint32 firstTextArgb;
    };
    LookAndFeelCustom custom;
    LookAndFeelGrey grey;
    LookAndFeelGreyBigSlider greyBig;
    LookAndFeelGreyTextSlider greyText;
    LookAndFeelTextSlider textSlider;
    LookAndFeelNakedButton naked;
    LookAndFeelNakedButtonBig nakedBig;
    // The rows show when the field behind the text appears. The main skin and the text slider
    // variant of grey need an editable label, the other grey skins and the plain text slider draw
    // it regardless, and the naked skins have none. Without a field the text gets a shadow
    // instead, whose strength depends on the skin and the enabled state.
    const Case cases[] = {
        { &custom, true, true, 3, false, 1, 0xffffffff },  { &custom, false, false, 0, false, 2, 0x40000000 },
        { &grey, false, true, 3, true, 1, 0xffffffff },    { &grey, false, false, 3, true, 1, 0x80ffffff },
        { &greyBig, false, true, 3, true, 1, 0xffffffff }, { &greyText, true, true, 3, true, 1, 0xffffffff },
        { &greyText, false, true, 0, false, 2, 0x80000000 }, { &textSlider, false, true, 3, false, 1, 0xffffffff },
        { &naked, false, false, 0, false, 2, 0x80000000 },  { &nakedBig, false, true, 0, false, 2, 0xff000000 },
    };
    for (const auto& c : cases)
    {
        auto label = makeLabel (*c.skin, "12.5 dB", 70, 21, c.editable, c.enabled);
        const auto rec = record ([&] (juce::Graphics& g) { c.skin->drawLabel (g, *label); });
        EXPECT_EQ (only (rec, R::picture).size(), c.images);
        const auto strips = only (rec, R::path);
        EXPECT_EQ (strips.size(), c.strip ? 1u : 0u);
        if (c.strip)
        {
            // Disabling halves the alpha of the strip and leaves its grey alone.
            EXPECT_EQ (strips[0].colour().getARGB(), c.enabled ? 0xff666666u : 0x80666666u);
        }
        const auto texts = only (rec, R::glyphs);
        ASSERT_EQ (texts.size(), c.texts);
        EXPECT_EQ (texts[0].colour().getARGB(), c.firstTextArgb);
        // The recording leaves out whitespace, so "12.5 dB" reads back as "12.5dB". The last run
        // is the text itself with or without a shadow; it must be complete and not squeezed.
        EXPECT_EQ (texts.back().text, "12.5dB");
        EXPECT_FLOAT_EQ (texts.back().font.getHorizontalScale(), 1.0f);
    }

    // Strips at 1.0 coincide; at 1.5 the grey field rounds and the knob fields do not.
    for (auto [s, greyRect, bigRect] : { std::tuple<float, juce::Rectangle<float>, juce::Rectangle<float>> {
                                             1.0f, { 5, 5, 3, 20 }, { 5, 5, 3, 20 } },
                                         { 1.5f, { 8, 8, 5, 14 }, { 7.5f, 7.5f, 4.5f, 14.5f } } })
    {
        // Both skins draw the same label, so any difference between the strips comes from the
        // skins and not from the component.
        grey.scale = greyBig.scale = s;
        auto label = makeLabel (grey, "1", 70, 31);
        const auto g1 = only (record ([&] (juce::Graphics& g) { grey.drawLabel (g, *label); }), R::path);
        const auto g2 = only (record ([&] (juce::Graphics& g) { greyBig.drawLabel (g, *label); }), R::path);
        ASSERT_EQ (g1.size(), 1u);
        ASSERT_EQ (g2.size(), 1u);
        // At 1.5 the plain values are 5 × 1.5 = 7.5 and 3 × 1.5 = 4.5. The grey field rounds them
        // to 8 and 5, the knob field keeps them. Both strips end at y = 22, as 8 + 14 or 7.5 +
        // 14.5, so the rounded one is half a pixel shorter.
        expectRect (g1[0].bounds, greyRect, "grey strip");
        expectRect (g2[0].bounds, bigRect, "knob strip");
    }
}

TEST (CustomSkin, NakedAndBitmapButtons)
{
    // A naked toggle: no body, its text in the on or off colour.
    LookAndFeelNakedButton naked;
    for (bool on : { false, true })
    {
        auto t = makeButton<juce::ToggleButton> (naked, "Solo", 60, 20, on);
        // Only the off colour is set on the button. The on colour is left to the skin and expected
        // as white, so the two passes also show that a button's own colour wins over the skin's.
        t->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff123456));
        const auto rec = record ([&] (juce::Graphics& g) { naked.drawToggleButton (g, *t, false, false); });
        EXPECT_TRUE (only (rec, R::picture).empty());
        const auto texts = only (rec, R::glyphs);
        ASSERT_EQ (texts.size(), 1u);
        EXPECT_EQ (texts[0].colour().getARGB(), on ? 0xffffffffu : 0xff123456u);
    }

    // Bitmap toggles: which body, the text areas and alphas.
    struct Case
    {
        LookAndFeelCustom* skin;
        float scale;
        bool on, enabled;
        int bodyWidth; // first slice's source height tells the bitmap family
        int bodyHeight;
        float textX;
        juce::uint32 textArgb;
    };
    LookAndFeelRegularButton regular;
    LookAndFeelBigButton bigButton;
    LookAndFeelTextLinkSymbolButton link;
    // Width and height of the first slice identify the bitmap: 10 × 26 for the regular body at
    // 1.0, 15 × 96 for the big one at 1.5. Two rows are on but disabled and one is off but
    // enabled, and all three expect the dimmed text colour 0x66ffffff.
    const Case cases[] = {
        { &regular, 1.0f, true, false, 10, 26, 5, 0x66ffffff },
        { &bigButton, 1.5f, false, true, 15, 96, 8, 0x66ffffff },
        { &link, 1.0f, true, false, 10, 26, 5, 0x66ffffff },
    };
    for (const auto& c : cases)
    {
        c.skin->scale = c.scale;
        auto t = makeButton<juce::ToggleButton> (*c.skin, "X", 80, 60, c.on, c.enabled);
        const auto rec = record ([&] (juce::Graphics& g) { c.skin->drawToggleButton (g, *t, false, false); });
        const auto images = only (rec, R::picture);
        ASSERT_FALSE (images.empty());
        EXPECT_EQ (images[0].image.getWidth(), c.bodyWidth);
        EXPECT_EQ (images[0].image.getHeight(), c.bodyHeight);
        const auto texts = only (rec, R::glyphs);
        // The shadow is first and the text second, so index 1 is checked below.
        ASSERT_EQ (texts.size(), 2u);
        EXPECT_EQ (texts[1].colour().getARGB(), c.textArgb);
        // Only a lower limit: where the text starts inside its area depends on the glyph widths,
        // but it must not reach into the left margin.
        EXPECT_GE (texts[1].bounds.getX(), c.textX);
        EXPECT_FLOAT_EQ (texts[1].opacity, c.enabled ? 1.0f : 0.3f);
    }
    // The text-link button shows the off body when on but disabled: compare with the off body.
    auto onDisabled = makeButton<juce::ToggleButton> (link, "X", 80, 26, true, false);
    auto off = makeButton<juce::ToggleButton> (link, "X", 80, 26, false, true);
    const auto i1 = only (record ([&] (juce::Graphics& g) { link.drawToggleButton (g, *onDisabled, false, false); }), R::picture);
    const auto i2 = only (record ([&] (juce::Graphics& g) { link.drawToggleButton (g, *off, false, false); }), R::picture);
    ASSERT_EQ (i1.size(), i2.size());
    // The recorded image is the slice the skin used, so its pixels can be read. Row 13 is the
    // middle of the 26-pixel body, and equal colours there mean the same body was chosen for both
    // states.
    EXPECT_EQ (i1[0].image.getPixelAt (5, 13), i2[0].image.getPixelAt (5, 13));

    // The small symbol button draws its glyph in the icon face at 11 × scale.
    LookAndFeelSmallButtonSymbol symbol;
    symbol.scale = 1.25f;
    auto s = makeButton<juce::ToggleButton> (symbol, iconGlyphText (0xf00c), 33, 33);
    const auto glyphs = only (record ([&] (juce::Graphics& g) { symbol.drawToggleButton (g, *s, false, false); }), R::glyphs);
    ASSERT_EQ (glyphs.size(), 2u);
    // 11 × 1.25 = 13.75, kept as a fraction.
    EXPECT_FLOAT_EQ (glyphs[1].font.getHeight(), 13.75f);
    // The comparison works because the recording context lists 0xf00c among the characters it can
    // recognise. It also shows that the typeface in use has a glyph for the icon.
    EXPECT_EQ (glyphs[1].text, iconGlyphText (0xf00c));
}

TEST (CustomSkin, DirectionButtonLightsOneDisc)
{
    LookAndFeelDirectionButton direction;
    struct Case
    {
        bool on, enabled;
        std::vector<juce::uint32> fills; // in drawing order
        bool upperLit;
    };
    // The upper disc is drawn first. Off lights it, which takes a dark shadow and a white fill,
    // and leaves the lower one at the faint 0x4cffffff. On swaps the two roles. Disabled lights
    // neither, so the shadow goes too and only two faint discs remain.
    const Case cases[] = {
        { false, true, { 0x4c000000, 0xffffffff, 0x4cffffff }, true },
        { true, true, { 0x4cffffff, 0x4c000000, 0xffffffff }, false },
        { true, false, { 0x4cffffff, 0x4cffffff }, false },
    };
    for (const auto& c : cases)
    {
        auto t = makeButton<juce::ToggleButton> (direction, {}, 26, 26, c.on, c.enabled);
        const auto paths = only (record ([&] (juce::Graphics& g) { direction.drawToggleButton (g, *t, false, false); }), R::path);
        // The count is asserted before the loop, which uses the same index for the paths and the
        // expected fills.
        ASSERT_EQ (paths.size(), c.fills.size());
        for (size_t i = 0; i < paths.size(); ++i)
            EXPECT_EQ (paths[i].colour().getARGB(), c.fills[i]) << i;
        // The upper disc lies above the lower one, their flat sides 1.5 apart.
        const auto upper = directionUpperDisc (26.0f, 1.0f).getBounds();
        const auto lower = directionLowerDisc (26.0f, 1.0f).getBounds();
        // The helpers return the discs' outlines without drawing. The lower edge of the upper disc
        // and the upper edge of the lower one are the flat sides, so the space between their
        // bounds is the gap.
        EXPECT_NEAR (lower.getY() - upper.getBottom(), 1.5f, 0.01f);
    }
}

TEST (SmartActionSkin, TickBoxesSymbolsAndGlass)
{
    SmartActionLF smart;
    auto t = makeButton<juce::ToggleButton> (smart, "Target", 120, 24, true);
    // The button itself stays enabled and on; only the argument changes. Without it the check mark
    // and its shadow disappear, while the four layers of the body remain as they were.
    for (bool isEnabledArgument : { true, false })
    {
        const auto rec = record ([&] (juce::Graphics& g) { smart.drawTickBox (g, *t, 0, 0, 18, 18, true, isEnabledArgument, true, false); });
        const auto paths = only (rec, R::path);
        ASSERT_EQ (paths.size(), 4u);
        expectRect (paths[0].bounds, { 1, 4, 17, 17 }, "shadow");
        EXPECT_EQ (paths[0].colour().getARGB(), 0x66000000u);
        // The expected shade is worked out with the same colour operations instead of a literal.
        // The base has a brightness of 0xcc / 0xff = 0.8, and 0.8 × 1.2 = 0.96 stays below 1, so
        // nothing is clipped.
        EXPECT_EQ (paths[3].fill.gradient->getColour (0).getARGB(),
                   juce::Colour (0xffcc0066).withMultipliedSaturation (0.95f).withMultipliedBrightness (1.2f).getARGB());
        const auto glyphs = only (rec, R::glyphs);
        ASSERT_EQ (glyphs.size(), isEnabledArgument ? 2u : 0u);
        if (isEnabledArgument)
        {
            EXPECT_EQ (glyphs[0].colour().getARGB(), 0x99000000u);
            EXPECT_EQ (glyphs[1].colour().getARGB(), 0xffffffffu);
            EXPECT_NEAR (glyphs[0].origin.x - glyphs[1].origin.x, 1.0f, 1e-3f);
        }
    }

    // A disabled symbol button: opacity 0.3, glyph alpha halved, inset capped at 2.
    SmartActionSymbolLF symbol;
    auto b = makeButton<juce::TextButton> (symbol, iconGlyphText (0xf00d), 30, 30, false, false);
    // This skin draws the icon along with the background, so no call to drawButtonText() is needed
    // to get the glyphs.
    const auto rec = record ([&] (juce::Graphics& g) { symbol.drawButtonBackground (g, *b, juce::Colour (0xff424242), false, false); });
    const auto glyphs = only (rec, R::glyphs);
    ASSERT_EQ (glyphs.size(), 2u);
    EXPECT_FLOAT_EQ (glyphs[1].opacity, 0.3f);
    // Both reductions apply together: about 0.5 from the alpha times 0.3 from the opacity leaves
    // the icon at roughly 0.15.
    EXPECT_EQ (glyphs[1].colour().getAlpha(), 0x80);

    // Naked labels: opacity and alpha both follow the enabled state.
    SmartActionNakedLF naked;
    auto label = makeLabel (naked, "Range", 80, 20, false, false);
    const auto lt = only (record ([&] (juce::Graphics& g) { naked.drawLabel (g, *label); }), R::glyphs);
    ASSERT_EQ (lt.size(), 2u);
    // The shadow's alpha is stated apart from the opacity of 0.5 that lies over it, so the shadow
    // appears at half the strength this value suggests.
    EXPECT_EQ (lt[0].colour().getARGB(), 0x59000000u);
    EXPECT_FLOAT_EQ (lt[0].opacity, 0.5f);
    EXPECT_EQ (lt[1].colour().getAlpha(), 0x80);

    // The vertical check box: text row on top, the box 20 × scale + 3 below the top.
    SmartActionVerticalCheckboxLF vertical;
    auto v = makeButton<juce::ToggleButton> (vertical, "Band 1", 50, 45, true);
    const auto vr = record ([&] (juce::Graphics& g) { vertical.drawToggleButton (g, *v, false, false); });
    EXPECT_NEAR (only (vr, R::path)[0].bounds.getY(), 24.0f, 0.01f);
    const auto vt = only (vr, R::glyphs);
    ASSERT_EQ (vt.size(), 4u); // check glyph and its shadow, then the text and its shadow
    // The text is drawn after the box, so it is the last run; its space is missing because the
    // recording leaves out whitespace.
    EXPECT_EQ (vt.back().text, "Band1");
    // The text must stay in its row of 20 pixels above the box, with one pixel of tolerance.
    EXPECT_LE (vt.back().bounds.getBottom(), 21.0f);
}

TEST (SmartActionSkin, GlassButtonCutsLongTexts)
{
    const auto font = makeEmbeddedFontRegular (14.0f);
    const juce::String text ("abcdefghij");
    struct Case
    {
        int half;
        juce::String tail;
    };
    // Rounded up, so that the space offered is never smaller than the string it was measured from
    // and the expected tail just fits.
    const auto width = [&] (const juce::String& s) { return (int) std::ceil (font.getStringWidthFloat (s)); };
    // The tail is taken from the end of the text. With no room at all one character still remains,
    // and with more room than needed the whole text comes back instead of reading past its start.
    for (const auto& c : { Case { width ("hij"), "hij" }, Case { width ("j"), "j" }, Case { 0, "j" }, Case { 10000, text } })
        EXPECT_EQ (glassButtonTail (text, font, c.half), c.tail) << c.half;
    EXPECT_EQ (glassButtonTail ("x", font, 0), "x");

    // Both halves come out as one run of glyphs: the beginning cut with an ellipsis, then the tail.
    SmartActionGlasButtonLF glass;
    struct Draw
    {
        juce::String text;
        int width;
        bool cut;
    };
    for (const auto& d : { Draw { "Short", 200, false }, Draw { "A rather long reference name.wav", 120, true } })
    {
        auto b = makeButton<juce::TextButton> (glass, d.text, d.width, 26);
        const auto texts = only (record ([&] (juce::Graphics& g) { glass.drawButtonText (g, *b, false, false); }), R::glyphs);
        // Front and tail are separate pieces of text, but they share font, fill and opacity with
        // no shape between them, so the recording joins them. A second run would mean that the
        // halves look different or that a shadow was added.
        ASSERT_EQ (texts.size(), 1u) << d.text;
        // The ellipsis may be the single character 0x2026 or three dots, depending on how the text
        // was shortened; both count as a cut.
        EXPECT_EQ (texts[0].text.containsChar (0x2026) || texts[0].text.contains ("..."), d.cut) << texts[0].text;
        EXPECT_TRUE (texts[0].text.endsWith (d.cut ? "wav" : "Short"));
        // "A rather" reads back as "Ara..." without its space. Together with the check for "wav"
        // this shows that the middle was dropped and both ends were kept.
        EXPECT_TRUE (texts[0].text.startsWith (d.cut ? "Ara" : "Short"));
        // The text must leave 8 pixels free on the right: at a width of 120 it may end at 112,
        // plus half a pixel for rounding.
        EXPECT_LE (texts[0].bounds.getRight(), (float) (d.width - 8) + 0.5f) << d.text;
    }
}

TEST (SkinFactories, TextBoxesWindowButtonsAndTitleBars)
{
    struct Case
    {
        juce::ScalableLookAndFeel* skin;
        float scale;
        juce::Slider::SliderStyle style;
        int width, height;
        bool outlineFromSlider;
    };
    LookAndFeelOverlay overlay;
    LookAndFeelCustom custom;
    SmartActionLF smart;
    // The custom and smart skins scale a box of 50 × 20: 62.5 × 25 becomes 63 × 25 at 1.25, and
    // 1.5 gives 75 × 30. The overlay stays at 50 × 20 even at 1.5, and it is also the one that
    // drops the slider's outline colour.
    const Case cases[] = { { &overlay, 1.5f, juce::Slider::LinearBar, 50, 20, false },
                           { &custom, 1.25f, juce::Slider::LinearBar, 63, 25, true },
                           { &smart, 1.5f, juce::Slider::RotaryVerticalDrag, 75, 30, true } };
    for (const auto& c : cases)
    {
        c.skin->scale = c.scale;
        juce::Slider slider (c.style, juce::Slider::NoTextBox);
        slider.setLookAndFeel (c.skin);
        // The factory hands over a new label that the caller must delete, hence the unique_ptr. It
        // is taken while the slider still has its skin, because the colours are read through the
        // slider.
        const std::unique_ptr<juce::Label> box (c.skin->createSliderTextBox (slider));
        const bool bar = c.style == juce::Slider::LinearBar;
        EXPECT_EQ (box->getWidth(), c.width);
        EXPECT_EQ (box->getHeight(), c.height);
        EXPECT_FLOAT_EQ (box->getFont().getHeight(), 14.0f);
        EXPECT_EQ (box->findColour (juce::Label::backgroundColourId),
                   bar ? juce::Colours::transparentBlack : slider.findColour (juce::Slider::textBoxBackgroundColourId));
        // In a bar style the text box lies over the bar, so the label has no background and the
        // editor's is partly transparent: 0xb3 is 179 of 255, about 0.7.
        EXPECT_EQ (box->findColour (juce::TextEditor::backgroundColourId).getAlpha(), bar ? 0xb3 : 0xff);
        EXPECT_EQ (box->findColour (juce::Label::outlineColourId),
                   c.outlineFromSlider ? slider.findColour (juce::Slider::textBoxOutlineColourId) : juce::Colours::transparentBlack);
        // Detached at the end of each pass, after the last colour lookup that needs the skin.
        slider.setLookAndFeel (nullptr);
    }

    // Only a close button, on both window skins.
    for (juce::LookAndFeel* skin : std::initializer_list<juce::LookAndFeel*> { &overlay, &smart })
    {
        // Wrapping the result means a button returned by mistake would be deleted as well as
        // reported.
        EXPECT_EQ (std::unique_ptr<juce::Button> (skin->createDocumentWindowButton (juce::DocumentWindow::minimiseButton)), nullptr);
        EXPECT_EQ (std::unique_ptr<juce::Button> (skin->createDocumentWindowButton (juce::DocumentWindow::maximiseButton)), nullptr);
        const std::unique_ptr<juce::Button> close (skin->createDocumentWindowButton (juce::DocumentWindow::closeButton));
        ASSERT_NE (close, nullptr);
        EXPECT_EQ (close->getName(), "close");
    }

    // A bar slider draws nothing with the main-control skin.
    custom.scale = 1.0f;
    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    // Empty over all kinds of record: neither track nor thumb nor text may be painted.
    EXPECT_TRUE (record ([&] (juce::Graphics& g) { custom.drawLinearSlider (g, 0, 0, 80, 20, 40, 0, 80, juce::Slider::LinearBar, bar); })
                     .empty());

    // A disabled editor gets no outline and no bevel from the overlay skin.
    juce::TextEditor editor;
    editor.setEnabled (false);
    // The editor has no skin of its own, and the overlay is called directly, so its enabled state
    // is all that can suppress the outline here.
    EXPECT_TRUE (record ([&] (juce::Graphics& g) { overlay.drawTextEditorOutline (g, 100, 20, editor); }).empty());

    // Toolbar labels: the dark copy at alpha 0x55, or 0x2a when disabled, in the same place as the text.
    LookAndFeelToolbar toolbar;
    for (bool enabled : { true, false })
    {
        auto label = makeLabel (toolbar, "Preset", 100, 22, false, enabled);
        const auto texts = only (record ([&] (juce::Graphics& g) { toolbar.drawLabel (g, *label); }), R::glyphs);
        ASSERT_EQ (texts.size(), 2u);
        // Half of 0x55 (85) is 42.5, cut to 0x2a (42).
        EXPECT_EQ (texts[0].colour().getARGB(), enabled ? 0x55000000u : 0x2a000000u);
        // The copies lie exactly on top of each other, unlike the shifted shadows of the toolbar's
        // symbols. They still count as two runs because their fills differ.
        EXPECT_EQ (texts[0].origin, texts[1].origin);
    }
}

TEST (SkinFactories, TitleBars)
{
    LookAndFeelOverlay overlay;
    SmartActionLF smart;
    // The last argument keeps the window off the desktop, so the test needs no visible window; it
    // only supplies the name and the colours. No title bar buttons are asked for.
    juce::DocumentWindow window ("Settings", juce::Colours::grey, 0, false);
    for (float s : { 1.0f, 1.5f })
    {
        overlay.scale = smart.scale = s;
        // The title may use 300 of the 400 pixels, starting at 0, and there is no icon that would
        // push it to the right.
        const auto light = record ([&] (juce::Graphics& g) { overlay.drawDocumentWindowTitleBar (window, g, 400, 30, 0, 300, nullptr, true); });
        const auto texts = only (light, R::glyphs);
        ASSERT_EQ (texts.size(), 2u);
        EXPECT_EQ (texts[0].colour().getARGB(), 0xffffffffu);
        // In the second pass the window already carries the light text colour set further down.
        // The overlay must still paint 0xff111111, so it does not take the title colour from the
        // window.
        EXPECT_EQ (texts[1].colour().getARGB(), 0xff111111u);
        EXPECT_EQ (texts[1].text, "Settings");
        EXPECT_FLOAT_EQ (texts[1].font.getHeight(), 16.0f * s);
        // 10.5 × 1.5 = 15.75 is cut to 15, and at 1.0 the start is 10. The tolerance covers the
        // empty space some glyphs have on their left.
        EXPECT_NEAR (texts[1].origin.x, (float) (int) (10.5f * s), 1.5f);

        window.setColour (juce::DocumentWindow::textColourId, juce::Colour (0xffeeeeee));
        const auto dark = record ([&] (juce::Graphics& g) { smart.drawDocumentWindowTitleBar (window, g, 400, 40, 0, 300, nullptr, true); });
        ASSERT_FALSE (dark.empty());
        // The background has to be the first record, since anything painted before it would be
        // covered.
        EXPECT_EQ (dark[0].colour().getARGB(), 0xff272727u);
        const auto names = only (dark, R::glyphs);
        ASSERT_EQ (names.size(), 2u);
        EXPECT_EQ (names[0].colour().getARGB(), 0xff000000u);
        // The smart skin does follow the window's own text colour, in contrast to the overlay, and
        // puts a black copy one pixel to the right beneath it.
        EXPECT_EQ (names[1].colour().getARGB(), 0xffeeeeeeu);
        EXPECT_NEAR (names[0].origin.x - names[1].origin.x, 1.0f, 1e-3f);
        EXPECT_EQ (only (dark, R::path).size(), 3u); // top, right and left edges; no bottom line
    }
}
} // namespace vantrel::test
