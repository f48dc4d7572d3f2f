// The product editor's help areas: the base's toolbar areas first, then either the smart-operations
// panel's or the main controls' and the shown band panel's, then the product's toolbar controls.
// The first area containing the pointer wins, so the order below matters where areas overlap.
#include "product/editor/TirnelEditor.h"

#include "product/editor/EditorLayout.h"

namespace vantrel
{
namespace
{
// The union of two areas; an empty one counts for nothing.
juce::Rectangle<int> unionOf (juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    // If both areas are empty this returns the empty b, so the help area made from it can contain
    // no pointer position.
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a.getUnion (b);
}
} // namespace

// Help areas are registered in the editor's coordinates, while a component's bounds are relative
// to its parent. A direct child needs no conversion; a deeper one is mapped up from its parent.
// Without transforms, a control at x 10 in a container at x 100 gives x 110.
juce::Rectangle<int> VantrelTirnelXEAudioProcessorEditor::boundsInEditor (const juce::Component& c) const
{
    auto* parent = c.getParentComponent();
    // A component without a parent has to leave here too: getLocalArea reads a null source as
    // screen coordinates and would shift the rectangle by the editor's place on the screen.
    if (parent == nullptr || parent == this)
        return c.getBounds();
    return getLocalArea (parent, c.getBounds());
}

void VantrelTirnelXEAudioProcessorEditor::registerHelpAreas (DynamicHelpOverlay& overlay)
{
    VantrelEditor::registerHelpAreas (overlay); // clears the list first

    // The areas are rectangles worked out at this moment for one state of the editor, so they have
    // to be registered again when the panel opens or closes, when bandPanelMode changes or when
    // the layout moves.
    if (isSmartPanelOpen())
        registerPanelHelpAreas (overlay);
    else
    {
        registerMainHelpAreas (overlay);
        registerBandPanelHelpAreas (overlay);
    }

    const std::pair<const juce::Component*, const char*> toolbar[] = {
        { &smartOpsButton, "learn" },          { &qualityCombo, "qualityCombo" },
        { &channelsCombo, "channelsCombo" },   { &displayModeCombo, "displayModeCombo" },
        { &sidechainModeCombo, "sidechainModeCombo" }
    };
    for (auto [c, key] : toolbar)
        overlay.addHelpArea (boundsInEditor (*c), key, TipPlacement::below);
}

void VantrelTirnelXEAudioProcessorEditor::registerMainHelpAreas (DynamicHelpOverlay& overlay)
{
    // One area serves the whole row: the union of the first and last button also covers the
    // buttons laid out between them and the gaps. A button placed outside that span would get no
    // help.
    overlay.addHelpArea (unionOf (boundsInEditor (bandSelectionButtons.front()), boundsInEditor (bandSelectionButtons.back())),
                         "bandSelectionButton", TipPlacement::above);
    overlay.addHelpArea (unionOf (boundsInEditor (bandActiveButtons.front()), boundsInEditor (bandActiveButtons.back())),
                         "bandActiveButton", TipPlacement::below);

    const std::pair<const juce::Component*, const char*> above[] = {
        { &hpActiveButton, "hpActiveButton" }, { &lpActiveButton, "lpActiveButton" },
        { &hpFreqSlider, "hpFreqSlider" },     { &lpFreqSlider, "lpFreqSlider" },
        { &hpSlopeSlider, "hpSlopeSlider" },   { &lpSlopeSlider, "lpSlopeSlider" },
        { &dryMixSlider, "dryMixSlider" },     { &outGainSlider, "outGainSlider" },
        { &deltaButton, "deltaButton" },       { &bypassButton, "bypassButton" },
        { &orderByFreqButton, "orderByFreqButton" }, { &soloButton, "soloButton" },
        { &elTrim, "elTrim" },                 { &eqGainButton, "eqGainButton" }
    };
    for (auto [c, key] : above)
        overlay.addHelpArea (boundsInEditor (*c), key, TipPlacement::above);

    const std::pair<const juce::Component*, const char*> sources[] = {
        { &analyzerOff, "analyzerOff" }, { &analyzerIn, "analyzerIn" },
        { &analyzerOut, "analyzerOut" }, { &analyzerSC, "analyzerSC" }
    };
    for (auto [c, key] : sources)
        overlay.addHelpArea (boundsInEditor (*c), key, TipPlacement::left);

    // The display's strips have fixed pixel sizes at every scale.
    const auto d = boundsInEditor (display);
    const int strip = 40;
    overlay.addHelpArea ({ d.getX(), d.getHeight(), d.getWidth(), strip }, "displayVAxis", TipPlacement::above);
    // Taking the larger of height and strip first keeps the result from going negative: a display
    // 300 high gives 260, one 30 high gives 0, and the side areas are then empty.
    const int sideHeight = juce::jmax (d.getHeight(), strip) - strip;
    overlay.addHelpArea ({ d.getX(), d.getY(), strip, sideHeight }, "displayHAxisLeft", TipPlacement::right);
    overlay.addHelpArea ({ d.getWidth() - 30, d.getY(), strip, sideHeight }, "displayHAxisRight", TipPlacement::left);
    // This is what the side strips leave free: a display of 800 by 300 gives 720 by 260, starting
    // 40 from its left edge. The clamps give an empty area instead of a negative size when the
    // display is narrower than 80 or lower than 40.
    overlay.addHelpArea ({ d.getX() + strip, d.getY(), juce::jmax (d.getWidth() - 2 * strip, 0),
                           juce::jmax (d.getHeight() - strip, 0) },
                         "display", TipPlacement::below);

    // Unlike the strips, the corner square follows uiScale.
    const int corner = layout::scaled (20.0f, uiScale);
    overlay.addHelpArea ({ getWidth() - corner, getHeight() - corner, corner, corner }, "resizeHandle", TipPlacement::above);
}

void VantrelTirnelXEAudioProcessorEditor::registerBandPanelHelpAreas (DynamicHelpOverlay& overlay)
{
    // Mode 7 shows the wide controls. They exist once and not once per band, so they need no band
    // index and the per-band code below is skipped.
    if (bandPanelMode == 7)
    {
        const std::pair<const juce::Component*, const char*> wide[] = {
            { &gainSliderW, "gainSliderW" },       { &thresholdSliderW, "thresholdSliderW" },
            { &ratioSliderW, "ratioSliderW" },     { &attackSliderW, "attackSliderW" },
            { &releaseSliderW, "releaseSliderW" }, { &bandDynButtonW, "bandDynButtonW" },
            { &bandDynDirectionButtonW, "bandDynDirectionButtonW" },
            { &releaseTypeButtonW, "releaseTypeButtonW" }, { &lookaheadButtonW, "lookaheadButtonW" }
        };
        for (auto [c, key] : wide)
            overlay.addHelpArea (boundsInEditor (*c), key, TipPlacement::above);
        return;
    }

    int band = -1;
    juce::String suffix;
    // A mode below numBands is itself the index of the shown band. Mode 6 is the group: its areas
    // come from the primary selected band's controls, and the suffix turns gainSlider into
    // gainSliderG, for example.
    if (bandPanelMode >= 0 && bandPanelMode < numBands)
        band = bandPanelMode;
    else if (bandPanelMode == 6)
    {
        band = primarySelectedBand();
        suffix = "G";
    }
    // No band to show (a mode of nothing, or the group's bands deselected meanwhile): no band keys.
    if (band < 0 || band >= numBands)
        return;

    const auto at = (size_t) band;
    const auto add = [&] (juce::Rectangle<int> area, const char* key, int placement) {
        overlay.addHelpArea (area, juce::String (key) + suffix, placement);
    };
    add (boundsInEditor (qSliders[at]), "qSlider", TipPlacement::above);
    add (boundsInEditor (freqSliders[at]), "freqSlider", TipPlacement::above);
    add (boundsInEditor (gainSliders[at]), "gainSlider", TipPlacement::above);
    add (boundsInEditor (thresholdSliders[at]), "thresholdSlider", TipPlacement::above);
    add (boundsInEditor (ratioSliders[at]), "ratioSlider", TipPlacement::above);
    add (boundsInEditor (attackSliders[at]), "attackSlider", TipPlacement::above);
    add (boundsInEditor (releaseSliders[at]), "releaseSlider", TipPlacement::above);
    add (unionOf (boundsInEditor (shapeButtons[at].front()), boundsInEditor (shapeButtons[at].back())), "shapeButtons",
         TipPlacement::below);
    add (boundsInEditor (bandDynButtons[at]), "bandDynButton", TipPlacement::above);
    add (boundsInEditor (bandWidebandButtons[at]), "bandWidebandButton", TipPlacement::above);
    add (boundsInEditor (bandDynDirectionButtons[at]), "bandDynDirectionButton", TipPlacement::above);
    add (boundsInEditor (bandSCModeButtons[at]), "bandSCModeButton", TipPlacement::above);
    add (boundsInEditor (releaseTypeButtons[at]), "releaseTypeButton", TipPlacement::above);
    add (boundsInEditor (lookaheadButtons[at]), "lookaheadButton", TipPlacement::above);
    add (boundsInEditor (scQSliders[at]), "scQSlider", TipPlacement::above);
    add (boundsInEditor (scFreqSliders[at]), "scFreqSlider", TipPlacement::above);
}

void VantrelTirnelXEAudioProcessorEditor::registerPanelHelpAreas (DynamicHelpOverlay& overlay)
{
    auto& p = smartPanel;
    // Added before the panel's controls, so the layer must not cover them in the layout, or its
    // key would answer in place of theirs.
    overlay.addHelpArea (boundsInEditor (darknessLayer), "SOlockedArea", TipPlacement::left);
    overlay.addHelpArea (boundsInEditor (p.learnButton), "SOLearnButton", TipPlacement::right);
    overlay.addHelpArea (boundsInEditor (p.learnTargetButton), "SOLearnAllButton", TipPlacement::right);
    const std::pair<const juce::Component*, const char*> above[] = {
        { &p.applyButton, "SOApplyButton" },         { &p.cancelButton, "SOCancelButton" },
        { &p.referenceButton, "SOReferenceButton" }, { &p.saveReferenceButton, "SOSaveReferenceButton" },
        { &p.operationButton, "SOOperationButton" }, { &p.fromSlider, "SORangeFrom" },
        { &p.toSlider, "SORangeTo" },                { &p.amountSlider, "SOAmount" },
        { &p.matchLoudnessToggle, "SOMatchLoudness" }
    };
    for (auto [c, key] : above)
        overlay.addHelpArea (boundsInEditor (*c), key, TipPlacement::above);
    // The empty test has to come first because the next one dereferences the first toggle. That
    // toggle's visibility stands for the whole row; the bounds of a hidden row would otherwise
    // answer for whatever is shown in its place.
    if (! p.targetToggles.isEmpty() && p.targetToggles.getFirst()->isShowing())
        overlay.addHelpArea (unionOf (boundsInEditor (*p.targetToggles.getFirst()), boundsInEditor (*p.targetToggles.getLast())),
                             "SOBands", TipPlacement::above);
}
} // namespace vantrel
