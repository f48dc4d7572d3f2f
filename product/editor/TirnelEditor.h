// The product's editor window: the curve display, the controls of the six bands, the wide band, the
// two filters and the output, the product's toolbar controls and the smart-operations panel, all
// held by value and built once by the constructor. The editor base supplies the toolbar row, the
// dialogs, help, the scale and the paced tick; the processor creates one editor per host window.
//
// The behaviour lives in one file per concern: construction and teardown (TirnelEditor.cpp), layout,
// size and scale (TirnelEditorLayout.cpp), the tick (TirnelEditorTick.cpp), control states and band
// panels (TirnelEditorControlStates.cpp), input (TirnelEditorInput.cpp), menus (TirnelEditorMenus.cpp)
// and help areas (TirnelEditorHelp.cpp). Message thread only.
#pragma once

#include "gui/framework/ComboSlider.h"
#include "gui/framework/RotaryVUSlider.h"
#include "gui/framework/VantrelEditor.h"
#include "gui/skins/CustomButtonSkins.h"
#include "gui/skins/CustomLabelSliderSkins.h"
#include "gui/skins/LookAndFeelCustom.h"
#include "product/editor/DisplayParameters.h"
#include "product/editor/EditorWidgets.h"
#include "product/editor/SmartActionComponent.h"
#include "product/editor/TirnelDisplay.h"

#include <array>
#include <functional>

namespace vantrel
{
class VantrelTirnelXEAudioProcessor;

class VantrelTirnelXEAudioProcessorEditor : public VantrelEditor,
                                            public TirnelDisplay::Listener,
                                            public SmartActionComponent::Listener
{
public:
    static constexpr int numBands = 6;
    static constexpr int numShapes = 3; // low shelf, bell, high shelf
    static constexpr int maxEditorSide = 4096;

    VantrelTirnelXEAudioProcessorEditor (VantrelTirnelXEAudioProcessor& processor, bool* smartPanelOpen);
    ~VantrelTirnelXEAudioProcessorEditor() override;

    // ---- juce::Component ----
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;
    void resized() override;

    // ---- VantrelEditor ----
    void timerTick() override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void actionListenerCallback (const juce::String& message) override;
    void setUIScale (float newScale) override;
    void applyScale() override;
    void updateControlStates() override;
    void handleMenuCommand (int id) override;
    void registerHelpAreas (DynamicHelpOverlay& overlay) override;
    bool isProductEditor() const override { return true; }
    void refreshDisplayHandles() override;

    // ---- TirnelDisplay::Listener ----
    void handlesChanged (TirnelDisplay&) override;
    void handleDragStarted (TirnelDisplay&) override;
    void handleDragEnded (TirnelDisplay&) override;
    void showDisplayMenu (TirnelDisplay&, const juce::MouseEvent&) override;
    void revertBand (int handleIndex) override;
    void eqRangeChanged (TirnelDisplay&, int newIndex) override;
    void fftRangeChanged (TirnelDisplay&, int newIndex) override;

    // ---- SmartActionComponent::Listener ----
    void smartActionComponentClosed() override;

    // ---- size and layout ----
    // The size for a request (0 or less: none) under the present scale, panel and display state;
    // stores a requested size in the processor's editor state when the rule keeps it.
    void setEditorSize (int requestedWidth, int requestedHeight);
    // Places the caption labels above their controls and shows them with their controls.
    void placeCaptions();
    // The corner part of a press: remembers the position and arms resizing inside the corner.
    void armCornerDrag (const juce::MouseEvent&);

    // ---- band panels (control states) ----
    // Hides band's Q, frequency and sidechain sliders when not shown; re-places Q and frequency.
    void updateScControls (int band, bool shown);
    // Shows the band-control panel of a mode (0..5 one band, 6 several, 7 none); only on a change
    // unless forced.
    void updateBandControls (int mode, bool force);
    // The band whose set is shown (-1: none) and the number of selected bands.
    int primarySelectedBand() const;
    int selectedBandCount() const;
    // Caption labels take their controls' alpha and visibility.
    void syncCaptionLabels();

    // ---- tick helpers ----
    // The frequency grids the display and the analyser use; sends them to the processor.
    void updateDisplayGrid();
    // Mirrors every parameter whose editor refresh bit is set into its control and the display.
    void mirrorParameters();

    // ---- tick: data items, curves and meters ----
    // Copies an array item into a buffer (at most its size); false when the item holds no array.
    // Values that are not finite become the buffer's floor so no NaN reaches a curve.
    template <size_t N>
    bool copyCachedArray (int item, std::array<double, N>& destination, double floorValue);
    void collectDataItems();
    void applyQualityAndFilterMode();
    void updateSpans();
    void updateCurves();
    void updateMeters();
    void updateAnalyserLayer();
    void updateSmartPanelCurves();
    // Takes the learn controller's last short-term curve for the main display's learned curve and
    // asks for a fresh learned EQ curve to add it to.
    void refreshLearnedCurve();
    void rearmDataItems();
    // Orientation, fills and first ranges of the display's layers; once, before the first curve.
    void configureDisplayLayers();
    bool displayLayersConfigured = false;
    // Disables the toolbar and the controls that would act behind an open smart panel.
    void lockControlsForSmartPanel (bool panelOpen);
    bool sidechainPresent = false, mainBusMono = false; // data items 0 and 1, read by the control states
    bool panelForce = false, routingRepaint = false;
    int appliedFilterMode = -1;

    // The processor's smart-panel flag (false when the pointer was not given).
    bool isSmartPanelOpen() const noexcept { return smartPanelOpen != nullptr && *smartPanelOpen; }
    bool isDisplayOff() const;
    VantrelTirnelXEAudioProcessor& getProductProcessor() noexcept { return productProcessor; }

    // The band whose array holds this control (-1 for none) and its kind.
    int bandOf (const juce::Component* c) const;

    // ---- input (TirnelEditorInput.cpp) ----
    // Band solo on or off: tells the processor and enables the band on-switches it leaves usable.
    void setBandSolo (bool state, bool force = false);
    // The number of bands whose on-switch is on.
    int activeBandCount() const;
    // Writes one parameter offset of every selected band.
    void setSelectedBandsParameter (int offset, float position);
    // The positions of one parameter offset in every band at the start of a group change.
    void captureGroupStart (int offset);
    // Moves the offset of every selected band by the reference band's change since the capture.
    void applyGroupDelta (int offset, int referenceBand, float position);
    // The offset of a band-panel slider of a group (-1 for none) and its band.
    int groupOffsetOf (const juce::Slider* s, int& band) const;
    void orderBandsByFrequency();
    void openSmartPanel();
    // The band strip's deselecting click and the wheel's stepping through the active bands.
    void deselectAllBands();
    void stepBandSelection (bool up);

    std::array<float, numBands> groupStartPositions {};
    int groupStartOffset = -1; // the offset the start positions belong to
    // Pro Tools keeps Cmd+Shift for itself: no solo by keys there.
    bool hostIsProTools = juce::PluginHostType().isProTools();

    // ---- menus (TirnelEditorMenus.cpp) ----
    juce::PopupMenu buildQualityMenu();
    void showQualityMenu();
    // The quality popup's result; dropped when the editor has gone or the menu was dismissed.
    static void qualityMenuResult (int id, VantrelTirnelXEAudioProcessorEditor* editor);
    void applyQualityMenuResult (int id);
    // Gives every open instance this instance's quality.
    void setQualityForAllInstances();
    void toggleReferenceDisplay();
    // Shows the built quality menu instead of the popup window (tests); none: a popup at the button.
    std::function<void (const juce::PopupMenu&)> qualityMenuRunner;

    // ---- help areas (TirnelEditorHelp.cpp) ----
    // A child's bounds in editor coordinates.
    juce::Rectangle<int> boundsInEditor (const juce::Component& c) const;
    void registerMainHelpAreas (DynamicHelpOverlay& overlay);
    void registerBandPanelHelpAreas (DynamicHelpOverlay& overlay);
    void registerPanelHelpAreas (DynamicHelpOverlay& overlay);

    // ---- members, in construction order ----
    VantrelTirnelXEAudioProcessor& productProcessor; // the same object as the base's processor

    LookAndFeelCustom lfCustom;
    LookAndFeelSmallSlider lfSmallSlider;
    LookAndFeelBigSlider lfBigSlider;
    LookAndFeelGreyBigSlider lfGreyBigSlider;
    LookAndFeelMedButton lfMedButton;
    LookAndFeelBigButton lfBigButton;
    LookAndFeelMedButtonBigTypo lfMedButtonBigTypo;
    LookAndFeelGrey lfGrey;
    LookAndFeelGreySmallSlider lfGreySmallSlider;
    LookAndFeelGreyTextSlider lfGreyTextSlider;
    LookAndFeelTextSlider lfTextSlider;
    LookAndFeelNakedButton lfNakedButton;
    LookAndFeelNakedButtonBig lfNakedButtonBig;
    LookAndFeelSmallButtonSymbol lfSmallButtonSymbol;
    LookAndFeelRegularButton lfRegularButton;
    LookAndFeelYellowButton lfYellowButton;
    LookAndFeelDirectionButton lfDirectionButton;
    LookAndFeelTextLinkSymbolButton lfTextLinkSymbolButton;

    bool panelLayoutApplied = false;
    int bandPanelMode = 0; // 0..5 one band, 6 several, 7 none (the wide band)
    bool processorBypassed = false;
    // The banner of the processor's last warning, and its text: a failure's goes once the failure
    // no longer stands. A warning that came while a dialog was open waits in waitingWarning.
    juce::Component::SafePointer<juce::Component> warningBanner;
    juce::String warningBannerText, waitingWarning;

    juce::Component controlsContainer;
    DarknessLayer darknessLayer;
    juce::OwnedArray<ControlLabel> captionLabels;
    Background background;

    std::array<BetterSlider, numBands> qSliders, freqSliders, scQSliders, scFreqSliders;
    std::array<RotaryVUSlider, numBands> gainSliders, thresholdSliders;
    std::array<BetterSlider, numBands> ratioSliders, attackSliders, releaseSliders;
    std::array<PrimaryClickToggleButton, numBands> bandSelectionButtons;
    std::array<PrimaryClickToggleButton, numBands> bandActiveButtons, bandSCModeButtons, bandDynDirectionButtons,
        bandDynButtons, bandWidebandButtons;
    std::array<AlphaButton, numBands> releaseTypeButtons;
    std::array<PrimaryClickToggleButton, numBands> lookaheadButtons;
    std::array<std::array<PrimaryClickImageButton, numShapes>, numBands> shapeButtons;
    std::array<juce::Label, numBands> bandLabels;

    bool bandsInFrequencyOrder = true;
    std::array<int, numBands> bandDynActiveCopy {}; // bandDynActive per band: 0 Off, 1 On, 2 Sticky
    bool bandSoloOn = false;
    bool soloHeldByKeys = false;

    juce::Label groupLabel, wideBandLabel;
    RotaryVUSlider gainSliderW, thresholdSliderW;
    BetterSlider ratioSliderW, attackSliderW, releaseSliderW;
    AlphaButton releaseTypeButtonW;
    PrimaryClickToggleButton lookaheadButtonW, bandDynDirectionButtonW, bandDynButtonW;

    BetterSlider hpFreqSlider, lpFreqSlider;
    PrimaryClickToggleButton hpActiveButton, lpActiveButton;
    ComboSlider hpSlopeSlider, lpSlopeSlider;

    BetterSlider dryMixSlider;
    RotaryVUSlider outGainSlider;
    PrimaryClickToggleButton deltaButton, bypassButton, soloButton, orderByFreqButton, eqGainButton;
    PrimaryClickTextButton elTrim, qualityCombo;
    ComboSlider channelsCombo;
    PrimaryClickToggleButton displayModeCombo;
    int lastVisibleAnalyzerMode = 1;
    PrimaryClickToggleButton analyzerOff, analyzerIn, analyzerOut, analyzerSC;
    ComboSlider sidechainModeCombo;
    PrimaryClickTextButton smartOpsButton;

    SmartActionComponent smartPanel;
    bool* smartPanelOpen = nullptr; // owned by the processor

    RoutingGraph routingGraph;
    TirnelDisplay display;

    // What the tick collects from the processor's data items and draws.
    struct DisplayData
    {
        static constexpr int gridSize = 512, analyserSize = 400, learnSize = 49, levelCount = 7;
        std::array<double, gridSize> displayGrid {};
        std::array<double, learnSize> learnFrequencies {};
        std::array<double, analyserSize> analyserFrequencies {};
        std::array<int, analyserSize> analyserBandIndex {};
        std::array<double, gridSize> staticResponse {}, dynamicResponse {}, dynamicsCurve {};
        std::array<double, analyserSize> spectrum {};
        std::array<double, levelCount> detectorLevels {}, gainChanges {};
        std::array<double, learnSize> shortTermCurve {}, referenceCurve {};
        std::array<double, analyserSize> analyserCurve {}; // the spectrum as drawn (Output adds the response)
        std::array<double, learnSize> learnedCurve {};
        std::array<float, analyserSize> analyserLevels {}; // dB, -200 when silent
        double loudnessDifference = 0.0;
        bool dynamicsOn = false, learningOn = false, staticFresh = false, dynamicsFresh = false;
        int analyzerMode = 1;
    } displayData;

    // Layout state (resized and the resize corner).
    bool displayRoom = true;
    bool cornerDragArmed = false;
    juce::Point<int> lastDragPosition;
    std::array<int, 17> bandLayoutMetrics {};

private:
    // Turns the display's gestures into parameter writes; the editor forwards its listener calls.
    DisplayParameterWriter displayWriter;

    void setUpSlider (BetterSlider& s, const juce::String& caption, juce::LookAndFeel& look, bool rotary,
                      std::int32_t parameterIndex, int ticks, bool defaultMark);
    void setUpButton (juce::Button& b, const juce::String& text, juce::LookAndFeel* look, bool toggles = true);
    void setUpCombo (ComboSlider& c, const juce::String& name, juce::LookAndFeel& look, std::int32_t parameterIndex,
                     int separatorAfter = -1);
    void addCaptions();
    void applyShapeImages();
    void repaintGrip();

    JUCE_DECLARE_NON_COPYABLE (VantrelTirnelXEAudioProcessorEditor)
};
} // namespace vantrel
