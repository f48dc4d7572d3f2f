/*
 * Runs the panel that learns an input curve, holds a reference curve and previews an operation on
 * the plug-in's parameters until the user applies or cancels it. Opening the panel captures the
 * parameter state and stops history recording; apply turns the preview into one step on top of
 * that capture, cancel goes back to it. Changed settings go through saveSmartSettings, which
 * stores them in the controller and posts the chosen operation. Menu answers arrive later in one
 * handler that tells them apart by id. updateStatus polls the controller, collects finished file
 * analyses and brings texts, buttons, markers and curves in line.
 */
#include "product/editor/SmartActionComponent.h"

#include "product/processor/TemplateLearnController.h"
#include "framework/processor/GlobalParamList.h"
#include "framework/processor/StateManager.h"
#include "gui/framework/ActionMessages.h"
#include "gui/overlays/DesktopServices.h"
#include "product/processor/TirnelProcessor.h"
#include "resources/EmbeddedImages.h"
#include "resources/EmbeddedTypefaces.h"

#include <cmath>
#include <sstream>

#if JUCE_LINUX
 #include <sys/vfs.h>
#elif JUCE_MAC
 #include <sys/mount.h>
 #include <sys/param.h>
#endif

namespace vantrel
{
namespace
{
// Lengths of the panel at scale 1, truncated after scaling.
int sc (float length, float s) noexcept { return (int) (length * s); }

constexpr float kPlotMinDb = -60.0f, kPlotMaxDb = 60.0f;
// The layers' range and plotX both use these limits. They have to stay shared, or the range
// markers would no longer stand at the curve's frequencies.
constexpr float kPlotMinHz = 9.0f, kPlotMaxHz = 44000.0f;
constexpr const char* kAlertTitle = "ZEL Tirnel XE";
constexpr const char* kHistorySection = "reference_history";
constexpr const char* kHistoryKey = "files";
// Holds the path of the file being analysed. It lies in the controller's settings rather than in
// the panel, so a panel created while the analysis runs can still find the name when it ends.
constexpr const char* kPendingReferenceKey = "pending_reference_file";

const juce::Colour kLearnBlue = juce::Colour (0xff3061a3).withMultipliedSaturation (0.98f);
const juce::Colour kApplyRed = juce::Colour (0xffb91c57).withMultipliedSaturation (0.98f);
const juce::Colour kInputColour (0xff0099ff), kReferenceColour (0xff999999), kOperationColour (0xffcc0066);

// Numbers in the value set: the default stream formatting (six significant digits).
juce::String numberText (double v)
{
    // Six digits keep 40000 as it is and turn 12345.678 into 12345.7, so a value read back can
    // differ slightly from the knob's.
    std::ostringstream out;
    out << v;
    return juce::String (out.str());
}

// The analysis cache beside an audio file: its name without the extension plus the reference
// extension. None for a name without an extension (the cache would land somewhere unrelated).
juce::File cacheFileFor (const juce::File& audioFile, const juce::String& referenceWildcard)
{
    const auto stem = audioFile.getFileNameWithoutExtension();
    if (audioFile.getFullPathName().isEmpty() || stem.isEmpty() || audioFile.getFileExtension().isEmpty())
        return {};
    // With a wildcard of "*.abc", "song.wav" gets "song.abc" in the same folder.
    return audioFile.getParentDirectory().getChildFile (stem + referenceWildcard.removeCharacters ("*"));
}

// Whether a file lies on a local disk: no optical, network or RAM file system, where a cache file
// would be slow, impossible or lost.
bool isOnLocalDisk (const juce::File& file)
{
#if JUCE_LINUX
    struct statfs info {};
    // The folder is asked, since that is where a cache would be written. A failed query counts as
    // not local, so that no cache is tried there.
    if (statfs (file.getParentDirectory().getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    // The cast lets values with the top bit set, such as 0xff534d42, compare correctly where
    // f_type is a signed 32-bit type.
    switch ((unsigned long) info.f_type)
    {
        case 0x9660ul:     // ISO 9660
        case 0x15013346ul: // UDF
        case 0x6969ul:     // NFS
        case 0x517bul:     // SMB
        case 0xfe534d42ul: // SMB2
        case 0xff534d42ul: // CIFS
        case 0x858458f6ul: // ramfs
            return false;
        default:
            return true;
    }
#elif JUCE_MAC
    struct statfs info {};
    if (statfs (file.getParentDirectory().getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    const juce::String type (info.f_fstypename);
    // The system reports the file system by name here. A name outside this list counts as local.
    for (auto* remote : { "cd9660", "cdfs", "cddafs", "udf", "nfs", "smbfs", "ramfs" })
        if (type == remote)
            return false;
    return true;
#else
    return ! file.isOnCDRomDrive();
#endif
}

// An analysis alert: the reason, then the file's name on a line of its own; a reason that begins with
// the name (as the analyser's refusals do) does not say it again.
juce::String withFileNameLast (const juce::String& reason, const juce::File& file)
{
    const auto name = file.getFileName();
    const auto prefix = name + ": ";
    // For "mix.wav" the reason "mix.wav: too short" becomes "too short" with "mix.wav" on the next
    // line. A reason without the prefix is kept whole.
    return (reason.startsWith (prefix) ? reason.substring (prefix.length()) : reason) + "\n" + name;
}
} // namespace

juce::File& SmartActionComponent::lastReferenceDirectory()
{
    // One folder for the whole process: panels of several plug-in instances share it, and it
    // outlives each of them.
    static juce::File folder;
    return folder;
}

SmartActionComponent::SmartActionComponent (VantrelTemplateLearnController& c, StateManager& sm)
    : fromFreqParameter ("fromFreq", "fromFreq", {}, 10.0, 10000.0, 10.0),
      toFreqParameter ("toFreq", "toFreq", {}, 500.0, 40000.0, 40000.0),
      amountParameter ("amount", "amount", "%", 1, {}, -100.0, 100.0, 30.0, 0),
      stateManager (&sm),
      controller (&c)
{
    ownSavedState = PresetState (sm.getNumParameters());
    // The product's processor owns the capture record and the open flag, so both outlive this
    // component. A new panel then finds a capture that is still held and does not replace it with
    // a preview.
    if (auto* product = dynamic_cast<VantrelTirnelXEAudioProcessor*> (c.getProcessor()))
    {
        auto& record = product->getSmartPanelSavedState();
        savedState = &record.state;
        savedStateHeld = &record.held;
        panelOpenFlag = &product->getSmartPanelOpenFlag();
    }

    // Only a folder not set yet gets the home directory; one remembered from an earlier dialog
    // stays.
    if (lastReferenceDirectory().getFullPathName().equalsIgnoreCase (juce::String()))
        lastReferenceDirectory() = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    fromFreqParameter.setDefaultSnapValues();
    toFreqParameter.setDefaultSnapValues();
    amountParameter.setSnapValues (":::5");

    formatManager.registerBasicFormats();

    setOpaque (true);
    setLookAndFeel (&smartActionLF);

    spectrumLayer.fill = true;
    spectrumLayer.fillColour = juce::Colour (0x0cffffff);
    // The four layers get the same range and offset, so that their curves can be compared point by
    // point in one plot.
    for (auto* layer : { &spectrumLayer, &inputLayer, &referenceLayer, &operationLayer })
    {
        layer->setCentred (true);
        layer->setYOffset (-20.0f);
        layer->setNegate (false);
        layer->interpolate = true;
        layer->interpolationMode = 4;
        layer->setRange (kPlotMinDb, kPlotMaxDb, kPlotMinHz, kPlotMaxHz);
    }

    // The look-and-feel is stored as a plain pointer to a member of this panel, which is why the
    // destructor has to take it away from the children again.
    auto setUpButton = [this] (juce::Button& b, const juce::String& text, juce::LookAndFeel& look, bool repaintOnMouse) {
        b.setButtonText (text);
        b.addListener (this);
        b.setLookAndFeel (&look);
        b.setRepaintsOnMouseActivity (repaintOnMouse);
        addAndMakeVisible (b);
    };
    for (auto* b : { &learnButton, &learnTargetButton })
    {
        // Both states get the same colour, so a toggle state does not show in the button's fill.
        b->setColour (juce::TextButton::buttonColourId, kLearnBlue);
        b->setColour (juce::TextButton::buttonOnColourId, kLearnBlue);
        b->addRightClickListener (this);
    }
    applyButton.setColour (juce::TextButton::buttonColourId, kApplyRed);
    applyButton.setColour (juce::TextButton::buttonOnColourId, kApplyRed);
    setUpButton (learnButton, "LEARN", smartActionLF, true);
    setUpButton (learnTargetButton, juce::String::charToString ((juce::juce_wchar) 0xf085), symbolLF, true);
    setUpButton (applyButton, "APPLY", smartActionLF, true);
    setUpButton (cancelButton, "CANCEL", smartActionLF, true);
    setUpButton (referenceButton, "None", glasButtonLF, false);
    setUpButton (saveReferenceButton, juce::String::charToString ((juce::juce_wchar) 0xf0c7), symbolLF, true);
    saveReferenceButton.setEnabled (false);
    setUpButton (operationButton, "None", glasButtonLF, false);
    // Scripted runs find the controls by these; their texts change with the state.
    for (auto [c, id] : { std::pair<juce::Component*, const char*> { &learnButton, "learnButton" },
                          { &learnTargetButton, "learnTargetButton" }, { &applyButton, "applyButton" },
                          { &cancelButton, "cancelButton" }, { &referenceButton, "referenceButton" },
                          { &saveReferenceButton, "saveReferenceButton" }, { &operationButton, "operationButton" },
                          { &matchLoudnessToggle, "matchLoudnessToggle" }, { &fromSlider, "fromSlider" },
                          { &toSlider, "toSlider" }, { &amountSlider, "amountSlider" } })
        c->setComponentID (id);

    targetNames = controller->getTargetNames();
    for (const auto& name : targetNames)
    {
        // An empty name is a gap in the row and gets no toggle, so toggle indices count the real
        // names only: "A", "", "B" gives toggles 0 and 1. The stored keys and the option slots use
        // this toggle index.
        if (name.isEmpty())
            continue;
        auto* toggle = targetToggles.add (new PrimaryClickToggleButton());
        toggle->setButtonText (name);
        toggle->addListener (this);
        toggle->setLookAndFeel (&verticalCheckboxLF);
        toggle->setRepaintsOnMouseActivity (true);
        toggle->setToggleState (controller->isFilterTarget (name), juce::dontSendNotification);
        addAndMakeVisible (toggle);
    }

    matchLoudnessToggle.setButtonText ("Match Loudness");
    matchLoudnessToggle.addListener (this);
    matchLoudnessToggle.setLookAndFeel (&smartActionLF);
    addAndMakeVisible (matchLoudnessToggle);

    struct SliderSetUp
    {
        BetterSlider* slider;
        Parameter* parameter;
        juce::LookAndFeel* look;
        int ticks;
        bool centreMark;
    };
    // The knobs hold normalised positions and the parameters translate them into hertz or percent.
    // Values are set without notification, so that building the panel neither saves settings nor
    // posts an operation. The knobs stay hidden until updateStatus finds an operation that uses
    // them.
    for (const auto& s : { SliderSetUp { &fromSlider, &fromFreqParameter, &smallRotarySliderLF, 36, false },
                           SliderSetUp { &toSlider, &toFreqParameter, &smallRotarySliderLF, 36, false },
                           SliderSetUp { &amountSlider, &amountParameter, &bigRotarySliderLF, 42, true } })
    {
        s.slider->addListener (this);
        s.slider->setLookAndFeel (s.look);
        s.slider->bindParameter (s.parameter, 0);
        s.slider->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        s.slider->setValue (s.parameter->getNormalisedValue(), juce::dontSendNotification);
        s.slider->ruler.tickCount = s.ticks;
        if (s.centreMark)
            s.slider->ruler.markerValue = 0.5f;
        addAndMakeVisible (s.slider);
        s.slider->setVisible (false);
    }

    plotBackground.setImage (images::smartPanelFrame.imageForScale (1.0f));
    plotBackground.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (plotBackground);

    for (auto* layer : { &spectrumLayer, &referenceLayer, &inputLayer, &operationLayer })
        plot.addLayer (layer);
    plot.setOpaque (false);
    plot.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (plot);
    fromMarker.dashPhase = 1;
    toMarker.dashPhase = 0;
    for (auto* m : { &fromMarker, &toMarker })
    {
        m->setInterceptsMouseClicks (false, false);
        // Added hidden; updateStatus shows a marker when the chosen operation has the matching
        // option.
        addChildComponent (m);
    }

    statusTitle.setLookAndFeel (&nakedBigLF);
    statusMessage.setLookAndFeel (&nakedLF);
    for (auto* l : { &statusTitle, &statusMessage })
    {
        l->setJustificationType (juce::Justification::centred);
        l->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (l);
    }
    statusMessage.setJustificationType (juce::Justification::centredTop);

    struct Caption
    {
        juce::Label* label;
        const char* text;
        juce::Justification justification;
    };
    for (const auto& cap : { Caption { &inputCaption, "INPUT", juce::Justification::centredLeft },
                             Caption { &referenceCaption, "REFERENCE", juce::Justification::centredLeft },
                             Caption { &operationCaption, "OPERATION", juce::Justification::centredLeft },
                             Caption { &bandsCaption, "BANDS", juce::Justification::centredLeft },
                             Caption { &rangeCaption, "RANGE", juce::Justification::centred },
                             Caption { &fromCaption, "FROM", juce::Justification::centred },
                             Caption { &toCaption, "TO", juce::Justification::centred } })
    {
        cap.label->setText (cap.text, juce::dontSendNotification);
        cap.label->setJustificationType (cap.justification);
        cap.label->setLookAndFeel (&nakedLF);
        addAndMakeVisible (cap.label);
    }
    for (auto* l : { &bandsCaption, &rangeCaption, &fromCaption, &toCaption })
        l->setVisible (false);

    inputMarker.colour = kInputColour;
    referenceMarker.colour = kReferenceColour;
    operationMarker.colour = kOperationColour;
    bandsMarker.colour = kOperationColour;
    for (auto* m : { &inputMarker, &referenceMarker, &operationMarker, &bandsMarker })
        addAndMakeVisible (m);
    bandsMarker.setVisible (false);
    spinner.colour = kOperationColour;
    spinner.setInterceptsMouseClicks (false, false);
    addChildComponent (spinner);
    // 40 ms makes 25 ticks a second. The timer starts here once, and updateStatus only switches
    // the spinner's visibility.
    spinner.startTimer (40);

    // Sized once: the layers keep pointers into these buffers.
    spectrumFrequencies.assign ((size_t) juce::jmax (0, controller->getMaxSpectrumSize()), 0.0);
    spectrumLevels.assign (spectrumFrequencies.size(), 0.0);
    // A negative count from the controller is raised to 0 first, since as a size_t it would ask
    // for an enormous buffer.
    curveFrequencies.assign ((size_t) juce::jmax (0, controller->getNumCurvePoints()), 0.0);
    inputCurve.assign (curveFrequencies.size(), 0.0);
    referenceCurve.assign (curveFrequencies.size(), 0.0);
    operationCurve.assign (curveFrequencies.size(), 0.0);
    controller->getSpectrumFrequencies (spectrumFrequencies.data());
    controller->getCurveFrequencies (curveFrequencies.data());
    // The analyser may have fewer bands than the largest spectrum: the rest of the grid is unused.
    spectrumPointCount = 0;
    // Counts the points up to the first one that does not rise: 20, 40, 80, 0, 0 gives 3. The
    // negated comparison also stops at NaN, and a first value of 0 gives no points at all.
    for (double previous = 0.0; spectrumPointCount < (int) spectrumFrequencies.size(); ++spectrumPointCount)
    {
        const double f = spectrumFrequencies[(size_t) spectrumPointCount];
        if (! (f > previous))
            break;
        previous = f;
    }

    // Learned data can be older than this panel, as it lives in the controller. It is then shown
    // at once, without a new learning run.
    if (controller->hasLearnedData() && ! controller->isInputTooLow())
        showLearnedCurveAndResetRange();
    else
        inputLayer.setVisible (false);

    showReferenceCurve();

    // Runs after the learned curve has set the range knobs, so the stored frequencies, or the
    // defaults where none are stored, win over the range found in the curve. The double-click
    // positions set there remain.
    restoreSettings();
    // Keys typed while the panel has the focus stay here: the editor's shortcuts (undo among them)
    // must not act while a preview is shown.
    addKeyListener (this);
    juce::Component::unfocusAllComponents();
}

SmartActionComponent::~SmartActionComponent()
{
    // The look-and-feel objects are members and go away with the panel. JUCE components keep only
    // pointers to them, so the children and the panel itself let go of them first.
    removeKeyListener (this);
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

// Registering the same listener twice still gives one call when the panel closes.
void SmartActionComponent::addListener (Listener* l) { listeners.addIfNotAlreadyThere (l); }
void SmartActionComponent::removeListener (Listener* l) { listeners.removeFirstMatchingValue (l); }

//==============================================================================
bool SmartActionComponent::isValidOperation (int n) const
{
    // An empty name inside the list is a separator in the operation menu, so its index is in range
    // but cannot be chosen.
    return n >= 0 && n < operationNames.size() && operationNames[n].isNotEmpty();
}

juce::String SmartActionComponent::operationName (int n) const
{
    return isValidOperation (n) ? operationNames[n] : juce::String();
}

// Brings the controls in line with the controller's settings. Nothing here notifies a listener, so
// no operation is posted while the controls are only partly restored; panelOpened posts once they
// are complete.
void SmartActionComponent::restoreSettings()
{
    const auto& values = controller->panelSettings;
    setButtonText (referenceButton, values.getValue ("reference_name", "None"));

    operationNames = controller->getOperationNames();
    const int stored = values.getValue ("selectedOperation", "-1").getIntValue();
    // A stored index that names no operation counts as none.
    selectedOperation = isValidOperation (stored) ? stored : kNoOperation;
    setButtonText (operationButton, isOperationChosen() ? operationName (selectedOperation) : juce::String ("None"));

    auto restoreSlider = [&values] (BetterSlider& slider, Parameter& p, const char* key) {
        // The order matters: default, stored value, default again for NaN or infinity, then the
        // limits. A stored 50000 for the upper frequency becomes 40000. Text that is no number
        // reads as 0, which the lower frequency raises to its minimum of 10.
        double v = p.getDefault();
        if (values.containsKey (key))
            v = values.getValue (key, {}).getDoubleValue();
        if (! std::isfinite (v))
            v = p.getDefault();
        v = juce::jlimit (p.getMinimum(), p.getMaximum(), v);
        slider.setValue (p.valueToNormalised (v), juce::dontSendNotification);
        // The parameter takes the knob's own value rather than v, so the two agree even if the
        // slider adjusted what it was given.
        p.setNormalisedValue (1, 0, (float) slider.getValue());
    };
    restoreSlider (fromSlider, fromFreqParameter, "OP_PARAM_LOWEST_FREQ");
    restoreSlider (toSlider, toFreqParameter, "OP_PARAM_HIGHEST_FREQ");
    restoreSlider (amountSlider, amountParameter, "OP_PARAM_AMOUNT");

    matchLoudnessToggle.setToggleState (values.getValue ("OP_PARAM_MATCH_LOUDNESS", "0").getIntValue() != 0,
                                        juce::dontSendNotification);
    for (int i = 0; i < targetToggles.size(); ++i)
    {
        auto* toggle = targetToggles[i];
        const auto key = "OP_PARAM_TARGET_" + juce::String (i);
        // Without a stored entry the controller's own choice of filter targets decides, as it does
        // in the constructor.
        const bool on = values.containsKey (key) ? values.getValue (key, "0").getIntValue() != 0
                                                 : controller->isFilterTarget (toggle->getButtonText());
        toggle->setToggleState (on, juce::dontSendNotification);
    }
}

//==============================================================================
void SmartActionComponent::paint (juce::Graphics& g)
{
    const float s = scale;
    const float W = (float) getWidth(), H = (float) getHeight();
    g.fillAll (juce::Colour (0xff272727));
    g.setColour (juce::Colour (0xff343434));
    // Borders at the bottom, right and left; the top edge gets none. The half-pixel offsets put
    // each one-pixel line on a single row or column instead of smearing it over two.
    g.drawLine (0.5f, H - 0.5f, W + 0.5f, H - 0.5f, 1.0f);
    g.drawLine (W - 0.5f, 0.5f, W - 0.5f, H + 0.5f, 1.0f);
    g.drawLine (0.5f, 0.5f, 0.5f, H + 0.5f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (makeEmbeddedFontSemiBold (26.0f * s));
    g.drawSingleLineText ("SMART OPERATIONS", sc (14.5f, s), sc (28.5f, s));

    // The separator is a dark line with a faint light one below it. At scale 1, y is 265 + 28 =
    // 293, so they lie at 292.5 and 293.5.
    const float y = 265.0f * s + (float) sc (28.5f, s);
    const float x0 = 15.0f * s + 0.5f, x1 = W - 15.0f * s + 0.5f;
    g.setColour (juce::Colour (0xff000000));
    g.drawLine (x0, y - 0.5f, x1, y - 0.5f, 1.0f);
    g.setColour (juce::Colour (0x19ffffff));
    g.drawLine (x0, y + 0.5f, x1, y + 0.5f, 1.0f);
}

void SmartActionComponent::resized()
{
    const float s = scale;
    // The height of the title row, on which most positions below build: 28 at scale 1, 42 at scale
    // 1.5. Each length is truncated by itself before it is added, so sums can be a pixel less than
    // the exact product.
    const int g = sc (28.5f, s);
    const int H = getHeight();

    learnButton.setBounds (sc (145.5f, s), g + sc (186.5f, s), sc (181.5f, s), sc (31.5f, s));
    learnTargetButton.setBounds (sc (326.5f, s), g + sc (186.5f, s), sc (40.5f, s), sc (31.5f, s));
    applyButton.setBounds (sc (228.5f, s), H - sc (45.5f, s), sc (140.5f, s), sc (31.5f, s));
    cancelButton.setBounds (sc (146.5f, s), H - sc (45.5f, s), sc (79.5f, s), sc (31.5f, s));
    referenceButton.setBounds (sc (145.5f, s), g + sc (227.5f, s), sc (198.5f, s), sc (23.5f, s));
    saveReferenceButton.setBounds (sc (343.5f, s), g + sc (225.5f, s), sc (23.5f, s), sc (23.5f, s));
    operationButton.setBounds (sc (145.5f, s), g + sc (281.5f, s), sc (222.5f, s), sc (23.5f, s));

    SmartOperationOptionMask mask {};
    // The band row moves down to make room for the options of the chosen operation. At scale 1 it
    // starts at 28 + 319 = 347, plus 130 with a knob and plus 20 with the loudness box, so 497
    // with both. The layout therefore has to run again whenever the selection changes.
    if (isValidOperation (selectedOperation))
        controller->getOptionMask (selectedOperation, mask);
    int c = g + sc (319.5f, s);
    if (mask[0] || mask[1] || mask[2])
        c += sc (130.5f, s);
    if (mask[3])
        c += sc (20.5f, s);
    bandsMarker.setBounds (sc (18.5f, s), c + sc (5.5f, s), sc (10.5f, s), sc (10.5f, s));
    bandsCaption.setBounds (sc (36.5f, s), c, sc (80.5f, s), sc (20.5f, s));
    {
        // At scale 1 a toggle is 20 wide and the next starts 22 further on. The names "A", "B",
        // "", "C" land at 146, 168 and 200: the empty one adds a gap of 10. A leading empty name
        // adds none.
        const int w = sc (20.5f, s), step = w + sc (2.5f, s);
        int x = sc (146.5f, s), toggle = 0;
        for (int i = 0; i < targetNames.size(); ++i)
        {
            if (targetNames[i].isEmpty())
            {
                if (i > 0)
                    x += w / 2;
                continue;
            }
            // The counter moves on for real names only and so keeps pace with targetToggles, while
            // i counts the names with their gaps. An index past the last toggle gives a null
            // pointer, which is skipped.
            if (auto* t = targetToggles[toggle++])
                t->setBounds (x, c, w, sc (43.5f, s));
            x += step;
        }
    }

    matchLoudnessToggle.setBounds (sc (147.5f, s), g + sc (435.5f, s), sc (200.5f, s), sc (23.5f, s));
    fromCaption.setBounds (sc (146.5f, s), g + sc (328.5f, s), sc (51.5f, s), sc (20.5f, s));
    toCaption.setBounds (sc (211.5f, s), g + sc (328.5f, s), sc (51.5f, s), sc (20.5f, s));
    rangeCaption.setBounds (sc (297.5f, s), g + sc (311.5f, s), sc (70.5f, s), sc (20.5f, s));
    fromSlider.setBounds (sc (146.5f, s), g + sc (349.5f, s), sc (51.5f, s), sc (75.5f, s));
    toSlider.setBounds (sc (211.5f, s), g + sc (349.5f, s), sc (51.5f, s), sc (75.5f, s));
    amountSlider.setBounds (sc (297.5f, s), g + sc (332.5f, s), sc (70.5f, s), sc (93.5f, s));
    plot.setBounds (sc (20.0f, s), g + sc (15.0f, s), sc (340.0f, s), sc (152.0f, s));
    plotBackground.setBounds (sc (7.0f, s), g + sc (3.0f, s), sc (368.0f, s), sc (178.0f, s));
    statusTitle.setBounds (sc (14.0f, s), g + sc (70.0f, s), sc (360.0f, s), sc (30.0f, s));
    // Hung from the line a one-line message takes, so that a reason that wraps grows downwards,
    // away from the title.
    statusMessage.setBounds (sc (14.0f, s), g + sc (96.0f, s), sc (360.0f, s), sc (30.0f, s));
    inputCaption.setBounds (sc (36.5f, s), g + sc (192.5f, s), sc (80.5f, s), sc (20.5f, s));
    referenceCaption.setBounds (sc (36.5f, s), g + sc (228.5f, s), sc (80.5f, s), sc (20.5f, s));
    operationCaption.setBounds (sc (36.5f, s), g + sc (282.5f, s), sc (80.5f, s), sc (20.5f, s));
    // The markers take their height from the captions, so the captions have to be placed first.
    // The spinner below needs the plot's bounds in the same way.
    for (auto [marker, caption] : { std::pair { &inputMarker, &inputCaption }, std::pair { &referenceMarker, &referenceCaption },
                                    std::pair { &operationMarker, &operationCaption } })
        marker->setBounds (sc (18.5f, s), caption->getY() + sc (5.5f, s), sc (10.5f, s), sc (10.5f, s));
    const int d = sc (48.5f, s);
    spinner.setBounds (plot.getX() + (plot.getWidth() - d) / 2, plot.getY() + (plot.getHeight() - d) / 2, d, d);

    for (auto* slider : { &fromSlider, &toSlider, &amountSlider })
    {
        const int tw = sc (55.5f, s), th = sc (21.5f, s);
        // The text box is touched only when something differs, because this method runs after each
        // menu answer and not just when the size changes.
        if (slider->getTextBoxPosition() != juce::Slider::TextBoxBelow || slider->getTextBoxWidth() != tw
            || slider->getTextBoxHeight() != th || slider->isTextBoxEditable() != true)
            slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, tw, th);
    }
    statusTitle.setFont (makeEmbeddedFontSemiBold (20.0f * s));
    statusMessage.setFont (makeEmbeddedFontRegular (14.0f * s));

    struct LayerLook
    {
        PlotLayer* layer;
        juce::Colour colour;
        float thickness;
        float fade;
    };
    for (const auto& l : { LayerLook { &spectrumLayer, juce::Colour (0x99ffffff), 1.5f, 50.5f },
                           LayerLook { &inputLayer, kInputColour, 1.5f, 0.5f },
                           LayerLook { &referenceLayer, juce::Colour (0x66999999), 1.8f, 0.5f },
                           LayerLook { &operationLayer, kOperationColour, 1.8f, 0.5f } })
    {
        const int fade = sc (l.fade, s);
        l.layer->setMargins (fade, fade, 0, 0);
        // The exact float comparison works because the same factors give the same product. An
        // unchanged look therefore causes no repaint.
        if (l.layer->strokeThickness != l.thickness * s || l.layer->strokeColour != l.colour || ! l.layer->stroke)
        {
            l.layer->stroke = true;
            l.layer->strokeThickness = l.thickness * s;
            l.layer->strokeColour = l.colour;
            l.layer->repaint();
        }
    }
}

void SmartActionComponent::setScale (float newScale)
{
    if (newScale == scale)
        return;
    scale = newScale;
    // The look-and-feel objects carry their own copy of the scale. They get it before the layout
    // and the repaint, which would otherwise work with the old one.
    for (juce::ScalableLookAndFeel* look : std::initializer_list<juce::ScalableLookAndFeel*> {
             &smartActionLF, &symbolLF, &verticalCheckboxLF, &glasButtonLF, &nakedLF, &nakedBigLF, &bigRotarySliderLF,
             &smallRotarySliderLF })
        look->scale = newScale;
    const auto frame = images::smartPanelFrame.imageForScale (newScale);
    if (frame != plotBackground.getImage())
        plotBackground.setImage (frame);
    // Called directly, because a new scale does not have to come with new bounds, and JUCE calls
    // resized only when the size changes.
    resized();
    repaint();
}

//==============================================================================
void SmartActionComponent::captureSessionIfNeeded()
{
    // A panel still open from an earlier editor keeps its capture: capturing again would take a
    // preview for the state before the panel opened.
    if (*savedStateHeld)
        return;
    // A panel that was built but not opened takes no capture, so the history goes on recording
    // until panelOpened sets the flag.
    if (panelOpenFlag != nullptr && ! *panelOpenFlag)
        return;
    *savedState = PresetState (stateManager->getNumParameters());
    stateManager->captureState (*savedState);
    *savedStateHeld = true;
    // From here on previews change the parameters without adding history steps. applyOperation and
    // cancelOperation turn recording on again.
    stateManager->recordingEnabled = false;
}

void SmartActionComponent::panelOpened()
{
    // The flag has to be set first: captureSessionIfNeeded refuses to capture while it is off.
    if (panelOpenFlag != nullptr)
        *panelOpenFlag = true;
    captureSessionIfNeeded();
    // Repeated here because the call above returns early when a capture is already held, and
    // recording has to be off in that case too.
    stateManager->recordingEnabled = false;
    controller->prepareLearning();
    // Posts the restored operation at once, so that its preview shows on opening without a touch
    // on the controls.
    saveSmartSettings();
}

// The knob holds a position between 0 and 1 and the parameter turns it into hertz. The two methods
// below work the same way, the last one in percent.
double SmartActionComponent::fromFrequency() const
{
    return fromFreqParameter.normalisedToValue ((float) fromSlider.getValue());
}

double SmartActionComponent::toFrequency() const
{
    return toFreqParameter.normalisedToValue ((float) toSlider.getValue());
}

double SmartActionComponent::amountPercent() const
{
    return amountParameter.normalisedToValue ((float) amountSlider.getValue());
}

// Slots 0 to 3 hold the lower frequency, the upper frequency, the amount as a fraction (30 %
// becomes 0.3) and the loudness switch. From slot 4 on follow the targets in toggle order.
SmartOperationOptions SmartActionComponent::makeOptions (int operation)
{
    SmartOperationOptions options {};
    SmartOperationOptionMask mask {};
    if (isValidOperation (operation))
        controller->getOptionMask (operation, mask);
    options[0] = fromFrequency();
    options[1] = toFrequency();
    options[2] = amountPercent() / 100.0;
    options[3] = matchLoudnessToggle.getToggleState() ? 1.0 : 0.0;
    // A target counts only if the operation's mask offers it, so a ticked box the operation does
    // not use is sent as 0. Toggles beyond the last slot are left out.
    for (int i = 0; i < targetToggles.size() && 4 + i < (int) options.size(); ++i)
        options[(size_t) (4 + i)] = mask[(size_t) (4 + i)] && targetToggles[i]->getToggleState() ? 1.0 : 0.0;
    return options;
}

void SmartActionComponent::saveSmartSettings()
{
    // The capture has to come before the operation is posted, since its result changes the very
    // parameters the capture is to keep.
    captureSessionIfNeeded();
    auto& values = controller->panelSettings;
    values.set ("selectedOperation", juce::String (selectedOperation));
    values.set ("OP_PARAM_LOWEST_FREQ", numberText (fromFrequency()));
    values.set ("OP_PARAM_HIGHEST_FREQ", numberText (toFrequency()));
    values.set ("OP_PARAM_AMOUNT", numberText (amountPercent()));
    values.set ("OP_PARAM_MATCH_LOUDNESS", matchLoudnessToggle.getToggleState() ? "1" : "0");
    for (int i = 0; i < targetToggles.size(); ++i)
        values.set ("OP_PARAM_TARGET_" + juce::String (i), targetToggles[i]->getToggleState() ? "1" : "0");

    // The settings above are kept in any case. Without a valid operation, or with one that still
    // lacks its reference, nothing is posted; setReferenceName comes back here once there is a
    // reference.
    if (! isValidOperation (selectedOperation))
        return;
    if (controller->operationNeedsReference (selectedOperation) && ! controller->hasReference())
        return;
    controller->postOperation (selectedOperation, makeOptions (selectedOperation));
}

void SmartActionComponent::applyOperation()
{
    // With no operation chosen there is nothing to keep, so apply acts like cancel and puts the
    // captured state back.
    if (! isOperationChosen())
    {
        cancelOperation();
        return;
    }
    {
        // The lock covers the whole exchange, so the steps back and forth between the two states
        // run as one under the state manager's lock.
        const juce::ScopedLock lock (stateManager->getLock());
        // Nothing still being computed lands after the panel has closed.
        controller->cancelOperations();
        if (*savedStateHeld)
        {
            PresetState result (stateManager->getNumParameters());
            stateManager->captureState (result);
            // Goes back to the captured state while recording is still off, then turns recording
            // on and applies the result. The history thus gets one step from the state before
            // opening to the final one, without the previews between.
            stateManager->applyState (*savedState);
            stateManager->recordingEnabled = true;
            // A preview that changed nothing leaves no empty step in the history.
            if (result.values != savedState->values)
                stateManager->applyState (result);
        }
        // Recording is turned on even when no capture was held, so that the history never stays
        // off after the panel has closed.
        stateManager->recordingEnabled = true;
        *savedStateHeld = false;
    }
    // Called after the lock is released: listeners run foreign code and may destroy this panel.
    closePanel();
}

void SmartActionComponent::cancelOperation()
{
    {
        const juce::ScopedLock lock (stateManager->getLock());
        // Pending work is stopped before the old state is put back, or a late result could
        // overwrite it. Recording is still off at this point, so the way back leaves no history
        // step.
        controller->cancelOperations();
        if (*savedStateHeld)
            stateManager->applyState (*savedState);
        stateManager->recordingEnabled = true;
        *savedStateHeld = false;
    }
    closePanel();
}

void SmartActionComponent::closePanel()
{
    if (auto* p = controller->getProcessor())
        p->tryLockDispatch();
    // A listener may delete the panel during its call. The checker notices that, and the method
    // returns before it touches a member again.
    juce::Component::BailOutChecker checker (this);
    for (int i = listeners.size(); --i >= 0;)
    {
        // The loop runs backwards and checks the size again, so listeners may remove themselves or
        // others while being called.
        if (i < listeners.size())
            listeners.getUnchecked (i)->smartActionComponentClosed();
        if (checker.shouldBailOut())
            return;
    }
}

//==============================================================================
void SmartActionComponent::sliderValueChanged (juce::Slider* slider)
{
    // A value typed into the text box, a wheel step or a double-click reset changes the knob
    // without a drag: the settings and the preview follow at once. Drags save when they end.
    for (auto* own : { &fromSlider, &toSlider, &amountSlider })
        if (slider == own)
        {
            // The panel's own parameter follows its knob, so that binding the knob again (as the
            // editor does after range changes) keeps the position.
            if (own->parameter != nullptr)
                own->parameter->setNormalisedValue (1, 0, (float) own->getValue());
            // A drag is left out here because sliderDragEnded saves it, which posts one operation
            // for each drag rather than one for each mouse move.
            if (! own->mouseButtonDown)
                saveSmartSettings();
        }
}

void SmartActionComponent::sliderDragEnded (juce::Slider* slider)
{
    if (slider == &fromSlider || slider == &toSlider || slider == &amountSlider)
        saveSmartSettings();
}

void SmartActionComponent::buttonClicked (juce::Button* button)
{
    // Learn, apply, cancel and the check boxes act at once; the other buttons open a menu whose
    // answer comes later through menuResultCallback. The cast in the last test serves only to
    // compare the address with the known toggles.
    if (button == &learnButton)
        onLearnClicked();
    else if (button == &learnTargetButton)
        showMenu (buildLearnInstanceMenu(), learnTargetButton, referenceButton.getWidth());
    else if (button == &referenceButton)
        showMenu (buildReferenceMenu(), referenceButton, referenceButton.getWidth());
    else if (button == &saveReferenceButton)
        showMenu (buildReferenceFileMenu(), referenceButton, referenceButton.getWidth());
    else if (button == &operationButton)
        showMenu (buildOperationMenu(), operationButton, operationButton.getWidth());
    else if (button == &applyButton)
        applyOperation();
    else if (button == &cancelButton)
        cancelOperation();
    else if (button == &matchLoudnessToggle || targetToggles.contains (static_cast<PrimaryClickToggleButton*> (button)))
        saveSmartSettings();
}

void SmartActionComponent::onLearnClicked()
{
    // The button has three roles, tested in this order: stop a running file analysis, stop
    // learning, start learning. A progress of -1 means that no file is being analysed.
    const int progress = controller->getAnalyzerProgress();
    if (progress != -1 && ! controller->isAnalyzerFinished())
    {
        // While a file is analysed the button stops the analysis.
        controller->stopAnalyzer();
        repaint();
        return;
    }

    if (controller->isLearning())
    {
        {
            // Stopping reaches every controller in the registry that is learning, whatever is
            // selected at the moment, and this panel's own is stopped only through that list. The
            // lock is held for the whole walk, as plug-in instances share the registry.
            const juce::ScopedLock lock (learnControllerRegistryLock());
            for (auto* other : learnControllerRegistry())
                if (other->isLearning())
                    other->stopLearning();
        }
        if (controller->hasLearnedData() && ! controller->isInputTooLow())
        {
            // The knobs move to the range of the new curve first; the operation is then posted
            // again, as its input has changed.
            showLearnedCurveAndResetRange();
            if (selectedOperation != kNoOperation)
                saveSmartSettings();
        }
        repaint();
        return;
    }

    // With all instances chosen the registry covers this one as well. Otherwise the panel's own
    // controller always starts, and the loop skips it.
    if (learnAllInstances)
    {
        const juce::ScopedLock lock (learnControllerRegistryLock());
        for (auto* other : learnControllerRegistry())
            other->startLearning();
    }
    else
    {
        controller->startLearning();
        if (! selectedLearnInstances.isEmpty())
        {
            const juce::ScopedLock lock (learnControllerRegistryLock());
            // Instances are chosen by name, so two instances with the same name start together.
            for (auto* other : learnControllerRegistry())
                if (other != controller && other->getProcessor() != nullptr
                    && selectedLearnInstances.contains (other->getProcessor()->getInstanceName()))
                    other->startLearning();
        }
    }
    plot.setVisible (true);
    // updateStatus would hide the toggles on its next pass as well; doing it here makes the change
    // show with the click.
    for (auto* t : targetToggles)
    {
        t->setEnabled (false);
        t->setVisible (false);
    }
    repaint();
}

void SmartActionComponent::showLearnedCurveAndResetRange()
{
    controller->getLastShortTermCurve (inputCurve.data());
    // The layer keeps pointers into the panel's buffers, so these must not be resized afterwards.
    inputLayer.setCurveData (curveFrequencies.data(), inputCurve.data(), (int) inputCurve.size(), 0, false);
    inputLayer.setVisible (true);

    // Starts with the widest range, 10 to 40000, so values the controller leaves alone mean no
    // restriction.
    double low = fromFreqParameter.getMinimum(), high = toFreqParameter.getMaximum();
    controller->getContentFrequencyRange (low, high);
    if (! std::isfinite (low))
        low = fromFreqParameter.getMinimum();
    if (! std::isfinite (high))
        high = toFreqParameter.getMaximum();
    // Each end is held within the limits of its own knob, 10 to 10000 and 500 to 40000. Content
    // from 5 to 300 Hz therefore gives 10 and 500.
    low = juce::jlimit (fromFreqParameter.getMinimum(), fromFreqParameter.getMaximum(), low);
    high = juce::jlimit (toFreqParameter.getMinimum(), toFreqParameter.getMaximum(), high);
    for (auto [slider, parameter, value] : { std::tuple<BetterSlider*, Parameter*, double> { &fromSlider, &fromFreqParameter, low },
                                             std::tuple<BetterSlider*, Parameter*, double> { &toSlider, &toFreqParameter, high } })
    {
        // Snapped in the same way as a value set by hand, then written to knob and parameter
        // without notification, so the caller decides whether to save. A double-click, or a click
        // with alt held, returns to this position.
        const double position = slider->snapValue (parameter->valueToNormalised (value), juce::Slider::notDragging);
        slider->setValue (position, juce::dontSendNotification);
        parameter->setNormalisedValue (1, 0, (float) slider->getValue());
        slider->setDoubleClickReturnValue (true, position, juce::ModifierKeys::altModifier);
    }
}

//==============================================================================
void SmartActionComponent::showMenu (juce::PopupMenu menu, juce::Component& target, int minimumWidth)
{
    menu.setLookAndFeel (&smartActionLF);
    // The menu is shown without blocking. forComponent watches the panel and passes a null pointer
    // if it has been deleted before the user answers.
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&target)
                            .withMinimumWidth (minimumWidth)
                            .withStandardItemHeight ((int) (24.5f * scale)),
                        juce::ModalCallbackFunction::forComponent (menuResultCallback, this));
    repaint();
}

void SmartActionComponent::menuResultCallback (int result, SmartActionComponent* panel)
{
    // A dismissed menu answers 0, which is no item's id, so the handler then does nothing but lay
    // out the panel again.
    if (panel != nullptr)
        panel->referenceMenuResult (result);
}

juce::PopupMenu SmartActionComponent::buildLearnInstanceMenu()
{
    const auto ownName = controller->getProcessor() != nullptr ? controller->getProcessor()->getInstanceName() : juce::String();
    const auto others = controller->getOtherInstanceNames();
    // A selection equal to the list of other instances is turned into "Select All". This also
    // happens when both lists are empty.
    if (others == selectedLearnInstances)
        learnAllInstances = true;

    juce::PopupMenu menu;
    menu.addSectionHeader ("Trigger LEARN for plugin instances:");
    // Shown ticked but disabled: this instance takes part in each learning run and cannot be taken
    // out.
    menu.addItem (menuLearnThisInstance, ownName + " (this plugin)", false, true);
    for (int k = 0; k < others.size(); ++k)
        menu.addItem (menuLearnInstanceBase + k, others[k], true,
                      learnAllInstances || selectedLearnInstances.contains (others[k]));
    menu.addSeparator();
    menu.addItem (menuLearnSelectAll, "Select All", true, learnAllInstances);
    return menu;
}

juce::StringArray SmartActionComponent::readStoredHistory()
{
    juce::String text;
    stateManager->getConfigValue (kHistorySection, kHistoryKey, {}, text);
    juce::StringArray entries;
    // The paths are stored in one string with "|" between them. No quote characters are given, so
    // a quote in a path is plain text.
    entries.addTokens (text, "|", {});
    entries.removeEmptyStrings();
    return entries;
}

juce::PopupMenu SmartActionComponent::buildReferenceMenu()
{
    juce::PopupMenu menu;
    menu.addItem (menuFromFile, "From File...");
    juce::PopupMenu instances;
    // Kept as a member because the answer carries only an index. It must point into the list the
    // user saw, even if instances have come or gone since. referenceHistoryFiles below serves the
    // same purpose.
    instanceNames = controller->getOtherInstanceNames();
    // Instances without learned data are listed but cannot be chosen.
    for (int j = 0; j < instanceNames.size(); ++j)
        instances.addItem (menuInstanceBase + j, instanceNames[j], controller->hasPluginInstanceLearnData (instanceNames[j]));
    menu.addSubMenu ("From Plugin Instance", instances, true);
    menu.addItem (menuPinkNoise, "Pink Noise");
    menu.addSeparator();
    menu.addItem (menuUseLearnedAsReference, "Use Learned Input As Reference",
                  controller->hasLearnedData() && ! controller->isInputTooLow());
    menu.addItem (menuReferenceAsLearned, "Set Reference As Learned Input", controller->hasReference());
    if (controller->canShowReferenceOnMainDisplay())
    {
        menu.addSeparator();
        menu.addItem (menuShowOnMainDisplay, "Show Reference On The Main Display", true, showReferenceOnMainDisplay);
    }
    menu.addSeparator();
    menu.addSectionHeader ("Last References");
    auto entries = readStoredHistory();
    // Compares with case, so paths that differ only in case stay separate entries.
    entries.removeDuplicates (false);
    referenceHistoryFiles.clear();
    for (int i = 0; i < entries.size(); ++i)
    {
        referenceHistoryFiles.add (juce::File (entries[i]));
        menu.addItem (menuHistoryBase + i, referenceHistoryFiles.getReference (i).getFileNameWithoutExtension());
    }
    return menu;
}

juce::PopupMenu SmartActionComponent::buildReferenceFileMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Create reference file from:");
    menu.addItem (menuSaveLearnedCurve, "Learned Curve", controller->hasLearnedData() && ! controller->isInputTooLow());
    menu.addItem (menuSaveActiveReference, "Active Reference", controller->hasReference());
    menu.addSeparator();
    menu.addSectionHeader ("Preferences");
    // Without a processor there are no global settings to read, and the entry is shown unticked.
    bool caching = false;
    if (auto* p = controller->getProcessor())
        caching = p->getGlobalSettings().getParameter (GlobalParamList::cacheAnalyzedAudioFilesIndex).getIntValue() == 1;
    menu.addItem (menuCacheAnalysedFiles, "Automatically cache analyzed audio files", true, caching);
    return menu;
}

juce::PopupMenu SmartActionComponent::buildOperationMenu()
{
    operationNames = controller->getOperationNames();
    juce::PopupMenu menu;
    menu.addItem (menuOperationNone, "None");
    menu.addSeparator();

    juce::PopupMenu group;
    juce::String groupName;
    bool groupEnabled = true;
    // Closes the submenu being built, if there is one, and starts afresh. Without a group name it
    // adds nothing, so it can be called at each break and once more at the end for the last group.
    auto flushGroup = [&] {
        if (groupName.isNotEmpty())
            menu.addSubMenu (groupName, group, groupEnabled);
        group = {};
        groupName = {};
    };
    for (int n = 0; n < operationNames.size(); ++n)
    {
        const auto& name = operationNames[n];
        // Operations that need a reference stay in the menu but are disabled until there is one,
        // and their text says why.
        const bool enabled = ! (controller->operationNeedsReference (n) && ! controller->hasReference());
        const auto text = enabled ? name : name + " (reference required)";
        if (name.isEmpty())
        {
            flushGroup();
            menu.addSeparator();
        }
        else if (name.contains (" > "))
        {
            // Cuts at the first " > " only, so "A > B > C" is item "B > C" in submenu "A". Only
            // neighbours share a submenu: another name between two "A" entries starts a second
            // one.
            const auto g = name.upToFirstOccurrenceOf (" > ", false, false);
            if (g != groupName)
                flushGroup();
            groupName = g;
            const auto item = name.fromFirstOccurrenceOf (" > ", false, false);
            // The id carries the operation's index in the full list, so separators and submenus do
            // not shift it.
            group.addItem (menuOperationBase + n, enabled ? item : item + " (reference required)", enabled,
                           n == selectedOperation);
            groupEnabled = enabled;
        }
        else
        {
            flushGroup();
            menu.addItem (menuOperationBase + n, text, enabled, n == selectedOperation);
        }
    }
    flushGroup();
    return menu;
}

juce::String SmartActionComponent::loadDialogPatterns() const
{
    juce::StringArray patterns;
    for (int i = 0; i < formatManager.getNumKnownFormats(); ++i)
        for (auto extension : formatManager.getKnownFormat (i)->getFileExtensions())
        {
            extension = extension.trim();
            if (extension.isEmpty())
                continue;
            // Formats give their extensions with or without a dot; both ".wav" and "wav" become
            // "*.wav".
            patterns.add (extension.startsWithChar ('.') ? "*" + extension : "*." + extension);
        }
    // Duplicates are removed without regard to case. The reference wildcard is added afterwards
    // and stands first.
    patterns.removeDuplicates (true);
    return controller->getReferenceFileWildcard() + ";" + patterns.joinIntoString (";");
}

//==============================================================================
void SmartActionComponent::referenceMenuResult (int result)
{
    // The answers of all the panel's menus arrive here. Single ids are compared directly; the
    // lists of instances, past references and operations each use a range of ids, and the distance
    // from its base is the index.
    if (result == menuFromFile)
    {
        chooseReferenceFile();
    }
    else if (result == menuUseLearnedAsReference)
    {
        controller->useLearnedAsReference();
        // The controller gives no result to test here, so the name is set only if it holds a
        // reference now.
        if (controller->hasReference())
        {
            setReferenceName ("Learned Input");
            saveSmartSettings();
        }
    }
    else if (result == menuPinkNoise)
    {
        controller->resetReference();
        if (controller->hasReference())
        {
            setReferenceName ("Pink Noise");
            saveSmartSettings();
        }
    }
    else if (result == menuReferenceAsLearned)
    {
        if (controller->useReferenceAsLearned())
        {
            // The reference has become the input curve, so it is cleared and no longer drawn. The
            // save that follows stores the settings but posts nothing if the chosen operation
            // needs a reference.
            showLearnedCurveAndResetRange();
            controller->clearReference();
            referenceLayer.setVisible (false);
            setButtonText (referenceButton, "None");
            saveSmartSettings();
        }
    }
    else if (result == menuShowOnMainDisplay)
    {
        showReferenceOnMainDisplay = ! showReferenceOnMainDisplay;
        if (showReferenceOnMainDisplay)
            referenceDisplayChanged = true;
    }
    else if (result >= menuInstanceBase && result < menuHistoryBase)
    {
        const int j = result - menuInstanceBase;
        const auto name = j < instanceNames.size() ? instanceNames[j] : juce::String();
        if (name.isNotEmpty() && controller->importInstanceLearnData (name) && controller->hasReference())
        {
            setReferenceName (name);
            saveSmartSettings();
        }
    }
    else if (result >= menuHistoryBase && result < menuOperationBase)
    {
        // The entry the user saw: the list the menu was built from, not the stored text as it is now.
        const int i = result - menuHistoryBase;
        if (i < referenceHistoryFiles.size())
        {
            const auto file = referenceHistoryFiles[i];
            if (! openReferenceFile (file))
            {
                referenceHistoryFiles.remove (i);
                // An entry that cannot be opened leaves both the list behind the menu and the
                // stored history. The stored text is read again rather than rebuilt from the
                // menu's list, so entries added since stay.
                auto stored = readStoredHistory();
                stored.removeString (file.getFullPathName());
                writeHistory (stored);
                saveSmartSettings();
            }
        }
    }
    else if ((result >= menuOperationBase && result < menuOperationNone) || result == menuOperationNone)
    {
        const bool none = result == menuOperationNone;
        const int n = result - menuOperationBase;
        // The index is checked against the names again, as an id in the range does not have to
        // name an operation.
        if (none || isValidOperation (n))
        {
            if (none)
            {
                selectedOperation = kNoOperation;
                // Hides the options at once instead of waiting for the next updateStatus, which
                // would find an empty mask and do the same.
                for (auto* c : std::initializer_list<juce::Component*> { &fromSlider, &toSlider, &amountSlider, &fromCaption,
                                                                          &toCaption, &rangeCaption, &matchLoudnessToggle,
                                                                          &bandsCaption, &bandsMarker })
                    c->setVisible (false);
                setButtonText (operationButton, "None");
                applyButton.setEnabled (false);
                for (auto* t : targetToggles)
                {
                    t->setEnabled (false);
                    t->setVisible (false);
                }
            }
            else
            {
                selectedOperation = n;
                setButtonText (operationButton, operationName (n));
            }
            {
                // A new choice starts from the state before the panel opened; a result still being
                // computed for the previous choice is dropped.
                const juce::ScopedLock lock (stateManager->getLock());
                controller->cancelOperations();
                if (*savedStateHeld)
                    stateManager->applyState (*savedState);
            }
            saveSmartSettings();
            setLabelText (statusTitle, {});
            setLabelText (statusMessage, {});
        }
    }
    else if (result == menuSaveLearnedCurve)
    {
        saveCurveToFile (true);
    }
    else if (result == menuSaveActiveReference)
    {
        saveCurveToFile (false);
    }
    else if (result == menuCacheAnalysedFiles)
    {
        toggleCacheAnalysedFiles();
    }
    else if (result >= menuLearnSelectAll && result < 9000)
    {
        if (result == menuLearnSelectAll)
        {
            learnAllInstances = true;
        }
        else if (result >= menuLearnInstanceBase)
        {
            // Picking a single instance ends "Select All". What then counts is the list of picked
            // names, in which this one is added or taken out.
            learnAllInstances = false;
            const auto others = controller->getOtherInstanceNames();
            const int k = result - menuLearnInstanceBase;
            const auto name = k < others.size() ? others[k] : juce::String();
            if (name.isNotEmpty())
            {
                if (selectedLearnInstances.contains (name))
                    selectedLearnInstances.removeString (name);
                else
                    selectedLearnInstances.add (name);
            }
        }
    }
    // The chosen operation decides where the band row lies, so the layout runs again after each
    // answer.
    resized();
}

void SmartActionComponent::chooseReferenceFile()
{
    // The dialog can stay open longer than the panel lives. The safe pointer turns null with the
    // panel, and the callback then does nothing.
    juce::Component::SafePointer<SmartActionComponent> safe (this);
    desktopServices().chooseFile (false, "Load Reference from File", lastReferenceDirectory(), loadDialogPatterns(),
                                  [safe] (const juce::File& file) {
                                      // An empty file means that the dialog was cancelled.
                                      if (safe == nullptr || file == juce::File())
                                          return;
                                      // The folder is remembered before the file is opened, so a
                                      // file that is refused still sets where the next dialog
                                      // starts.
                                      lastReferenceDirectory() = file.getParentDirectory();
                                      safe->openReferenceFile (file);
                                  });
}

void SmartActionComponent::saveCurveToFile (bool learned)
{
    juce::String proposed;
    if (learned)
    {
        const auto name = controller->getProcessor() != nullptr ? controller->getProcessor()->getInstanceName() : juce::String();
        // Takes out characters that file names cannot hold everywhere, and dots, so no part of the
        // name passes for an extension: "Mix: Bus 1.2" becomes "Mix Bus 12".
        proposed = name.removeCharacters ("/\\?%*:|\"<>.");
    }
    else
    {
        proposed = referenceButton.getButtonText();
    }
    const auto start = lastReferenceDirectory().getChildFile (proposed);
    juce::Component::SafePointer<SmartActionComponent> safe (this);
    desktopServices().chooseFile (true, learned ? "Save Learned Curve" : "Save Reference File", start,
                                  controller->getReferenceFileWildcard(), [safe, learned] (const juce::File& file) {
                                      if (safe == nullptr || file == juce::File())
                                          return;
                                      lastReferenceDirectory() = file.getParentDirectory();
                                      auto* c = safe->controller;
                                      // Both ways of saving return a result. After a failure the
                                      // alert gives the reason, and neither the button nor the
                                      // history changes.
                                      const auto written = learned ? c->saveLearnedAsReferenceFile (file) : c->saveReferenceFile (file);
                                      if (written.failed())
                                      {
                                          safe->showAlert ("Can't create file.\n" + file.getFileName() + "\n" + written.getErrorMessage());
                                          return;
                                      }
                                      // A saved reference goes by the file's name from now on. A
                                      // saved learned curve leaves the active reference and its
                                      // name alone.
                                      if (! learned)
                                          safe->setButtonText (safe->referenceButton, file.getFileNameWithoutExtension());
                                      safe->addToReferenceHistory (file);
                                  });
}

void SmartActionComponent::toggleCacheAnalysedFiles()
{
    auto* p = controller->getProcessor();
    if (p == nullptr)
        return;
    auto& settings = p->getGlobalSettings();
    auto& cache = settings.getParameter (GlobalParamList::cacheAnalyzedAudioFilesIndex);
    // Any stored value other than 1 counts as off, so the first click then turns the setting on.
    const double next = cache.getIntValue() == 1 ? 0.0 : 1.0;
    cache.setNormalisedValue (1, 0xffff, cache.valueToNormalised (next));
    // save() remembers the file's new time, so the editors' reload check does not read it back.
    if (const auto saved = settings.save(); saved.failed())
        desktopServices().showMessage (kSettingNotSavedTitle,
                                       describeWriteFailure ("The setting \"Automatically cache analyzed audio files\"",
                                                             "saved", saved.getErrorMessage()),
                                       juce::MessageBoxIconType::WarningIcon);
}

//==============================================================================
bool SmartActionComponent::openReferenceFile (const juce::File& file)
{
    // Tries three ways in turn: a reference file is loaded directly, an audio file through a newer
    // cache beside it, and otherwise the audio is analysed. True can mean that the analysis has
    // only started; collectFinishedAnalysis then sets the name. False means that the file was
    // refused and the user has been told.
    const auto wildcard = controller->getReferenceFileWildcard();
    juce::String error;
    // The comparison is exact and minds the case: with a wildcard of "*.abc", "x.abc" is a
    // reference file and "x.ABC" is treated as audio.
    if ("*" + file.getFileExtension() == wildcard)
    {
        if (! controller->loadReferenceFile (file, error))
        {
            showAlert (error + "\n" + file.getFileName());
            return false;
        }
        setReferenceName (file.getFileNameWithoutExtension());
        addToReferenceHistory (file);
        return true;
    }

    // An audio file: an analysis cached beside it stands in for a new analysis, but only while it
    // is newer than the audio; an outdated cache never replaces the reference.
    const auto cache = cacheFileFor (file, wildcard);
    // The times are compared in milliseconds, and equal times count as outdated. A cache that
    // fails to load raises no alert; the method goes on to the analysis. The history gets the
    // audio file, not the cache.
    if (cache != juce::File() && cache.existsAsFile()
        && cache.getLastModificationTime().toMilliseconds() > file.getLastModificationTime().toMilliseconds()
        && controller->loadReferenceFile (cache, error))
    {
        setReferenceName (file.getFileNameWithoutExtension());
        addToReferenceHistory (file);
        return true;
    }

    // Stored before the analysis starts, so that the name is there however soon it ends. A refused
    // file takes the entry out again.
    controller->panelSettings.set (kPendingReferenceKey, file.getFullPathName());
    // The analyser's reason: the file itself was refused, whatever a cache beside it said.
    if (! controller->analyzeAudioFile (file))
    {
        controller->panelSettings.remove (kPendingReferenceKey);
        showAlert (withFileNameLast (controller->getAnalyzerMessage(), file));
        return false;
    }
    return true;
}

void SmartActionComponent::showReferenceCurve()
{
    // Asked first, as the buffer would otherwise be drawn with whatever it last held. The layer is
    // hidden but keeps its data.
    if (! controller->hasReference())
    {
        referenceLayer.setVisible (false);
        return;
    }
    controller->getReferenceCurves (referenceCurve.data());
    referenceLayer.setCurveData (curveFrequencies.data(), referenceCurve.data(), (int) referenceCurve.size(), 0, false);
    referenceLayer.setVisible (true);
    referenceDisplayChanged = true;
}

void SmartActionComponent::setReferenceName (const juce::String& name)
{
    // Callers make sure that the controller holds a reference. The curve is fetched first, then
    // the name is stored, and the final save posts the chosen operation again so that its preview
    // follows the new reference.
    controller->getReferenceCurves (referenceCurve.data());
    referenceLayer.setCurveData (curveFrequencies.data(), referenceCurve.data(), (int) referenceCurve.size(), 0, false);
    referenceLayer.setVisible (true);
    referenceDisplayChanged = true;
    setButtonText (referenceButton, name);
    controller->panelSettings.set ("reference_name", name);
    saveSmartSettings();
}

void SmartActionComponent::writeHistory (const juce::StringArray& paths)
{
    juce::StringArray kept;
    // The path is tested for being absolute before a File is made of it, since JUCE expects
    // absolute paths there. Files that no longer exist drop out, and of equal paths the first
    // stays.
    for (const auto& p : paths)
        if (p.isNotEmpty() && juce::File::isAbsolutePath (p) && juce::File (p).existsAsFile() && ! kept.contains (p))
            kept.add (p);
    // The newest entry stands first, so the list is cut from the end.
    while (kept.size() > kMaxHistoryEntries)
        kept.remove (kept.size() - 1);
    stateManager->setConfigValue (kHistorySection, kHistoryKey, kept.joinIntoString ("|"));
}

void SmartActionComponent::addToReferenceHistory (const juce::File& file)
{
    auto entries = readStoredHistory();
    if (file != juce::File())
    {
        // Removing before inserting moves a known file to the front instead of listing it twice:
        // B, A with A added gives A, B. An empty file adds nothing, and the history is merely
        // tidied.
        entries.removeString (file.getFullPathName());
        entries.insert (0, file.getFullPathName());
    }
    writeHistory (entries);
}

void SmartActionComponent::showAlert (const juce::String& message)
{
    desktopServices().showMessage (kAlertTitle, message, juce::MessageBoxIconType::WarningIcon);
}

void SmartActionComponent::setLabelText (juce::Label& label, const juce::String& text)
{
    // updateStatus sets the texts on each pass; comparing first avoids a needless repaint when
    // nothing has changed.
    if (label.getText() != text)
        label.setText (text, juce::dontSendNotification);
}

void SmartActionComponent::setButtonText (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
    {
        button.setButtonText (text);
        button.repaint();
    }
}

//==============================================================================
int SmartActionComponent::plotX (double frequency) const
{
    // Frequencies lie on a logarithmic axis: 9 Hz gives 0, 44000 Hz the full width and about 629
    // Hz the middle. At a width of 340 the lowest knob position, 10 Hz, gives 4.
    const double lo = std::log10 ((double) kPlotMinHz), hi = std::log10 ((double) kPlotMaxHz);
    // Keeps zero and negative frequencies away from the logarithm.
    const double f = juce::jmax (1.0e-9, frequency);
    return (int) ((std::log10 (f) - lo) / (hi - lo) * (double) referenceLayer.getWidth());
}

void SmartActionComponent::setHighlight (PlotLayerBase& layer, juce::Colour colour, int left, int right, int fade)
{
    // Runs for three layers on each status pass, so the tint is set and repainted only when it is
    // new. The margins below are passed on each time, as the range can move while the colour
    // stays.
    if (! layer.tintEnabled || layer.tintColour != colour)
    {
        layer.tintEnabled = true;
        layer.tintColour = colour;
        layer.tintChanged = true;
        layer.repaint();
    }
    // The fade is split between both sides: 32 gives 16 for each. A fade of 0 or less counts as 1
    // and gives 0.
    const int half = juce::jmax (1, fade) / 2;
    layer.setTintMargins (left, right, half, half);
}

juce::File SmartActionComponent::pendingAnalysisFile() const
{
    const auto path = controller->panelSettings[kPendingReferenceKey];
    // A missing entry or a relative path gives an empty file, from which no cache name can be made
    // later.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void SmartActionComponent::collectFinishedAnalysis()
{
    // Called on each pass without a running analysis, so it has to end here when there is nothing
    // to collect.
    if (! controller->finishAnalyzer (true))
        return;
    // Read and then removed before the outcome is known, so neither a refused nor a finished
    // analysis leaves a path behind for the next one.
    const auto pending = pendingAnalysisFile();
    controller->panelSettings.remove (kPendingReferenceKey);
    if (controller->wasAnalysisRefused())
    {
        // The reference held before is back: the plot shows it again, and the file neither names it
        // nor enters the history or a cache.
        showReferenceCurve();
        showAlert (withFileNameLast (controller->getAnalyzerMessage(), pending));
        return;
    }
    setReferenceName (pending.getFileNameWithoutExtension());
    // A cache file written joins the history; without one the history stays as it was. A stopped
    // analysis stands for part of the file only, so no cache of it may later stand in for the whole.
    auto* p = controller->getProcessor();
    const bool caching = p != nullptr && ! controller->wasAnalysisStopped()
                         && p->getGlobalSettings().getParameter (GlobalParamList::cacheAnalyzedAudioFilesIndex).getIntValue() == 1;
    const auto cache = caching ? cacheFileFor (pending, controller->getReferenceFileWildcard()) : juce::File();
    // The tests run from left to right and the save comes last, so nothing is written unless the
    // others pass. The cache lies in the audio file's own folder, which is why the audio file can
    // be tested for the disk. A failed save raises no alert.
    if (cache != juce::File() && cache.hasWriteAccess() && isOnLocalDisk (pending)
        && controller->saveReferenceFile (cache).wasOk())
        addToReferenceHistory (cache);
}

void SmartActionComponent::updateStatus()
{
    // Asked anew at each use, since collecting a result in between can change the answer.
    auto analysisIdle = [this] {
        const int p = controller->getAnalyzerProgress();
        return p == -1 || controller->isAnalyzerFinished();
    };

    // 1-2: the status lines.
    if (analysisIdle())
    {
        // Comes first so that the texts and switches below already see the new reference.
        collectFinishedAnalysis();
        juce::String button = "LEARN", title, message;
        const bool learned = controller->hasLearnedData();
        // The first case that fits wins. Too low an input comes before a chosen operation, and
        // "STOP" for learning shows only while no learned data is reported. With an operation
        // chosen and no failure, both status lines stay empty.
        if (learned && controller->isInputTooLow())
        {
            title = "NO AUDIO DETECTED";
            message = "Maybe a routing problem?";
        }
        else if (learned && selectedOperation != kNoOperation)
        {
            button = juce::String ("RE-") + "LEARN";
            // An operation that failed gave nothing to apply: the panel says why.
            if (const char* failure = controller->getLastOperationFailure(); failure != nullptr && controller->busy.load() == 0)
            {
                title = "NOTHING TO APPLY";
                message = failure;
            }
        }
        else if (learned)
        {
            button = juce::String ("RE-") + "LEARN";
            title = "LEARNED";
            message = "Ready for operation!";
        }
        else if (controller->isLearning())
        {
            button = "STOP";
            title = "ANALYZING...";
            message = controller->isNoAudio()       ? "Warning: Input too low"
                      : controller->isLowVariance() ? "Low variance detected"
                                                    : "Press \"Stop\" anytime";
        }
        else
        {
            title = "READY TO LEARN";
            message = "Press \"Learn\" to analyze incoming audio";
        }
        setButtonText (learnButton, button);
        setLabelText (statusTitle, title);
        setLabelText (statusMessage, message);
    }
    else
    {
        // The progress is read again after the test above and may have turned to -1 by then, so it
        // is raised to 0.
        const int p = juce::jmax (0, controller->getAnalyzerProgress());
        setLabelText (statusTitle, "ANALYZING FILE");
        setButtonText (learnButton, "STOP");
        // Rounded down to steps of five: 37 shows as 35. The partial reference curve is fetched
        // only when this text changes, which also limits how often it is redrawn.
        const auto message = "Progress " + juce::String (p / 5 * 5) + "%";
        if (statusMessage.getText() != message)
        {
            statusMessage.setText (message, juce::dontSendNotification);
            controller->getReferenceCurves (referenceCurve.data());
            referenceLayer.setCurveData (curveFrequencies.data(), referenceCurve.data(), (int) referenceCurve.size(), 0, false);
            referenceLayer.setVisible (true);
            referenceDisplayChanged = true;
        }
    }

    // 3-6: what the learn state allows.
    learnTargetButton.setEnabled (! controller->getOtherInstanceNames().isEmpty());
    // The gate for operations: there is learned data, its level is usable and no file is being
    // analysed.
    const bool ready = controller->hasLearnedData() && ! controller->isInputTooLow() && analysisIdle();
    operationButton.setEnabled (ready);
    operationCaption.setEnabled (ready);
    if (operationMarker.isEnabled() != ready)
    {
        operationMarker.setEnabled (ready);
        operationMarker.repaint();
    }
    // Without filter targets the heading of the band row would stand over nothing, so it is hidden
    // along with its marker.
    const bool bandsVisible = ready && ! targetNames.isEmpty() && isOperationChosen();
    if (bandsCaption.isVisible() != bandsVisible)
    {
        bandsCaption.setVisible (bandsVisible);
        bandsMarker.setVisible (bandsVisible);
    }

    // 7: busy.
    const bool busy = controller->busy.load() != 0;
    spinner.setVisible (busy);
    fromMarker.setEnabled (! busy);
    toMarker.setEnabled (! busy);
    const float alpha = busy ? 0.5f : 1.0f;
    // An alpha of 0.5 comes back slightly off after this rounding. An exact comparison would set
    // it again on each pass, so a small tolerance is allowed.
    if (std::abs (plot.getAlpha() - alpha) > 0.01f) // alpha is kept in 8 bits
        plot.setAlpha (alpha);
    // Apply waits for a result: it is off while one is computed and after an operation that
    // failed. Cancel is off only during the computation.
    applyButton.setEnabled (! busy && isOperationChosen() && controller->getLastOperationFailure() == nullptr);
    cancelButton.setEnabled (! busy);

    // 8: the options of the chosen operation.
    SmartOperationOptionMask mask {};
    // While the panel is not ready the mask stays empty, so the lines below hide the options. The
    // selection itself is kept, and they return once there is usable data again.
    if (ready && isValidOperation (selectedOperation))
        controller->getOptionMask (selectedOperation, mask);
    fromCaption.setVisible (mask[0]);
    fromSlider.setVisible (mask[0]);
    fromMarker.setVisible (mask[0]);
    toCaption.setVisible (mask[1]);
    toSlider.setVisible (mask[1]);
    toMarker.setVisible (mask[1]);
    rangeCaption.setVisible (mask[2]);
    amountSlider.setVisible (mask[2]);
    matchLoudnessToggle.setVisible (mask[3]);

    // 9: range markers.
    const int xFrom = plotX (fromFrequency()), xTo = plotX (toFrequency());
    // If the lower frequency is set above the upper one, both markers meet halfway: positions 200
    // and 100 give 150 for both.
    int markFrom = xFrom, markTo = xTo;
    if (fromFrequency() > toFrequency())
        markFrom = markTo = (xFrom + xTo) / 2;
    fromMarker.setBounds (plot.getX() + markFrom - 1, plot.getY(), sc (2.5f, scale), plot.getHeight());
    toMarker.setBounds (plot.getX() + markTo - 1, plot.getY(), sc (2.5f, scale), plot.getHeight());

    // 10-11: targets and the reference-file button.
    const bool targetsShown = isOperationChosen() && ! controller->isInputTooLow() && ! controller->isNoAudio()
                              && ! controller->isLearning();
    for (int i = 0; i < targetToggles.size(); ++i)
    {
        auto* t = targetToggles[i];
        // The size test covers more toggles than the mask has slots; the extra ones are disabled.
        t->setEnabled (4 + i < (int) mask.size() && mask[(size_t) (4 + i)]);
        t->setVisible (targetsShown);
    }
    // Either source is enough, because the menu behind the button enables each of its entries by
    // itself.
    saveReferenceButton.setEnabled (controller->hasLearnedData() || controller->hasReference());

    // 12: highlights over the chosen range, or over the whole width.
    const bool rangeInUse = (fromSlider.isVisible() || toSlider.isVisible())
                            && (fromSlider.isEnabled() || toSlider.isEnabled());
    for (auto [layer, colour] : { std::pair<PlotLayerBase*, juce::Colour> { &inputLayer, kInputColour },
                                  std::pair<PlotLayerBase*, juce::Colour> { &referenceLayer, kReferenceColour },
                                  std::pair<PlotLayerBase*, juce::Colour> { &operationLayer, kOperationColour } })
    {
        // The right margin is measured from the right edge: positions 40 and 300 in a plot 340
        // wide give margins of 40 and 40. Without a range in use the margins are 0 and the tint
        // spans the whole width.
        if (rangeInUse)
            setHighlight (*layer, colour, xFrom, plot.getWidth() - xTo, 32);
        else
            setHighlight (*layer, colour, 0, 0, 2 * sc (16.5f, scale));
    }

    // 13-14: curves.
    if (analysisIdle())
    {
        // Live curves are read only while learning. When the controller has no new data it returns
        // false, and the layer keeps its last curve. Afterwards only the spectrum is hidden; the
        // input curve stays for comparison with the result.
        if (controller->isLearning())
        {
            if (controller->getSpectrumDb (spectrumLevels.data()))
            {
                // Only the rising part of the frequency grid is passed on, as counted in the
                // constructor.
                spectrumLayer.setCurveData (spectrumFrequencies.data(), spectrumLevels.data(), spectrumPointCount, 0, false);
                spectrumLayer.setVisible (true);
            }
            if (controller->getShortTermCurve (inputCurve.data()))
            {
                inputLayer.setCurveData (curveFrequencies.data(), inputCurve.data(), (int) inputCurve.size(), 0, false);
                inputLayer.setVisible (true);
            }
        }
        else
        {
            spectrumLayer.setVisible (false);
        }
    }
    // An operation without a curve hides the layer. If a curve is announced but cannot be fetched
    // at the moment, the one already shown stays until a later pass succeeds.
    if (isValidOperation (selectedOperation) && controller->isCurveAvailable (selectedOperation))
    {
        if (controller->getCurve (selectedOperation, operationCurve.data()))
        {
            operationLayer.setCurveData (curveFrequencies.data(), operationCurve.data(), (int) operationCurve.size(), 0, false);
            operationLayer.setVisible (true);
        }
    }
    else
    {
        operationLayer.setVisible (false);
    }

    controller->updateSignalStatistics (selectedOperation);
}
} // namespace vantrel
