// The name fields of the preset and rename dialogs: JUCE's text editor, except that gaining the
// keyboard focus is handled like losing it, so a field never selects all its text on focus and its
// listeners hear a focus-loss notification at that moment too.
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
};
} // namespace vantrel
