// The share dialog: the share code with its one optional name attribute, the clipboard and the
// "mailto:" link, and the size at the three scales.
#include "gui/overlays/SharePresetOverlay.h"
#include "tests/gui/overlays/OverlayTestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
// Drives the share dialog from a fixed state code and checks what reaches its code field, the
// clipboard and the opened link. A typed name changes the code only when the name field's delayed
// message is handled, which is what settle() is for, or when a button is clicked first. Each
// dialog test declares its RecordingDesktop before the dialog, so it outlives the dialog and holds
// what the clicks copied or opened. The plain string function that puts the name into the code is
// tested on its own first.
const juce::String kState ("<ZELTirnelXE gain=\"0.0 dB\" freq=\"1.00 kHz\"/>");
}

TEST (ShareCode, TheNameAttributeIsAddedReplacedAndRemovedRightAfterTheElementName)
{
    struct Case
    {
        juce::String code, name, expected;
    };
    // The attribute goes in at the first blank, and one already there is replaced or, for an empty
    // name, taken out. Code without a blank gets the attribute in front of everything, and an
    // empty name leaves code without the attribute as it was.
    const Case cases[] = {
        { kState, "", kState },
        { kState, "Mix A", "<ZELTirnelXE _preset_name=\"Mix A\" gain=\"0.0 dB\" freq=\"1.00 kHz\"/>" },
        { "<ZELTirnelXE _preset_name=\"Mix A\" gain=\"0.0 dB\"/>", "B (2)",
          "<ZELTirnelXE _preset_name=\"B (2)\" gain=\"0.0 dB\"/>" },
        { "<ZELTirnelXE _preset_name=\"Mix A\" gain=\"0.0 dB\"/>", "", "<ZELTirnelXE gain=\"0.0 dB\"/>" },
        { "noblank", "N", " _preset_name=\"N\"noblank" },
        { " leading", "", " leading" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (buildShareCode (c.code, c.name), c.expected) << c.code << " / " << c.name;
}

TEST (SharePresetOverlay, TypingANameAndDeletingItReturnsToTheStateCode)
{
    RecordingDesktop desktop;
    SharePresetOverlay d ("SHARE PRESET", kState);
    EXPECT_EQ (d.codeField.getText(), kState);
    d.nameField.insertTextAtCaret ("Mix");
    settle();
    EXPECT_EQ (d.codeField.getText(), "<ZELTirnelXE _preset_name=\"Mix\" gain=\"0.0 dB\" freq=\"1.00 kHz\"/>");
    d.nameField.insertTextAtCaret (" \"2\"");
    settle();
    EXPECT_EQ (d.nameField.getText(), "Mix 2"); // the quotes never reach the code
    // The first and the last place found are the same, so a second edit replaced the attribute
    // instead of adding another.
    EXPECT_EQ (d.codeField.getText().indexOf ("_preset_name"), d.codeField.getText().lastIndexOf ("_preset_name"));
    // The second argument asks for a change message, so clearing the field by code is noticed as
    // typing would be.
    d.nameField.setText ({}, true);
    settle();
    EXPECT_EQ (d.codeField.getText(), kState);
    EXPECT_EQ (d.storedCode, kState);
}

TEST (SharePresetOverlay, CopyHighlightsEverythingAndMailCarriesTheCodeBetweenTheMarkers)
{
    RecordingDesktop desktop;
    SharePresetOverlay d ("SHARE PRESET", kState);
    d.nameField.insertTextAtCaret ("Vox");
    settle();
    click (d.copyButton);
    EXPECT_EQ (desktop.clipboard, d.codeField.getText());
    // The range covers the whole code, so the user sees exactly what was copied.
    EXPECT_EQ (d.codeField.getHighlightedRegion(), juce::Range<int> (0, d.codeField.getTotalNumChars()));

    click (d.mailButton);
    ASSERT_EQ (desktop.opened.size(), 1);
    const auto link = desktop.opened[0];
    EXPECT_TRUE (link.startsWith ("mailto:?subject=ZEL%20Tirnel%20XE%20Preset&body=This%20e-mail%20contains%20a%20"));
    // The escapes are undone first, so that the body can be compared as readable text, line breaks
    // included.
    const auto body = juce::URL::removeEscapeChars (link.fromFirstOccurrenceOf ("&body=", false, false));
    EXPECT_EQ (body, "This e-mail contains a ZEL Tirnel XE Preset. To load it, just copy and paste the code below "
                     "into a ZEL Tirnel XE instance.\n\n-------- copy code below this line --------\n\n"
                         + d.storedCode + "\n\n-------- copy code above this line --------\n\n\n");
    // Letters and ~ _ . - stay as they are. Anything else is written byte by byte, so the accented
    // letter, two bytes in UTF-8, becomes two escapes.
    EXPECT_EQ (percentEncode (juce::String::fromUTF8 ("a(b) c~_.-\"\xc3\xa9")), "a%28b%29%20c~_.-%22%C3%A9");
}

// The field tells of a key by a message that comes later: a click handled before it (both came in
// one batch of window events) copies and mails the name with its last key all the same.
TEST (SharePresetOverlay, AClickRightAfterTheLastKeyCarriesTheWholeName)
{
    RecordingDesktop desktop;
    SharePresetOverlay d ("SHARE PRESET", kState);
    const juce::String withName ("<ZELTirnelXE _preset_name=\"Vox\" gain=\"0.0 dB\" freq=\"1.00 kHz\"/>");
    d.nameField.insertTextAtCaret ("Vox");
    // The handler is called directly with no settle() before it, so the message about the typed
    // name is still waiting at this point.
    d.buttonClicked (&d.copyButton);
    EXPECT_EQ (desktop.clipboard, withName);
    EXPECT_EQ (d.codeField.getText(), withName);
    EXPECT_EQ (d.codeField.getHighlightedRegion(), juce::Range<int> (0, d.codeField.getTotalNumChars()));

    d.nameField.insertTextAtCaret ("2");
    d.buttonClicked (&d.mailButton);
    ASSERT_EQ (desktop.opened.size(), 1);
    EXPECT_TRUE (juce::URL::removeEscapeChars (desktop.opened[0]).contains ("_preset_name=\"Vox2\"")) << desktop.opened[0];
    // Now the late messages arrive. They must not put the name in a second time after the click
    // has already done so.
    settle();
    EXPECT_EQ (d.codeField.getText().indexOf ("_preset_name"), d.codeField.getText().lastIndexOf ("_preset_name"));
}

TEST (SharePresetOverlay, SizeAndLayoutAtEachScale)
{
    RecordingDesktop desktop;
    SharePresetOverlay d ("SHARE PRESET", kState);
    EXPECT_EQ (d.getWidth(), 440);
    EXPECT_EQ (d.getHeight(), 370);
    for (float s : { 1.0f, 1.25f, 1.5f })
    {
        d.setScale (s);
        // The half is scaled along and the product is then cut to a whole number: 440.5 * 1.25 =
        // 550.625 gives 550, and 370.5 * 1.25 = 463.125 gives 463. Scaling a plain 440 by 1.5
        // would give 660 as well.
        EXPECT_EQ (d.getWidth(), (int) (440.5f * s));
        EXPECT_EQ (d.getHeight(), (int) (370.5f * s));
        // The gap between the buttons is cut in the same way: 15, 19 and 23 pixels at the three
        // scales.
        EXPECT_EQ (d.mailButton.getX(), d.copyButton.getRight() + (int) (15.5f * s));
        EXPECT_LE (d.mailButton.getRight(), d.getWidth());
        snapshot (d, "Dialog-Share-" + juce::String (s) + ".png");
    }
    EXPECT_EQ (d.getWidth(), 660);
    EXPECT_EQ (d.getHeight(), 555);
}
} // namespace vantrel::test
