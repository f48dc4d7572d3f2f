// The name fields of the preset and rename dialogs: JUCE's text editor, except that gaining the
// keyboard focus is handled like losing it, so a field never selects all its text on focus and its
// listeners hear a focus-loss notification at that moment too. Its text keeps the dot of a small
// "i" apart from the stem at every size.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel
{
class BetterTextEditor : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;
    ~BetterTextEditor() override = default;

    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    // The font of all the text, present and typed, with the tops of the first line's lowercase
    // letters on a pixel edge.
    void setFontOnPixelRows (const juce::Font&);
    // The text shown while the field is empty and without focus, where JUCE's would be, set as the
    // typed text is.
    void setPlaceholderOnPixelRows (const juce::String& text, juce::Colour colour);
    void paintOverChildren (juce::Graphics&) override;

private:
    juce::String placeholder;
    juce::Colour placeholderColour;
};
} // namespace vantrel
