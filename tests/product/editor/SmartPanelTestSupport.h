// The smart-operations panel's test fixture: a product processor prepared for learning, a
// temporary application-data folder, a desktop stand-in that answers file choosers, a controller
// whose learn state a test sets, and the editor's side of opening the panel.
#pragma once

#include "product/editor/SmartActionComponent.h"

#include "product/processor/TemplateLearnController.h"
#include "tests/analysis/LearnTestSupport.h"
#include "tests/gui/framework/GuiTestSupport.h"
#include "tests/gui/overlays/OverlayTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
inline namespace smartpanel
{
struct PanelSize
{
    float scale;
    int width, height;
};
// The panel's size beside the editor at each scale.
const PanelSize kSizes[] = { { 1.0f, 383, 598 }, { 1.25f, 479, 748 }, { 1.5f, 575, 897 } };

struct ClosedCounter : SmartActionComponent::Listener
{
    void smartActionComponentClosed() override { ++closed; }
    int closed = 0;
};

inline std::vector<double> parameterValues (StateManager& sm)
{
    std::vector<double> v;
    for (int i = 0; i < sm.getNumParameters(); ++i)
        v.push_back (sm.getParameter (i).getValue());
    return v;
}

// A controller whose learn state the tests set.
struct StagedController : VantrelTemplateLearnController
{
    explicit StagedController (VantrelAudioProcessor* owner)
        : VantrelTemplateLearnController (owner, [] (VantrelAudioProcessor&) { return false; })
    {
    }
    bool isLearning() override { return learningNow; }
    bool hasLearnedData() override { return learned; }
    bool isInputTooLow() override { return tooLow; }
    bool isNoAudio() override { return noAudioNow; }
    bool isLowVariance() override { return lowVarianceNow; }
    bool hasReference() override { return referenceNow; }
    int getAnalyzerProgress() override { return progress; }
    bool isAnalyzerFinished() override { return finished; }
    bool finishAnalyzer (bool) override { return false; }
    void updateSignalStatistics (int) override {}
    juce::StringArray getOtherInstanceNames() override { return others; }
    void getLastShortTermCurve (double* out) override
    {
        for (int i = 0; i < getNumCurvePoints(); ++i)
            out[i] = -20.0;
    }
    void getContentFrequencyRange (double& low, double& high) override
    {
        low = 40.0;
        high = 16000.0;
    }

    bool learningNow = false, learned = false, tooLow = false, noAudioNow = false, lowVarianceNow = false,
         referenceNow = false, finished = false;
    int progress = -1;
    juce::StringArray others;
};

class SmartPanelTest : public AppDataTest
{
protected:
    SmartPanelTest()
    {
        processor = makeLearningProcessor();
        SmartActionComponent::lastReferenceDirectory() = appData.folder();
    }

    std::unique_ptr<SmartActionComponent> makePanel (float scale = 1.0f, LearnController* c = nullptr)
    {
        auto* controller = c != nullptr ? static_cast<VantrelTemplateLearnController*> (c) : &processor->getLearnController();
        auto panel = std::make_unique<SmartActionComponent> (*controller, processor->getStateManager());
        for (const auto& size : kSizes)
            if (size.scale == scale)
            {
                panel->setScale (scale);
                panel->setBounds (0, 0, size.width, size.height);
            }
        return panel;
    }

    // The editor's side of opening the panel.
    void open (SmartActionComponent& panel)
    {
        processor->getSmartPanelOpenFlag() = true;
        panel.panelOpened();
    }

    void waitIdle()
    {
        auto& c = processor->getLearnController();
        ASSERT_TRUE (pumpMessagesUntil ([&c] { return c.busy.load() == 0; }, 20000));
    }

    void chooseOperation (SmartActionComponent& panel, int operation)
    {
        panel.referenceMenuResult (SmartActionComponent::menuOperationBase + operation);
    }

    void learnPink (double seconds = 4.0) { learn (*processor, pinkNoise (16), seconds); }

    // A panel opened on learned pink noise, previewing a starting point, with `closed` listening:
    // the values and the undo text from before it opened.
    struct Preview
    {
        std::vector<double> original;
        juce::String undoBefore;
        std::unique_ptr<SmartActionComponent> panel;
    };
    Preview openPreviewingAStartingPoint (ClosedCounter& closed)
    {
        learnPink();
        auto& sm = processor->getStateManager();
        Preview p { parameterValues (sm), sm.getUndoText(), makePanel() };
        p.panel->addListener (&closed);
        open (*p.panel);
        chooseOperation (*p.panel, SmartOperation::GenerateStartingPoint);
        waitIdle();
        EXPECT_NE (parameterValues (sm), p.original);
        return p;
    }

    std::unique_ptr<ProductTestProcessor> processor;
    RecordingDesktop desktop;
};

} // namespace smartpanel
} // namespace vantrel::test
