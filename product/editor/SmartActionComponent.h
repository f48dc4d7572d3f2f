// The "SMART OPERATIONS" side panel of the product editor: learning (this instance or several), the
// reference (file, pink noise, learned input, another instance, history), the operation with its
// range, amount, loudness and target options, the preview on a small curve plot, and APPLY or
// CANCEL. The editor owns one, shows it on demand and drives it from its tick. The panel's choices
// live in the learn controller's value set and the state to return to in the processor, so both
// outlive the editor window.
//
// Message thread only. The operations run on the learn thread; the panel only posts them.
#pragma once

#include "analysis/SmartOperation.h"
#include "framework/processor/ParameterKinds.h"
#include "framework/processor/PresetState.h"
#include "gui/framework/BetterSlider.h"
#include "gui/framework/Plot.h"
#include "gui/framework/PrimaryClickButton.h"
#include "gui/skins/SmartActionLF.h"
#include "product/editor/SmartActionWidgets.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vantrel
{
class StateManager;
class VantrelTemplateLearnController;

class SmartActionComponent : public juce::Component,
                             public juce::Slider::Listener,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener,
                             public juce::KeyListener,
                             public LearnButton::Listener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        // The panel closed after "APPLY" or "CANCEL".
        virtual void smartActionComponentClosed() = 0;
    };

    // Menu result ids (all four menus answer through referenceMenuResult).
    enum MenuId : int
    {
        menuFromFile = 2,
        menuUseLearnedAsReference = 3,
        menuPinkNoise = 4,
        menuReferenceAsLearned = 5,
        menuShowOnMainDisplay = 7,
        menuInstanceBase = 1000,
        menuHistoryBase = 2000,
        menuOperationBase = 5000,
        menuOperationNone = 6000,
        menuSaveLearnedCurve = 7001,
        menuSaveActiveReference = 7002,
        menuCacheAnalysedFiles = 7003,
        menuLearnSelectAll = 8000,
        menuLearnThisInstance = 8001,
        menuLearnInstanceBase = 8002
    };

    static constexpr int kMaxHistoryEntries = 16;
    static constexpr int kNoOperation = -1;
    static constexpr int kNoOperationAlias = 1000; // "None" menu id less the operation base

    SmartActionComponent (VantrelTemplateLearnController& controller, StateManager& stateManager);
    ~SmartActionComponent() override;

    void addListener (Listener* l);
    void removeListener (Listener* l);

    void setScale (float newScale);
    float getScale() const noexcept { return scale; }

    // Called by the editor's tick while the panel is open.
    void updateStatus();

    // The editor calls this whenever it shows the panel, also when it is created with the panel
    // already open: keeps the state from before the panel opened (captured only once per opening),
    // switches undo recording off, prepares learning and posts the current preview.
    void panelOpened();
    // Writes the settings into the controller's value set and posts the preview operation.
    void saveSmartSettings();
    // "CANCEL" (also the editor's darkness layer): back to the state from before the panel opened.
    void cancelOperation();
    // "APPLY": the preview becomes one undo step from the state before the panel opened.
    void applyOperation();

    // The handling of every menu's result (0: dismissed).
    void referenceMenuResult (int result);
    static void menuResultCallback (int result, SmartActionComponent* panel);

    bool openReferenceFile (const juce::File& file);
    void setReferenceName (const juce::String& name);
    // Puts file first in the stored history (an empty file only rewrites the list), without
    // duplicates or files that no longer exist, at most kMaxHistoryEntries.
    void addToReferenceHistory (const juce::File& file);

    // The menus as they are shown (tests read them).
    juce::PopupMenu buildLearnInstanceMenu();
    juce::PopupMenu buildReferenceMenu();
    juce::PopupMenu buildReferenceFileMenu();
    juce::PopupMenu buildOperationMenu();
    // The file patterns of the load dialog: reference files, then every readable audio format.
    juce::String loadDialogPatterns() const;
    // The options posted for the current settings and the operation's mask.
    SmartOperationOptions makeOptions (int operation);
    // The frequency under each range knob (Hz) and the amount (percent).
    double fromFrequency() const;
    double toFrequency() const;
    double amountPercent() const;
    // The panel's x for a frequency on the plot's logarithmic axis.
    int plotX (double frequency) const;
    // The state CANCEL returns to (kept in the processor while the panel is open).
    const PresetState& getSavedState() const noexcept { return *savedState; }
    bool isSavedStateHeld() const noexcept { return *savedStateHeld; }
    VantrelTemplateLearnController& getController() const noexcept { return *controller; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox*) override {}
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return true; }
    using juce::Component::keyPressed;
    void learnButtonRightClicked (LearnButton*) override {}

    // The folder of the last file chosen in any panel's file dialog.
    static juce::File& lastReferenceDirectory();

    // Read by the editor's tick (which clears referenceDisplayChanged).
    bool showReferenceOnMainDisplay = false;
    bool referenceDisplayChanged = false;

    //==============================================================================
    // Controls, reachable by the editor (help areas, slider registration) and by tests.
    juce::OwnedArray<PrimaryClickToggleButton> targetToggles;
    juce::StringArray targetNames;
    PrimaryClickToggleButton matchLoudnessToggle;
    LearnButton learnButton, learnTargetButton;
    PrimaryClickTextButton applyButton, cancelButton, referenceButton, saveReferenceButton, operationButton;
    BetterSlider fromSlider, toSlider, amountSlider;
    juce::Label inputCaption, referenceCaption, operationCaption, fromCaption, toCaption, rangeCaption, bandsCaption;
    juce::Label statusTitle, statusMessage;
    SmartActionMarker inputMarker, referenceMarker, operationMarker, bandsMarker;
    juce::ImageComponent plotBackground;
    Spinner spinner;
    int selectedOperation = kNoOperation;
    juce::StringArray operationNames;
    juce::StringArray instanceNames;
    juce::Array<juce::File> referenceHistoryFiles;
    PlotLayer spectrumLayer, inputLayer, referenceLayer, operationLayer;
    Plot plot;
    SmartActionDisplayMarker fromMarker, toMarker;
    std::vector<double> spectrumFrequencies, spectrumLevels, curveFrequencies, inputCurve, referenceCurve,
        operationCurve;
    int spectrumPointCount = 0; // the analyser's bands: the rising, positive start of spectrumFrequencies
    bool learnAllInstances = false;
    juce::StringArray selectedLearnInstances;
    // The audio file being analysed as the reference. Kept in the controller, which outlives the
    // panel: a panel opened again while the analysis runs still names it and adds it to the history.
    juce::File pendingAnalysisFile() const;

private:
    bool isOperationChosen() const noexcept { return selectedOperation != kNoOperation && selectedOperation != kNoOperationAlias; }
    // Whether n names an operation of the list (not the empty separator name).
    bool isValidOperation (int n) const;
    juce::String operationName (int n) const;
    void captureSessionIfNeeded();
    void closePanel();
    void restoreSettings();
    void showLearnedCurveAndResetRange();
    void showMenu (juce::PopupMenu menu, juce::Component& target, int minimumWidth);
    void onLearnClicked();
    void chooseReferenceFile();
    void saveCurveToFile (bool learned);
    void toggleCacheAnalysedFiles();
    juce::StringArray readStoredHistory();
    void writeHistory (const juce::StringArray& paths);
    void showAlert (const juce::String& message);
    void setLabelText (juce::Label& label, const juce::String& text);
    void setButtonText (juce::Button& button, const juce::String& text);
    void collectFinishedAnalysis();
    // The controller's reference on the plot; no reference curve when it holds none.
    void showReferenceCurve();
    void setHighlight (PlotLayerBase& layer, juce::Colour colour, int left, int right, int fade);

    SmartActionLF smartActionLF;
    SmartActionSymbolLF symbolLF;
    SmartActionVerticalCheckboxLF verticalCheckboxLF;
    SmartActionGlasButtonLF glasButtonLF;
    SmartActionNakedLF nakedLF;
    SmartActionNakedBigLF nakedBigLF;
    SmartActionBigRotarySliderLF bigRotarySliderLF;
    SmartActionSmallRotarySliderLF smallRotarySliderLF;

    FrequencyParameter fromFreqParameter;
    FrequencyParameter toFreqParameter;
    Parameter amountParameter;

    StateManager* stateManager;
    juce::Array<Listener*> listeners;
    float scale = 1.0f;
    VantrelTemplateLearnController* controller;
    juce::AudioFormatManager formatManager;
    // The processor's record when the controller belongs to the product; else this panel's own.
    PresetState ownSavedState;
    bool ownSavedStateHeld = false;
    PresetState* savedState = &ownSavedState;
    bool* savedStateHeld = &ownSavedStateHeld;
    bool* panelOpenFlag = nullptr; // the processor's, when there is one

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmartActionComponent)
};
} // namespace vantrel
