// Construction and teardown of the product editor: every control gets its caption, skin, parameter,
// style, ruler and listener, in the order that decides the children's stacking, and the editor ends
// its construction with one tick of its own.
#include "product/editor/TirnelEditor.h"

#include "framework/processor/StateManager.h"
#include "gui/overlays/EditorDialogs.h"
#include "product/processor/ProductDataIds.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/TirnelProcessor.h"

#include <cmath>

namespace vantrel
{
namespace
{
using namespace ProductParams;

// Hands the panel its controller and state manager whatever namespace its header declares them in:
// the reference converts to the parameter type the panel's constructor names.
const juce::Colour analyserTextOff = juce::Colour (0xff0084f2u).withSaturation (0.6f).withMultipliedBrightness (0.6f);
} // namespace

// The initialiser list takes what it needs from p directly, while the body works through
// stateManager, which the base must have set by then. Within one parent, a child added later lies
// in front of the earlier ones, so moving an add call changes what covers what and which component
// gets the click.
VantrelTirnelXEAudioProcessorEditor::VantrelTirnelXEAudioProcessorEditor (VantrelTirnelXEAudioProcessor& p,
                                                                          bool* panelOpenFlag)
    : VantrelEditor (&p),
      productProcessor (p),
      smartPanel (p.getLearnController(), p.getStateManager()),
      smartPanelOpen (panelOpenFlag),
      display (p.getStateManager().getParameter (bandIndex (0, bandQ))),
      displayWriter (p)
{
    auto& sm = *stateManager;
    installEditorDialogs (*this);

    // Neither the picture nor its children take the mouse, so clicks pass to whatever lies
    // beneath.
    routingGraph.setInterceptsMouseClicks (false, false);
    routingGraph.setOpaque (false);
    routingGraph.hostBypass = false;
    routingGraph.stateManager = &sm;

    // The display's menu opens with the editor's context items after its own.
    displayWriter.showMenu = [this] (juce::PopupMenu menu, const juce::MouseEvent& e) { showContextMenu (e, menu); };

    displayData = {};
    // The fill has to follow the reset above; in the other order the reset would wipe out the -200
    // levels.
    displayData.analyserLevels.fill (-200.0f);
    updateDisplayGrid();

    processorBypassed = false;
    bandPanelMode = 0;
    bandsInFrequencyOrder = true;
    // The cached value is read only if the fetch succeeds. After a failed fetch the solo flag
    // starts off instead of taking over an old cached state.
    bandSoloOn = p.fetchRemoteValue (ProductDataId::SoloSwitch)
                 && (bool) p.getCachedValue (ProductDataId::SoloSwitch);
    soloHeldByKeys = false;

    setOpaque (true);
    // An opaque component promises to paint its whole area, since JUCE then skips drawing what is
    // behind it. Being added first, the background lies below the container's other children.
    background.setOpaque (true);
    background.setInterceptsMouseClicks (false, false);
    controlsContainer.addAndMakeVisible (background);

    // The order is that of the second index of shapeButtons: 0 is "Low S", 1 is "Bell" and 2 is
    // "High S".
    const char* shapeTexts[numShapes] = { "Low S", "Bell", "High S" };
    for (int i = 0; i < numBands; ++i)
    {
        // Turns a per-band parameter key into the index of this band's own parameter, so the calls
        // below can be the same for each band.
        const auto idx = [i] (std::int32_t k) { return bandIndex (i, k); };
        const auto numeral = toRomanNumeral (i + 1);

        bandLabels[(size_t) i].setText ("BAND " + numeral, juce::dontSendNotification);
        bandLabels[(size_t) i].setLookAndFeel (&lfNakedButtonBig);
        bandLabels[(size_t) i].setJustificationType (juce::Justification::centred);
        // The label only shows text; a click on it goes on to the component behind.
        bandLabels[(size_t) i].setInterceptsMouseClicks (false, false);
        controlsContainer.addAndMakeVisible (bandLabels[(size_t) i]);

        setUpButton (bandSelectionButtons[(size_t) i], numeral, &lfMedButtonBigTypo);
        setUpButton (bandActiveButtons[(size_t) i], "ON", &lfCustom);
        setUpButton (bandDynButtons[(size_t) i], "THRES", &lfRegularButton);
        setUpButton (bandWidebandButtons[(size_t) i], "WB", &lfTextLinkSymbolButton);
        for (auto* b : { &bandSelectionButtons[(size_t) i], &bandActiveButtons[(size_t) i], &bandDynButtons[(size_t) i],
                         &bandWidebandButtons[(size_t) i] })
            controlsContainer.addAndMakeVisible (*b);

        // The last two arguments are the ruler's tick count and its default mark. setUpSlider
        // reads them only for rotary sliders, which is why the linear ones pass 0 and false.
        setUpSlider (qSliders[(size_t) i], "Q", lfSmallSlider, true, idx (bandQ), 36, false);
        setUpSlider (freqSliders[(size_t) i], "FREQ", lfSmallSlider, true, idx (bandFreq), 42, false);
        // The two SC sliders are set up here but join the container further down, after the shape,
        // release type and lookahead buttons, so they are stacked in front of those.
        setUpSlider (scQSliders[(size_t) i], "SC Q", lfSmallSlider, false, idx (bandSCQ), 0, false);
        setUpSlider (scFreqSliders[(size_t) i], "SC FREQ", lfSmallSlider, false, idx (bandSCFreq), 0, false);
        // The colour is ARGB, so the first byte is the opacity: 0x7f is 127 of 255, about half.
        // The threshold meter's 0x66 is 102 of 255, or 40 percent.
        gainSliders[(size_t) i].meterColour = juce::Colour (0x7feecc00u);
        setUpSlider (gainSliders[(size_t) i], "GAIN", lfBigSlider, true, idx (bandGain), 46, true);
        thresholdSliders[(size_t) i].meterColour = juce::Colour (0x660084f2u);
        // No name is passed, so addCaptions makes no label for this slider.
        setUpSlider (thresholdSliders[(size_t) i], {}, lfTextSlider, true, idx (bandDynThreshold), 42, false);
        setUpSlider (ratioSliders[(size_t) i], "RATIO", lfSmallSlider, true, idx (bandDynRatio), 36, true);
        setUpSlider (attackSliders[(size_t) i], "ATTACK", lfTextSlider, false, idx (bandDynAttack), 0, false);
        setUpSlider (releaseSliders[(size_t) i], "RELEASE", lfTextSlider, false, idx (bandDynRelease), 0, false);
        for (juce::Component* c : { (juce::Component*) &qSliders[(size_t) i], (juce::Component*) &freqSliders[(size_t) i],
                                    (juce::Component*) &gainSliders[(size_t) i], (juce::Component*) &thresholdSliders[(size_t) i],
                                    (juce::Component*) &ratioSliders[(size_t) i], (juce::Component*) &attackSliders[(size_t) i],
                                    (juce::Component*) &releaseSliders[(size_t) i] })
            controlsContainer.addAndMakeVisible (*c);

        for (int s = 0; s < numShapes; ++s)
        {
            // These buttons do without setUpButton because they carry no text: the tooltip names
            // the shape instead.
            auto& b = shapeButtons[(size_t) i][(size_t) s];
            b.setName ({});
            b.setTooltip (shapeTexts[s]);
            b.setWantsKeyboardFocus (false);
            // Painting unclipped saves JUCE the clip region, but the button's drawing must then
            // keep within its own bounds.
            b.setPaintingIsUnclipped (true);
            b.setClickingTogglesState (true);
            b.addListener (this);
            controlsContainer.addAndMakeVisible (b);
        }

        // With a null look, setUpButton leaves the look-and-feel alone, and the button uses the
        // one it inherits from its parent.
        setUpButton (releaseTypeButtons[(size_t) i], {}, nullptr);
        controlsContainer.addAndMakeVisible (releaseTypeButtons[(size_t) i]);
        setUpButton (lookaheadButtons[(size_t) i], "Ah", &lfTextLinkSymbolButton);
        controlsContainer.addAndMakeVisible (lookaheadButtons[(size_t) i]);
        controlsContainer.addAndMakeVisible (scQSliders[(size_t) i]);
        controlsContainer.addAndMakeVisible (scFreqSliders[(size_t) i]);
        setUpButton (bandSCModeButtons[(size_t) i], "SC", &lfTextLinkSymbolButton);
        controlsContainer.addAndMakeVisible (bandSCModeButtons[(size_t) i]);
        setUpButton (bandDynDirectionButtons[(size_t) i], {}, &lfDirectionButton);
        controlsContainer.addAndMakeVisible (bandDynDirectionButtons[(size_t) i]);
    }

    // The wide band.
    for (auto [label, text] : { std::pair<juce::Label*, const char*> { &wideBandLabel, "WIDE BAND" },
                                std::pair<juce::Label*, const char*> { &groupLabel, "GROUP" } })
    {
        label->setText (text, juce::dontSendNotification);
        label->setLookAndFeel (&lfNakedButtonBig);
        label->setJustificationType (juce::Justification::centred);
        label->setInterceptsMouseClicks (false, false);
        controlsContainer.addAndMakeVisible (*label);
    }
    setUpButton (bandDynButtonW, "THRES", &lfRegularButton);
    setUpButton (bandDynDirectionButtonW, {}, &lfDirectionButton);
    setUpButton (releaseTypeButtonW, {}, nullptr);
    setUpButton (lookaheadButtonW, "Ah", &lfTextLinkSymbolButton);
    for (auto* b : std::initializer_list<juce::Button*> { &bandDynButtonW, &bandDynDirectionButtonW, &releaseTypeButtonW,
                                                           &lookaheadButtonW })
        controlsContainer.addAndMakeVisible (*b);
    // The routing picture sits below the wide band's knobs and their captions.
    controlsContainer.addAndMakeVisible (routingGraph);
    // Shaded knobs tell the wide band's controls from a band's.
    for (auto* s : std::initializer_list<BetterSlider*> { &gainSliderW, &thresholdSliderW, &ratioSliderW })
    {
        // The dot colour is black at 0x78, or 120 of 255, about 47 percent, so the knob stays
        // visible through it.
        s->showDot = true;
        s->dotColour = juce::Colour (0x78000000u);
    }
    gainSliderW.meterColour = juce::Colour (0x7feecc00u);
    // The wide band has its own parameter indices, which are used directly and not through
    // bandIndex.
    setUpSlider (gainSliderW, "GAIN", lfGreyBigSlider, true, wideGain, 46, true);
    thresholdSliderW.meterColour = juce::Colour (0x660084f2u);
    setUpSlider (thresholdSliderW, {}, lfGreyTextSlider, true, wideDynThreshold, 42, true);
    setUpSlider (ratioSliderW, "RATIO", lfGreySmallSlider, true, wideDynRatio, 36, true);
    setUpSlider (attackSliderW, "ATTACK", lfGreyTextSlider, false, wideDynAttack, 0, false);
    setUpSlider (releaseSliderW, "RELEASE", lfGreyTextSlider, false, wideDynRelease, 0, false);
    for (auto* s : std::initializer_list<BetterSlider*> { &gainSliderW, &thresholdSliderW, &ratioSliderW, &attackSliderW,
                                                           &releaseSliderW })
        controlsContainer.addAndMakeVisible (*s);

    // The filters.
    setUpButton (hpActiveButton, "HP", &lfRegularButton);
    setUpButton (lpActiveButton, "LP", &lfRegularButton);
    setUpSlider (hpFreqSlider, "FREQ", lfTextSlider, false, hpFreq, 0, false);
    setUpSlider (lpFreqSlider, "FREQ", lfTextSlider, false, lpFreq, 0, false);
    // The combo's items come from the parameter's range and its own texts, so a slope added to the
    // parameter appears here without a change to the editor.
    setUpCombo (hpSlopeSlider, "SLOPE", lfCustom, hpType);
    setUpCombo (lpSlopeSlider, "SLOPE", lfCustom, lpType);
    // The casts give the entries one common type; a braced list of pointers to different classes
    // could not be looped over.
    for (juce::Component* c : { (juce::Component*) &hpActiveButton, (juce::Component*) &lpActiveButton,
                                (juce::Component*) &hpFreqSlider, (juce::Component*) &lpFreqSlider,
                                (juce::Component*) &hpSlopeSlider, (juce::Component*) &lpSlopeSlider })
        controlsContainer.addAndMakeVisible (*c);

    // The output.
    setUpButton (eqGainButton, "EQ GAIN", &lfRegularButton);
    setUpButton (soloButton, "BAND\nSOLO", &lfBigButton);
    // The explicit false stops JUCE from flipping the toggle state on a click, so this button's
    // state changes only when code sets it.
    setUpButton (orderByFreqButton, "ORDER\nBY\nFREQ", &lfBigButton, false);
    // Set up here with its neighbours, but left out of the list below: it becomes a child of the
    // editor itself, after the shade, and not of controlsContainer.
    setUpButton (bypassButton, "EL\nBYPASS", &lfMedButton);
    setUpButton (deltaButton, "GR DELTA", &lfYellowButton);
    elTrim.setButtonText ("EL TRIM");
    elTrim.setLookAndFeel (&lfCustom);
    elTrim.setRepaintsOnMouseActivity (true);
    elTrim.setClickingTogglesState (false);
    elTrim.addListener (this);
    setUpSlider (dryMixSlider, "DRY MIX", lfSmallSlider, true, dryMix, 36, true);
    outGainSlider.meterColour = juce::Colour (0x660084f2u);
    setUpSlider (outGainSlider, "OUT GAIN", lfSmallSlider, true, outputGain, 36, true);
    for (juce::Component* c : { (juce::Component*) &eqGainButton, (juce::Component*) &soloButton,
                                (juce::Component*) &orderByFreqButton, (juce::Component*) &deltaButton,
                                (juce::Component*) &elTrim, (juce::Component*) &dryMixSlider,
                                (juce::Component*) &outGainSlider })
        controlsContainer.addAndMakeVisible (*c);

    // The product's part of the toolbar row.
    qualityCombo.setButtonText ("Quality");
    qualityCombo.setLookAndFeel (&toolbarLookAndFeel);
    qualityCombo.setClickingTogglesState (false);
    qualityCombo.setRepaintsOnMouseActivity (true);
    qualityCombo.addListener (this);
    addAndMakeVisible (qualityCombo);
    // The 5 is a parameter value, not an item id: the separator follows the item for value 5,
    // whose id is 6.
    setUpCombo (channelsCombo, {}, toolbarLookAndFeel, channels, 5);
    addAndMakeVisible (channelsCombo);
    displayModeCombo.setButtonText ("Display");
    displayModeCombo.setLookAndFeel (&toolbarLookAndFeel);
    // Unlike the quality button, this one flips its own toggle state on a click, before its
    // listeners are called.
    displayModeCombo.setClickingTogglesState (true);
    displayModeCombo.setRepaintsOnMouseActivity (true);
    displayModeCombo.addListener (this);
    addAndMakeVisible (displayModeCombo);
    // Any starting value here must differ from 4, the mode that isDisplayOff reports as off.
    lastVisibleAnalyzerMode = 1;
    setUpCombo (sidechainModeCombo, {}, toolbarLookAndFeel, sidechainMode);
    addAndMakeVisible (sidechainModeCombo);

    // This must run after the sliders and combos have joined controlsContainer, since it labels
    // only the children it finds there. The toolbar combos belong to the editor itself and so get
    // no caption. The display is added afterwards and therefore lies in front of the labels.
    addCaptions();

    smartOpsButton.setButtonText ("Smart Ops");
    smartOpsButton.setLookAndFeel (&toolbarLookAndFeel);
    smartOpsButton.setClickingTogglesState (false);
    smartOpsButton.addListener (this);
    addAndMakeVisible (smartOpsButton);

    display.addListener (this);
    controlsContainer.addAndMakeVisible (display);

    for (auto [b, text] : { std::pair<juce::ToggleButton*, const char*> { &analyzerIn, "IN" },
                            std::pair<juce::ToggleButton*, const char*> { &analyzerOut, "OUT" },
                            std::pair<juce::ToggleButton*, const char*> { &analyzerSC, "SC" },
                            std::pair<juce::ToggleButton*, const char*> { &analyzerOff, "OFF" } })
    {
        // These skip setUpButton, so they keep the default of juce::ToggleButton, which flips its
        // state on each click. The colour ids are those of TextButton; ToggleButton's own text
        // colour is left untouched.
        b->setButtonText (text);
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (0xffbbeeffu));
        b->setColour (juce::TextButton::textColourOffId, analyserTextOff);
        b->addListener (this);
        b->setLookAndFeel (&lfNakedButton);
        controlsContainer.addAndMakeVisible (*b);
    }

    // Ids by which scripts find the controls whose captions repeat ("SLOPE", "FREQ") or that
    // carry no words.
    for (auto [c, id] : { std::pair<juce::Component*, const char*> { &qualityCombo, "qualityCombo" },
                          { &channelsCombo, "channelsCombo" }, { &displayModeCombo, "displayModeCombo" },
                          { &sidechainModeCombo, "sidechainModeCombo" }, { &smartOpsButton, "smartOpsButton" },
                          { &hpSlopeSlider, "hpSlopeSlider" }, { &lpSlopeSlider, "lpSlopeSlider" },
                          { &hpFreqSlider, "hpFreqSlider" }, { &lpFreqSlider, "lpFreqSlider" },
                          { &display, "display" }, { &bypassButton, "bypassButton" },
                          { &outGainSlider, "outGainSlider" }, { &dryMixSlider, "dryMixSlider" } })
        c->setComponentID (id);

    // The container lets clicks through in the gaps between controls, so they reach the editor,
    // while its children still receive theirs.
    controlsContainer.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (controlsContainer);

    // The shade is added after controlsContainer and the toolbar, so it covers both once it is
    // shown. addChildComponent leaves it hidden until then.
    darknessLayer.addListener (this);
    addChildComponent (darknessLayer);
    darknessLayer.setVisible (false);

    // Above the shade, so that it stays usable while the panel is open.
    addAndMakeVisible (bypassButton);

    // The panel's own sliders join the registry, so the mouse settings and the scale reach them too.
    for (auto* s : { &smartPanel.fromSlider, &smartPanel.toSlider, &smartPanel.amountSlider })
        paramSliders.add (s);
    // The panel is the last child added, which puts it in front of the shade and the bypass
    // button.
    smartPanel.addListener (this);
    addChildComponent (smartPanel);
    smartPanel.setVisible (false);

    panelLayoutApplied = false;
    // Passes the current scale on again now that the children and the slider registry are
    // complete. A control added or registered after this call would miss this pass.
    setUIScale (uiScale);

    productProcessor.sendData (ProductCommandId::RefreshEqCurveDisplay, {});
    productProcessor.sendData (ProductCommandId::RefreshThresholdCurve, {});

    // A window reopened with the panel open: the panel keeps the state it captured when it opened.
    if (isSmartPanelOpen())
        smartPanel.panelOpened();

    // Runs directly, within the constructor, so every control and flag the tick touches must be
    // ready by now. A call made here cannot reach an override in a class derived from this one.
    timerTick();
}

VantrelTirnelXEAudioProcessorEditor::~VantrelTirnelXEAudioProcessorEditor()
{
    // No tick may reach a half-destroyed product editor: leave the live editors before the members
    // go (the base does the same again, harmlessly).
    stopTicks (timerThread);
    // The display and the panel are members and still exist while this body runs; detaching the
    // editor now means neither can call it while the members are being destroyed.
    display.removeListener (this);
    smartPanel.removeListener (this);
    // The registry holds addresses of member sliders. Emptying it here leaves no entry pointing at
    // a slider that has been destroyed.
    paramSliders.clear();
}

//==============================================================================
void VantrelTirnelXEAudioProcessorEditor::setUpSlider (BetterSlider& s, const juce::String& caption,
                                                        juce::LookAndFeel& look, bool rotary,
                                                        std::int32_t parameterIndex, int ticks, bool defaultMark)
{
    // The name is more than a label for the component tree: addCaptions reads it back later to
    // make the visible caption, so it has to be set before that call.
    s.setName (caption);
    s.setLookAndFeel (&look);
    s.setSliderStyle (rotary ? juce::Slider::RotaryVerticalDrag : juce::Slider::LinearBarVertical);
    s.addListener (this);
    auto& parameter = stateManager->getParameter (parameterIndex);
    s.bindParameter (&parameter, parameterIndex);
    s.rebindFlag = true;
    // Only a rotary slider shows a ruler. It is a child of the slider and so moves with it; for a
    // linear slider, ticks and defaultMark have no effect.
    if (rotary)
    {
        s.addAndMakeVisible (s.ruler);
        s.ruler.fadeMode = 0;
        s.ruler.tickCount = ticks;
        // The mark is placed with the parameter's own mapping, so it stays right for a range that
        // is not linear, and it follows if the default is changed.
        if (defaultMark)
            s.ruler.markerValue = parameter.valueToNormalised (parameter.getDefault());
    }
    // Stores the address, so the slider must stay where it is until the destructor clears the
    // registry. Call this once per slider.
    paramSliders.add (&s);
}

void VantrelTirnelXEAudioProcessorEditor::setUpButton (juce::Button& b, const juce::String& text,
                                                        juce::LookAndFeel* look, bool toggles)
{
    // Empty text and a null look both mean "leave as it is", so one helper also serves buttons
    // that get their text or their look elsewhere.
    if (text.isNotEmpty())
        b.setButtonText (text);
    if (look != nullptr)
        b.setLookAndFeel (look);
    b.setWantsKeyboardFocus (false);
    // With toggles on, JUCE flips the state before it calls the listener; with it off, a click
    // only notifies, and code has to set the state.
    b.setClickingTogglesState (toggles);
    b.addListener (this);
}

void VantrelTirnelXEAudioProcessorEditor::setUpCombo (ComboSlider& c, const juce::String& name,
                                                       juce::LookAndFeel& look, std::int32_t parameterIndex,
                                                       int separatorAfter)
{
    if (name.isNotEmpty())
        c.setName (name);
    c.setLookAndFeel (&look);
    c.setWantsKeyboardFocus (false);
    c.setMouseClickGrabsKeyboardFocus (false);
    c.setJustificationType (juce::Justification::centred);
    const auto& parameter = stateManager->getParameter (parameterIndex);
    // Adding 0.5 and taking the floor rounds to the nearest integer, where a plain cast would cut
    // off: a limit stored as 2.9999 gives 3, not 2.
    const int from = (int) std::floor (parameter.getMinimum() + 0.5);
    const int to = (int) std::floor (parameter.getMaximum() + 0.5);
    for (int v = from; v <= to; ++v)
    {
        // JUCE reserves item id 0 for "nothing selected", so ids are the value plus one: value 0
        // gets id 1. Code that reads the combo must subtract one again, and the parameter's
        // minimum must not be negative.
        c.addItem (parameter.valueToText ((double) v), v + 1);
        if (v == separatorAfter)
            c.addSeparator();
    }
    // Shows the first item for now, which need not be the parameter's current value. No
    // notification is sent and the listener is added only afterwards, so filling the list cannot
    // look like a choice by the user.
    if (c.getNumItems() > 0)
        c.setSelectedId (c.getItemId (0), juce::dontSendNotification);
    c.addListener (this);
}

void VantrelTirnelXEAudioProcessorEditor::addCaptions()
{
    // The offsets are scaled and then rounded to whole pixels. At scale 1 they are -5 and 10; at
    // 1.25, -6.25 becomes -6 and 12.5 becomes 13.
    const int gainOffset = (int) std::floor (-5.0f * uiScale + 0.5f);
    const int timeOffset = (int) std::floor (10.0f * uiScale + 0.5f);
    // Compares addresses, not names, so changing a caption's text does not change how it is
    // placed.
    const auto isGain = [this] (juce::Component* c) {
        if (c == &gainSliderW)
            return true;
        for (auto& s : gainSliders)
            if (c == &s)
                return true;
        return false;
    };
    const auto isTime = [this] (juce::Component* c) {
        if (c == &attackSliderW || c == &releaseSliderW)
            return true;
        for (int i = 0; i < numBands; ++i)
            if (c == &attackSliders[(size_t) i] || c == &releaseSliders[(size_t) i])
                return true;
        return false;
    };

    // Walk a copy: the captions join the same container.
    const auto children = controlsContainer.getChildren();
    for (auto* child : children)
    {
        // Sliders and combos carry captions; a button's text is not its name.
        const bool captioned = dynamic_cast<juce::Slider*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr;
        // An empty name means no caption, which is how a slider or combo opts out.
        if (! captioned || child->getName().isEmpty())
            continue;
        // A JUCE parent does not own its children, so adding the label to the container settles
        // only where it is shown; captionLabels is what keeps hold of it.
        auto* label = new ControlLabel ({}, {});
        label->setText (child->getName(), juce::dontSendNotification);
        label->control = child;
        // The caption may overlap its control, and a click on it must still reach the knob.
        label->setInterceptsMouseClicks (false, false);
        label->setJustificationType (juce::Justification::centredTop);
        const bool gain = isGain (child);
        // The cast gives both branches one pointer type, as the two looks may be of different
        // classes.
        label->setLookAndFeel (gain ? static_cast<juce::LookAndFeel*> (&lfNakedButtonBig) : &lfNakedButton);
        label->offsetY = gain ? gainOffset : 0;
        label->offsetX = isTime (child) ? timeOffset : 0;
        label->widthReduction = 0;
        label->setColour (juce::Label::textColourId, juce::Colours::white.withMultipliedBrightness (0.95f));
        controlsContainer.addAndMakeVisible (label);
        captionLabels.add (label);
    }
}

int VantrelTirnelXEAudioProcessorEditor::bandOf (const juce::Component* c) const
{
    // Finds the band by address and returns its index from 0, or -1 for anything not listed: the
    // wide band, the filters, the output controls or a null pointer. A control newly added per
    // band must join this list, or it will count as belonging to none. The three shape entries are
    // written out, so they have to keep in step with numShapes.
    for (int i = 0; i < numBands; ++i)
    {
        const auto at = (size_t) i;
        for (const juce::Component* m :
             { (const juce::Component*) &qSliders[at], (const juce::Component*) &freqSliders[at],
               (const juce::Component*) &scQSliders[at], (const juce::Component*) &scFreqSliders[at],
               (const juce::Component*) &gainSliders[at], (const juce::Component*) &thresholdSliders[at],
               (const juce::Component*) &ratioSliders[at], (const juce::Component*) &attackSliders[at],
               (const juce::Component*) &releaseSliders[at], (const juce::Component*) &bandSelectionButtons[at],
               (const juce::Component*) &bandActiveButtons[at], (const juce::Component*) &bandSCModeButtons[at],
               (const juce::Component*) &bandDynDirectionButtons[at], (const juce::Component*) &bandDynButtons[at],
               (const juce::Component*) &bandWidebandButtons[at], (const juce::Component*) &releaseTypeButtons[at],
               (const juce::Component*) &lookaheadButtons[at], (const juce::Component*) &shapeButtons[at][0],
               (const juce::Component*) &shapeButtons[at][1], (const juce::Component*) &shapeButtons[at][2],
               (const juce::Component*) &bandLabels[at] })
            if (m == c)
                return i;
    }
    return -1;
}

bool VantrelTirnelXEAudioProcessorEditor::isDisplayOff() const
{
    // Mode 4 alone counts as off, so reordering the values of analyzerMode means changing this
    // number as well.
    return stateManager->getParameter (analyzerMode).getIntValue() == 4;
}
} // namespace vantrel
