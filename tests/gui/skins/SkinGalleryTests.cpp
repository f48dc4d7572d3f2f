// Writes one picture per skin with its widgets in every state at the scales 1.0, 1.25 and 1.5, for
// a person to look at (test-artefacts/gui-skins/skin-*.png), and checks what a picture can show by
// itself: every widget paints something and a toggle's on and off states differ where they should.
#include "gui/skins/CustomButtonSkins.h"
#include "gui/skins/CustomLabelSliderSkins.h"
#include "gui/skins/IconGlyph.h"
#include "gui/skins/LookAndFeelContextMenu.h"
#include "gui/skins/LookAndFeelOverlay.h"
#include "gui/skins/LookAndFeelToolbar.h"
#include "gui/skins/OverlayButtonSkins.h"
#include "gui/skins/OverlaySkinVariants.h"
#include "gui/skins/SmartActionLF.h"
#include "resources/EmbeddedTypefaces.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantrel::test
{
namespace
{
// Only builds the path below the directory given by the TIRNEL_TEST_ARTEFACT_DIR macro and creates
// nothing. The test creates the folder once, before the first sheet is written.
juce::File artefactFolder()
{
    return juce::File (TIRNEL_TEST_ARTEFACT_DIR).getChildFile ("gui-skins");
}

// Stops at the first pixel that isn't fully transparent. This works only on images that start out
// transparent, as those from paintCell do; an RGB image such as a rendered sheet is opaque and
// would never count as blank. An image without pixels counts as blank.
bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

// An exact comparison without tolerance: one differing pixel is enough to return false. The bounds
// are compared first, so the loops below read only positions that exist in both images. Two null
// images are equal.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// What a skin's sheet shows: its look is dark or light, and the texts and sizes its widgets use.
struct SkinSpec
{
    // Also names the output file and appears in failure messages. It must be unique, as a second
    // spec with the same name would replace the first one's picture.
    juce::String name;
    // Not owned: the skin must outlive the spec. It isn't const because addScale sets its scale.
    juce::ScalableLookAndFeel* skin;
    bool light;
    juce::String buttonText, toggleText;
    // Sizes at scale 1.0; addScale multiplies them for each scale it paints.
    juce::Point<int> buttonSize, toggleSize, labelSize;
    // Some toggles look the same on and off with the skin's own colours: the context menu's and the
    // A/B toggles by design, the naked and icon ones until their owner gives them distinct on and off
    // text colours.
    bool toggleShowsState = true;
};

// Pictures laid out in rows, each with a caption; every picture is a widget's own bounds.
class Sheet
{
public:
    // The width is fixed from the start, while the height grows with the rows and is known only in
    // render().
    Sheet (int widthToUse, juce::Colour backgroundToUse, juce::Colour inkToUse)
        : width (widthToUse), background (backgroundToUse), ink (inkToUse) {}

    // Places the picture at the cursor and moves the cursor right, starting a new row when the
    // cell would run into the right margin. With a width of 1100, cells may end at 1090 at most:
    // toggles 225 wide start at x = 10, 245, 480 and 715, and the fifth would end at 950 + 225 =
    // 1175, so it wraps.
    void add (const juce::Image& image, const juce::String& caption)
    {
        const int w = image.getWidth(), h = image.getHeight();
        // A cell is at least 64 wide to leave room for the caption below a small picture. render()
        // uses the same minimum for the caption's text area, so the two numbers must change
        // together.
        const int cellWidth = juce::jmax (w, 64);
        if (x + cellWidth > width - margin && x > margin)
            newRow();
        items.push_back ({ image, caption, { x, y, w, h } });
        x += cellWidth + margin;
        // The tallest picture sets the row's height. The caption's height is included, or the next
        // row would be painted over the captions.
        rowHeight = juce::jmax (rowHeight, h + captionHeight);
    }

    // Closes the row in progress first, so the heading stands below all earlier pictures, then
    // reserves 20 pixels for itself before the next row.
    void heading (const juce::String& text)
    {
        newRow();
        headings.push_back ({ text, y });
        y += captionHeight + 4;
    }

    // Moves the cursor to the start of the next row. A row whose tallest picture is 24 high has a
    // rowHeight of 24 + 16 = 40, so y advances by 50 with the margin.
    void newRow()
    {
        // A height of zero means that nothing was added since the last break. Repeated calls
        // therefore leave no empty gaps, and callers may end a row without knowing whether one is
        // open.
        if (rowHeight == 0)
            return;
        x = margin;
        y += rowHeight + margin;
        rowHeight = 0;
    }

    // Paints everything collected so far in one go, because the image's height is only known once
    // all rows are placed. Calling it twice gives the same picture, as the second newRow() finds
    // an empty row.
    juce::Image render()
    {
        newRow();
        // After newRow() y lies below the last caption, so y + margin is the full height. The
        // software image type keeps the pixels in memory and uses JUCE's own renderer instead of
        // the platform's native image type.
        juce::Image out (juce::Image::RGB, width, y + margin, true, juce::SoftwareImageType());
        juce::Graphics g (out);
        g.fillAll (background);
        g.setFont (makeEmbeddedFontRegular (11.0f));
        for (const auto& item : items)
        {
            // A faint frame one pixel outside the widget's bounds shows where they end.
            g.setColour (ink.withAlpha (0.18f));
            g.drawRect (item.area.expanded (1), 1);
            g.setOpacity (1.0f); // images take the current colour's opacity
            g.drawImageAt (item.image, item.area.getX(), item.area.getY());
            g.setColour (ink.withAlpha (0.7f));
            // The caption starts 2 pixels below the picture and is 12 high, which stays within the
            // 16 pixels reserved for it in add(). Text that is too wide is cut with an ellipsis.
            g.drawText (item.caption, item.area.getX(), item.area.getBottom() + 2, juce::jmax (item.area.getWidth(), 64),
                        captionHeight - 4, juce::Justification::topLeft, true);
        }
        g.setFont (makeEmbeddedFontSemiBold (13.0f));
        g.setColour (ink);
        for (const auto& h : headings)
            g.drawText (h.text, margin, h.y, width - 2 * margin, captionHeight, juce::Justification::centredLeft, false);
        return out;
    }

private:
    struct Item
    {
        juce::Image image;
        juce::String caption;
        // Position on the sheet with the picture's own size, not the widened cell, so that the
        // frame follows the widget's real bounds.
        juce::Rectangle<int> area;
    };
    struct Heading
    {
        juce::String text;
        int y;
    };
    int width;
    juce::Colour background, ink;
    std::vector<Item> items;
    std::vector<Heading> headings;
    // The cursor: top left of the next picture, and the height of the open row so far, where 0
    // means the row is still empty.
    int x = margin, y = margin, rowHeight = 0;
    static constexpr int margin = 10, captionHeight = 16;
};

// Runs the callback on a cleared, transparent image, which is what lets isBlank tell painted from
// untouched pixels. Sizes below 1 are raised to 1, as an image with no width or height can't be
// painted on. The callback has finished when this returns, so lambdas may capture locals by
// reference.
juce::Image paintCell (int w, int h, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (w, 1), juce::jmax (h, 1), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    paint (g);
    return image;
}

// Paints the component with its children, for example the text label inside a combo box, without
// putting it on screen. Its bounds and look-and-feel must be set before the call, since the image
// takes its size from the component.
juce::Image paintComponent (juce::Component& c)
{
    return paintCell (c.getWidth(), c.getHeight(), [&] (juce::Graphics& g) { c.paintEntireComponent (g, false); });
}

// Fractions are cut off, not rounded: 90 x 24 at 1.25 is 112.5 x 30 and becomes 112 x 30.
juce::Point<int> scaled (juce::Point<int> size, float s)
{
    return { (int) ((float) size.x * s), (int) ((float) size.y * s) };
}

// Paints one skin's widgets at one scale onto the sheet.
void addScale (Sheet& sheet, const SkinSpec& spec, float s)
{
    auto& lf = *spec.skin;
    // Set before anything is measured or painted, so the skin works at the same scale as the
    // widget sizes computed below. The value stays in the skin until the next call replaces it.
    lf.scale = s;
    sheet.heading (spec.name + " at " + juce::String (s, 2));

    // Text buttons.
    struct ButtonState
    {
        // highlighted and down go straight into the skin's draw methods, as there is no mouse here
        // to cause them; on and enabled are set on the widget itself, where the skin can query
        // them.
        const char* caption;
        bool highlighted, down, on, enabled;
    };
    // "down" also sets highlighted, because a button pressed with the mouse has the mouse over it.
    const ButtonState buttonStates[] = { { "normal", false, false, false, true }, { "over", true, false, false, true },
                                         { "down", true, true, false, true },     { "on", false, false, true, true },
                                         { "disabled", false, false, false, false }, { "disabled on", false, false, true, false } };
    const auto bs = scaled (spec.buttonSize, s);
    for (const auto& state : buttonStates)
    {
        juce::TextButton button (spec.buttonText);
        // Must come before the findColour call below, so that the button's background colour is
        // looked up in this skin.
        button.setLookAndFeel (&lf);
        button.setBounds (0, 0, bs.x, bs.y);
        button.setToggleState (state.on, juce::dontSendNotification);
        button.setEnabled (state.enabled);
        // Calls the two draw methods directly, background first and text on top, instead of
        // painting the component: that way the hover and pressed flags come from the table.
        const auto image = paintCell (bs.x, bs.y, [&] (juce::Graphics& g) {
            lf.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), state.highlighted,
                                     state.down);
            lf.drawButtonText (g, button, state.highlighted, state.down);
        });
        sheet.add (image, juce::String ("button ") + state.caption);
        // Detaches the skin before the button is destroyed. Every widget in this function is
        // released the same way, so none still refers to a skin when the test destroys it.
        button.setLookAndFeel (nullptr);
    }
    sheet.newRow();

    // Toggle buttons.
    const ButtonState toggleStates[] = { { "off", false, false, false, true },   { "off over", true, false, false, true },
                                         { "off down", true, true, false, true }, { "on", false, false, true, true },
                                         { "on over", true, false, true, true },  { "disabled off", false, false, false, false },
                                         { "disabled on", false, false, true, false } };
    const auto ts = scaled (spec.toggleSize, s);
    // Filled by the loop and compared after it. Assigning a juce::Image shares its pixels and
    // doesn't copy them.
    juce::Image offImage, onImage;
    for (const auto& state : toggleStates)
    {
        juce::ToggleButton toggle (spec.toggleText);
        toggle.setLookAndFeel (&lf);
        toggle.setBounds (0, 0, ts.x, ts.y);
        toggle.setToggleState (state.on, juce::dontSendNotification);
        toggle.setEnabled (state.enabled);
        const auto image = paintCell (ts.x, ts.y, [&] (juce::Graphics& g) {
            lf.drawToggleButton (g, toggle, state.highlighted, state.down);
        });
        // An EXPECT, so a blank toggle is reported but still goes onto the sheet, where it can be
        // looked at.
        EXPECT_FALSE (isBlank (image)) << spec.name << " toggle " << state.caption << " at " << s;
        // Picks the two plain states by their captions, which must stay exactly "off" and "on". If
        // they were renamed, both images would stay null, compare as equal and fail the check
        // below. The juce::String makes this a comparison of text and not of pointers.
        if (juce::String (state.caption) == "off")
            offImage = image;
        if (juce::String (state.caption) == "on")
            onImage = image;
        sheet.add (image, juce::String ("toggle ") + state.caption);
        toggle.setLookAndFeel (nullptr);
    }
    // Only the plain states are compared; the hover, pressed and disabled ones are left to the
    // eye.
    if (spec.toggleShowsState)
    {
        EXPECT_FALSE (sameImage (offImage, onImage)) << spec.name << ": toggle on and off look alike at " << s;
    }
    sheet.newRow();

    // Labels: plain, editable, disabled, too long, with a border.
    struct LabelState
    {
        const char* caption;
        juce::String text;
        bool editable, enabled;
    };
    // The same label size serves all five texts, so the long ones show how the skin fits or cuts
    // text that has no room.
    const auto ls = scaled (spec.labelSize, s);
    for (const auto& state : { LabelState { "label", "12.5 dB", false, true }, LabelState { "editable", "-3.0 dB", true, true },
                               LabelState { "disabled", "12.5 dB", false, false },
                               LabelState { "too long", "A label text far too long to fit", false, true },
                               LabelState { "editable long", "A label text far too long to fit", true, true } })
    {
        juce::Label label ("label", state.text);
        label.setLookAndFeel (&lf);
        label.setBounds (0, 0, ls.x, ls.y);
        // The first argument is for a single click, the second for a double click: editable labels
        // here open their editor on a double click only.
        label.setEditable (false, state.editable);
        label.setEnabled (state.enabled);
        label.setJustificationType (juce::Justification::centred);
        // Labels, and the widgets after them, are painted as whole components, since the states
        // shown here are all held by the widget and need no flags from outside.
        sheet.add (paintComponent (label), state.caption);
        label.setLookAndFeel (nullptr);
    }

    // Combo box, text editor, sliders.
    {
        // From here to the sliders the sizes are fixed numbers times the scale and not taken from
        // the spec, so these widgets can be compared between the sheets.
        juce::ComboBox box;
        box.setLookAndFeel (&lf);
        box.addItem ("Stereo", 1);
        box.addItem ("Mid/Side", 2);
        // Item ids start at 1 because JUCE reserves 0 for "nothing selected".
        box.setSelectedId (1, juce::dontSendNotification);
        box.setBounds (0, 0, (int) (90 * s), (int) (24 * s));
        sheet.add (paintComponent (box), "combo box");
        juce::ComboBox disabled;
        disabled.setLookAndFeel (&lf);
        disabled.addItem ("Mid/Side", 2);
        disabled.setSelectedId (2, juce::dontSendNotification);
        disabled.setEnabled (false);
        disabled.setBounds (0, 0, (int) (90 * s), (int) (24 * s));
        sheet.add (paintComponent (disabled), "combo disabled");
        box.setLookAndFeel (nullptr);
        disabled.setLookAndFeel (nullptr);
    }
    {
        juce::TextEditor editor;
        editor.setLookAndFeel (&lf);
        editor.setBounds (0, 0, (int) (120 * s), (int) (24 * s));
        editor.setText ("Preset name");
        sheet.add (paintComponent (editor), "text editor");
        editor.setLookAndFeel (nullptr);
    }
    {
        // Without a text box the whole 60 x 60 area belongs to the rotary control.
        juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        knob.setLookAndFeel (&lf);
        knob.setRange (0.0, 1.0);
        knob.setValue (0.3);
        knob.setBounds (0, 0, (int) (60 * s), (int) (60 * s));
        sheet.add (paintComponent (knob), "rotary");
        juce::Slider bar (juce::Slider::LinearBar, juce::Slider::TextBoxLeft);
        bar.setLookAndFeel (&lf);
        // The step of 1.0 makes the slider show its value without decimals, as 42.
        bar.setRange (0.0, 100.0, 1.0);
        bar.setValue (42.0);
        bar.setBounds (0, 0, (int) (90 * s), (int) (22 * s));
        sheet.add (paintComponent (bar), "bar slider");
        knob.setLookAndFeel (nullptr);
        bar.setLookAndFeel (nullptr);
    }
    sheet.newRow();

    // A popup menu as JUCE lays it out: the skin's own item sizes, rows painted in their own bounds.
    {
        int w = 0, itemHeight = 0, separatorHeight = 0;
        // The third argument, the standard item height, is 0, which tells the skin that no height
        // is prescribed. The width it returns is not used: the menu is always 220 wide times the
        // scale.
        lf.getIdealPopupMenuItemSize ("Copy state to clipboard", false, 0, w, itemHeight);
        lf.getIdealPopupMenuItemSize ({}, true, 0, w, separatorHeight);
        const int menuWidth = (int) (220 * s);
        struct Row
        {
            const char* text;
            const char* shortcut;
            bool separator, active, highlighted, ticked, subMenu, header;
        };
        const Row rows[] = { { "PRESETS", "", false, true, false, false, false, true },
                             { "Copy state", "Ctrl+C", false, true, false, false, false, false },
                             { "Paste state (highlighted)", "", false, true, true, false, false, false },
                             { "Ticked item", "", false, true, false, true, false, false },
                             { "Inactive ticked", "", false, false, false, true, false, false },
                             { "", "", true, true, false, false, false, false },
                             { "Scale", "", false, true, false, false, true, false },
                             { "A very long menu item text that is cut", "Shift+Ctrl+Alt+X", false, true, false, false, false, false } };
        // The image needs its height before painting starts, so the rows are summed first: seven
        // times itemHeight, as the header counts as an item, plus one separatorHeight. The
        // painting loop must choose heights by the same rule, or rows would be cut off or leave a
        // gap at the end.
        int menuHeight = 0;
        for (const auto& r : rows)
            menuHeight += r.separator ? separatorHeight : itemHeight;
        const auto image = paintCell (menuWidth, menuHeight, [&] (juce::Graphics& g) {
            lf.drawPopupMenuBackground (g, menuWidth, menuHeight);
            int y = 0;
            for (const auto& r : rows)
            {
                const int h = r.separator ? separatorHeight : itemHeight;
                // Restores the clip region and the origin at the end of each pass. Without it the
                // offsets would add up and every clip would cut into the previous one.
                const juce::Graphics::ScopedSaveState state (g);
                // Clips in menu coordinates, so it has to come before setOrigin. The clip keeps a
                // row that paints too far from covering its neighbours.
                g.reduceClipRegion (0, y, menuWidth, h);
                // Moves the origin to the row's top, so that each row is painted in an area
                // starting at 0, 0.
                g.setOrigin (0, y);
                if (r.header)
                    lf.drawPopupMenuSectionHeader (g, { 0, 0, menuWidth, h }, r.text);
                else
                    lf.drawPopupMenuItem (g, { 0, 0, menuWidth, h }, r.separator, r.active, r.highlighted, r.ticked,
                                          r.subMenu, r.text, r.shortcut, nullptr, nullptr);
                y += h;
            }
        });
        sheet.add (image, "popup menu");
        const int arrowH = (int) (16 * s);
        sheet.add (paintCell (menuWidth, arrowH, [&] (juce::Graphics& g) {
                       lf.drawPopupMenuBackground (g, menuWidth, arrowH);
                       lf.drawPopupMenuUpDownArrow (g, menuWidth, arrowH, true);
                   }),
                   "scroll up");

        const juce::String tip ("Drag to change the gain; double-click to reset it to its default value.");
        // Only the width and height are used; the position is dropped, since the picture starts at
        // 0, 0.
        const auto tipBounds = lf.getTooltipBounds (tip, {}, { 0, 0, 2000, 2000 });
        sheet.add (paintCell (tipBounds.getWidth(), tipBounds.getHeight(),
                              [&] (juce::Graphics& g) { lf.drawTooltip (g, tip, tipBounds.getWidth(), tipBounds.getHeight()); }),
                   "tooltip");
        // Title bars are painted only for skins of these two types, and dynamic_cast also accepts
        // classes derived from them.
        if (dynamic_cast<LookAndFeelOverlay*> (&lf) != nullptr || dynamic_cast<SmartActionLF*> (&lf) != nullptr)
        {
            // Created without buttons and not added to the desktop: it only supplies the window
            // argument, with its title, for the draw call.
            juce::DocumentWindow window ("Settings of a window with a long title", juce::Colours::grey, 0, false);
            const int tw = (int) (320 * s), th = (int) (30 * s);
            // The title gets the width less one bar height: at scale 1.0 that is 320 - 30 = 290
            // pixels starting at 0.
            sheet.add (paintCell (tw, th, [&] (juce::Graphics& g) {
                           lf.drawDocumentWindowTitleBar (window, g, tw, th, 0, tw - th, nullptr, true);
                       }),
                       "title bar");
        }
        // paintAlertBox is called through the LookAndFeelOverlay pointer, and takes a size, a text
        // area and a finished layout, so no alert window has to be built.
        if (auto* overlay = dynamic_cast<LookAndFeelOverlay*> (&lf))
        {
            juce::TextLayout layout;
            juce::AttributedString text ("Do you really want to delete this preset?");
            text.setColour (juce::Colours::black);
            text.setFont (makeEmbeddedFontRegular (14.0f * s));
            // The layout is wrapped at the width of the text area passed below. At scale 1.0 that
            // area is 260 wide and starts at 20, which leaves 20 on each side of the 300 wide box.
            layout.createLayout (text, 260.0f * s);
            const int aw = (int) (300 * s), ah = (int) (130 * s);
            sheet.add (paintCell (aw, ah, [&] (juce::Graphics& g) {
                           overlay->paintAlertBox (g, aw, ah, { (int) (20 * s), (int) (50 * s), (int) (260 * s), (int) (60 * s) },
                                                   layout);
                       }),
                       "alert box");
        }
    }
}

// Collects all three scales of one skin on one sheet and writes it as a PNG. The background
// follows spec.light and the ink contrasts with it, so the captions stay readable on both.
void writeSheet (const SkinSpec& spec)
{
    Sheet sheet (1100, spec.light ? juce::Colour (0xffd6d8db) : juce::Colour (0xff25282d),
                 spec.light ? juce::Colour (0xff202226) : juce::Colour (0xffd0d4da));
    for (float s : { 1.0f, 1.25f, 1.5f })
        addScale (sheet, spec, s);
    const auto file = artefactFolder().getChildFile ("skin-" + spec.name + ".png");
    // A juce::FileOutputStream opened on an existing file continues at its end. Without the
    // deletion, the new picture would be appended to the one from an earlier run.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // Leaves only this function when it fails, so the test goes on with the next skin.
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet.render(), out));
}
} // namespace

TEST (SkinGallery, EverySkinInEveryStateAtEveryScale)
{
    // Also succeeds when the folder already exists. On failure the test ends here, as no sheet
    // could be written.
    ASSERT_TRUE (artefactFolder().createDirectory());
    const juce::Point<int> textButton { 90, 24 }, checkbox { 150, 22 }, label { 90, 24 };
    const auto glyph = [] (juce::juce_wchar c) { return iconGlyphText (c); };

    // The skins are locals declared ahead of the table because the specs only point to them: they
    // have to live until the last sheet is written. Each spec has a skin object of its own, so a
    // scale set for one sheet doesn't reach another.
    LookAndFeelOverlay overlay;
    LfTextEditor textEditor;
    LfBubbleTextEditor bubble;
    LookAndFeelOverlayCheckbox overlayCheckbox;
    LookAndFeelOverlaySymbol overlaySymbol;
    LookAndFeelContextMenu contextMenu;
    LookAndFeelOverlayButton overlayButton;
    LookAndFeelBigLabel bigLabel;
    LookAndFeelToolbar toolbar;
    LookAndFeelToolbarSymbol toolbarSymbol;
    LookAndFeelToolbarAB toolbarAB;
    LookAndFeelToolbarBA toolbarBA;
    LookAndFeelCustom custom;
    LookAndFeelGrey grey;
    LookAndFeelGreyTextSlider greyTextSlider;
    LookAndFeelSmallSlider smallSlider;
    LookAndFeelBigSlider bigSlider;
    LookAndFeelGreyBigSlider greyBigSlider;
    LookAndFeelGreySmallSlider greySmallSlider;
    LookAndFeelTextSlider textSlider;
    LookAndFeelNakedButton nakedButton;
    LookAndFeelNakedButtonBig nakedButtonBig;
    LookAndFeelRegularButton regularButton;
    LookAndFeelYellowButton yellowButton;
    LookAndFeelTextLinkSymbolButton textLinkButton;
    LookAndFeelMedButton medButton;
    LookAndFeelMedButtonBigTypo medButtonBigTypo;
    LookAndFeelBigButton bigButton;
    LookAndFeelSmallButtonSymbol smallButtonSymbol;
    LookAndFeelDirectionButton directionButton;
    SmartActionLF smart;
    SmartActionVerticalCheckboxLF smartVertical;
    SmartActionSymbolLF smartSymbol;
    SmartActionGlasButtonLF smartGlass;
    SmartActionNakedLF smartNaked;
    SmartActionNakedBigLF smartNakedBig;
    SmartActionSmallRotarySliderLF smartSmallRotary;
    SmartActionBigRotarySliderLF smartBigRotary;

    // The values are matched to SkinSpec by position: after the light flag come the button and
    // toggle texts, then the button, toggle and label sizes. A trailing false turns off the on/off
    // comparison, though the toggle must still paint something; when it is left out, the default
    // true applies. A new skin needs a local above and a row here.
    const SkinSpec specs[] = {
        { "LookAndFeelOverlay", &overlay, true, "Cancel", "Check for updates", textButton, checkbox, label },
        { "LfTextEditor", &textEditor, true, "Cancel", "Check for updates", textButton, checkbox, label },
        { "LfBubbleTextEditor", &bubble, true, "Cancel", "Check for updates", textButton, checkbox, label },
        { "LookAndFeelOverlayCheckbox", &overlayCheckbox, true, "Cancel", "Check for updates", textButton, checkbox, label },
        { "LookAndFeelOverlaySymbol", &overlaySymbol, true, glyph (0xf00d), glyph (0xf061), { 24, 24 }, { 24, 24 }, label, false },
        { "LookAndFeelContextMenu", &contextMenu, true, "Cancel", "Toggle", textButton, { 100, 24 }, label, false },
        { "LookAndFeelOverlayButton", &overlayButton, true, "Create preset", "General", { 110, 24 }, { 100, 24 }, label },
        { "LookAndFeelBigLabel", &bigLabel, true, "Cancel", "Toggle", textButton, { 100, 24 }, { 200, 32 } },
        { "LookAndFeelToolbar", &toolbar, false, "Save", "Undo", { 60, 22 }, { 60, 22 }, label },
        { "LookAndFeelToolbarSymbol", &toolbarSymbol, false, "Save", glyph (0xf0c5), { 60, 22 }, { 26, 22 }, label, false },
        { "LookAndFeelToolbarAB", &toolbarAB, false, "Save", {}, { 60, 22 }, { 40, 22 }, label, false },
        { "LookAndFeelToolbarBA", &toolbarBA, false, "Save", {}, { 60, 22 }, { 40, 22 }, label, false },
        { "LookAndFeelCustom", &custom, false, "Reset", "Active", { 76, 26 }, { 64, 21 }, { 70, 21 } },
        { "LookAndFeelGrey", &grey, false, "Reset", "Active", { 76, 26 }, { 64, 21 }, { 70, 21 } },
        { "LookAndFeelGreyTextSlider", &greyTextSlider, false, "Reset", "Active", { 76, 26 }, { 64, 21 }, { 70, 21 } },
        { "LookAndFeelSmallSlider", &smallSlider, false, "Reset", "Active", { 76, 26 }, { 64, 21 }, { 70, 21 } },
        { "LookAndFeelBigSlider", &bigSlider, false, "Reset", "Active", { 76, 26 }, { 64, 21 }, { 70, 21 } },
        { "LookAndFeelGreyBigSlider", &greyBigSlider, false, "Reset", "Active", { 76, 26 }, { 64, 21 }, { 70, 21 } },
        { "LookAndFeelGreySmallSlider", &greySmallSlider, false, "Reset", "Active", { 76, 26 }, { 64, 21 }, { 70, 21 } },
        { "LookAndFeelTextSlider", &textSlider, false, "Reset", "Active", { 76, 26 }, { 64, 21 }, { 70, 21 } },
        { "LookAndFeelNakedButton", &nakedButton, false, "Learn more", "Delta", { 90, 24 }, { 64, 21 }, { 70, 21 }, false },
        { "LookAndFeelNakedButtonBig", &nakedButtonBig, false, "Learn more", "Delta", { 90, 24 }, { 64, 21 }, { 90, 28 }, false },
        { "LookAndFeelRegularButton", &regularButton, false, "Reset", "Bypass", { 76, 26 }, { 76, 26 }, { 70, 21 } },
        { "LookAndFeelYellowButton", &yellowButton, false, "Reset", "Solo", { 76, 26 }, { 76, 26 }, { 70, 21 } },
        { "LookAndFeelTextLinkSymbolButton", &textLinkButton, false, "Reset", "L", { 76, 26 }, { 26, 26 }, { 70, 21 } },
        { "LookAndFeelMedButton", &medButton, false, "Reset", "Dynamic", { 76, 26 }, { 55, 40 }, { 70, 21 } },
        { "LookAndFeelMedButtonBigTypo", &medButtonBigTypo, false, "Reset", "3", { 76, 26 }, { 55, 40 }, { 70, 21 } },
        { "LookAndFeelBigButton", &bigButton, false, "Reset", "Solo", { 76, 26 }, { 48, 64 }, { 70, 21 } },
        { "LookAndFeelSmallButtonSymbol", &smallButtonSymbol, false, "Reset", glyph (0xf00c), { 76, 26 }, { 26, 26 }, { 70, 21 } },
        { "LookAndFeelDirectionButton", &directionButton, false, "Reset", {}, { 76, 26 }, { 26, 26 }, { 70, 21 } },
        { "SmartActionLF", &smart, false, "Apply", "Match loudness", { 90, 26 }, { 140, 24 }, { 90, 24 } },
        { "SmartActionVerticalCheckboxLF", &smartVertical, false, "Apply", "Band 1", { 90, 26 }, { 50, 42 }, { 90, 24 } },
        { "SmartActionSymbolLF", &smartSymbol, false, glyph (0xf07c), "Match loudness", { 28, 26 }, { 140, 24 }, { 90, 24 } },
        { "SmartActionGlasButtonLF", &smartGlass, false, "A rather long reference file name.wav", "Match loudness",
          { 150, 26 }, { 140, 24 }, { 90, 24 } },
        { "SmartActionNakedLF", &smartNaked, false, "Apply", "Match loudness", { 90, 26 }, { 140, 24 }, { 90, 24 } },
        { "SmartActionNakedBigLF", &smartNakedBig, false, "Apply", "Match loudness", { 90, 26 }, { 140, 24 }, { 160, 32 } },
        { "SmartActionSmallRotarySliderLF", &smartSmallRotary, false, "Apply", "Match loudness", { 90, 26 }, { 140, 24 }, { 90, 24 } },
        { "SmartActionBigRotarySliderLF", &smartBigRotary, false, "Apply", "Match loudness", { 90, 26 }, { 140, 24 }, { 90, 24 } },
    };
    for (const auto& spec : specs)
        writeSheet (spec);
}
} // namespace vantrel::test
