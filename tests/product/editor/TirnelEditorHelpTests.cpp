// The product editor's help areas on the real editor: which help key the dynamic help finds over
// each control at two scales, with one band, a group, the wide band and the open smart-operations
// panel; the display strips and the resize corner at given sizes; and pictures of tips over the
// editor kept as artefacts.
#include "tests/product/editor/EditorInputTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantrel::test
{
namespace
{
using namespace ProductParams;
using Editor = VantrelTirnelXEAudioProcessorEditor;

// The key of the first area containing the point, as the help's hit test takes it; "" for none.
juce::String keyAt (const DynamicHelpOverlay& o, juce::Point<int> p)
{
    // Registration order decides overlaps: an area registered earlier hides a later one at the
    // same point. Rectangle::contains leaves out the right and bottom edges, so x = width lies
    // outside an area that ends at the width.
    for (auto& a : o.helpAreas)
        if (a.area.contains (p))
            return a.helpKey;
    return {};
}

// Searches by key instead of position, so it also finds an area that another one covers. The
// pointer leads into the overlay's own array: use it before the overlay is registered again or
// destroyed. nullptr means the key was not registered, which several tests check for.
const HelpArea* areaOf (const DynamicHelpOverlay& o, const juce::String& key)
{
    for (auto& a : o.helpAreas)
        if (a.helpKey == key)
            return &a;
    return nullptr;
}

using Pick = std::function<juce::Component& (Editor&)>;
struct PointCase
{
    // A function instead of a reference, because the tables are written before an editor exists
    // and one table serves the editors of both scales.
    Pick control;
    const char* key;
};

class EditorHelp : public EditorInputTest
{
protected:
    // Every case's control centre, in editor coordinates, against its key.
    void expectKeys (Editor& e, const std::vector<PointCase>& cases, float scale)
    {
        // A fresh overlay for each call, so no areas from an earlier editor state can match. Areas
        // are gathered at registration, so the editor must already be laid out and showing the
        // wanted panel; callers tick it first.
        DynamicHelpOverlay overlay (DynamicHelpOverlay::defaultSources (VantrelAudioProcessor::kProductName), false);
        e.registerHelpAreas (overlay);
        for (const auto& c : cases)
        {
            auto& comp = c.control (e);
            // getBounds is relative to the parent, so the conversion starts from the parent. A
            // control at (10, 20) in a panel at (100, 50) lands at (110, 70) in the editor, which
            // keeps nested controls such as the smart panel's buttons right.
            const auto centre = e.getLocalArea (comp.getParentComponent(), comp.getBounds()).getCentre();
            EXPECT_EQ (keyAt (overlay, centre), c.key) << c.key << " at scale " << scale << " point " << centre.toString();
        }
    }
};

// The argument is pasted after "e.", so indexed and nested members work too. The explicit return
// type is needed: without it the lambda would return by value, and components cannot be copied.
#define PICK(member) [] (Editor& e) -> juce::Component& { return e.member; }

TEST_F (EditorHelp, EveryMainControlShowsItsKeyAtTwoScales)
{
    // A key names the kind of control, not the band: button index 3 and panel index 1 use keys
    // without a number. The second index of shapeButtons picks one of the band's shapes, which
    // share a key as well.
    const std::vector<PointCase> cases = {
        { PICK (bandSelectionButtons[3]), "bandSelectionButton" }, { PICK (bandActiveButtons[2]), "bandActiveButton" },
        { PICK (hpActiveButton), "hpActiveButton" },   { PICK (lpActiveButton), "lpActiveButton" },
        { PICK (hpFreqSlider), "hpFreqSlider" },       { PICK (lpFreqSlider), "lpFreqSlider" },
        { PICK (hpSlopeSlider), "hpSlopeSlider" },     { PICK (lpSlopeSlider), "lpSlopeSlider" },
        { PICK (dryMixSlider), "dryMixSlider" },       { PICK (outGainSlider), "outGainSlider" },
        { PICK (deltaButton), "deltaButton" },         { PICK (bypassButton), "bypassButton" },
        { PICK (orderByFreqButton), "orderByFreqButton" }, { PICK (soloButton), "soloButton" },
        { PICK (elTrim), "elTrim" },                   { PICK (eqGainButton), "eqGainButton" },
        { PICK (analyzerOff), "analyzerOff" },         { PICK (analyzerIn), "analyzerIn" },
        { PICK (analyzerOut), "analyzerOut" },         { PICK (analyzerSC), "analyzerSC" },
        { PICK (display), "display" },
        // Band 2's panel.
        { PICK (qSliders[1]), "qSlider" },             { PICK (freqSliders[1]), "freqSlider" },
        { PICK (gainSliders[1]), "gainSlider" },       { PICK (thresholdSliders[1]), "thresholdSlider" },
        { PICK (ratioSliders[1]), "ratioSlider" },     { PICK (attackSliders[1]), "attackSlider" },
        { PICK (releaseSliders[1]), "releaseSlider" }, { PICK (shapeButtons[1][1]), "shapeButtons" },
        { PICK (bandDynButtons[1]), "bandDynButton" }, { PICK (bandWidebandButtons[1]), "bandWidebandButton" },
        { PICK (bandDynDirectionButtons[1]), "bandDynDirectionButton" },
        { PICK (releaseTypeButtons[1]), "releaseTypeButton" }, { PICK (lookaheadButtons[1]), "lookaheadButton" },
        // The toolbar, the base's and the product's.
        { PICK (undoButton), "undoRedo" },             { PICK (helpButton), "help" },
        { PICK (smartOpsButton), "learn" },            { PICK (qualityCombo), "qualityCombo" },
        { PICK (channelsCombo), "channelsCombo" },     { PICK (displayModeCombo), "displayModeCombo" },
        { PICK (sidechainModeCombo), "sidechainModeCombo" },
    };
    for (float s : { 1.0f, 1.25f })
    {
        setScale (s);
        selectBands ({ 1 });
        processor.set (bandIndex (1, bandActive), 1.0);
        processor.set (bandIndex (1, bandDynActive), 1.0);
        processor.set (bandIndex (1, bandDynSplit), 1.0); // its own detector: every dynamics control shows
        auto e = open();
        tick (*e, 2);
        // In these tests the mode is 1 with only band index 1 selected, 6 with two bands and 7
        // with none. A wrong panel ends the test here instead of giving a failure for each
        // control.
        ASSERT_EQ (e->bandPanelMode, 1);
        expectKeys (*e, cases, s);

        DynamicHelpOverlay overlay (DynamicHelpOverlay::defaultSources (VantrelAudioProcessor::kProductName), false);
        e->registerHelpAreas (overlay);
        // Two pixels in from both edges, well inside the corner. Since the first match wins, this
        // also shows that no earlier area covers the resize handle.
        EXPECT_EQ (keyAt (overlay, { e->getWidth() - 2, e->getHeight() - 2 }), "resizeHandle") << s;
        EXPECT_EQ (areaOf (overlay, "qSliderG"), nullptr);
        EXPECT_EQ (areaOf (overlay, "SOlockedArea"), nullptr);
    }
}

TEST_F (EditorHelp, AGroupShowsTheShownBandsGroupKeysAndTheWideBandItsOwn)
{
    // Bands 2 and 5 selected, band 5 with dynamics on: its controls show, with the group keys.
    selectBands ({ 1, 4 });
    for (int b : { 1, 4 })
        processor.set (bandIndex (b, bandActive), 1.0);
    processor.set (bandIndex (4, bandDynActive), 1.0);
    auto e = open();
    tick (*e, 2);
    ASSERT_EQ (e->bandPanelMode, 6);
    // The controls are taken from index 4, the band with dynamics on, although index 1 is selected
    // too.
    expectKeys (*e, { { PICK (qSliders[4]), "qSliderG" }, { PICK (gainSliders[4]), "gainSliderG" },
                      { PICK (shapeButtons[4][0]), "shapeButtonsG" } },
                1.0f);

    // The same editor stays open, so this also covers the change from a group to the wide band
    // while running; the ticks bring the new selection in.
    selectBands ({});
    tick (*e, 2);
    ASSERT_EQ (e->bandPanelMode, 7);
    expectKeys (*e, { { PICK (gainSliderW), "gainSliderW" }, { PICK (thresholdSliderW), "thresholdSliderW" },
                      { PICK (releaseTypeButtonW), "releaseTypeButtonW" }, { PICK (lookaheadButtonW), "lookaheadButtonW" } },
                1.0f);
    DynamicHelpOverlay overlay (DynamicHelpOverlay::defaultSources (VantrelAudioProcessor::kProductName), false);
    e->registerHelpAreas (overlay);
    EXPECT_EQ (areaOf (overlay, "qSlider"), nullptr);
    EXPECT_EQ (areaOf (overlay, "qSliderG"), nullptr);
    // An area only carries a key; this checks that the key also has an entry in the help texts.
    EXPECT_EQ (overlay.texts.lookup ("releaseTypeButtonW").title, "Release Type");
}

TEST_F (EditorHelp, WithThePanelOpenTheDimmedControlsAreBlocked)
{
    for (float s : { 1.0f, 1.5f })
    {
        setScale (s);
        // The flag lives in the processor, which outlasts each round's editor. Clearing it makes
        // every round start with the panel closed, so the click below opens it.
        processor.getSmartPanelOpenFlag() = false;
        selectBands ({ 0 });
        auto e = open();
        clickWith (e->smartOpsButton);
        tick (*e, 2);
        ASSERT_TRUE (e->smartPanel.isVisible());
        // Controls behind the panel share one locked key, while the toolbar's quality box and undo
        // button keep their own.
        expectKeys (*e,
                    { { PICK (gainSliders[0]), "SOlockedArea" }, { PICK (hpFreqSlider), "SOlockedArea" },
                      { PICK (bandSelectionButtons[2]), "SOlockedArea" },
                      { PICK (smartPanel.learnButton), "SOLearnButton" },
                      { PICK (smartPanel.learnTargetButton), "SOLearnAllButton" },
                      { PICK (smartPanel.applyButton), "SOApplyButton" }, { PICK (smartPanel.cancelButton), "SOCancelButton" },
                      { PICK (smartPanel.referenceButton), "SOReferenceButton" },
                      { PICK (smartPanel.operationButton), "SOOperationButton" },
                      { PICK (qualityCombo), "qualityCombo" }, { PICK (undoButton), "undoRedo" } },
                    s);
        DynamicHelpOverlay overlay (DynamicHelpOverlay::defaultSources (VantrelAudioProcessor::kProductName), false);
        e->registerHelpAreas (overlay);
        EXPECT_EQ (areaOf (overlay, "display"), nullptr);
        EXPECT_EQ (areaOf (overlay, "qSlider"), nullptr);
        EXPECT_NE (areaOf (overlay, "SOAmount"), nullptr); // registered whether showing or not
        processor.getSmartPanelOpenFlag() = false;
    }
}

TEST_F (EditorHelp, DisplayStripsAndTheResizeCornerHaveTheirSizes)
{
    auto e = open();
    e->display.setBounds (10, 38, 809, 294);
    DynamicHelpOverlay overlay (DynamicHelpOverlay::defaultSources (VantrelAudioProcessor::kProductName), false);
    e->registerHelpAreas (overlay);
    // Strips are 40 thick at scale 1. The right one starts at 10 + 809 - 40 = 779, leaving 779 -
    // 50 = 729 for the middle, and the sides are 294 - 40 = 254 high. They end at y = 292, while
    // the bottom strip runs from 294 to 334, two pixels past the display's lower edge at 332.
    const std::pair<const char*, juce::Rectangle<int>> strips[] = {
        { "displayVAxis", { 10, 294, 809, 40 } },     { "displayHAxisLeft", { 10, 38, 40, 254 } },
        { "displayHAxisRight", { 779, 38, 40, 254 } }, { "display", { 50, 38, 729, 254 } },
    };
    for (auto [key, want] : strips)
    {
        auto* a = areaOf (overlay, key);
        ASSERT_NE (a, nullptr) << key;
        EXPECT_EQ (a->area, want) << key;
    }

    setScale (1.25f);
    auto big = open();
    big->setSize (1038, 748);
    ASSERT_EQ (big->getWidth(), 1038);
    // The overlay still holds the first editor's areas, and areaOf takes the first match, so the
    // check below passes only if registering replaces the old areas.
    big->registerHelpAreas (overlay);
    auto* corner = areaOf (overlay, "resizeHandle");
    ASSERT_NE (corner, nullptr);
    // The corner is a 25 pixel square at this scale: 1038 - 25 = 1013 and 748 - 25 = 723.
    EXPECT_EQ (corner->area, juce::Rectangle<int> (1013, 723, 25, 25));
}

TEST_F (EditorHelp, PicturesOfTipsOverTheEditor)
{
    for (float s : { 1.0f, 1.25f })
    {
        setScale (s);
        selectBands ({ 0 });
        processor.set (bandIndex (0, bandActive), 1.0);
        auto e = open();
        e->setTopLeftPosition (40, 40);
        e->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        e->setVisible (true);
        clickWith (e->helpButton);
        tick (*e, 2);
        auto* help = e->getHelpOverlay();
        ASSERT_NE (help, nullptr);
        // The smart panel's key must stay last: its click leaves the panel open, which would lock
        // the controls of any key after it, and a second "SO" key would click the button again.
        for (const char* key : { "gainSlider", "displayModeCombo", "SOLearnButton" })
        {
            if (juce::String (key).startsWith ("SO"))
            {
                // The same help over the open smart-operations panel.
                clickWith (e->smartOpsButton);
                tick (*e, 2);
            }
            int index = -1;
            for (int i = 0; i < help->helpAreas.size(); ++i)
                if (help->helpAreas[i].helpKey == key)
                    index = i;
            ASSERT_GE (index, 0) << key;
            // Choosing the area by index and calling showHelpTip directly brings up the tip
            // without a mouse hovering over the control.
            help->shownArea = index;
            help->showHelpTip();
            ASSERT_TRUE (help->tip.isVisible());
            // The tip is placed in screen coordinates, so the editor's position is taken off: with
            // the editor at (40, 40), a tip at (300, 200) is drawn at (260, 160).
            const auto tip = help->tip.getScreenBounds() - e->getScreenPosition();
            juce::Image picture = snapshot (*e);
            {
                // The inner scope ends the drawing context before the picture is saved.
                juce::Graphics g (picture);
                g.drawImageAt (snapshot (help->tip), tip.getX(), tip.getY());
            }
            // Key and scale are both in the name, for example
            // "tirnel-editor-help-gainSlider-1_25.png", so no picture overwrites another.
            EXPECT_TRUE (saveArtefactPng (picture, juce::String ("tirnel-editor-help-") + key + "-"
                                                        + juce::String (s, 2).replace (".", "_") + ".png"));
        }
        help->tip.setVisible (false);
        clickWith (e->helpButton);
        // Without this the next scale would start with the panel marked open, and its first two
        // keys need it closed.
        processor.getSmartPanelOpenFlag() = false;
    }
}
} // namespace
} // namespace vantrel::test
