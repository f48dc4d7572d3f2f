// The product editor worked through the window host as a user works it: every action a script
// sends enters through the window (pointer, buttons, modifiers, wheel, keys), so what these tests
// see is what a hand on the mouse would see. A/B while linked, EL BYPASS dimming the display, help
// bubbles and dialogs in screenshots, menus by path, the choice boxes' lists, double-, right- and
// modifier-clicks, keys after a click, and Stop/Play preparing the processor again.
#include "tools/host/HostSession.h"

#include "framework/processor/ParamManager.h"
#include "framework/processor/StateManager.h"
#include "gui/framework/DynamicHelpOverlay.h"
#include "product/editor/TirnelEditor.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/TirnelProcessor.h"
#include "tests/gui/framework/WidgetTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>

namespace vantrel::host
{
namespace
{
using namespace ProductParams;
using Editor = VantrelTirnelXEAudioProcessorEditor;

// Counts how often a host prepared it.
class CountingProcessor final : public VantrelTirnelXEAudioProcessor
{
public:
    void prepareToPlay (double rate, int block) override
    {
        prepares.fetch_add (1);
        VantrelTirnelXEAudioProcessor::prepareToPlay (rate, block);
    }
    std::atomic<int> prepares { 0 };
};

class EditorWorkflowTest : public test::AppDataTest
{
protected:
    void SetUp() override
    {
        shots = test::artefactFolder().getChildFile ("editor-workflow");
        shots.createDirectory();
        HostOptions o;
        o.useDevice = false;
        o.screenshotDir = shots.getFullPathName();
        session = std::make_unique<HostSession> (o, out, err, [this] {
            auto p = std::make_unique<CountingProcessor>();
            counting = p.get();
            return std::unique_ptr<juce::AudioProcessor> (std::move (p));
        });
        const auto started = session->start();
        ASSERT_TRUE (started.wasOk()) << started.getErrorMessage();
        // The window takes the focus and the editor shows before anything is clicked (the first
        // script waits for both: a click on the start-up curtain reaches nothing).
        ASSERT_TRUE (run ("wait 0\n")) << err.str();
        ASSERT_FALSE (editor().isCurtainShown());
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (session != nullptr)
            session->shutdown();
    }

    // Runs script lines through the session's timer, as a script file's; true when every action worked.
    bool run (const std::string& text)
    {
        const auto parsed = parseHostScript (text);
        EXPECT_TRUE (parsed.ok()) << parsed.error;
        session->runScript (parsed.actions);
        const bool ended = test::pumpMessagesUntil ([this] { return ! session->isScriptRunning() || session->isFinished(); },
                                                    40000);
        return ended && ! session->isFinished() && err.str().empty();
    }

    bool until (const std::function<bool()>& condition) { return test::pumpMessagesUntil (condition, 20000); }

    Editor& editor() { return *dynamic_cast<Editor*> (session->getEditor()); }
    StateManager& states() { return counting->getStateManager(); }
    Parameter& parameter (std::int32_t i) { return states().getParameter (i); }

    // Script coordinates (the editor as shown) of a component's centre.
    std::string centreOf (juce::Component& c)
    {
        const auto p = editor().getLocalPoint (&c, c.getLocalBounds().getCentre());
        return std::to_string (p.x) + " " + std::to_string (p.y);
    }

    juce::Image screenshot (const juce::String& name)
    {
        EXPECT_TRUE (run ("screenshot " + name.toStdString() + "\n")) << err.str();
        return juce::ImageFileFormat::loadFrom (shots.getChildFile (name));
    }

    juce::File shots;
    std::ostringstream out, err;
    std::unique_ptr<HostSession> session;
    CountingProcessor* counting = nullptr;
};

TEST_F (EditorWorkflowTest, TheABSwitchWaitsUntilTheFirstCopyUnlinksAAndB)
{
    auto& pm = *states().paramManager;
    ASSERT_TRUE (pm.abLinked.load());
    // Linked: the switch is off, so a click on it does nothing.
    EXPECT_FALSE (editor().stateAButton.isEnabled());
    ASSERT_TRUE (run ("click " + centreOf (editor().stateAButton) + "\n")) << err.str();
    EXPECT_FALSE (pm.bSelected.load()); // a click is handled while it is delivered

    ASSERT_TRUE (run ("click \"A > B\"\nclick \"State A\"\n")) << err.str();
    EXPECT_FALSE (pm.abLinked.load());
    EXPECT_TRUE (pm.bSelected.load());
    ASSERT_FALSE (parameter (hpActive).getBoolValue());
    ASSERT_TRUE (run ("click HP\n")) << err.str();
    EXPECT_TRUE (until ([&] { return parameter (hpActive).getBoolValue(); })) << "an edit in B";
    ASSERT_TRUE (run ("click \"State B\"\n")) << err.str();
    EXPECT_FALSE (pm.bSelected.load());
    EXPECT_TRUE (until ([&] { return ! parameter (hpActive).getBoolValue(); })) << "A kept its own setting";
    ASSERT_TRUE (run ("click \"State A\"\n")) << err.str();
    EXPECT_TRUE (until ([&] { return parameter (hpActive).getBoolValue(); })) << "and B its own";
}

TEST_F (EditorWorkflowTest, ElBypassDimsTheCurvesTheGainReductionFillAndTheAnalyser)
{
    // Two bands with dynamics (a gain-reduction fill between the curves) and the output analyser.
    ASSERT_TRUE (run ("click presetBox\nmenu \"2 Band Dyn\"\nclick OUT\n")) << err.str();
    auto& d = editor().display;
    ASSERT_TRUE (until ([&] { return d.analyserLayer.isVisible() && d.responseLayer.isVisible(); }));
    // The analyser shows the demo's level (it rises over a few frames from silence).
    const auto& spectrum = editor().displayData.spectrum;
    ASSERT_TRUE (until ([&] { return *std::max_element (spectrum.begin(), spectrum.end()) > -30.0; }));

    // Pixels of the display in the response curve's own colour: many at full brightness.
    const auto stroke = d.responseLayer.strokeColour;
    const auto area = editor().getLocalArea (&d, d.getLocalBounds());
    const auto curvePixels = [&] (const juce::Image& shot) {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = shot.getPixelAt (x, y);
                n += std::abs (c.getRed() - stroke.getRed()) + std::abs (c.getGreen() - stroke.getGreen())
                             + std::abs (c.getBlue() - stroke.getBlue()) < 40 ? 1 : 0;
            }
        return n;
    };
    const auto brightness = [&] (const juce::Image& shot) {
        double sum = 0.0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += shot.getPixelAt (x, y).getPerceivedBrightness();
        return sum / (double) (area.getWidth() * area.getHeight());
    };

    const auto active = screenshot ("bypass-active.png");
    ASSERT_TRUE (run ("click \"EL BYPASS\"\n")) << err.str();
    // Screenshots paint the editor afresh: no need to wait for the screen to catch up.
    ASSERT_TRUE (until ([&] { return parameter (bypass).getBoolValue() && d.responseLayer.dimmed; }));
    const auto dimmed = screenshot ("bypass-dimmed.png");
    ASSERT_TRUE (run ("click \"EL BYPASS\"\n")) << err.str();
    ASSERT_TRUE (until ([&] { return ! d.responseLayer.dimmed; }));
    // The analyser and the gain-reduction fill follow the live signal: let them rise again before
    // the picture is compared with the dimmed one.
    ASSERT_TRUE (until ([&] { return *std::max_element (spectrum.begin(), spectrum.end()) > -30.0; }));
    const auto again = screenshot ("bypass-active-again.png");

    EXPECT_GT (curvePixels (active), 200);
    EXPECT_EQ (curvePixels (dimmed), 0) << "no curve pixel keeps its full colour";
    EXPECT_GT (curvePixels (again), 200);
    EXPECT_LT (brightness (dimmed), 0.8 * brightness (active));
    EXPECT_LT (brightness (dimmed), 0.8 * brightness (again)) << "the full colours come back";
}

TEST_F (EditorWorkflowTest, HoverInHelpModeShowsTheBubbleAndScreenshotsIncludeIt)
{
    ASSERT_TRUE (run ("click helpButton\nhover \"EL BYPASS\"\n")) << err.str();
    DynamicHelpTip* tip = nullptr;
    ASSERT_TRUE (until ([&] {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* t = dynamic_cast<DynamicHelpTip*> (desktop.getComponent (i)); t != nullptr && t->isShowing())
                tip = t;
        return tip != nullptr && tip->title.isNotEmpty();
    }));
    EXPECT_EQ (tip->title, "Equal Loudness Bypass");
    // The bubble is a window of its own reaching past the editor's right edge: the screenshot
    // grows to hold it.
    const auto shot = screenshot ("help-bubble.png");
    EXPECT_GT (shot.getWidth(), editor().getWidth());
    EXPECT_EQ (shot.getHeight(), editor().getHeight());
}

TEST_F (EditorWorkflowTest, ScreenshotsIncludeTheDialogsTheEditorOpens)
{
    const auto before = screenshot ("before-settings.png");
    ASSERT_TRUE (run ("click settingsButton\n")) << err.str();
    juce::Component* dialog = nullptr;
    ASSERT_TRUE (until ([&] {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* w = dynamic_cast<juce::DocumentWindow*> (desktop.getComponent (i));
                w != nullptr && w != session->getWindow() && w->isShowing())
                dialog = w;
        return dialog != nullptr;
    }));
    const auto with = screenshot ("settings-dialog.png");
    // Where the dialog lies over the editor the screenshot shows the dialog, not the editor.
    const auto origin = session->getEditor()->getScreenPosition();
    const auto over = dialog->getScreenBounds().getIntersection (session->getEditor()->getScreenBounds()) - origin;
    ASSERT_FALSE (over.isEmpty());
    int differing = 0;
    for (int y = over.getY(); y < over.getBottom(); y += 4)
        for (int x = over.getX(); x < over.getRight(); x += 4)
            differing += with.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, (over.getWidth() / 4) * (over.getHeight() / 4) / 2);
    dynamic_cast<juce::DocumentWindow*> (dialog)->closeButtonPressed();
}

TEST_F (EditorWorkflowTest, MenusAreChosenByTheirPathWhenTwoItemsShareAText)
{
    ASSERT_TRUE (run ("right-click display\nmenu \"EQ Filter Magnitude > Range > -/+ 24 dB\"\n")) << err.str();
    ASSERT_TRUE (until ([&] { return parameter (displayEqRange).getIntValue() == 1; }));
    EXPECT_EQ (parameter (displayFftRange).getIntValue(), 0);
    ASSERT_TRUE (run ("right-click display\nmenu \"Analyzer > Range > 96 dB\"\n")) << err.str();
    ASSERT_TRUE (until ([&] { return parameter (displayFftRange).getIntValue() == 1; }));
    EXPECT_EQ (parameter (displayEqRange).getIntValue(), 1);

    // A wrong step names what the menu it looked in offers. It fails at its first try once the menu
    // is open: the wait for what never shows is not the test's.
    ASSERT_TRUE (run ("right-click display\n")) << err.str();
    ASSERT_TRUE (until ([] { return test::findOpenMenuWindow() != nullptr; }));
    session->setShowTimeout (0.0);
    EXPECT_FALSE (run ("menu \"Analyzer > Range > 12 dB\"\n"));
    EXPECT_NE (err.str().find ("\"Analyzer > Range\" has no item \"12 dB\" (it has: 48 dB, 96 dB)"), std::string::npos)
        << err.str();
}

TEST_F (EditorWorkflowTest, ClicksOpenTheChoiceBoxesLists)
{
    struct Case
    {
        const char* box;
        const char* item;
        std::int32_t parameter;
        int index;
    };
    const Case cases[] = { { "channelsCombo", "Dual Mono", channels, 6 },
                           { "hpSlopeSlider", "120dB/oct", hpType, 7 },
                           { "lpSlopeSlider", "6dB/oct", lpType, 0 } };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (run (std::string ("click ") + c.box + "\n")) << err.str();
        EXPECT_TRUE (until ([] { return test::findOpenMenuWindow() != nullptr; })) << c.box << ": its list opens";
        ASSERT_TRUE (run (std::string ("menu \"") + c.item + "\"\n")) << c.box << ": " << err.str();
        // The choice reaches the box by message when the list's window goes: the script waits for it.
        EXPECT_EQ (test::findOpenMenuWindow(), nullptr) << c.box;
        EXPECT_TRUE (until ([&] { return parameter (c.parameter).getIntValue() == c.index; })) << c.box;
    }
    ASSERT_TRUE (run ("click presetBox\n")) << err.str();
    EXPECT_TRUE (until ([] { return test::findOpenMenuWindow() != nullptr; }));
    ASSERT_TRUE (run ("menu \"2 Band Dyn\"\n")) << err.str();
    EXPECT_TRUE (until ([&] { return editor().presetBox.getText() == "2 Band Dyn"; }));
}

TEST_F (EditorWorkflowTest, DoubleRightAndModifierClicksReachTheControlsAsAHandsDo)
{
    auto& d = editor().display;
    ASSERT_TRUE (parameter (bandIndex (0, bandActive)).getBoolValue());
    // A double click on a band's handle switches the band off.
    ASSERT_TRUE (run ("double-click " + centreOf (d.getHandle (0)) + "\n")) << err.str();
    EXPECT_TRUE (until ([&] { return ! parameter (bandIndex (0, bandActive)).getBoolValue(); }));

    // A right click on a handle steps the band's shape.
    const int shape = parameter (bandIndex (1, bandType)).getIntValue();
    ASSERT_TRUE (run ("right-click " + centreOf (d.getHandle (1)) + "\n")) << err.str();
    EXPECT_TRUE (until ([&] { return parameter (bandIndex (1, bandType)).getIntValue() == (shape + 1) % 3; }));
    EXPECT_EQ (test::findOpenMenuWindow(), nullptr) << "on a handle the right click opens no menu";

    // The wheel over a knob turns it; alt-click returns it to its default.
    const float gain = parameter (outputGain).getNormalisedValue();
    ASSERT_TRUE (run ("wheel " + centreOf (editor().outGainSlider) + " 1\n")) << err.str();
    EXPECT_TRUE (until ([&] { return parameter (outputGain).getNormalisedValue() != gain; }));
    ASSERT_TRUE (run ("alt+click outGainSlider\n")) << err.str();
    EXPECT_TRUE (until ([&] { return parameter (outputGain).getNormalisedValue() == gain; }));
}

TEST_F (EditorWorkflowTest, ARightClickOnAButtonOpensTheEditorsMenuAndSwitchesNothing)
{
    auto& bandOn = editor().bandActiveButtons[0];
    ASSERT_TRUE (bandOn.isShowing());
    struct Case
    {
        std::string target;
        std::int32_t parameter;
    };
    const Case cases[] = { { "\"EL BYPASS\"", bypass }, { centreOf (bandOn), bandIndex (0, bandActive) }, { "HP", hpActive } };
    const auto menuHasItem = [] (const juce::String& text) {
        if (auto* window = test::findOpenMenuWindow())
            for (auto* item : window->getChildren())
                if (auto* h = item->getAccessibilityHandler(); h != nullptr && h->getTitle() == text)
                    return true;
        return false;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        const float before = parameter (c.parameter).getNormalisedValue();
        ASSERT_TRUE (run ("right-click " + c.target + "\n")) << err.str();
        EXPECT_TRUE (until ([&] { return menuHasItem ("Share State..."); })) << "the editor's context menu opens";
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (until ([] { return test::findOpenMenuWindow() == nullptr; }));
        // A click would have switched it by now: the script's click is handled while it is delivered.
        EXPECT_EQ (parameter (c.parameter).getNormalisedValue(), before);
    }
    // The left button still operates them.
    ASSERT_TRUE (run ("click HP\n")) << err.str();
    EXPECT_TRUE (until ([&] { return parameter (hpActive).getBoolValue(); }));
}

TEST_F (EditorWorkflowTest, KeysReachWhatTheClickFocused)
{
    juce::SystemClipboard::copyTextToClipboard ("nothing yet");
    // A click on the display (which takes no focus itself) leaves the focus with the editor, whose
    // Ctrl+C copies the state.
    ASSERT_TRUE (run ("click " + centreOf (editor().display) + "\nkey c ctrl\n")) << err.str();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_NE (focused, nullptr);
    EXPECT_TRUE (focused == &editor() || editor().isParentOf (focused));
    EXPECT_TRUE (until ([] { return juce::SystemClipboard::getTextFromClipboard().startsWith ("<ZELTirnelXE"); }))
        << juce::SystemClipboard::getTextFromClipboard();
}

TEST_F (EditorWorkflowTest, StopAndPlayPrepareTheProcessorAgainAsAHostDoes)
{
    const int before = counting->prepares.load();
    ASSERT_TRUE (run ("stop\nplay\n")) << err.str();
    EXPECT_EQ (counting->prepares.load(), before + 1);
    ASSERT_TRUE (run ("play\n")) << err.str();
    EXPECT_EQ (counting->prepares.load(), before + 1) << "play while playing changes nothing";
    EXPECT_TRUE (until ([this] { return session->getAudio()->getBlocksProcessed() > 10; })) << "and it plays on";
}
} // namespace
} // namespace vantrel::host
