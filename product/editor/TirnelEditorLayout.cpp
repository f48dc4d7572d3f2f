// The product editor's size and places: the user-interface scale, the size rule with the size kept
// in the processor's editor state, the children's bounds from the shared layout geometry, the
// captions above their controls, the shape buttons' images and the resize corner.
#include "product/editor/TirnelEditor.h"

#include "framework/processor/StateManager.h"
#include "product/editor/EditorLayout.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/TirnelProcessor.h"
#include "resources/EmbeddedImages.h"

namespace vantrel
{
// Scales, sizes and lays out the product editor. A new scale enters through setUIScale, which
// snaps it, pushes it into the parts that draw with it, then replays the size kept in the
// processor's state through setEditorSize and lays the children out. A corner drag ends in the
// same setEditorSize, fed by the mouse methods. The layout runs in two passes around the base's
// resized, because part of the geometry depends on where a toolbar button lands. Captions come
// last, since they take their bounds from the controls they name.
void VantrelTirnelXEAudioProcessorEditor::setUIScale (float requested)
{
    const auto ui = layout::snapUIScale (requested);
    uiScale = ui.scale;
    toolbarHeight = ui.toolbarHeight;
    getOverlayHost().toolbarHeight = toolbarHeight;

    applyScale();
    auto& state = productProcessor.getStateParamElement();
    // An absent attribute reads as 0, so chooseEditorSize is what turns a never-stored size into a
    // real one.
    setEditorSize (state.getIntAttribute ("width", 0), state.getIntAttribute ("height", 0));
    // setEditorSize leaves the bounds alone when the size comes out the same, and then no layout
    // follows from it. The explicit call places the children for the new scale in that case too.
    resized();
    // The snapped scale is saved, not the requested one.
    saveUIScale (layout::scaleConfigText (uiScale));
    getOverlayHost().setUIScale (uiScale);
    repaint();
}

void VantrelTirnelXEAudioProcessorEditor::applyScale()
{
    const float s = uiScale;
    VantrelEditor::applyScale();

    for (ScalableComp* c : std::initializer_list<ScalableComp*> { &background, &routingGraph, &display })
        c->setScale (s);
    if (darknessLayer.scale != s)
    {
        darknessLayer.scale = s;
        darknessLayer.repaint();
    }

    // Only the number is stored here and nothing is redrawn by it; in setUIScale the closing
    // repaint makes the controls draw with the new scale.
    for (juce::ScalableLookAndFeel* look : std::initializer_list<juce::ScalableLookAndFeel*> {
             &lfCustom, &lfSmallSlider, &lfBigSlider, &lfGreyBigSlider, &lfMedButton, &lfBigButton, &lfMedButtonBigTypo,
             &lfGrey, &lfGreySmallSlider, &lfGreyTextSlider, &lfTextSlider, &lfNakedButton, &lfNakedButtonBig,
             &lfSmallButtonSymbol, &lfRegularButton, &lfYellowButton, &lfDirectionButton, &lfTextLinkSymbolButton })
        look->scale = s;
    if (smartPanel.getScale() != s)
        smartPanel.setScale (s);

    applyShapeImages();
    placeCaptions();
}

void VantrelTirnelXEAudioProcessorEditor::applyShapeImages()
{
    // The rows must stay in the order low shelf, bell, high shelf: the row index is the second
    // index of shapeButtons, which resized and the bandType mirroring use in the same order.
    const ImageVariants* pairs[numShapes][2] = { { &images::shapeLowShelfNormal, &images::shapeLowShelfDown },
                                                 { &images::shapeBellNormal, &images::shapeBellDown },
                                                 { &images::shapeHighShelfNormal, &images::shapeHighShelfDown } };
    for (auto& band : shapeButtons)
        for (int k = 0; k < numShapes; ++k)
        {
            const auto normal = pairs[k][0]->imageForScale (uiScale);
            const auto down = pairs[k][1]->imageForScale (uiScale);
            // The first flag resizes the button to its image at once, so bounds set earlier are
            // lost and a layout has to follow, as it does in setUIScale. The normal image serves
            // for hovering too, and ImageButton shows the down image also while the button is
            // toggled on, which is how the chosen shape stands out.
            band[(size_t) k].setImages (true, false, true, normal, 1.0f, {}, normal, 1.0f, {}, down, 1.0f, {});
        }
}

void VantrelTirnelXEAudioProcessorEditor::placeCaptions()
{
    for (auto* label : captionLabels)
    {
        label->scale = uiScale;
        // A caption without a control still takes the scale but keeps its bounds and visibility.
        if (label->control == nullptr)
            continue;
        label->setBounds (layout::captionBounds (label->control->getBounds(), label->offsetX, label->offsetY,
                                                 label->widthReduction, uiScale));
        // The visibility is copied at this moment only, so a control shown or hidden later needs
        // another pass before its caption agrees.
        label->setVisible (label->control->isVisible());
    }
}

void VantrelTirnelXEAudioProcessorEditor::setEditorSize (int requestedWidth, int requestedHeight)
{
    const auto choice = layout::chooseEditorSize (uiScale, requestedWidth, requestedHeight, isSmartPanelOpen(),
                                                  isDisplayOff());
    // Storing is separate from applying: a size can be put on screen without replacing the kept
    // one, which later calls read back from the state.
    if (choice.store)
    {
        auto& state = productProcessor.getStateParamElement();
        state.setAttribute ("width", choice.size.x);
        state.setAttribute ("height", choice.size.y);
    }
    if (choice.size.x != getWidth() || choice.size.y != getHeight())
        setBounds (getX(), getY(), choice.size.x, choice.size.y);
}

void VantrelTirnelXEAudioProcessorEditor::resized()
{
    const float s = uiScale;
    const bool panelOpen = isSmartPanelOpen();
    layout::LayoutInput in;
    in.scale = s;
    in.toolbarHeight = toolbarHeight;
    in.editorWidth = getWidth();
    in.editorHeight = getHeight();
    in.panelOpen = panelOpen;

    // The container first: the toolbar row starts at its left edge.
    auto first = layout::computeLayout (in);
    // This pass runs before copyButtonRight is known, so only the container, the darkness layer
    // and the smart panel are taken from it.
    controlsContainer.setBounds (first.controlsContainer);
    if (panelOpen)
    {
        darknessLayer.setBounds (first.darknessLayer);
        smartPanel.setBounds (first.smartPanel);
    }
    else
        toolbarRightInset = 0;
    presetBoxMaxWidth = layout::scaled (190.0f, s);
    // Read from the container's new bounds, so it belongs after the container is placed and before
    // the base's resized.
    toolbarLeftInset = controlsContainer.getX();
    VantrelEditor::resized();

    // The button has its new position only once the base's resized has run; the second pass must
    // therefore stay below it.
    in.copyButtonRight = copyAToBButton.getRight();
    const auto placed = layout::computeLayout (in);
    // Kept for the tick, which skips curve work and data requests when the display is off and has
    // no room.
    displayRoom = placed.displayRoom;
    bandLayoutMetrics = placed.bandLayoutMetrics;
    const auto& b = placed.bounds;
    // A name the layout does not hold leaves the component where it was, without any sign of it,
    // so each string must match its layout key exactly.
    const auto put = [&b] (juce::Component& c, const juce::String& name) {
        if (auto it = b.find (name); it != b.end())
            c.setBounds (it->second);
    };
    const auto k = [s] (float v) { return layout::scaled (v, s); };

    put (background, "background");
    for (int i = 0; i < numBands; ++i)
    {
        const auto at = (size_t) i;
        // Builds the key of one band's control: "qSliders" with i = 2 becomes "qSliders[2]".
        const auto n = [i] (const char* name) { return juce::String (name) + "[" + juce::String (i) + "]"; };
        put (bandSelectionButtons[at], n ("bandSelectionButtons"));
        put (bandActiveButtons[at], n ("bandActiveButtons"));
        put (bandDynButtons[at], n ("bandDynButtons"));
        put (bandDynDirectionButtons[at], n ("bandDynDirectionButtons"));
        put (bandWidebandButtons[at], n ("bandWidebandButtons"));
        put (bandSCModeButtons[at], n ("bandSCModeButtons"));
        put (shapeButtons[at][0], n ("shapeLowShelf"));
        put (shapeButtons[at][1], n ("shapeBell"));
        put (shapeButtons[at][2], n ("shapeHighShelf"));
        put (qSliders[at], n ("qSliders"));
        put (freqSliders[at], n ("freqSliders"));
        put (scQSliders[at], n ("scQSliders"));
        put (scFreqSliders[at], n ("scFreqSliders"));
        put (gainSliders[at], n ("gainSliders"));
        put (thresholdSliders[at], n ("thresholdSliders"));
        put (ratioSliders[at], n ("ratioSliders"));
        put (attackSliders[at], n ("attackSliders"));
        put (releaseSliders[at], n ("releaseSliders"));
        put (lookaheadButtons[at], n ("lookaheadButtons"));
        releaseTypeButtons[at].scale = s;
        put (releaseTypeButtons[at], n ("releaseTypeButtons"));
        put (bandLabels[at], n ("bandLabels"));

        // The false keeps the text boxes editable. Their sizes are given again on each layout
        // because they are in scaled pixels.
        for (auto* slider : std::initializer_list<juce::Slider*> { &qSliders[at], &freqSliders[at], &ratioSliders[at] })
            slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, k (54), k (21));
        for (auto* slider : std::initializer_list<juce::Slider*> { &gainSliders[at], &thresholdSliders[at] })
            slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, k (58), k (21));
        for (auto* slider : std::initializer_list<juce::Slider*> { &attackSliders[at], &releaseSliders[at] })
            slider->setTextBoxStyle (juce::Slider::TextBoxAbove, false, k (50), k (21));

        updateScControls (i, bandSelectionButtons[at].getToggleState());
    }

    put (wideBandLabel, "wideBandLabel");
    put (groupLabel, "groupLabel");
    put (routingGraph, "routingGraph");
    put (gainSliderW, "gainSliderW");
    put (thresholdSliderW, "thresholdSliderW");
    put (ratioSliderW, "ratioSliderW");
    put (attackSliderW, "attackSliderW");
    put (releaseSliderW, "releaseSliderW");
    releaseTypeButtonW.scale = s;
    put (releaseTypeButtonW, "releaseTypeButtonW");
    put (lookaheadButtonW, "lookaheadButtonW");
    put (bandDynButtonW, "bandDynButtonW");
    put (bandDynDirectionButtonW, "bandDynDirectionButtonW");
    for (auto* slider : std::initializer_list<juce::Slider*> { &gainSliderW, &thresholdSliderW })
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, k (58), k (21));
    // Unlike the bands' attack and release knobs, the wide ones carry their text box below and at
    // the 54 width.
    for (auto* slider : std::initializer_list<juce::Slider*> { &ratioSliderW, &attackSliderW, &releaseSliderW, &hpFreqSlider,
                                                               &lpFreqSlider, &dryMixSlider, &outGainSlider })
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, k (54), k (21));

    put (hpActiveButton, "hpActiveButton");
    put (lpActiveButton, "lpActiveButton");
    put (hpFreqSlider, "hpFreqSlider");
    put (lpFreqSlider, "lpFreqSlider");
    put (hpSlopeSlider, "hpSlopeSlider");
    put (lpSlopeSlider, "lpSlopeSlider");
    put (bypassButton, "bypassButton");
    put (deltaButton, "deltaButton");
    put (soloButton, "soloButton");
    put (orderByFreqButton, "orderByFreqButton");
    put (elTrim, "elTrim");
    put (eqGainButton, "eqGainButton");
    put (dryMixSlider, "dryMixSlider");
    put (outGainSlider, "outGainSlider");
    put (smartOpsButton, "smartOpsButton");
    put (displayModeCombo, "displayModeCombo");
    put (qualityCombo, "qualityCombo");
    put (channelsCombo, "channelsCombo");
    put (sidechainModeCombo, "sidechainModeCombo");
    put (display, "display");
    put (analyzerIn, "analyzerIn");
    put (analyzerOut, "analyzerOut");
    put (analyzerSC, "analyzerSC");
    put (analyzerOff, "analyzerOff");
    // On a short display the source buttons reach down among the analyser's labels: those give way.
    {
        auto& grid = display.getScale();
        auto buttons = analyzerIn.getBounds().getUnion (analyzerOff.getBounds());
        // The buttons' bounds are relative to the controls container, while keepClear is in the
        // grid's own coordinates, hence the conversion.
        const auto keepClear = grid.getLocalArea (&controlsContainer, buttons);
        if (grid.keepClear != keepClear)
        {
            grid.keepClear = keepClear;
            grid.repaint();
        }
    }

    // Captions follow their controls wherever a resize moves them.
    placeCaptions();
}

void VantrelTirnelXEAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000u));
}

//==============================================================================
// The resize corner.

void VantrelTirnelXEAudioProcessorEditor::repaintGrip()
{
    const int g = layout::scaled (22.0f, background.scale);
    // With g at 22 in a 900 by 600 background the square starts at 878, 578. The intersection
    // trims it when the background is smaller than the square.
    background.repaint (juce::Rectangle<int> (background.getWidth() - g, background.getHeight() - g, g, g)
                            .getIntersection (background.getLocalBounds()));
}

void VantrelTirnelXEAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    const bool hover = layout::inCornerHover (e.getPosition(), getWidth(), getHeight(), uiScale);
    if (hover != background.cornerHovered)
    {
        background.cornerHovered = hover;
        repaintGrip();
    }
}

void VantrelTirnelXEAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    // No mouseMove arrives once the pointer has left, so the highlight is taken off here.
    if (background.cornerHovered)
    {
        background.cornerHovered = false;
        repaintGrip();
    }
}

void VantrelTirnelXEAudioProcessorEditor::armCornerDrag (const juce::MouseEvent& e)
{
    lastDragPosition = e.getPosition();
    // The test uses where the button went down, not where the pointer is now, so a drag that
    // merely passes over the corner does not resize.
    cornerDragArmed = layout::inCornerPress (e.getMouseDownPosition(), getWidth(), getHeight(), uiScale)
                      && ! e.mods.isRightButtonDown();
}

void VantrelTirnelXEAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (cornerDragArmed)
    {
        // The resizing look starts with the first drag event, so a plain click on the corner does
        // not trigger it.
        if (! background.resizing)
        {
            background.resizing = true;
            repaintGrip();
        }
        // The pointer's movement since the last event is added to the present size: at width 800,
        // going from x = 790 to x = 805 requests 815. The top left corner stays put, so positions
        // relative to the editor remain comparable between events.
        setEditorSize (p.x + getWidth() - lastDragPosition.x, p.y + getHeight() - lastDragPosition.y);
    }
    lastDragPosition = p;
}

void VantrelTirnelXEAudioProcessorEditor::mouseUp (const juce::MouseEvent&)
{
    if (background.resizing)
    {
        background.resizing = false;
        repaintGrip();
    }
    // Disarmed on each release, so the next drag resizes only after armCornerDrag has accepted its
    // press.
    cornerDragArmed = false;
}
} // namespace vantrel
