// The overlay skin's variants.
#include "gui/skins/OverlaySkinVariants.h"

#include "gui/skins/IconGlyph.h"
#include "gui/skins/SkinColourTables.h"
#include "gui/skins/SkinPainters.h"
#include "resources/EmbeddedTypefaces.h"

namespace vantrel
{
// Adapts the overlay look to single kinds of control: two flat text editor skins, a check box with
// an icon tick, and buttons whose caption is an icon glyph. The editor and check box skins load
// their own colour table on construction, then override a few painters and lean on inherited ones
// such as drawFramedLabel and paintButtonBody. The glyph test below serves the symbol toggle,
// which sets arrows slightly smaller.
bool isIconArrowGlyph (const juce::String& text)
{
    // toolbarSymbolHeight has the same list plus 0xf004, so that glyph gets the small size in the
    // toolbar but not here.
    for (juce::juce_wchar c : { 0xf060, 0xf061, 0xf062, 0xf063, 0xf0d8 })
        if (text == iconGlyphText (c))
            return true;
    return false;
}

LfTextEditor::LfTextEditor()
{
    applySkinColourTable (*this, skinTables::textEditor);
}

void LfTextEditor::fillTextEditorBackground (juce::Graphics& g, int w, int h, juce::TextEditor&)
{
    // A fixed colour, so setting backgroundColourId on an editor has no effect under this skin.
    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRect (0, 0, w, h);
}

// Overridden as empty to suppress the inherited outline; the editor looks the same with and
// without focus.
void LfTextEditor::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

juce::Font LfTextEditor::getLabelFont (juce::Label&) { return makeEmbeddedFontRegular (15.0f * scale); }

void LfTextEditor::drawLabel (juce::Graphics& g, juce::Label& label)
{
    drawFramedLabel (g, label, label.getMinimumHorizontalScale());
}

LfBubbleTextEditor::LfBubbleTextEditor()
{
    applySkinColourTable (*this, skinTables::bubbleTextEditor);
}

void LfBubbleTextEditor::fillTextEditorBackground (juce::Graphics& g, int w, int h, juce::TextEditor&)
{
    g.setColour (juce::Colour (0xffffffff));
    g.fillRect (0, 0, w, h);
}

void LfBubbleTextEditor::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

juce::Font LfBubbleTextEditor::getLabelFont (juce::Label&) { return makeEmbeddedFontRegular (15.0f * scale); }

void LfBubbleTextEditor::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (label.isBeingEdited())
    {
        if (label.isEnabled())
            g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    else
    {
        const auto font = makeEmbeddedFontRegular (15.0f * scale);
        g.setFont (font);
        g.setColour (juce::Colour (0xff000000));
        skin::drawFittedOnPixelRows (g, label.getText(), label.getLocalBounds(), label.getJustificationType(),
                                     juce::jmax (1, (int) ((float) label.getHeight() / font.getHeight())),
                                     label.getMinimumHorizontalScale());
    }
    // The frame uses whichever colour was set last: the text's black normally, or the outline
    // colour while an enabled label is being edited.
    g.drawRect (0, 0, label.getWidth(), label.getHeight(), 1);
}

LookAndFeelOverlayCheckbox::LookAndFeelOverlayCheckbox()
{
    applySkinColourTable (*this, skinTables::overlayCheckbox);
}

void LookAndFeelOverlayCheckbox::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w,
                                              float h, bool ticked, bool, bool highlighted, bool down)
{
    // The box sits 3 pixels lower than requested, and the tick's area below repeats that shift to
    // stay aligned with it.
    paintButtonBody (g, highlighted, down, component.isEnabled(), x, y + 3.0f, w, h);
    if (! ticked)
        return;
    const float s = scale;
    const auto area = [&] (float dx, float dy) {
        // The area reaches 10 × scale beyond the box on each side, giving the glyph room without
        // moving its centre. At scale 1, a box at x = 4 with width 14 gives -6 to 28, centred on
        // 11 as the box is.
        return juce::Rectangle<float> (x - 10.0f * s + dx, y + 3.0f - 10.0f * s + dy, juce::jmax (w + 20.0f * s, 0.0f),
                                       juce::jmax (h + 20.0f * s, 0.0f));
    };
    g.setColour (juce::Colour (0x22000000));
    // The faint copy comes first and lies one pixel right of and below the black tick, as its
    // shadow.
    drawIconGlyph (g, 0xf00c, 13.0f * s, area (2.0f, -1.0f));
    g.setColour (juce::Colour (0xff000000));
    drawIconGlyph (g, 0xf00c, 13.0f * s, area (1.0f, -2.0f));
}

void LookAndFeelOverlaySymbol::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont (makeIconFont (11.0f * scale));
    const int yIndent = skin::textInset (button.getHeight());
    // A press moves both passes down together: with an inset of 4, the text goes from y = 3 to 4
    // and its white copy from 4 to 5.
    const int d = down ? 1 : 0;
    const int w = button.getWidth() - 2, h = button.getHeight() - 2 * yIndent;
    skin::drawFittedTwice (g, button.getButtonText(), { 1, yIndent + d, w, h }, juce::Colour (0xffffffff),
                           { 1, yIndent + d - 1, w, h }, skin::onOffTextColour (button), juce::Justification::centred, 2);
}

void LookAndFeelOverlaySymbol::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const skin::ScopedOpacity fade (g, button.isEnabled() ? 1.0f : 0.5f);
    // At a scale of 2 an arrow is set at 20 and any other glyph at 22.
    g.setFont (makeIconFont ((isIconArrowGlyph (button.getButtonText()) ? 10.0f : 11.0f) * scale));
    const int yIndent = skin::textInset (button.getHeight());
    g.setColour (skin::onOffTextColour (button));
    // A single pass without the white copy, and no shift while pressed, unlike the push button
    // above.
    g.drawFittedText (button.getButtonText(), 1, yIndent, button.getWidth() - 2, button.getHeight() - 2 * yIndent,
                      juce::Justification::centred, 2);
}
} // namespace vantrel
