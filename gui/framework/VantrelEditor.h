// The base of every editor window: the toolbar row (undo/redo, preset box with previous/next, A/B
// states and copy, help, settings, edition page), the overlay slots (banner, help layer, one dialog
// window), the paced GUI tick, the update check, the user-interface scale and the hooks the product
// editor overrides. Created and destroyed on the message thread; one per open editor window.
#pragma once

#include "framework/processor/VantrelAudioProcessor.h"
#include "gui/framework/ActionMessages.h"
#include "gui/framework/AsyncUrl.h"
#include "gui/framework/BetterSlider.h"
#include "gui/framework/EditorPlatform.h"
#include "gui/framework/EditorTimerThread.h"
#include "gui/framework/OverlayHost.h"
#include "gui/framework/PresetComboBox.h"
#include "gui/framework/PrimaryClickButton.h"
#include "gui/framework/UpdateCheck.h"
#include "gui/skins/LookAndFeelContextMenu.h"
#include "gui/skins/LookAndFeelOverlay.h"
#include "gui/skins/LookAndFeelToolbar.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace vantrel
{
// What the editor reads from the dialog shown when an action message arrives. The preset and
// settings dialogs implement it; a dialog that does not counts as none of the kinds.
class EditorDialog
{
public:
    virtual ~EditorDialog() = default;
    // Its own class or a base class of it (an overwrite dialog is also an add dialog).
    virtual bool isDialogKind (ActionDialog kind) const = 0;
    virtual SettingsChoices getSettingsChoices() const { return {}; }
    virtual juce::String getPresetName() const { return {}; }
    // An update check ended while the dialog is shown: "" after a stored answer, else what failed.
    virtual void showUpdateStatus (const juce::String& /*statusText*/) {}
};

// What the settings window is opened with.
struct SettingsValues
{
    int sliderMode = 0;
    int mouseSensitivity = 0;
    int incrementMode = 0;
    bool checkForUpdate = false;
    int latencySamples = 0; // the pending latency when a change is pending
    float uiScale = 1.0f;
    double sampleRate = 0.0;
    bool highestQuality = false;
};

// The dialogs the menus open.
enum class EditorDialogRequest
{
    cannotCreatePreset,
    addUserPreset,
    overwriteUserPreset,
    deleteUserPreset,
    overwriteDefaultPreset,
    revertDefaultPreset,
    renameInstance,
    shareState
};

class VantrelEditor : public juce::AudioProcessorEditor,
                      public juce::Slider::Listener,
                      public juce::Button::Listener,
                      public juce::TextEditor::Listener,
                      public juce::ComboBox::Listener,
                      public juce::ChangeListener,
                      public juce::KeyListener,
                      public juce::ActionListener,
                      public AsyncUrl::Listener,
                      public ZELDialog::Listener,
                      public EditorTickTarget,
                      protected ActionTarget
{
public:
    static constexpr const char* kBuiltInVersion = VantrelAudioProcessor::kVersionText;
    static constexpr juce::uint32 kLatencyBannerColour = 0xffadff2f;
    static constexpr juce::uint32 kUpdateBannerColour = 0xff9acd32;
    static constexpr juce::uint32 kPasteBannerColour = 0xffffa07a;
    static constexpr const char* kPasteRefusedText = "The clipboard holds no state of this product: nothing was pasted.";
    static constexpr const char* kPasteEmptyText = "The clipboard is empty: nothing was pasted.";
    static constexpr const char* kTicksEndedText =
        "Not enough memory to keep the editor refreshed: close it and open it again.";
    static constexpr const char* kTickShortOfMemoryText =
        "Not enough memory to refresh the editor: what it shows may be out of date.";

    using TimerThread = EditorTimerThread;

    explicit VantrelEditor (VantrelAudioProcessor* processor);
    ~VantrelEditor() override;

    // ---- hooks, in the order the product editor sees them ----
    void timerTick() override;
    void ticksEndedShortOfMemory() override;
    void tickShortOfMemory() noexcept override;
    void sliderValueChanged (juce::Slider* s) override;
    void sliderDragStarted (juce::Slider* s) override;
    void sliderDragEnded (juce::Slider* s) override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button*) override {}
    void comboBoxChanged (juce::ComboBox* box) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    using juce::Component::keyPressed;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void actionListenerCallback (const juce::String& message) override;
    virtual void showContextMenu (const juce::MouseEvent& e, juce::PopupMenu& menu);
    void setUIScale (float newScale) override;
    virtual void applyScale();
    virtual void reapplyScale() { setUIScale (uiScale); }
    // A scale for this editor only, as a tool that opens it asks for: the user's saved scale stays,
    // and the editor follows the saved one again when that changes or the user picks a scale.
    void showAtSessionScale (float s);
    virtual void copyStateToClipboard();
    virtual void pasteStateFromClipboard();
    // Applies a pasted state code as one undo step; text that is none shows a banner and changes
    // nothing. Returns whether the state was applied.
    virtual bool loadStateFromText (const juce::String& text);
    virtual void updateControlStates() {}
    virtual void applyMouseSettings (int sliderMode, int sensitivity, int incrementMode);
    virtual void refreshSliders();
    virtual void handleMenuCommand (int id);
    virtual void registerHelpAreas (DynamicHelpOverlay& overlay);
    void urlTextReceived (AsyncUrl* source, const juce::String& text) override;
    void urlFailed (AsyncUrl* source, const juce::String& statusText) override;
    void urlShortOfMemory (AsyncUrl* source) override;
    void dialogClosed (ZELDialog* d) override;
    virtual bool isProductEditor() const { return false; }
    virtual void refreshDisplayHandles() {}

    // ---- JUCE ----
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    int getControlParameterIndex (juce::Component& c) override;

    // ---- non-virtual operations ----
    void closeCurrentOverlay();
    void showOverlayInDialog (std::unique_ptr<WindowOverlay> overlay);
    InfoBanner& showInfoBanner (juce::Colour colour, const juce::String& text, const juce::String& actionName,
                                int autoHideMs, bool closesOnPrepare);
    void startUpdateCheck() override;
    // Recomputes updateAvailable and latestVersionText from the stored latest version.
    void refreshUpdateState();
    // The context menu for a given menu of the derived editor's items.
    juce::PopupMenu buildContextMenu (const juce::PopupMenu& menu);
    // A menu's result for its target (dropped when the target has gone).
    static void menuResultCallback (int result, juce::Component* target);
    // The state as one line of XML without a header, as Copy State writes it.
    juce::String getStateText();

    AbstractOverlay* getCurrentOverlay() const noexcept { return overlays.getCurrentOverlay(); }
    DynamicHelpOverlay* getHelpOverlay() const noexcept { return overlays.getHelpOverlay(); }
    ZELDialog* getDialog() const noexcept { return overlays.getDialog(); }
    WindowOverlay* getDialogOverlay() const noexcept { return overlays.getDialogOverlay(); }
    OverlayHost& getOverlayHost() noexcept { return overlays; }
    VantrelAudioProcessor& getProcessor() noexcept { return vantrelProcessor; }
    int getFrameRate() const noexcept { return frameRate; }
    int getTickCount() const noexcept { return tickCount; }
    // Whether the editor's tick thread runs: without it the editor would never show or refresh.
    bool isTicking() const noexcept { return timerThread.isTicking(); }
    const char* whyNotTicking() const noexcept { return timerThread.whyNotTicking(); }
    // Whether the start-up curtain still covers the editor (and takes the clicks meant for it).
    bool isCurtainShown() const noexcept { return curtain.getParentComponent() != nullptr; }
    UpdateCheck& getUpdateCheck() noexcept { return updateCheck; }
    // The update checks that have ended (answered, failed or short of memory), the last one's status
    // ("" where its answer was taken), and whether its banner is still to show: what a script waits on.
    int getUpdateChecksEnded() const noexcept { return updateChecksEnded; }
    const juce::String& getLastUpdateStatus() const noexcept { return lastUpdateStatus; }
    bool isUpdateBannerDue() const noexcept { return updateAvailable; }

    // ---- platform seams and the hooks of later windows ----
    StateClipboard* clipboard = &StateClipboard::system();
    LinkOpener* linkOpener = &LinkOpener::system();
    // Builds the settings window's overlay; none: the settings button opens nothing.
    std::function<std::unique_ptr<WindowOverlay> (VantrelEditor&, const SettingsValues&)> settingsOverlayFactory;
    // Builds a preset or state dialog; none (or a null result): nothing is shown.
    std::function<std::unique_ptr<WindowOverlay> (VantrelEditor&, EditorDialogRequest)> dialogFactory;
    // Shows a warning box that does not wait (title, text); none: JUCE's own asynchronous box.
    std::function<void (const juce::String&, const juce::String&)> warningBox;

    class Curtain : public juce::Component
    {
    public:
        Curtain() { setPaintingIsUnclipped (true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff000000u)); }
        void resized() override {}
    };

    // Members, in construction order.
    LookAndFeelToolbar toolbarLookAndFeel;
    LookAndFeelToolbarAB abLookAndFeel;
    LookAndFeelToolbarBA baLookAndFeel;
    LookAndFeelToolbarSymbol symbolLookAndFeel;
    LookAndFeelOverlay overlayLookAndFeel;
    LookAndFeelContextMenu contextMenuLookAndFeel;
    juce::String latestVersionText;
    bool updateAvailable = false;
    int updateChecksEnded = 0;
    juce::String lastUpdateStatus;
    int toolbarLeftInset = 0, toolbarRightInset = 0;
    bool controlStatesDirty = true;
    TimerThread timerThread;
    AsyncUrl asyncUrl;
    int baseWidth = 400, baseHeight = 300;
    int toolbarHeight = 28;
    float uiScale = 1.0f;
    juce::Array<BetterSlider*> paramSliders;
    bool mouseSettingsPending = true;
    bool sessionScale = false, applyingSessionScale = false;
    juce::String sessionSavedScale; // the settings' scale when the session's own was shown
    bool sliderDragging = false;
    EditorTooltipWindow tooltipWindow { nullptr };
    Curtain curtain;
    PrimaryClickToggleButton undoButton, redoButton, copyAToBButton, copyBToAButton, helpButton, settingsButton, stateAButton,
        stateBButton, previousPresetButton, nextPresetButton, editionButton;
    PresetComboBox presetBox;
    int presetBoxMaxWidth = -1;
    juce::Array<std::pair<juce::Component*, int>> parameterControls;
    StateManager* stateManager = nullptr;
    int tickCount = 0;
    int updateBannerPhase = 0;
    int frameRate = 25;

protected:
    // ActionTarget: what the action handling reads from and does to this editor.
    bool isDialogShown (ActionDialog kind) const override;
    SettingsChoices getSettingsChoices() const override;
    juce::String getDialogPresetName() const override;
    void setFrameRate (int framesPerSecond) override;
    void requestMouseSettings() override { mouseSettingsPending = true; }
    void openUrl (const juce::URL& url) override { linkOpener->openLink (url); }
    // A text just shown is not shown again until the user starts another action (a slider's every
    // step would otherwise open one box each).
    void showWriteFailure (const juce::String& title, const juce::String& text) override;
    // A pasted share code's preset, made from the state just applied; a message says why when none is made.
    void createSharedPreset (const juce::String& name);

    // Flush, then tell the host.
    void refreshProcessor();
    // Keeps a scale the user chose (or followed from the settings) in the settings, and tells a failure
    // when the scale was changed (changed); a session's own scale is not written.
    void storeUIScale (const juce::String& text, bool changed);
    void toggleHelp();
    void openSettings();
    void showRequestedDialog (EditorDialogRequest request);
    void updateToolbarStates();
    void fillPresetBox();

    VantrelAudioProcessor& vantrelProcessor;

private:
    UpdateCheck updateCheck;
    OverlayHost overlays;
    juce::String lastWriteFailure;

    JUCE_DECLARE_NON_COPYABLE (VantrelEditor)
};

// The text of a toolbar glyph (one private-use code point of the icon face).
juce::String toolbarGlyph (juce::juce_wchar codePoint);
// A stored "ui_scale" text as the constructor reads it: "," as ".", clamped to 1.0..1.5.
float scaleFromText (const juce::String& text);
} // namespace vantrel
