// The two embedded help documents: their keys, titles and descriptions.
#include "resources/BinaryResources.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
// Checks two embedded XML help documents against tables of keys and titles written out in the
// tests. Each test parses its document by resource name, stops if that gives nothing, and hands
// the root and its table to a shared walk that compares the children by position. Selected
// descriptions are then checked by their ending or their full text. The tests share no state and
// can run in any order, but an entry added, renamed or moved in a document needs the same change
// in its table.
struct KeyTitle
{
    // Both pointers refer to string literals, which live as long as the program, so the temporary
    // tables own no text.
    const char* key;
    const char* title;
};

// Returns null both for a name the lookup does not know and for data that is not well-formed XML,
// so callers must check before they dereference the result.
std::unique_ptr<juce::XmlElement> parseResource (const char* name)
{
    int size = 0;
    const char* data = getNamedResource (name, size);
    if (data == nullptr)
        return {};
    // The length from the lookup bounds the text, so the parse does not depend on a terminating
    // zero after the data.
    return juce::XmlDocument::parse (juce::String::fromUTF8 (data, size));
}

// Returns void because gtest's ASSERT macros need that. A failed ASSERT here leaves this function
// alone: the calling test goes on with its next statement.
void expectDocument (const juce::XmlElement& root, const std::vector<KeyTitle>& expected)
{
    EXPECT_EQ (root.getTagName(), "helpResources");
    // The count must match before the loop, since i indexes the table without a check of its own.
    // One extra entry in the document is therefore reported as a wrong count, with no titles
    // compared.
    ASSERT_EQ (root.getNumChildElements(), (int) expected.size());
    int i = 0;
    for (auto* e : root.getChildIterator())
    {
        // Position decides the partner: two swapped entries fail at both places even though both
        // keys are present.
        const auto& want = expected[(size_t) i++];
        EXPECT_EQ (e->getTagName(), want.key);
        // A missing title attribute reads as an empty string and so fails here like a wrong title.
        EXPECT_EQ (e->getStringAttribute ("title"), want.title) << want.key;
        // The description is the element's first child node: its CDATA section.
        auto* text = e->getFirstChildElement();
        ASSERT_NE (text, nullptr) << want.key;
        // Trimmed first, so that line breaks and indentation around the text do not count towards
        // the minimum length.
        const auto description = text->getText().trim();
        EXPECT_GE (description.length(), 20) << want.key;
        // Matches inside longer words too and in either case: a description with the word
        // "mastodon" would fail.
        EXPECT_FALSE (description.containsIgnoreCase ("TODO")) << want.key;
    }
}

TEST (HelpDocuments, FrameworkDocumentHoldsItsSevenKeysInOrder)
{
    const auto root = parseResource ("helpFramework_xml");
    // A null root has to end the test here, because the next statement dereferences it.
    ASSERT_NE (root, nullptr);
    expectDocument (*root, { { "xeEdition", "Xerel Edition" },
                             { "fullEdition", "Full Edition" },
                             { "abStates", "A/B States" },
                             { "help", "Dynamic help mode" },
                             { "presetManagement", "Preset management" },
                             { "settings", "Settings" },
                             { "undoRedo", "Undo/Redo" } });
    auto* undo = root->getChildByName ("undoRedo");
    ASSERT_NE (undo, nullptr);
    // The text is not trimmed here, unlike in the shared walk: a space or line break after the
    // final full stop fails the check, as does a text cut short.
    EXPECT_TRUE (undo->getFirstChildElement()->getText().endsWith ("(e.g. \"Bypass\")."));
}

TEST (HelpDocuments, ProductDocumentHoldsEveryKeyWithItsTitleInOrder)
{
    const auto root = parseResource ("helpProduct_xml");
    ASSERT_NE (root, nullptr);
    // Titles need not be unique: "Release Type" belongs to both releaseTypeButton and
    // releaseTypeButtonW. The key is what tells entries apart.
    expectDocument (*root, {
    { "bandSelectionButton", "Band Selection" },
    { "bandActiveButton", "Band Active" },
    { "hpActiveButton", "High Pass Active" },
    { "lpActiveButton", "Low Pass Active" },
    { "hpFreqSlider", "High Pass Frequency" },
    { "lpFreqSlider", "Low Pass Frequency" },
    { "hpSlopeSlider", "High Pass Slope" },
    { "lpSlopeSlider", "Low Pass Slope" },
    { "dryMixSlider", "Dry Mix" },
    { "outGainSlider", "Output Gain" },
    { "deltaButton", "Delta" },
    { "bypassButton", "Equal Loudness Bypass" },
    { "orderByFreqButton", "Order By Frequency" },
    { "soloButton", "Solo" },
    { "display", "Display Curves" },
    { "displayVAxis", "Horizontal Axis" },
    { "displayHAxisLeft", "Vertical Axis Left" },
    { "displayHAxisRight", "Vertical Axis Right" },
    { "qSlider", "Q" },
    { "freqSlider", "Frequency" },
    { "scQSlider", "SC Q" },
    { "scFreqSlider", "SC Frequency" },
    { "gainSlider", "Gain" },
    { "thresholdSlider", "Threshold" },
    { "ratioSlider", "Ratio" },
    { "attackSlider", "Attack" },
    { "releaseSlider", "Release" },
    { "shapeButtons", "Filter Shape" },
    { "bandDynButton", "Threshold Active" },
    { "bandDynDirectionButton", "Above/Below Threshold" },
    { "releaseTypeButton", "Release Type" },
    { "lookaheadButton", "Lookahead" },
    { "bandWidebandButton", "Link To Wideband" },
    { "bandSCModeButton", "Band SC Link" },
    { "qSliderG", "Q (Group)" },
    { "freqSliderG", "Frequency (Group)" },
    { "scQSliderG", "SC Q (Group)" },
    { "scFreqSliderG", "SC Frequency (Group)" },
    { "gainSliderG", "Gain (Group)" },
    { "thresholdSliderG", "Threshold (Group)" },
    { "ratioSliderG", "Ratio (Group)" },
    { "attackSliderG", "Attack (Group)" },
    { "releaseSliderG", "Release (Group)" },
    { "shapeButtonsG", "Filter Shape (Group)" },
    { "bandDynButtonG", "Threshold Active (Group)" },
    { "bandDynDirectionButtonG", "Above/Below Threshold (Group)" },
    { "bandWidebandButtonG", "Link To Wideband (Group)" },
    { "releaseTypeButtonG", "Release Type (Group)" },
    { "lookaheadButtonG", "Lookahead (Group)" },
    { "bandSCModeButtonG", "Band SC Link (Group)" },
    { "gainSliderW", "Gain (Wideband)" },
    { "thresholdSliderW", "Threshold (Wideband)" },
    { "ratioSliderW", "Ratio (Wideband)" },
    { "attackSliderW", "Attack (Wideband)" },
    { "releaseSliderW", "Release (Wideband)" },
    { "bandDynButtonW", "Threshold Active (Wideband)" },
    { "bandDynDirectionButtonW", "Above/Below Threshold (Wide Band)" },
    { "releaseTypeButtonW", "Release Type" },
    { "lookaheadButtonW", "Lookahead" },
    { "eqGainButton", "EQ Gain" },
    { "analyzerOff", "Spectrum Analyzer - Off" },
    { "analyzerIn", "Spectrum Analyzer - Input" },
    { "analyzerOut", "Spectrum Analyzer - Output" },
    { "analyzerSC", "Spectrum Analyzer - Sidechain" },
    { "displayModeCombo", "Display On/Off" },
    { "sidechainModeCombo", "Sidechain Mode" },
    { "qualityCombo", "Process Quality" },
    { "elTrim", "Trim to equal loudness" },
    { "channelsCombo", "Process mode" },
    { "learn", "Smart Operations" },
    { "SOlockedArea", "Blocked Area" },
    { "SOLearnButton", "Learn Button" },
    { "SOLearnAllButton", "Learn Target Menu" },
    { "SOApplyButton", "Apply" },
    { "SOCancelButton", "Cancel" },
    { "SOReferenceButton", "Reference" },
    { "SOSaveReferenceButton", "Save Learned Input/Reference" },
    { "SOOperationButton", "Operation" },
    { "SORangeFrom", "Range From" },
    { "SORangeTo", "Range To" },
    { "SOAmount", "Amount" },
    { "SOMatchLoudness", "Match Loudness" },
    { "SOBands", "Target Bands" },
    { "resizeHandle", "Resize Handle" },
    });
    // Compares the whole untrimmed text, so any rewording of this description in the document must
    // be repeated here.
    EXPECT_EQ (root->getChildByName ("hpFreqSlider")->getFirstChildElement()->getText(),
               "Specifies the highpass corner frequency.");
    // The two literals join into one string. The space that ends the first keeps "and" and "close"
    // apart, and the text has no final full stop.
    EXPECT_EQ (root->getChildByName ("SOlockedArea")->getFirstChildElement()->getText(),
               "Smart Operations take full control over the plugin. Clicking this area will cancel the operation and "
               "close the panel");
}
} // namespace
} // namespace vantrel::test
