// The share dialog: the current state as a one-line code, with an optional preset name carried in
// it, copied to the clipboard or sent as an e-mail. It reports nothing back; its window's close
// button ends it.
#pragma once

#include "gui/framework/BetterTextEditor.h"
#include "gui/framework/Overlay.h"
#include "gui/skins/OverlaySkinVariants.h"

namespace vantrel
{
// The share code: head (up to the first blank), then ` _preset_name="name"` when name is not
// empty, then the rest of code with any earlier _preset_name attribute cut out.
juce::String buildShareCode (const juce::String& code, const juce::String& name);
// Letters, digits and "_-.~" stay; every other UTF-8 byte becomes %XX.
juce::String percentEncode (const juce::String& text);
// The "mailto:" link that carries code.
juce::URL buildShareMailLink (const juce::String& code);

inline constexpr const char* kShareProductName = "ZEL Tirnel XE";

class SharePresetOverlay : public WindowOverlay, public juce::TextEditor::Listener
{
public:
    SharePresetOverlay (const juce::String& title, const juce::String& stateCode);
    ~SharePresetOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void setScale (float s) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override {}
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { dismiss(); }
    void takeFocusOnShow() override { nameField.grabKeyboardFocus(); }

    juce::String buildShareCode() const { return vantrel::buildShareCode (storedCode, nameField.getText()); }
    // The code with the name as the field holds it now: the field's change message comes later, so
    // a click right after the last key must not wait for it.
    void takeCodeFromNameField();

    LfTextEditor codeLook;
    PrimaryClickTextButton copyButton { "Copy to Clipboard" }, mailButton { "Share via e-mail" };
    juce::TextEditor codeField;
    BetterTextEditor nameField;
    juce::String storedCode;
};
} // namespace vantrel
