// The product editor on the real product processor: what construction builds (captions, numerals,
// the slider registry, the hidden panel, the stacking order of the children), the places of its
// children at the three scales, the size rule with the size kept across closing and reopening, the
// resize corner, the panel-open size, simulated drags on a knob and a band handle reaching the right
// parameters, many editors in a row, and pictures of the whole editor at each scale kept as artefacts.
#include "product/editor/TirnelEditor.h"

#include "product/editor/EditorLayout.h"

#include "framework/processor/ShortOfMemoryNote.h"
#include "framework/processor/StateManager.h"
#include "framework/processor/WorkerThread.h"
#include "tests/analysis/LearnTestSupport.h"
#include "tests/gui/framework/WidgetTestSupport.h"
#include "tests/product/processor/ProductTestProcessor.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>

namespace vantrel::test
{
namespace
{
using namespace ProductParams;
using Editor = VantrelTirnelXEAudioProcessorEditor;

class TirnelEditorTest : public AppDataTest
{
protected:
    std::unique_ptr<Editor> open()
    {
        auto e = std::make_unique<Editor> (processor, &processor.getSmartPanelOpenFlag());
        tick (*e, 5); // past the start-up curtain
        return e;
    }

    void setScale (float s)
    {
        processor.getStateManager().setConfigValue ("ui_scale", "scale", juce::String (s, 2));
    }

    juce::String storedScale()
    {
        juce::String text;
        processor.getStateManager().getConfigValue ("ui_scale", "scale", {}, text);
        return text;
    }

    void tick (Editor& e, int n = 1)
    {
        for (int i = 0; i < n; ++i)
        {
            processor.flushAll();
            e.timerTick();
        }
    }

    // Exactly one band selected: its panel shows.
    void selectOnlyBand (int band)
    {
        for (int b = 0; b < numBands; ++b)
            processor.set (bandIndex (b, bandSelected), b == band ? 1.0 : 0.0);
    }

    ProductTestProcessor processor;
};

juce::String scaleName (float s)
{
    return juce::String (s, 2).replace (".", "_");
}

TEST_F (TirnelEditorTest, ConstructionBuildsNumeralsCaptionsAndTheSliderRegistry)
{
    auto e = open();
    for (int b = 0; b < numBands; ++b)
    {
        EXPECT_EQ (e->bandSelectionButtons[(size_t) b].getButtonText(), toRomanNumeral (b + 1));
        EXPECT_EQ (e->bandLabels[(size_t) b].getText(), "BAND " + toRomanNumeral (b + 1));
    }

    std::multiset<juce::String> captions;
    std::set<juce::Component*> captioned;
    for (auto* label : e->captionLabels)
    {
        captions.insert (label->getText());
        captioned.insert (label->control);
        EXPECT_EQ (label->getParentComponent(), &e->controlsContainer);
    }
    // Six bands' nine named sliders less the threshold knobs, five wide-band less its threshold,
    // two filter frequencies, two slopes, dry mix and output gain.
    EXPECT_EQ (e->captionLabels.size(), 6 * 8 + 4 + 2 + 2 + 2);
    EXPECT_EQ (captions.count ("FREQ"), 6u + 2u);
    EXPECT_EQ (captions.count ("SLOPE"), 2u);
    EXPECT_EQ (captions.count ("GAIN"), 7u);
    for (auto& s : e->thresholdSliders)
        EXPECT_EQ (captioned.count (&s), 0u);
    EXPECT_EQ (captioned.count (&e->thresholdSliderW), 0u);
    EXPECT_EQ (captioned.count (&e->bypassButton), 0u);

    // The registry: band 1's sliders first, in their order, then the other bands, the wide band, the
    // filters and the output.
    ASSERT_EQ (e->paramSliders.size(), 66);
    const std::int32_t band1[] = { bandQ, bandFreq, bandSCQ, bandSCFreq, bandGain, bandDynThreshold, bandDynRatio,
                                   bandDynAttack, bandDynRelease };
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ (e->paramSliders[k]->index, band1[k]);
    const std::int32_t tail[] = { wideGain, wideDynThreshold, wideDynRatio, wideDynAttack, wideDynRelease,
                                  hpFreq, lpFreq, dryMix, outputGain };
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ (e->paramSliders[54 + k]->index, tail[k]);

    // Default marks: the band thresholds have none, the wide one has.
    EXPECT_LE (e->thresholdSliders[0].ruler.markerValue, 0.0f);
    EXPECT_GT (e->gainSliders[0].ruler.markerValue, 0.0f);
    EXPECT_GT (e->thresholdSliderW.ruler.markerValue, 0.0f);

    EXPECT_FALSE (e->smartPanel.isVisible());
    EXPECT_FALSE (e->darknessLayer.isVisible());
    EXPECT_EQ (e->bypassButton.getParentComponent(), e.get());
}

// Children stack in the order they are added: later ones are painted over earlier ones and take a
// click where they overlap. Each list below is that order, bottom first.
TEST_F (TirnelEditorTest, ChildrenAreAddedInTheirStackingOrder)
{
    auto e = std::make_unique<Editor> (processor, &processor.getSmartPanelOpenFlag());
    TirnelDisplay freshDisplay (processor.getStateManager().getParameter (bandIndex (0, bandQ)));

    using Named = std::vector<std::pair<juce::Component*, juce::String>>;
    const auto at = [] (auto& array, int i, const char* name) {
        return std::pair<juce::Component*, juce::String> (&array[(size_t) i], juce::String (name) + "[" + juce::String (i) + "]");
    };

    Named editorChildren { { &e->undoButton, "undo" }, { &e->redoButton, "redo" }, { &e->helpButton, "help" },
                           { &e->settingsButton, "settings" }, { &e->editionButton, "edition" },
                           { &e->stateAButton, "stateA" }, { &e->stateBButton, "stateB" },
                           { &e->copyAToBButton, "copyAToB" }, { &e->copyBToAButton, "copyBToA" },
                           { &e->presetBox, "presetBox" }, { &e->previousPresetButton, "previousPreset" },
                           { &e->nextPresetButton, "nextPreset" }, { &e->qualityCombo, "qualityCombo" },
                           { &e->channelsCombo, "channelsCombo" }, { &e->displayModeCombo, "displayModeCombo" },
                           { &e->sidechainModeCombo, "sidechainModeCombo" }, { &e->smartOpsButton, "smartOpsButton" },
                           { &e->controlsContainer, "controlsContainer" }, { &e->darknessLayer, "darknessLayer" },
                           { &e->bypassButton, "bypassButton" }, { &e->smartPanel, "smartPanel" } };
    auto withCurtain = editorChildren;
    withCurtain.push_back ({ &e->curtain, "curtain" });

    Named controls { { &e->background, "background" } };
    for (int b = 0; b < numBands; ++b)
    {
        for (const auto& c : { at (e->bandLabels, b, "bandLabel"), at (e->bandSelectionButtons, b, "bandSelection"),
                               at (e->bandActiveButtons, b, "bandActive"), at (e->bandDynButtons, b, "bandDyn"),
                               at (e->bandWidebandButtons, b, "bandWideband"), at (e->qSliders, b, "q"),
                               at (e->freqSliders, b, "freq"), at (e->gainSliders, b, "gain"),
                               at (e->thresholdSliders, b, "threshold"), at (e->ratioSliders, b, "ratio"),
                               at (e->attackSliders, b, "attack"), at (e->releaseSliders, b, "release") })
            controls.push_back (c);
        for (int k = 0; k < 3; ++k)
            controls.push_back ({ &e->shapeButtons[(size_t) b][(size_t) k], "shape[" + juce::String (b) + "][" + juce::String (k) + "]" });
        for (const auto& c : { at (e->releaseTypeButtons, b, "releaseType"), at (e->lookaheadButtons, b, "lookahead"),
                               at (e->scQSliders, b, "scQ"), at (e->scFreqSliders, b, "scFreq"),
                               at (e->bandSCModeButtons, b, "bandSCMode"), at (e->bandDynDirectionButtons, b, "bandDynDirection") })
            controls.push_back (c);
    }
    for (const auto& c : Named { { &e->wideBandLabel, "wideBandLabel" }, { &e->groupLabel, "groupLabel" },
                                 { &e->bandDynButtonW, "bandDynW" }, { &e->bandDynDirectionButtonW, "bandDynDirectionW" },
                                 { &e->releaseTypeButtonW, "releaseTypeW" }, { &e->lookaheadButtonW, "lookaheadW" },
                                 { &e->routingGraph, "routingGraph" }, { &e->gainSliderW, "gainW" },
                                 { &e->thresholdSliderW, "thresholdW" }, { &e->ratioSliderW, "ratioW" },
                                 { &e->attackSliderW, "attackW" }, { &e->releaseSliderW, "releaseW" },
                                 { &e->hpActiveButton, "hpActive" }, { &e->lpActiveButton, "lpActive" },
                                 { &e->hpFreqSlider, "hpFreq" }, { &e->lpFreqSlider, "lpFreq" },
                                 { &e->hpSlopeSlider, "hpSlope" }, { &e->lpSlopeSlider, "lpSlope" },
                                 { &e->eqGainButton, "eqGain" }, { &e->soloButton, "solo" },
                                 { &e->orderByFreqButton, "orderByFreq" }, { &e->deltaButton, "delta" },
                                 { &e->elTrim, "elTrim" }, { &e->dryMixSlider, "dryMix" }, { &e->outGainSlider, "outGain" } })
        controls.push_back (c);
    // The captions follow, one per named knob or combo in the order of the controls above.
    Named captioned;
    for (const auto& [c, name] : controls)
        if ((dynamic_cast<juce::Slider*> (c) != nullptr || dynamic_cast<juce::ComboBox*> (c) != nullptr)
            && c->getName().isNotEmpty())
            captioned.push_back ({ c, name });
    ASSERT_EQ ((int) captioned.size(), e->captionLabels.size());
    for (int i = 0; i < e->captionLabels.size(); ++i)
    {
        EXPECT_EQ (e->captionLabels[i]->control, captioned[(size_t) i].first) << i;
        controls.push_back ({ e->captionLabels[i], "caption of " + captioned[(size_t) i].second });
    }
    for (const auto& c : Named { { &e->display, "display" }, { &e->analyzerIn, "analyzerIn" }, { &e->analyzerOut, "analyzerOut" },
                                 { &e->analyzerSC, "analyzerSC" }, { &e->analyzerOff, "analyzerOff" } })
        controls.push_back (c);

    auto& p = e->smartPanel;
    Named panel { { &p.learnButton, "learn" }, { &p.learnTargetButton, "learnTarget" }, { &p.applyButton, "apply" },
                  { &p.cancelButton, "cancel" }, { &p.referenceButton, "reference" },
                  { &p.saveReferenceButton, "saveReference" }, { &p.operationButton, "operation" } };
    for (auto* t : p.targetToggles)
        panel.push_back ({ t, "target " + t->getButtonText() });
    for (const auto& c : Named { { &p.matchLoudnessToggle, "matchLoudness" }, { &p.fromSlider, "fromSlider" },
                                 { &p.toSlider, "toSlider" }, { &p.amountSlider, "amountSlider" },
                                 { &p.plotBackground, "plotBackground" }, { &p.plot, "plot" },
                                 { &p.fromMarker, "fromMarker" }, { &p.toMarker, "toMarker" },
                                 { &p.statusTitle, "statusTitle" }, { &p.statusMessage, "statusMessage" },
                                 { &p.inputCaption, "inputCaption" }, { &p.referenceCaption, "referenceCaption" },
                                 { &p.operationCaption, "operationCaption" }, { &p.bandsCaption, "bandsCaption" },
                                 { &p.rangeCaption, "rangeCaption" }, { &p.fromCaption, "fromCaption" },
                                 { &p.toCaption, "toCaption" }, { &p.inputMarker, "inputMarker" },
                                 { &p.referenceMarker, "referenceMarker" }, { &p.operationMarker, "operationMarker" },
                                 { &p.bandsMarker, "bandsMarker" }, { &p.spinner, "spinner" } })
        panel.push_back (c);

    Named display { { &freshDisplay.getScale(), "scale" }, { &freshDisplay.plot, "plot" } };
    for (int h = 0; h < DisplayHandleState::numHandles; ++h)
        display.push_back ({ &freshDisplay.getHandle (h), "handle " + juce::String (h) });
    display.push_back ({ &freshDisplay.getSelectionRect(), "selectionRect" });

    const auto childNames = [] (juce::Component& parent, const Named& known) {
        std::vector<juce::String> names;
        for (auto* child : parent.getChildren())
        {
            auto it = std::find_if (known.begin(), known.end(), [child] (const auto& k) { return k.first == child; });
            names.push_back (it != known.end() ? it->second : "unknown " + juce::String (typeid (*child).name()));
        }
        return names;
    };
    const auto namesOf = [] (const Named& known) {
        std::vector<juce::String> names;
        for (const auto& k : known)
            names.push_back (k.second);
        return names;
    };

    struct Case
    {
        const char* what;
        std::function<void()> before; // brings the editor into the state the case looks at
        juce::Component* parent;
        const Named* expected;
    };
    const Case cases[] {
        { "editor as built, curtain on top", [] {}, e.get(), &withCurtain },
        { "controls", [] {}, &e->controlsContainer, &controls },
        { "smart panel", [] {}, &e->smartPanel, &panel },
        { "display", [] {}, &freshDisplay, &display },
        { "editor past the curtain", [&] { tick (*e, 5); }, e.get(), &editorChildren },
        { "editor with the panel open", [&] { e->openSmartPanel(); tick (*e, 2); }, e.get(), &editorChildren },
        { "editor with the panel closed again", [&] { e->smartActionComponentClosed(); tick (*e, 2); }, e.get(), &editorChildren },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.before();
        EXPECT_EQ (childNames (*c.parent, *c.expected), namesOf (*c.expected));
    }
}

struct PlaceCase
{
    float scale;
    juce::Point<int> size;
    std::vector<std::pair<const char*, juce::Rectangle<int>>> places;
};

TEST_F (TirnelEditorTest, ChildrenSitWhereTheLayoutPutsThemAtEveryScale)
{
    const PlaceCase cases[] = {
        { 1.0f, { 830, 598 },
          { { "bandSelectionButtons[0]", { 198, 376, 55, 40 } },
            { "bypassButton", { 754, 376, 55, 40 } },
            { "display", { 10, 38, 809, 322 } } } },
        { 1.25f, { 1038, 748 },
          { { "bandSelectionButtons[0]", { 248, 470, 69, 50 } },
            { "bandActiveButtons[0]", { 248, 518, 69, 26 } },
            { "gainSliders[0]", { 402, 608, 95, 121 } },
            { "shapeBell[0]", { 273, 575, 53, 33 } },
            { "routingGraph", { 233, 594, 150, 131 } },
            { "bypassButton", { 943, 470, 69, 50 } },
            { "display", { 13, 48, 1012, 403 } },
            { "analyzerIn", { 979, 56, 40, 20 } },
            { "analyzerOut", { 979, 79, 40, 20 } },
            { "analyzerSC", { 979, 102, 40, 20 } },
            { "analyzerOff", { 979, 125, 40, 20 } } } },
        { 1.5f, { 1245, 897 },
          { { "bandSelectionButtons[0]", { 297, 564, 83, 60 } },
            { "bypassButton", { 1131, 564, 83, 60 } },
            { "display", { 15, 57, 1213, 483 } } } },
    };

    for (const auto& c : cases)
    {
        setScale (c.scale);
        auto e = open();
        EXPECT_EQ (e->uiScale, c.scale);
        EXPECT_EQ (e->getWidth(), c.size.x) << c.scale;
        EXPECT_EQ (e->getHeight(), c.size.y) << c.scale;
        const std::map<juce::String, juce::Component*> named = {
            { "bandSelectionButtons[0]", &e->bandSelectionButtons[0] },
            { "bandActiveButtons[0]", &e->bandActiveButtons[0] },
            { "gainSliders[0]", &e->gainSliders[0] },
            { "shapeBell[0]", &e->shapeButtons[0][1] },
            { "routingGraph", &e->routingGraph },
            { "bypassButton", &e->bypassButton },
            { "display", &e->display },
            { "analyzerIn", &e->analyzerIn },
            { "analyzerOut", &e->analyzerOut },
            { "analyzerSC", &e->analyzerSC },
            { "analyzerOff", &e->analyzerOff },
        };
        for (const auto& [name, bounds] : c.places)
            EXPECT_EQ (named.at (name)->getBounds(), bounds) << name << " at " << c.scale;

        // Each caption sits just above its control, 8 px wider.
        for (auto* label : e->captionLabels)
        {
            const auto target = label->control->getBounds();
            EXPECT_EQ (label->getWidth(), target.getWidth() + 8);
            EXPECT_LE (label->getY(), target.getY());
        }
        // The shape buttons carry the images of their scale.
        EXPECT_EQ (e->shapeButtons[0][1].getNormalImage().getWidth(), e->shapeButtons[0][1].getWidth());
    }
}

// What was left out for want of memory where no processor was at hand (an image) is said by the
// editor's processor: once on the log, and in the banner.
TEST_F (TirnelEditorTest, AShortageNotedElsewhereIsSaidOnTheLogAndInTheBanner)
{
    struct Log final : juce::Logger
    {
        void logMessage (const juce::String& m) override { lines.add (m); }
        juce::StringArray lines;
    } log;
    auto e = open();
    constexpr const char* what = "Not enough memory for the editor's images: some are not drawn.";
    juce::Logger::setCurrentLogger (&log);
    noteShortOfMemory (what);
    tick (*e, 3);
    juce::Logger::setCurrentLogger (nullptr);
    EXPECT_EQ (log.lines, juce::StringArray (processor.getName() + ": " + what));
    auto* banner = dynamic_cast<InfoBanner*> (e->getCurrentOverlay());
    ASSERT_NE (banner, nullptr);
    EXPECT_EQ (banner->text, what);
}

// A tick whose data road finds no memory (the capture's room for the curves refused, as the list
// makers refuse it with std::bad_alloc) ends early and says so, in the banner and once on the log,
// instead of letting the exception out into the host's message loop; the ticks go on, and the
// curves come again once memory is back.
TEST_F (TirnelEditorTest, ATickShortOfMemorySaysSoAndTheTicksGoOn)
{
    struct RefusingProcessor : ProductTestProcessor
    {
        std::atomic<bool> refuse { false };
        std::atomic<int> refusals { 0 }, captures { 0 };
        void prepareCapture (std::uint32_t items) override
        {
            if (refuse)
            {
                ++refusals;
                throw std::bad_alloc();
            }
            ProductTestProcessor::prepareCapture (items);
            ++captures;
        }
    };
    struct Log final : juce::Logger
    {
        void logMessage (const juce::String& m) override { lines.add (m); }
        juce::StringArray lines;
    } log;
    RefusingProcessor p;
    auto e = std::make_unique<Editor> (p, &p.getSmartPanelOpenFlag());
    ASSERT_TRUE (pumpMessagesUntil ([&p] { return p.captures.load() >= 2; }, 20000)) << "the ticks read the curves";
    juce::Logger::setCurrentLogger (&log);
    p.refuse = true;
    const bool refused = pumpMessagesUntil ([&p] { return p.refusals.load() >= 3; }, 20000);
    juce::Logger::setCurrentLogger (nullptr);
    ASSERT_TRUE (refused);
    EXPECT_EQ (log.lines, juce::StringArray (p.getName() + ": " + Editor::kTickShortOfMemoryText));
    auto* banner = dynamic_cast<InfoBanner*> (e->getCurrentOverlay());
    ASSERT_NE (banner, nullptr);
    EXPECT_EQ (banner->text, Editor::kTickShortOfMemoryText);
    for (const float s : { 1.0f, 1.25f, 1.5f })
    {
        e->setUIScale (s);
        EXPECT_TRUE (saveArtefactPng (snapshot (*e), "tirnel-editor-tick-short-of-memory-" + scaleName (s) + ".png"));
    }

    p.refuse = false;
    const int before = p.captures.load();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return p.captures.load() > before; }, 20000)) << "the ticks went on";
}

// A click at the component's centre through the window, and what it posted.
void clickAndPump (juce::Component& c)
{
    clickThroughPeer (c);
    pumpMessagesQueuedSoFar();
}

// A smart operation that failed (for each reason its thread can give), then ran again: the failure's
// banner goes with the failure, whatever it said, and once applied the toolbar (undo first) is in
// reach. Pictured at each scale while the failure stands: the banner over the toolbar and the
// panel's reason.
TEST_F (TirnelEditorTest, AFailuresBannerGoesWhenTheSameOperationSucceedsAndIsApplied)
{
    auto p = makeLearningProcessor();
    learn (*p, pinkNoise (16), 4.0);
    auto e = std::make_unique<Editor> (*p, &p->getSmartPanelOpenFlag());
    const auto tickEditor = [&] (int n) {
        for (int i = 0; i < n; ++i)
        {
            p->flushAll();
            e->timerTick();
        }
    };
    tickEditor (5);
    e->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    e->setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e->getPeer() != nullptr && e->isShowing(); }, 15000));
    clickAndPump (e->smartOpsButton);
    ASSERT_TRUE (e->smartPanel.isVisible());

    auto& c = p->getLearnController();
    const auto choose = [&] {
        e->smartPanel.referenceMenuResult (SmartActionComponent::menuOperationBase + SmartOperation::GenerateStartingPoint);
        ASSERT_TRUE (pumpMessagesUntil ([&c] { return c.busy.load() == 0; }, 20000));
    };
    using Learn = VantrelTemplateLearnController;
    struct Case
    {
        const char* why; // as the learn controller hears it from the operation's thread
        const char* banner;
        const char* picture;
    };
    for (const auto& f : { Case { "out of memory", Learn::kShortOfMemoryForResultText, "" },
                           Case { WorkerThread::kThreadLimitToStart, Learn::kThreadLimitForResultText, "thread-limit-" },
                           Case { "a thread could not be started: Operation not permitted", Learn::kNoThreadForResultText,
                                  "no-thread-" } })
    {
        SCOPED_TRACE (f.banner);
        choose();
        c.operationFailed (juce::Result::fail (f.why));
        tickEditor (3);
        auto* banner = dynamic_cast<InfoBanner*> (e->getCurrentOverlay());
        ASSERT_NE (banner, nullptr);
        EXPECT_EQ (banner->text, f.banner);
        EXPECT_EQ (e->smartPanel.statusTitle.getText(), "NOTHING TO APPLY");
        for (const float s : { 1.0f, 1.25f, 1.5f })
        {
            e->setUIScale (s);
            tickEditor (2);
            EXPECT_TRUE (saveArtefactPng (snapshot (*e), "tirnel-editor-smart-failure-" + juce::String (f.picture) + scaleName (s) + ".png"));
        }
        e->setUIScale (1.0f);
        tickEditor (2);

        choose();
        ASSERT_EQ (c.getLastOperationFailure(), nullptr);
        tickEditor (3);
        EXPECT_EQ (e->getCurrentOverlay(), nullptr) << "the failure no longer stands";
    }
    clickAndPump (e->smartPanel.applyButton);
    tickEditor (3);
    EXPECT_FALSE (e->smartPanel.isVisible());
    EXPECT_EQ (e->getCurrentOverlay(), nullptr);
    EXPECT_TRUE (p->getStateManager().history.canUndo());
    EXPECT_EQ (e->getComponentAt (e->getLocalPoint (&e->undoButton, e->undoButton.getLocalBounds().getCentre())),
               &e->undoButton);
    e->removeFromDesktop();
}

TEST_F (TirnelEditorTest, AnUnknownScaleFallsBackToOne)
{
    auto e = open();
    e->setUIScale (1.3f);
    EXPECT_EQ (e->uiScale, 1.0f);
    EXPECT_EQ (e->toolbarHeight, 28);
    EXPECT_EQ (storedScale(), "1.00");
    e->setUIScale (1.5f);
    EXPECT_EQ (e->toolbarHeight, 42);
    EXPECT_EQ (storedScale(), "1.50");
    EXPECT_EQ (e->getBounds().getWidth(), 1245);
}

TEST_F (TirnelEditorTest, SizeRuleKeepsTheSizeAcrossCloseAndReopen)
{
    auto& state = processor.getStateParamElement();
    {
        auto e = open();
        e->setEditorSize (0, 0); // no request: the default, nothing stored
        EXPECT_EQ (e->getBounds().getWidth(), 830);
        EXPECT_FALSE (state.hasAttribute ("width"));

        e->setEditorSize (500, 300); // raised to the smallest resizable size, and kept
        EXPECT_EQ (e->getWidth(), 830);
        EXPECT_EQ (e->getHeight(), 454);
        EXPECT_EQ (state.getIntAttribute ("width"), 830);
        EXPECT_EQ (state.getIntAttribute ("height"), 454);

        e->setEditorSize (5000, 5000);
        EXPECT_EQ (e->getWidth(), 4096);
        EXPECT_EQ (e->getHeight(), 4096);

        e->setEditorSize (1000, 700);
        EXPECT_EQ (e->controlsContainer.getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));
        EXPECT_EQ (e->bypassButton.getX(), 1000 - 76);
        // Captions follow their controls to the new places.
        for (auto* label : e->captionLabels)
            EXPECT_EQ (label->getBounds(), layout::captionBounds (label->control->getBounds(), label->offsetX,
                                                                  label->offsetY, label->widthReduction, 1.0f));
    }
    auto again = open();
    EXPECT_EQ (again->getWidth(), 1000);
    EXPECT_EQ (again->getHeight(), 700);
}

TEST_F (TirnelEditorTest, TheCornerResizesAndTheDisplayOffSizeIsFixed)
{
    auto e = open();
    const auto corner = juce::Point<float> ((float) e->getWidth() - 25.0f, (float) e->getHeight() - 25.0f);
    // Inside the press square though outside the hover square.
    e->mouseMove (mouseEvent (*e, corner));
    EXPECT_FALSE (e->background.cornerHovered);
    e->mouseDown (mouseEvent (*e, corner, leftButton()));
    EXPECT_TRUE (e->cornerDragArmed);
    e->mouseDrag (mouseEvent (*e, corner + juce::Point<float> (40.0f, 30.0f), leftButton(), corner, 1, true));
    EXPECT_TRUE (e->background.resizing);
    e->mouseUp (mouseEvent (*e, corner + juce::Point<float> (40.0f, 30.0f), {}, corner, 1, true));
    EXPECT_FALSE (e->background.resizing);
    EXPECT_EQ (e->getWidth(), 870);
    EXPECT_EQ (e->getHeight(), 628);
    EXPECT_EQ (processor.getStateParamElement().getIntAttribute ("width"), 870);

    // Display off: the compact size, whatever the corner does; on again: the kept size.
    processor.set (analyzerMode, 4.0);
    tick (*e);
    EXPECT_EQ (e->getWidth(), 830);
    EXPECT_EQ (e->getHeight(), 264);
    const juce::Point<float> c2 ((float) e->getWidth() - 5.0f, (float) e->getHeight() - 5.0f);
    dragThrough (*e, c2, { c2 + juce::Point<float> (50.0f, 50.0f) });
    EXPECT_EQ (e->getHeight(), 264);
    processor.set (analyzerMode, 1.0);
    tick (*e);
    EXPECT_EQ (e->getWidth(), 870);
    EXPECT_EQ (e->getHeight(), 628);
}

TEST_F (TirnelEditorTest, AnEditorReopenedWithThePanelOpenShowsItAtTheWiderSize)
{
    const std::pair<float, juce::Point<int>> sizes[] = { { 1.0f, { 1213, 598 } }, { 1.25f, { 1517, 748 } },
                                                         { 1.5f, { 1820, 897 } } };
    for (auto [s, size] : sizes)
    {
        setScale (s);
        processor.getSmartPanelOpenFlag() = true;
        auto e = std::make_unique<Editor> (processor, &processor.getSmartPanelOpenFlag());
        EXPECT_TRUE (e->smartPanel.isVisible());
        EXPECT_TRUE (e->darknessLayer.isVisible());
        EXPECT_FALSE (processor.getStateManager().recordingEnabled.load());
        EXPECT_EQ (e->getWidth(), size.x) << s;
        EXPECT_EQ (e->getHeight(), size.y) << s;
        EXPECT_EQ (e->controlsContainer.getX(), roundScaled (383.0f * s));
        // The bypass button stays above the shade and takes clicks.
        EXPECT_GT (e->getIndexOfChildComponent (&e->bypassButton), e->getIndexOfChildComponent (&e->darknessLayer));
        e->setVisible (true);
        tick (*e, 5); // past the start-up curtain
        EXPECT_EQ (e->getComponentAt (e->bypassButton.getBounds().getCentre()), &e->bypassButton);
        EXPECT_TRUE (saveArtefactPng (snapshot (*e), "tirnel-editor-panel-open-" + scaleName (s) + ".png"));

        // Closing the panel restores the size and undo recording.
        e->smartActionComponentClosed();
        EXPECT_FALSE (e->smartPanel.isVisible());
        EXPECT_EQ (e->getWidth(), layout::sizesFor (s).standard.x);
        EXPECT_TRUE (processor.getStateManager().recordingEnabled.load());
    }
}

TEST_F (TirnelEditorTest, ADragOnAKnobWritesItsBandsParameter)
{
    selectOnlyBand (1);
    auto e = open();
    auto& knob = e->gainSliders[1];
    ASSERT_TRUE (knob.isVisible());
    const double before = processor.param (bandIndex (1, bandGain)).getValue();
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    dragThrough (knob, centre, { centre + juce::Point<float> (0.0f, -20.0f), centre + juce::Point<float> (0.0f, -60.0f) });
    processor.flushAll();
    EXPECT_GT (processor.param (bandIndex (1, bandGain)).getValue(), before);
    EXPECT_EQ (processor.param (bandIndex (0, bandGain)).getValue(), 0.0);

    // With several bands selected, the shown band's knob moves every selected band.
    processor.set (bandIndex (3, bandSelected), 1.0);
    tick (*e);
    const float third = processor.param (bandIndex (3, bandGain)).getNormalisedValue();
    const float second = processor.param (bandIndex (1, bandGain)).getNormalisedValue();
    dragThrough (knob, centre, { centre + juce::Point<float> (0.0f, 40.0f) });
    processor.flushAll();
    const float moved = processor.param (bandIndex (1, bandGain)).getNormalisedValue() - second;
    EXPECT_NE (moved, 0.0f);
    EXPECT_NEAR (processor.param (bandIndex (3, bandGain)).getNormalisedValue() - third, moved, 1.0e-6f);
}

TEST_F (TirnelEditorTest, ADragOnABandHandleMovesThatBand)
{
    // Band 3 alone on the display, at 1 kHz.
    for (int b = 0; b < numBands; ++b)
        processor.set (bandIndex (b, bandActive), b == 2 ? 1.0 : 0.0);
    processor.set (bandIndex (2, bandFreq), 1000.0);
    processor.set (bandIndex (2, bandGain), 0.0);
    auto e = open();
    auto& d = e->display;
    const auto from = d.getHandle (2).getBounds().getCentre().toFloat();
    dragThrough (d, from, { from + juce::Point<float> (30.0f, -20.0f), from + juce::Point<float> (60.0f, -40.0f) });
    processor.flushAll();
    EXPECT_GT (processor.param (bandIndex (2, bandFreq)).getValue(), 1000.0);
    EXPECT_GT (processor.param (bandIndex (2, bandGain)).getValue(), 0.0);
    // The handle follows at the next tick.
    tick (*e);
    EXPECT_NEAR (d.getHandle (2).getBounds().getCentreX(), from.x + 60.0f, 3.0f);
}

TEST_F (TirnelEditorTest, ManyEditorsComeAndGo)
{
    for (int i = 0; i < 12; ++i)
    {
        setScale (i % 3 == 0 ? 1.0f : i % 3 == 1 ? 1.25f : 1.5f);
        processor.getSmartPanelOpenFlag() = (i % 4 == 3);
        std::unique_ptr<juce::AudioProcessorEditor> e (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<Editor*> (e.get()), nullptr);
        EXPECT_TRUE (processor.isEditorOpen());
        pumpMessagesFor (5); // let a few posted ticks arrive
        processor.editorBeingDeleted (e.get());
        e.reset();
        EXPECT_FALSE (processor.isEditorOpen());
    }
}

TEST_F (TirnelEditorTest, PicturesOfTheWholeEditorAtEveryScale)
{
    for (float s : { 1.0f, 1.25f, 1.5f })
    {
        setScale (s);
        selectOnlyBand (0);
        processor.set (bandIndex (0, bandGain), 4.5);
        processor.set (bandIndex (1, bandActive), 1.0);
        processor.set (bandIndex (1, bandGain), -3.0);
        processor.set (bandIndex (0, bandDynActive), 1.0);
        processor.set (hpActive, 1.0);
        processor.set (hpFreq, 40.0);
        auto e = open();
        tick (*e, 3);
        EXPECT_TRUE (saveArtefactPng (snapshot (*e), "tirnel-editor-" + scaleName (s) + ".png"));

        // The wide-band panel with no band selected.
        selectOnlyBand (-1);
        tick (*e, 2);
        EXPECT_TRUE (e->gainSliderW.isVisible());
        EXPECT_FALSE (e->gainSliders[0].isVisible());
        EXPECT_TRUE (saveArtefactPng (snapshot (*e), "tirnel-editor-wide-" + scaleName (s) + ".png"));
    }
}
} // namespace

namespace tirnel_editor_tests
{
// Room past what the editor takes at 384 kHz (some 35 MB) and past what it asks to find before
// it begins (48 MB).
constexpr int kAmpleEditorRoomMegabytes = 128;

// Each case runs in a child process short of memory or of threads.
class TirnelEditorShortOfMemoryTest : public TirnelEditorTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        if (kAddressSpaceIsShadowed)
            GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
        TirnelEditorTest::SetUp();
        GTEST_FLAG_SET (death_test_style, "threadsafe");
    }
};

// An editor whose tick thread cannot be made would never lift its curtain: it is not made.
TEST_F (TirnelEditorShortOfMemoryTest, AnEditorWithoutItsTickThreadIsNotMade)
{
    EXPECT_EXIT (
        {
            limitAddressSpace (std::size_t (1) << 30);
            denyNewThreads (true);
            std::unique_ptr<juce::AudioProcessorEditor> e (processor.createEditorIfNeeded());
            // Its thread's stack found no room: said as memory, not as the limit on threads.
            const char* why = processor.whyNoEditor();
            std::_Exit (e == nullptr && ! processor.isEditorOpen() && why != nullptr
                                && std::string (why) == "its thread could not be started (not enough memory)"
                            ? 0
                            : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

// A smart operation chosen in the editor's panel that runs short of memory on the learn thread gives
// no result, and the editor says why in its banner (pictured at 1.0 and 1.5). Exit 0: said; 2: the
// operation did not run short; 3: no banner, or another text.
TEST_F (TirnelEditorShortOfMemoryTest, ASmartOperationShortOfMemorySaysSoInTheBanner)
{
    // The child's threads all take their memory from one pool, as on a full machine: a thread's own
    // malloc arena holds room reserved in advance, which the address-space limit does not reach.
    const char* tunables = std::getenv ("GLIBC_TUNABLES");
    const std::string savedTunables = tunables != nullptr ? tunables : "";
    ::setenv ("GLIBC_TUNABLES", "glibc.malloc.arena_max=1", 1);
    EXPECT_EXIT (
        {
            auto p = makeLearningProcessor();
            learn (*p, pinkNoise (16), 4.0);
            auto e = std::make_unique<Editor> (*p, &p->getSmartPanelOpenFlag());
            const auto tickEditor = [&] {
                for (int i = 0; i < 5; ++i)
                {
                    p->flushAll();
                    e->timerTick();
                }
            };
            tickEditor();
            e->openSmartPanel();
            auto& c = p->getLearnController();
            const auto choose = [&] (int operation) {
                e->smartPanel.referenceMenuResult (SmartActionComponent::menuOperationBase + operation);
                // Waits without the message loop, whose work could meet the shortage too.
                while (c.busy.load() != 0)
                    juce::Thread::sleep (1);
            };
            // The learn thread is started while there is room for it.
            choose (SmartOperation::AutoHpLp);
            {
                // The operation's scratch (cores and curves of some kilobytes) finds no room.
                const NoBlockOf shortage (std::size_t (4) << 10);
                choose (SmartOperation::GenerateStartingPoint);
            }
            if (! c.didLastResultRunShortOfMemory())
                std::_Exit (2);
            tickEditor();
            auto* banner = dynamic_cast<InfoBanner*> (e->getCurrentOverlay());
            if (banner == nullptr || banner->text != VantrelTemplateLearnController::kShortOfMemoryForResultText)
                std::_Exit (3);
            // The user closes the banner and tries again: the second failure is said too.
            e->closeCurrentOverlay();
            tickEditor();
            if (e->getCurrentOverlay() != nullptr)
                std::_Exit (4);
            {
                const NoBlockOf shortage (std::size_t (4) << 10);
                choose (SmartOperation::GenerateStartingPoint);
            }
            tickEditor();
            banner = dynamic_cast<InfoBanner*> (e->getCurrentOverlay());
            if (! c.didLastResultRunShortOfMemory() || banner == nullptr
                || banner->text != VantrelTemplateLearnController::kShortOfMemoryForResultText)
                std::_Exit (5);
            for (const float scale : { 1.0f, 1.5f })
            {
                e->setUIScale (scale);
                saveArtefactPng (snapshot (*e), "tirnel-editor-smart-memory-banner-" + scaleName (scale) + ".png");
            }
            e.reset();
            std::_Exit (0);
        },
        ::testing::ExitedWithCode (0), "");
    if (tunables != nullptr)
        ::setenv ("GLIBC_TUNABLES", savedTunables.c_str(), 1);
    else
        ::unsetenv ("GLIBC_TUNABLES");
}

// With this much room left (megabytes) after a preparation at 384 kHz, the editor and the analyser
// it reads first are made, or the editor is not made and the processor says why; never a throw.
// With ample room (the last row) it must be made.
TEST_P (TirnelEditorShortOfMemoryTest, AnEditorThatDoesNotFitIsNotMade)
{
    const bool ampleRoom = GetParam() >= kAmpleEditorRoomMegabytes;
    EXPECT_EXIT (
        {
            processor.prepareToPlay (384000.0, 512);
            limitAddressSpace (std::size_t (GetParam()) << 20);
            std::unique_ptr<juce::AudioProcessorEditor> e (processor.createEditorIfNeeded());
            const bool made = e != nullptr;
            const bool consistent = made == processor.isEditorOpen();
            if (made)
            {
                processor.editorBeingDeleted (e.get());
                e.reset();
            }
            std::_Exit (consistent ? (made ? 0 : 1) : 3);
        },
        [ampleRoom] (int status) {
            return WIFEXITED (status) && (WEXITSTATUS (status) == 0 || (WEXITSTATUS (status) == 1 && ! ampleRoom));
        },
        "");
}

INSTANTIATE_TEST_SUITE_P (HeadroomMegabytes, TirnelEditorShortOfMemoryTest,
                          ::testing::Values (0, 2, 8, 32, kAmpleEditorRoomMegabytes));
} // namespace tirnel_editor_tests
} // namespace vantrel::test
