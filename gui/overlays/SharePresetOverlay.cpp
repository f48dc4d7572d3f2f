/*
 * Weaves an optional preset name into a state code and hands the result to the clipboard or to a
 * mail link. storedCode is the shared value: an edit of the name or a press of either button goes
 * through takeCodeFromNameField(), which rebuilds it from itself plus the name field's text and
 * mirrors it into the read-only code field. Rebuilding from its own output works because the
 * builder cuts the old name out before it adds the new one. Positions and fonts are worked out
 * from the scale in resized(), which setSize() triggers.
 */
#include "gui/overlays/SharePresetOverlay.h"

#include "gui/overlays/DesktopServices.h"
#include "gui/overlays/OverlayText.h"
#include "resources/EmbeddedTypefaces.h"

namespace vantrel
{
juce::String buildShareCode (const juce::String& text, const juce::String& name)
{
    // Example: text <A _preset_name="Old" x="1"/> with name New. The blank is at 2, so head is
    // "<A"; the quotes are at 16 and 20, so rest starts at 21 and the result is <A
    // _preset_name="New" x="1"/>. With an empty name it is <A x="1"/>. Without a blank, or with
    // one at index 0, head is empty and a new name goes in front of the whole text.
    const int blank = text.indexOfChar (' ');
    const auto head = blank > 0 ? text.substring (0, blank) : juce::String();
    juce::String rest;
    const int attribute = text.indexOf (" _preset_name=\"");
    if (attribute >= 0)
    {
        // This builder always puts the attribute first, so its value's quotes are the text's first two.
        const int first = text.indexOfChar ('"');
        const int second = text.indexOfChar (first + 1, '"');
        rest = second >= 0 ? text.substring (second + 1) : text;
    }
    else
        rest = text.substring (head.length());

    // The name goes in verbatim, so it must be free of double quotes: the next call takes the
    // second quote as the value's end.
    if (name.isNotEmpty())
        return head + " _preset_name=\"" + name + "\"" + rest;
    return head + rest;
}

juce::String percentEncode (const juce::String& text)
{
    juce::String out;
    const char* hex = "0123456789ABCDEF";
    // Works on UTF-8 bytes, not characters, so an accented letter such as U+00E9 becomes two
    // escapes, %C3%A9, and a newline becomes %0A.
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        // The unsigned cast keeps c >> 4 within 0..15; a negative char would index outside hex.
        const auto c = (unsigned char) *p;
        // The test for c < 128 keeps bytes of multi-byte characters out, even if the character
        // class function counts them as letters.
        if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 128)
            out << (char) c;
        else if (c == '_' || c == '-' || c == '.' || c == '~')
            out << (char) c;
        else
            out << '%' << hex[c >> 4] << hex[c & 15];
    }
    return out;
}

juce::URL buildShareMailLink (const juce::String& code)
{
    const juce::String product (kShareProductName);
    const auto body = "This e-mail contains a " + product + " Preset. To load it, just copy and paste the code below into a "
                      + product + " instance.\n\n-------- copy code below this line --------\n\n" + code
                      + "\n\n-------- copy code above this line --------\n\n\n";
    // Subject and body are encoded separately while "?", "&" and "=" between them stay literal, so
    // an "&" inside the code cannot end the body field. createWithoutParsing keeps JUCE from
    // splitting the finished query into parameters again.
    return juce::URL::createWithoutParsing ("mailto:?subject=" + percentEncode (product + " Preset") + "&body="
                                            + percentEncode (body));
}

SharePresetOverlay::SharePresetOverlay (const juce::String& t, const juce::String& stateCode)
{
    title = t;
    for (auto* b : { &copyButton, &mailButton })
    {
        b->setLookAndFeel (&overlayLook);
        b->addListener (this);
        addAndMakeVisible (b);
    }
    codeField.setMultiLine (true, true);
    codeField.setReadOnly (true);
    codeField.setSelectAllWhenFocused (true);
    codeField.setLookAndFeel (&codeLook);
    addAndMakeVisible (codeField);

    // At most 32 characters, drawn from kNameCharacters; JUCE applies the restriction to pasted
    // text as well.
    nameField.setInputRestrictions (32, kNameCharacters);
    nameField.setPlaceholderOnPixelRows ("Preset Name (optional)", juce::Colour (0xff808080u));
    nameField.addListener (this);
    nameField.setLookAndFeel (&overlayLook);
    addAndMakeVisible (nameField);

    setSize (440, 370);
    // Must be set before buildShareCode(), which reads it. With the name field still empty the
    // code field shows the state without any name, while storedCode may keep an old one until
    // takeCodeFromNameField() first runs.
    storedCode = stateCode;
    codeField.setText (buildShareCode(), true);
    // No change message is wanted for this initial clearing, hence false.
    nameField.setText ({}, false);
}

SharePresetOverlay::~SharePresetOverlay()
{
    nameField.removeListener (this);
    // The list's type is written out because the four pointers have different classes, from which
    // no common element type can be deduced.
    for (auto* c : std::initializer_list<juce::Component*> { &copyButton, &mailButton, &codeField, &nameField })
        c->setLookAndFeel (nullptr);
    copyButton.removeListener (this);
    mailButton.removeListener (this);
}

void SharePresetOverlay::setScale (float s)
{
    WindowOverlay::setScale (s);
    if (! isUsableScale (s))
        return;
    // A changed size runs resized() at once, while painting follows later from the message loop,
    // so the two looks have their new scale by the time they draw.
    setSize (dialogLength (440.5f, s), dialogLength (370.5f, s));
    overlayLook.scale = s;
    codeLook.scale = s;
}

void SharePresetOverlay::resized()
{
    WindowOverlay::resized();
    const float s = scale;
    auto L = [s] (float base) { return dialogLength (base, s); };
    const int W = getWidth(), H = getHeight();

    codeField.setScrollBarThickness (L (8.5f));
    codeField.setFont (makeEmbeddedFontRegular (13.0f * s));
    // setFont only affects text inserted later; the code already shown needs this call to follow a
    // new scale.
    codeField.applyFontToAllText (makeEmbeddedFontRegular (13.0f * s));
    codeField.setBounds (L (12.5f), L (104.5f), W - L (24.5f), L (215.5f));
    nameField.setFontOnPixelRows (makeEmbeddedFontRegular (14.0f * s));
    nameField.setBounds (L (15.5f), L (75.5f), W - L (30.5f), L (20.5f));
    // 45.5 stands for the left margin, the gap and the right margin together. The division drops
    // an odd pixel, which ends up in the right margin.
    const int buttonWidth = (W - L (45.5f)) / 2;
    copyButton.setBounds (L (15.5f), H - L (41.5f), buttonWidth, L (26.5f));
    mailButton.setBounds (copyButton.getRight() + L (15.5f), H - L (41.5f), buttonWidth, L (26.5f));
}

void SharePresetOverlay::paint (juce::Graphics& g)
{
    paintWindow (g, title);
    const float s = scale;
    const int wrap = getWidth() - dialogLength (30.5f, s);
    const juce::Colour black (0xff000000u);
    drawWrappedShadowText (g, "Copy & paste the following code to share or recall the current plug-in state.",
                           dialogLength (15.5f, s), dialogLength (30.5f, s), wrap, black, s);
    // The second text starts at a fixed height, not below the measured end of the first, so the
    // first has to fit on one line.
    drawWrappedShadowText (g,
                           "Optional: By specifying a preset name, this code will automatically try to create a user "
                           "preset (when pasted).",
                           dialogLength (15.5f, s), dialogLength (49.5f, s), wrap, black, s);
}

void SharePresetOverlay::buttonClicked (juce::Button* b)
{
    if (b == &copyButton)
    {
        takeCodeFromNameField();
        // Selecting comes after the refresh, because setText would drop the selection. It only
        // shows the user what was taken: the clipboard gets storedCode itself.
        codeField.setHighlightedRegion ({ 0, codeField.getTotalNumChars() });
        desktopServices().copyToClipboard (storedCode);
    }
    else if (b == &mailButton)
    {
        takeCodeFromNameField();
        desktopServices().openUrl (buildShareMailLink (storedCode));
    }
}

void SharePresetOverlay::textEditorTextChanged (juce::TextEditor& editor)
{
    // The code field has no listener here, so the setText in takeCodeFromNameField() cannot lead
    // back into this method.
    if (&editor == &nameField)
        takeCodeFromNameField();
}

void SharePresetOverlay::takeCodeFromNameField()
{
    const auto code = buildShareCode();
    // Leaving early keeps the code field's selection and scroll position. Both comparisons are
    // needed: if the state came with the name Old and the user pastes Old, the code equals
    // storedCode although the field still shows it without a name.
    if (code == storedCode && codeField.getText() == code)
        return;
    storedCode = code;
    codeField.setText (storedCode, true);
}
} // namespace vantrel
