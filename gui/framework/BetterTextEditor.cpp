#include "gui/framework/BetterTextEditor.h"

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
} // namespace vantrel
