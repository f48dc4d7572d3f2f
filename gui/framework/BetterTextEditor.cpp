#include "gui/framework/BetterTextEditor.h"

#include "gui/skins/SkinPainters.h"

namespace vantrel
{
void BetterTextEditor::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
}

void BetterTextEditor::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
}

void BetterTextEditor::setFontOnPixelRows (const juce::Font& font)
{
    setFont (font);
    applyFontToAllText (font);
    // JUCE puts the first baseline whole pixels below the text's top, at the font's ascent rounded,
    // and draws glyphs from the renderer's cache on whole-pixel rows, which undoes a shift of less
    // than a pixel; a shear too small to see makes the renderer draw the outlines where they are.
    const float shift = skin::pixelRowShift (font, (float) juce::roundToInt (font.getAscent()));
    for (auto* child : getChildren())
        if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
            if (auto* text = viewport->getViewedComponent())
                text->setTransform (juce::AffineTransform::shear (1.0e-5f, 0.0f).translated (0.0f, shift));
}

void BetterTextEditor::setPlaceholderOnPixelRows (const juce::String& text, juce::Colour colour)
{
    placeholder = text;
    placeholderColour = colour;
    repaint();
}

void BetterTextEditor::paintOverChildren (juce::Graphics& g)
{
    if (placeholder.isNotEmpty() && ! hasKeyboardFocus (false) && getTotalNumChars() == 0)
    {
        g.setColour (placeholderColour);
        g.setFont (getFont());
        const juce::Rectangle<int> area (getLeftIndent(), getTopIndent(),
                                         getWidth() - getBorder().getLeftAndRight() - getLeftIndent(),
                                         getHeight() - getTopIndent());
        if (! area.isEmpty())
            skin::drawTextOnPixelRows (g, placeholder, area.toFloat(), getJustificationType());
    }
    juce::TextEditor::paintOverChildren (g); // the outline
}
} // namespace vantrel
