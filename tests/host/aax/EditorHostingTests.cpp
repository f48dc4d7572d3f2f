// The plug-in window through the stand-in host: the GUI object made by the registered procedure
// shows the processor's own editor in the host's view, the host view follows the editor's size (or
// the editor returns when the host refuses), clicks, highlights and modifier keys pass between them,
// and a closed window's editor is gone so that reopening makes a new one.
#include "tests/host/aax/WrapperTestSupport.h"

#include "framework/processor/VantrelAudioProcessor.h"
#include "framework/processor/VantrelAudioProcessorParameter.h"
#include "gui/framework/BetterSlider.h"
#include "tests/gui/framework/GuiTestSupport.h"
#include "host/aax/wrapper/JuceAAXGUI.h"
#include "tools/aaxhost/StandInView.h"

#include <thread>
#include <typeinfo>

namespace vantrel::test
{
namespace
{
using namespace AAXClasses;

class EditorHostingTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        instance = insertInstance();
        ASSERT_NE (instance, nullptr);
        hostWindow.setSize (1200, 900);
    }

    JuceAAX_GUI& guiOf (aaxhost::HostedView& view) { return *dynamic_cast<JuceAAX_GUI*> (view.object()); }

    std::unique_ptr<aaxhost::HostedInstance> instance;
    juce::Component hostWindow; // stands in for the host's native view
    const void* createGUI = vantrel::aax::productProcedures().createGUI;
};

TEST_F (EditorHostingTest, TheHostsViewShowsTheProcessorsOwnEditor)
{
    auto& processor = wrapperOf (*instance).getPluginInstance();
    aaxhost::HostedView view (createGUI, instance->session(), nativeViewType, &hostWindow);
    ASSERT_TRUE (view.isOpen());
    EXPECT_EQ (view.initialiseResult, AAX_SUCCESS);

    ASSERT_EQ (hostWindow.getNumChildComponents(), 1);
    auto* wrapper = hostWindow.getChildComponent (0);
    ASSERT_EQ (wrapper->getNumChildComponents(), 1);
    auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (wrapper->getChildComponent (0));
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor, processor.getActiveEditor());
    // Whatever editor the processor makes is the one shown.
    std::unique_ptr<juce::AudioProcessorEditor> fresh (processor.createEditor());
    ASSERT_NE (fresh, nullptr);
    const auto& made = *fresh;
    EXPECT_EQ (typeid (*editor), typeid (made));
    fresh.reset();

    AAX_Point size;
    EXPECT_EQ (view.object()->viewSize (&size), AAX_SUCCESS);
    EXPECT_EQ (size.horizontal, float (editor->getWidth()));
    EXPECT_EQ (size.vertical, float (editor->getHeight()));

    // What the host shows, kept with the build's test artefacts.
    const auto image = hostWindow.createComponentSnapshot (wrapper->getBounds());
    const auto png = juce::File::getCurrentWorkingDirectory().getChildFile ("aax-hosted-editor.png");
    png.deleteFile();
    juce::FileOutputStream out (png);
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

    view.close();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_EQ (hostWindow.getNumChildComponents(), 0);
}

TEST_F (EditorHostingTest, TheHostViewFollowsTheEditorOrTheEditorReturns)
{
    aaxhost::HostedView view (createGUI, instance->session(), nativeViewType, &hostWindow);
    auto* editor = guiOf (view).getEditor();
    ASSERT_NE (editor, nullptr);
    const auto original = editor->getBounds();

    editor->setSize (original.getWidth() + 40, original.getHeight() + 20);
    ASSERT_FALSE (view.container().sizeRequests.empty());
    EXPECT_EQ (view.container().sizeRequests.back().horizontal, float (original.getWidth() + 40));
    EXPECT_EQ (view.container().sizeRequests.back().vertical, float (original.getHeight() + 20));
    EXPECT_EQ (guiOf (view).getWrapperComponent()->getWidth(), original.getWidth() + 40);

    view.container().acceptsResize = false;
    editor->setSize (original.getWidth() + 200, original.getHeight() + 100);
    EXPECT_EQ (editor->getWidth(), original.getWidth() + 40);
    EXPECT_EQ (editor->getHeight(), original.getHeight() + 20);
    EXPECT_EQ (guiOf (view).getWrapperComponent()->getWidth(), original.getWidth() + 40);
}

TEST_F (EditorHostingTest, ReopeningMakesANewEditorAndViewSizeNeedsContents)
{
    auto& processor = wrapperOf (*instance).getPluginInstance();
    {
        aaxhost::HostedView first (createGUI, instance->session(), nativeViewType, &hostWindow);
        EXPECT_NE (processor.getActiveEditor(), nullptr);
    }
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    aaxhost::HostedView second (createGUI, instance->session(), nativeViewType, &hostWindow);
    EXPECT_NE (processor.getActiveEditor(), nullptr);
    EXPECT_EQ (guiOf (second).getEditor(), processor.getActiveEditor());

    // A GUI object the host has not initialised has no contents to measure.
    auto* bare = reinterpret_cast<AAX_IACFEffectGUI* (*) ()> (const_cast<void*> (createGUI))();
    bare->AddRef();
    AAX_Point size;
    EXPECT_EQ (bare->viewSize (&size), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (bare->initialise (nullptr), AAX_ERROR_NOT_INITIALIZED);
    bare->Release();
}

TEST_F (EditorHostingTest, HighlightsClicksAndModifierKeys)
{
    aaxhost::HostedView view (createGUI, instance->session(), nativeViewType, &hostWindow);
    auto& gui = guiOf (view);
    EXPECT_EQ (highlightColour (0), juce::Colour (0xFFFF0000));
    EXPECT_EQ (highlightColour (3), juce::Colour (0xFFFFFF00));
    EXPECT_EQ (highlightColour (7), juce::Colour (0xFF000000));
    EXPECT_EQ (view.object()->setControlHighlight ("3", 1, 7), AAX_SUCCESS);
    EXPECT_EQ (view.object()->setControlHighlight ("no such id", 1, 0), AAX_SUCCESS);

    view.container().modifierBits = 0xFFu;
    EXPECT_EQ (gui.modifierKeysFromHost(), 5);
    view.container().modifierBits = 2u;
    EXPECT_EQ (gui.modifierKeysFromHost(), 0);

    // A click on something the editor maps to no parameter is not the host's business.
    auto* editor = gui.getEditor();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  editor, editor, juce::Time(), {}, juce::Time(), 1, false);
    gui.getWrapperComponent()->mouseDown (event);
    EXPECT_EQ (editor->getControlParameterIndex (*editor), -1);
    EXPECT_TRUE (view.container().clicks.empty());
}
// A host window whose peer takes modifier-key providers.
struct PeerWindow : juce::Component, aaxhost::StandInViewPeer
{
};

TEST_F (EditorHostingTest, TheHostWindowAsksTheOpenViewForTheHostsModifierKeys)
{
    PeerWindow window;
    window.setSize (1200, 900);
    {
        aaxhost::HostedView view (createGUI, instance->session(), nativeViewType, &window);
        ASSERT_EQ (window.modifierKeyProvider(), static_cast<ModifierKeyProvider*> (&guiOf (view)));
        // Only shift (1) and alt (4) come through; command (8), ctrl (2) and the rest the host keeps.
        const std::pair<std::uint32_t, int> cases[] = { { 0u, 0 }, { 1u, 1 }, { 2u, 0 }, { 4u, 4 }, { 5u, 5 }, { 8u, 0 }, { 0xFFFFFFFFu, 5 } };
        for (const auto& [bits, flags] : cases)
        {
            view.container().modifierBits = bits;
            EXPECT_EQ (window.hostModifierKeys(), flags) << bits;
        }
        view.close();
        EXPECT_EQ (window.modifierKeyProvider(), nullptr);
        EXPECT_EQ (window.hostModifierKeys(), 0);
    }
    {
        // A window destroyed without being closed first takes its provider away too.
        aaxhost::HostedView view (createGUI, instance->session(), nativeViewType, &window);
        EXPECT_NE (window.modifierKeyProvider(), nullptr);
    }
    EXPECT_EQ (window.modifierKeyProvider(), nullptr);

    // A view of another type is never attached, so nothing is registered with it.
    aaxhost::HostedView other (createGUI, instance->session(), nativeViewType + 1, &window);
    EXPECT_EQ (window.modifierKeyProvider(), nullptr);
    EXPECT_EQ (window.getNumChildComponents(), 0);
}

TEST_F (EditorHostingTest, EveryControlsClickReachesItsOwnHostParameter)
{
    aaxhost::HostedView view (createGUI, instance->session(), nativeViewType, &hostWindow);
    auto& gui = guiOf (view);
    auto* editor = gui.getEditor();
    ASSERT_NE (editor, nullptr);
    auto& wrapper = wrapperOf (*instance);
    view.container().modifierBits = 1u;

    std::vector<juce::Component*> all { editor };
    for (size_t i = 0; i < all.size(); ++i)
        for (auto* child : all[i]->getChildren())
            all.push_back (child);
    int controls = 0;
    for (auto* c : all)
    {
        const int index = editor->getControlParameterIndex (*c);
        if (index < 0)
            continue;
        ++controls;
        view.container().clicks.clear();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                      0.0f, c, c, juce::Time(), {}, juce::Time(), 1, false);
        gui.getWrapperComponent()->mouseDown (event);
        gui.getWrapperComponent()->mouseDrag (event);
        gui.getWrapperComponent()->mouseUp (event);
        ASSERT_EQ (view.container().clicks.size(), 3u) << c->getName() << " (" << index << ")";
        // The identifier the host heard names the very parameter the control is bound to.
        const auto heard = view.container().clicks[0];
        const auto id = heard.substr (5, heard.find (' ', 5) - 5);
        auto* adapter = dynamic_cast<VantrelAudioProcessorParameter*> (wrapper.parameterForId (id.c_str()));
        ASSERT_NE (adapter, nullptr) << heard;
        EXPECT_EQ (adapter->getProductParameterIndex(), index) << c->getName() << " sent " << heard;
        EXPECT_EQ (view.container().clicks[0], "down " + id + " (modifiers 1)");
        EXPECT_EQ (view.container().clicks[1], "drag " + id + " (modifiers 1)");
        EXPECT_EQ (view.container().clicks[2], "up " + id + " (modifiers 1)");
    }
    EXPECT_GE (controls, 66);
}

// The editor's first knob that stands for a host parameter.
BetterSlider* firstHostKnob (juce::Component& editor, const JuceAAX_Processor& wrapper)
{
    std::vector<juce::Component*> all { &editor };
    for (size_t i = 0; i < all.size(); ++i)
        for (auto* child : all[i]->getChildren())
            all.push_back (child);
    for (auto* c : all)
        if (auto* s = dynamic_cast<BetterSlider*> (c); s != nullptr && s->isEnabled()
                                                       && s->getSliderStyle() == juce::Slider::RotaryVerticalDrag
                                                       && wrapper.hostIdForEditorIndex (s->index) != nullptr)
            return s;
    return nullptr;
}

// A left-button event on the knob, dy pixels above or below its centre, where the press began.
juce::MouseEvent onKnob (BetterSlider& knob, float dy, bool dragged)
{
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre.translated (0.0f, dy),
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob,
                             &knob, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1, dragged);
}

TEST_F (EditorHostingTest, AControlDraggedInTheEditorIsNotOvertakenByTheProcessorsValueWhileTheHostEchoesLate)
{
    aaxhost::HostedView view (createGUI, instance->session(), nativeViewType, &hostWindow);
    auto* editor = guiOf (view).getEditor();
    ASSERT_NE (editor, nullptr);
    auto& wrapper = wrapperOf (*instance);
    auto& host = instance->host();
    host.deferEchoes = true;
    auto* slider = firstHostKnob (*editor, wrapper);
    ASSERT_NE (slider, nullptr);
    const std::string id = wrapper.hostIdForEditorIndex (slider->index)->toStdString();
    const double before = instance->session().normalised (id);

    // The host plays on its audio thread, and its message loop runs the delivery ticks after.
    const auto input = noiseSignal (2, 256, 5);
    const auto playAndRunTicks = [&] {
        std::thread ([&] {
            juce::AudioBuffer<float> out (2, 256);
            const float* ins[] = { input.getReadPointer (0), input.getReadPointer (1) };
            float* outs[] = { out.getWritePointer (0), out.getWritePointer (1) };
            for (int block = 0; block < 2; ++block)
                instance->process (ins, outs, 256);
        }).join();
        EXPECT_TRUE (pumpMessagesPast (3 * deliveryIntervalMs));
    };
    // A drag whose values the host hears late.
    const auto at = [&] (float dy, bool dragged) { return onKnob (*slider, dy, dragged); };
    const auto heardBefore = host.automation.size();
    slider->mouseDown (at (0.0f, false));
    for (float dy : { -20.0f, -40.0f, -60.0f })
    {
        slider->mouseDrag (at (dy, true));
        playAndRunTicks();
    }
    slider->mouseUp (at (-60.0f, true));
    ASSERT_NE (instance->session().normalised (id), before) << "the drag moved nothing";

    std::vector<std::string> heard;
    for (size_t i = heardBefore; i < host.automation.size(); ++i)
        if (host.automation[i].id == id)
            heard.push_back (host.automation[i].kind);
    ASSERT_FALSE (heard.empty());
    EXPECT_EQ (heard.front(), "touch");
    EXPECT_EQ (std::count (heard.begin(), heard.end(), "current"), 0) << "heard during the drag";

    // Once the gesture is over, the host's value follows the processor's again.
    const auto follows = [&] {
        AAX_IParameter* p = nullptr;
        instance->session().parameters()->findParameter (id.c_str(), &p);
        return p != nullptr && float (p->normalisedValue()) == float (instance->session().normalised (id));
    };
    host.deferEchoes = false;
    host.deliverEchoes();
    playAndRunTicks();
    EXPECT_TRUE (follows());

    // A gesture begun off the message thread and ended on it leaves no mark behind either: a value
    // the processor takes afterwards without a word still reaches the host.
    auto* adapter = wrapper.parameterForId (id.c_str());
    std::thread ([adapter] { adapter->beginChangeGesture(); }).join();
    EXPECT_TRUE (pumpMessagesPast (3 * deliveryIntervalMs));
    adapter->endChangeGesture();
    auto& processor = dynamic_cast<VantrelAudioProcessor&> (wrapper.getPluginInstance());
    processor.applyHostValue (slider->index, 0.25f);
    playAndRunTicks();
    EXPECT_TRUE (follows());
}
TEST_F (EditorHostingTest, AWindowClosedInTheMiddleOfADragEndsTheGestureForTheHost)
{
    aaxhost::HostedView view (createGUI, instance->session(), nativeViewType, &hostWindow);
    auto* editor = guiOf (view).getEditor();
    ASSERT_NE (editor, nullptr);
    auto& wrapper = wrapperOf (*instance);
    auto* knob = firstHostKnob (*editor, wrapper);
    ASSERT_NE (knob, nullptr);
    const std::string id = wrapper.hostIdForEditorIndex (knob->index)->toStdString();
    const auto heardBefore = instance->host().automation.size();
    knob->mouseDown (onKnob (*knob, 0.0f, false));
    knob->mouseDrag (onKnob (*knob, -30.0f, true));
    view.close();

    // Every touch the host heard has its release (each value the drag set comes with a pair).
    int touches = 0, releases = 0;
    for (size_t i = heardBefore; i < instance->host().automation.size(); ++i)
        if (const auto& event = instance->host().automation[i]; event.id == id)
        {
            touches += event.kind == "touch" ? 1 : 0;
            releases += event.kind == "release" ? 1 : 0;
        }
    EXPECT_GE (touches, 2);
    EXPECT_EQ (releases, touches);
}
} // namespace
} // namespace vantrel::test
