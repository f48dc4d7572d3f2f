// The SETTINGS window: a column of tabs and the page of the chosen one (sliders, graphics,
// processing, AAX switches, local data, updates, help, about). Most controls report a change as an
// action message that the editor carries out by reading the controls back; the AAX switches and the
// frame rate write the configuration here, and the local data functions run here.
#pragma once

#include "gui/framework/ActionMessages.h"
#include "gui/framework/AsyncUrl.h"
#include "gui/framework/Overlay.h"
#include "gui/overlays/LocalData.h"
#include "gui/overlays/SettingsWidgets.h"
#include "gui/skins/OverlaySkinVariants.h"

#include <array>

namespace vantrel
{
class StateManager;

// What the window needs of the editor that opened it.
class SettingsHost
{
public:
    virtual ~SettingsHost() = default;
    // Re-reads the last reported version; afterwards isUpdateAvailable() is current.
    virtual void refreshUpdateState() = 0;
    virtual bool isUpdateAvailable() const = 0;
};

// The links of the help and about pages.
namespace SettingsLinks
{
inline constexpr const char* productPage = "https://www.vantrel.example/products/tirnel-xe/";
inline constexpr const char* userManual = "https://www.vantrel.example/products/tirnel-xe/manual/";
inline constexpr const char* videoTutorial = "https://www.vantrel.example/products/tirnel-xe/tutorial/";
inline constexpr const char* reportBug = "https://www.vantrel.example/support/report-a-bug/";
inline constexpr const char* facebook = "https://www.facebook.com/vantrel.example";
inline constexpr const char* twitter = "https://twitter.com/vantrel_example";
inline constexpr const char* supportAddress = "support@vantrel.example";
} // namespace SettingsLinks

// The write check of the configuration folder made when the window opens. It asks before it
// changes permissions, never repairs ownership (that needs privileges) and runs no command.
enum class FolderCheck
{
    writable,
    madeWritable,
    ownedByOther,
    notWritable,
    asking // the question is open: the outcome comes later
};
// Returns at once. When it has to ask, it returns asking; the answer, whenever the user gives it,
// then settles the check (madeWritable or notWritable) and passes the outcome to answered, unless
// window was given and has been deleted by then: the answer is then dropped.
FolderCheck checkConfigurationFolder (const juce::File& folder, juce::Component* window = nullptr,
                                      std::function<void (FolderCheck)> answered = {});

// After a local data import: every open instance reads its user presets from the new file.
void rereadUserPresetsOfOpenInstances();

class SettingsOverlay : public WindowOverlay,
                        public juce::Slider::Listener,
                        public juce::TextEditor::Listener,
                        public juce::ComboBox::Listener,
                        public juce::Timer,
                        public AsyncUrl::Listener
{
public:
    SettingsOverlay (const juce::String& title, int wrapperType, StateManager* stateManager, SettingsHost* host);
    ~SettingsOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void setScale (float s) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox*) override {}
    void timerCallback() override {}
    void urlTextReceived (AsyncUrl*, const juce::String&) override;
    void urlFailed (AsyncUrl*, const juce::String&) override;

    // Whether this host has the page (the AAX page only in AAX hosts).
    bool hasPage (int index) const noexcept;
    // Shows the page and lights its tab; a page the host lacks shows the last one instead.
    void showPage (int index);
    void setCurrentValues (int sliderMode, int mouseSensitivity, int incrementMode, bool checkForUpdate,
                           int latencySamples, float uiScale, double sampleRate, bool alwaysHighestQuality);
    void setUpdateStatus (const juce::String& errorText);

    // What the controls show now, as the editor's handling of the settings actions reads it.
    SettingsChoices getChoices() const;

    static int lastPage;
    static const std::array<const char*, 8> settingsPageNames;

    // Where the local data functions work; tests point it elsewhere.
    LocalDataFolders localFolders = LocalDataFolders::standard();

    LfTextEditor textLook;
    LookAndFeelOverlayCheckbox checkboxLook;
    LookAndFeelOverlaySymbol ownSymbolLook;
    SettingsHost* host = nullptr;

    // Sliders
    juce::Label continuousDragLabel, dragSensitivityLabel, mouseConfigurationLabel;
    PrimaryClickToggleButton velocityModeToggle { "Velocity" }, linearModeToggle { "Linear" };
    juce::Slider dragSensitivitySlider;
    PrimaryClickToggleButton invertMouseButtonsToggle { "Invert Left/Right Buttons" };
    MouseToggleButton mouseButtonsPicture;
    // Graphics
    juce::Label uiScaleLabel, framerateLabel;
    PrimaryClickToggleButton scale100Toggle { "100%" }, scale125Toggle { "125%" }, scale150Toggle { "150%" };
    juce::Slider framerateSlider;
    // Processing
    juce::Label processingLabel;
    juce::TextEditor processingInfoText;
    PrimaryClickToggleButton highestQualityToggle { "Highest quality rendering" };
    // AAX Config
    juce::Label aaxConfigurationLabel;
    juce::TextEditor aaxIntroText, oldStepModeText, legacyPluginIdText;
    PrimaryClickToggleButton oldStepModeToggle { "Force old step mode" },
        legacyPluginIdToggle { "Force legacy plugin ID compatibility" };
    // Local Data
    juce::Label localDataLabel, exportLabel, importLabel;
    juce::TextEditor localDataText, exportText, importText;
    PrimaryClickTextButton deleteLocalDataButton, viewLocalDataButton, exportButton { "Export Zip" },
        importButton { "Import Zip" };
    // Updates
    juce::Label productUpdatesLabel, automaticLookupsLabel;
    juce::TextEditor updateStatusText;
    PrimaryClickTextButton checkForUpdatesButton { "Check for updates" }, downloadUpdateButton { "Download latest version" };
    PrimaryClickToggleButton automaticLookupsToggle { "Check for updates (once per day)" };
    // Help
    juce::Label documentationLabel;
    PrimaryClickTextButton userManualButton { "User manual" }, videoTutorialButton { "Official video tutorial" },
        reportBugButton { "Report a bug" }, supportButton { "Support" };
    // About
    juce::ShapeButton logoButton { {}, juce::Colours::black, juce::Colours::black, juce::Colours::black };
    juce::Label productNameLabel;
    PrimaryClickTextButton websiteButton, facebookButton, twitterButton;
    juce::TextEditor aboutText;

    int latencySamples = 0;
    double sampleRate = 0.0;
    const int wrapperType;
    StateManager* stateManager = nullptr;

    juce::Component pageArea;
    std::array<juce::Component, 8> pages;
    std::array<PrimaryClickToggleButton, 8> pageTabs;
    MenuMarker updateMarker;

private:
    void setUpLabel (juce::Label& l, int page, const juce::String& text, juce::LookAndFeel& look);
    void setUpButton (juce::Button& b, int page, juce::LookAndFeel& look, const juce::String& tooltip = {});
    void setUpText (juce::TextEditor& t, int page, const juce::String& text, bool scrollBars = true);
    void setUpBar (juce::Slider& s, int page, double low, double high, double doubleClick, const juce::String& suffix);
    void refreshMarker();
    void setAaxSwitch (bool legacyId, bool on);
    void importLocalData();
    void exportLocalData();
    void deleteLocalDataAsked();
    void openLink (const juce::String& url);
    juce::Array<juce::TextEditor*> textBoxes();

    // A slider writes at every step: its failure is told once while the window is open.
    bool frameRateFailureShown = false;
};
} // namespace vantrel
