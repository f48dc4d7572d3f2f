// The parameter-bound slider on the test processor's parameters, driven by simulated mouse, wheel
// and key events: binding, snapping, wheel steps, drags, text entry, the reset value, and the road a
// change takes to the parameter and the host (as the editor wires it).
#include "gui/framework/BetterSlider.h"
#include "gui/framework/RotaryVUSlider.h"
#include "gui/skins/CustomLabelSliderSkins.h"
#include "tests/framework/processor/TestProcessor.h"
#include "tests/support/TestEnvironment.h"
#include "tests/gui/framework/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
// What the editor does with its sliders: values to the processor, drags as host gestures.
struct EditorRoad : juce::Slider::Listener
{
    // Keeps a reference, so the processor must outlive this listener.
    explicit EditorRoad (VantrelAudioProcessor& p) : processor (p) {}
    void sliderValueChanged (juce::Slider* s) override
    {
        // Attach this listener to BetterSlider objects only: the cast result is used unchecked,
        // and the slider's index decides which parameter is written.
        auto* b = dynamic_cast<BetterSlider*> (s);
        processor.setParameterFromEditor (b->index, (float) s->getValue());
        ++changes;
    }
    void sliderDragStarted (juce::Slider* s) override
    {
        const int i = dynamic_cast<BetterSlider*> (s)->index;
        // The host's gesture opens first and the state manager's second; sliderDragEnded closes
        // them in the opposite order, so one lies inside the other.
        processor.beginHostParameterGesture (i);
        processor.getStateManager().beginParameterGesture (i);
        // A running total, so tests compare it before and after an event.
        ++gestures;
    }
    void sliderDragEnded (juce::Slider* s) override
    {
        const int i = dynamic_cast<BetterSlider*> (s)->index;
        processor.getStateManager().endParameterGesture (i);
        processor.endHostParameterGesture (i);
    }
    VantrelAudioProcessor& processor;
    int changes = 0, gestures = 0;
};

// Fixture with one slider bound to gain and wired through EditorRoad, so that an event sent to the
// slider can be followed to the parameter and on to the recording host. Gain runs from -18 to +18
// dB, while slider values are positions from 0 to 1 within that range.
class SliderTest : public AppDataTest
{
protected:
    SliderTest()
    {
        processor.addListener (&host);
        // As positions these are 1/6, 1/3, 1/2, 2/3 and 5/6. None lies at 0 or 1, so the tests can
        // tell the outermost snap values from the ends of the range.
        gain().setSnapList (std::make_shared<SnapList> (SnapList { -12.0, -6.0, 0.0, 6.0, 12.0 }));
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 20);
        // 200 pixels cover the whole range, so a drag of 50 pixels is worth 0.25.
        slider.setMouseDragSensitivity (200);
        // The text box takes 20 of the 90 pixels of height; the point (35, 30) used by the mouse
        // events lies on the knob above it.
        slider.setSize (70, 90);
        slider.addListener (&road);
        bind (TestParams::gain);
    }
    // The recording listener is declared after the processor and so is destroyed before it. Taking
    // it off here keeps the processor from holding a dead pointer.
    ~SliderTest() override { processor.removeListener (&host); }

    Parameter& param (int i) { return processor.getStateManager().getParameter (i); }
    Parameter& gain() { return param (TestParams::gain); }
    void bind (int i) { slider.bindParameter (&param (i), i); }
    // Position of a gain in dB: pos (6.0) is 24 / 36 = 0.667 and pos (-12.0) is 6 / 36 = 0.167.
    static double pos (double dB) { return (dB + 18.0) / 36.0; }

    // Hands the event straight to the slider's handler, so no window is needed. Just the vertical
    // delta can be set; 0 stands for a purely horizontal turn.
    void wheelOnce (float deltaY, int mods = 0, bool smooth = false, bool reversed = false)
    {
        slider.mouseWheelMove (mouseEvent (slider, { 35.0f, 30.0f }, juce::ModifierKeys (mods)), wheel (deltaY, smooth, reversed));
    }

    // Members are destroyed from the bottom up: the slider goes before the road it reports to, and
    // the road before the processor it refers to.
    TestProcessor processor;
    RecordingListener host;
    EditorRoad road { processor };
    BetterSlider slider { "gain" };
};
} // namespace

TEST_F (SliderTest, BindingReadsRangeStepsValueAndResetValue)
{
    struct Case
    {
        int index;
        double interval;
        bool editable;
    };
    // Gain is continuous, bypass has two positions and mode has three (0, 0.5 and 1), hence the
    // intervals 0, 1 and 0.5.
    const Case cases[] = { { TestParams::gain, 0.0, true }, { TestParams::bypass, 1.0, false }, { TestParams::mode, 0.5, false } };
    for (const auto& c : cases)
    {
        BetterSlider s;
        // Starts read-only, so the editable box expected for gain has to come from bindParameter.
        s.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 70, 20);
        auto& p = param (c.index);
        s.bindParameter (&p, c.index);
        EXPECT_EQ (s.parameter, &p);
        EXPECT_EQ (s.index, c.index);
        EXPECT_DOUBLE_EQ (s.getInterval(), c.interval) << c.index;
        EXPECT_FLOAT_EQ ((float) s.getValue(), p.getNormalisedValue()) << c.index;
        EXPECT_FLOAT_EQ ((float) s.getDoubleClickReturnValue(), p.valueToNormalised (p.getDefault())) << c.index;
        EXPECT_EQ (s.isTextBoxEditable(), c.editable) << c.index;
        EXPECT_DOUBLE_EQ (s.wheelStep, (double) p.getNormalisedStep (true)) << c.index;
    }
    // Half a dB out of 36. The division is done in float and then widened because the comparison
    // is exact; a quotient computed in double would differ in the last digits.
    EXPECT_DOUBLE_EQ (slider.wheelStep, (double) (0.5f / 36.0f));

    gain().setLimitedRange (1, -12.0, 12.0, 0.0);
    // Bound again so that the slider takes up the new limits: -12 and 12 dB lie at 6 / 36 = 0.167
    // and 30 / 36 = 0.833, and the ruler gets the same pair.
    bind (TestParams::gain);
    EXPECT_NEAR (slider.getMinimum(), pos (-12.0), 1e-6);
    EXPECT_NEAR (slider.getMaximum(), pos (12.0), 1e-6);
    EXPECT_NEAR (slider.ruler.rangeLow, pos (-12.0), 1e-6);
    EXPECT_NEAR (slider.ruler.rangeHigh, pos (12.0), 1e-6);

    // An inverted parameter: the range runs from its upper limit's position to its lower limit's.
    auto& inv = param (TestParams::inverted);
    inv.setLimitedRange (1, 6.0, 24.0, 12.0);
    BetterSlider s;
    s.bindParameter (&inv, TestParams::inverted);
    // A higher value has a lower position here, so 24 gives the minimum and 6 the maximum. Taken
    // in plain order, the minimum would exceed the maximum.
    EXPECT_NEAR (s.getMinimum(), inv.valueToNormalised (24.0), 1e-6);
    EXPECT_NEAR (s.getMaximum(), inv.valueToNormalised (6.0), 1e-6);
}

TEST_F (SliderTest, WheelSteps)
{
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;
    const double step = 0.5 / 36.0;
    struct Case
    {
        const char* what;
        int index;
        double start;
        float deltaY;
        int mods;
        bool smooth, reversed, incrementFlag;
        double expected;
    };
    // Start and expected are positions. A trackpad delta of 0.1 counts as 2.56 steps, so 0.5
    // becomes about 0.536. With ctrl the value goes to the next snap value in the direction of the
    // turn: from 1 dB that is 6 dB upwards and 0 dB downwards. Beyond the last snap value nothing
    // follows, so 12 dB stays although the range goes on to 18. The increment flag swaps the two
    // behaviours, snapping without ctrl and stepping with it.
    const Case cases[] = {
        { "one notch up", TestParams::gain, 0.5, 1.0f, 0, false, false, false, 0.5 + step },
        { "one notch down", TestParams::gain, 0.5, -1.0f, 0, false, false, false, 0.5 - step },
        { "shift: a tenth", TestParams::gain, 0.5, 1.0f, shift, false, false, false, 0.5 + step * 0.1 },
        { "trackpad 0.1", TestParams::gain, 0.5, 0.1f, 0, true, false, false, 0.5 + 2.56 * step },
        { "reversed", TestParams::gain, 0.5, 1.0f, 0, false, true, false, 0.5 - step },
        { "clamped at the top", TestParams::gain, 1.0, 1.0f, 0, false, false, false, 1.0 },
        { "switch toggles", TestParams::bypass, 0.0, 1.0f, 0, false, false, false, 1.0 },
        { "switch ignores the trackpad", TestParams::bypass, 0.0, 1.0f, 0, true, false, false, 0.0 },
        { "ctrl: next snap value up", TestParams::gain, pos (0.0), 1.0f, ctrl, false, false, false, pos (6.0) },
        { "ctrl: next snap value down", TestParams::gain, pos (0.0), -1.0f, ctrl, false, false, false, pos (-6.0) },
        { "ctrl: from between to the one above", TestParams::gain, pos (1.0), 1.0f, ctrl, false, false, false, pos (6.0) },
        { "ctrl: from between to the one below", TestParams::gain, pos (1.0), -1.0f, ctrl, false, false, false, pos (0.0) },
        { "ctrl: stays on the last", TestParams::gain, pos (12.0), 1.0f, ctrl, false, false, false, pos (12.0) },
        { "ctrl: from the very top down to the last", TestParams::gain, 1.0, -1.0f, ctrl, false, false, false, pos (12.0) },
        { "ctrl: stays on the first", TestParams::gain, pos (-12.0), -1.0f, ctrl, false, false, false, pos (-12.0) },
        { "increment flag: snaps without ctrl", TestParams::gain, pos (0.0), 1.0f, 0, false, false, true, pos (6.0) },
        { "increment flag: continuous with ctrl", TestParams::gain, 0.5, 1.0f, ctrl, false, false, true, 0.5 + step },
        { "horizontal only: nothing", TestParams::gain, 0.5, 0.0f, 0, false, false, false, 0.5 },
    };
    for (const auto& c : cases)
    {
        // The table moves between parameters, so each case binds anew. Binding loads the
        // parameter's value, which is why the start value is set afterwards.
        bind (c.index);
        slider.incrementFlag = c.incrementFlag;
        slider.setValue (c.start, juce::dontSendNotification);
        const int gesturesBefore = road.gestures;
        wheelOnce (c.deltaY, c.mods, c.smooth, c.reversed);
        EXPECT_NEAR (slider.getValue(), c.expected, 1e-6) << c.what;
        // A vertical turn makes one gesture even when the value cannot move, as at the top of the
        // range or on a switch that ignores the trackpad. A delta of 0 makes none.
        EXPECT_EQ (road.gestures - gesturesBefore, c.deltaY != 0.0f ? 1 : 0) << c.what;
    }
}

TEST_F (SliderTest, AWheelNotchIsOneGestureThatReachesTheParameterAndTheHost)
{
    wheelOnce (1.0f);
    wheelOnce (1.0f);
    EXPECT_NEAR (gain().getValue(), 1.0, 1e-4);
    // The first gesture ends before the second begins: a notch does not hold its gesture open for
    // the next one.
    const std::vector<std::string> expected { "begin 0", "end 0", "begin 0", "end 0" };
    EXPECT_EQ (host.gestures, expected);
    // Two notches of 0.5 dB took the gain from 0 to 1.0. One undo goes back to 0.5 and not to 0,
    // so each notch is an undo step of its own.
    ASSERT_TRUE (processor.getStateManager().undo());
    EXPECT_NEAR (gain().getValue(), 0.5, 1e-4);
}

TEST_F (SliderTest, DragsMoveLinearlySnapWithTheModifierAndVelocityModeIsFiner)
{
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
    struct Case
    {
        const char* what;
        int mods;
        bool incrementFlag, velocity;
        float dy;
        double expected; // < 0: only "finer than linear" is checked
    };
    // Upward movement is negative in y and raises the value: 50 / 200 adds 0.25 to the start of
    // 0.5. A snapping drag of 23 pixels reaches 0.615, which is nearer to 6 dB at 0.667 than to 0
    // dB at 0.5. One of 98 pixels reaches 0.99, nearer to the end of the range than to 12 dB at
    // 0.833, so the end itself counts as a target.
    const Case cases[] = {
        { "linear: 50 of 200 pixels", 0, false, false, -50.0f, 0.75 },
        { "linear down", 0, false, false, 20.0f, 0.4 },
        { "ctrl lands on a snap value", ctrl, false, false, -23.0f, pos (6.0) },
        { "ctrl near the top lands on 1", ctrl, false, false, -98.0f, 1.0 },
        { "increment flag snaps without ctrl", 0, true, false, -23.0f, pos (6.0) },
        { "increment flag: ctrl drags freely", ctrl, true, false, -23.0f, 0.5 + 23.0 / 200.0 },
        { "velocity mode: finer", 0, false, true, -50.0f, -1.0 },
    };
    for (const auto& c : cases)
    {
        // Set silently, so the parameter keeps the value of the previous case until the drag
        // writes it. That gives the comparison with the parameter at the end of the loop its
        // meaning.
        slider.setValue (0.5, juce::dontSendNotification);
        slider.incrementFlag = c.incrementFlag;
        slider.setVelocityBasedMode (c.velocity);
        // The last argument stops JUCE from swapping velocity mode on and off with a modifier key,
        // which leaves ctrl free for snapping.
        slider.setVelocityModeParameters (0.2, 1, 0.0, false);
        // The drag goes halfway first and then to the full distance, so a result must not depend
        // on a single large movement.
        std::initializer_list<juce::Point<float>> steps { { 35.0f, 30.0f + c.dy / 2.0f }, { 35.0f, 30.0f + c.dy } };
        dragThrough (slider, { 35.0f, 30.0f }, steps, c.mods);
        if (c.expected >= 0.0)
            EXPECT_NEAR (slider.getValue(), c.expected, 1e-5) << c.what;
        else
        {
            // The value must have moved, yet by less than the 0.25 a linear drag of the same 50
            // pixels gives.
            EXPECT_GT (slider.getValue(), 0.5) << c.what;
            EXPECT_LT (slider.getValue(), 0.75) << c.what;
        }
        EXPECT_FALSE (slider.mouseButtonDown) << c.what;
        EXPECT_NEAR (gain().getNormalisedValue(), slider.getValue(), 1e-6) << c.what;
    }
}

TEST_F (SliderTest, DoubleClickAndAltClickReturnToTheResetValue)
{
    slider.setValue (0.9);
    slider.mouseDoubleClick (mouseEvent (slider, { 35.0f, 30.0f }, leftButton(), {}, 2));
    EXPECT_NEAR (slider.getValue(), 0.5, 1e-6);
    // Moved away again, so the alt-click cannot pass on the value the double-click left behind.
    slider.setValue (0.2);
    slider.mouseDown (mouseEvent (slider, { 35.0f, 30.0f }, leftButton (juce::ModifierKeys::altModifier)));
    slider.mouseUp (mouseEvent (slider, { 35.0f, 30.0f }, juce::ModifierKeys (juce::ModifierKeys::altModifier)));
    EXPECT_NEAR (slider.getValue(), 0.5, 1e-6);
    EXPECT_NEAR (gain().getValue(), 0.0, 1e-4);
}

TEST_F (SliderTest, TextEntryThroughTheTextBox)
{
    // Types text as a user would: opens the editor of the slider's text box, replaces its content
    // key by key and confirms with return. The ASSERT inside leaves just the lambda, which must
    // return void for it.
    const auto type = [] (BetterSlider& s, const juce::String& text)
    {
        s.showTextBox();
        // The editor belongs to the label inside the slider and exists only while the text is
        // being edited, so it is looked up after showTextBox.
        juce::TextEditor* editor = nullptr;
        for (auto* child : s.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                editor = label->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        // The box still holds the formatted old value; with it selected, the first key replaces it
        // instead of adding to it.
        editor->selectAll();
        for (auto ch : text)
            editor->keyPressed (juce::KeyPress (ch, {}, ch));
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessagesFor (30); // the editor posts its return key
    };
    EXPECT_EQ (slider.getTextFromValue (0.5), "0.0 dB");
    // Typed text is in the parameter's unit, not a position: 6 means 6 dB and puts the slider at
    // 24 / 36.
    type (slider, "6");
    EXPECT_NEAR (slider.getValue(), pos (6.0), 1e-6);
    EXPECT_NEAR (gain().getValue(), 6.0, 1e-4);
    // A decimal comma and a trailing unit are accepted.
    type (slider, "-3,5 dB");
    EXPECT_NEAR (gain().getValue(), -3.5, 1e-4);
    // Text without a number leaves the last value, -3.5, in place.
    type (slider, "loud");
    EXPECT_NEAR (gain().getValue(), -3.5, 1e-4);

    // With no parameter bound there is nothing to convert with: the value is shown as a plain
    // number, and typed text leaves it at 0.25.
    BetterSlider unbound;
    unbound.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 20);
    unbound.setTextBoxIsEditable (true);
    unbound.setRange (0.0, 1.0);
    unbound.setValue (0.25);
    EXPECT_EQ (unbound.getTextFromValue (0.25), "0.25");
    type (unbound, "0.75");
    EXPECT_DOUBLE_EQ (unbound.getValue(), 0.25);
}

TEST_F (SliderTest, ScreenshotOfKnobsWithRulersAndDots)
{
    LookAndFeelBigSlider bigLook;
    LookAndFeelSmallSlider smallLook;
    juce::Component panel;
    panel.setSize (420, 150);
    struct Knob
    {
        int index, x, size, ticks;
        bool dot;
        float marker;
    };
    const Knob knobs[] = { { TestParams::gain, 10, 90, 48, false, 0.5f }, { TestParams::frequency, 120, 90, 42, true, -1.0f },
                           { TestParams::q, 230, 70, 36, false, -1.0f }, { TestParams::mode, 320, 70, 36, false, -1.0f } };
    std::vector<std::unique_ptr<BetterSlider>> sliders;
    for (const auto& k : knobs)
    {
        auto s = std::make_unique<BetterSlider>();
        // Knobs above 80 pixels get the big look, here the two of 90. The cast gives both branches
        // one pointer type.
        s->setLookAndFeel (k.size > 80 ? (juce::LookAndFeel*) &bigLook : &smallLook);
        s->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s->setTextBoxStyle (juce::Slider::TextBoxBelow, false, k.size, 20);
        s->bindParameter (&param (k.index), k.index);
        s->showDot = k.dot;
        // Black with alpha 0x78, or 120 of 255, which covers what lies below by about 47 percent.
        s->dotColour = juce::Colour (0x78000000u);
        s->ruler.tickCount = k.ticks;
        s->ruler.markerValue = k.marker;
        // The extra 20 pixels are the text box, which leaves a square for the knob.
        s->setBounds (k.x, 20, k.size, k.size + 20);
        // The ruler is a member of the slider but a child of the panel, so it is added, placed and
        // ordered separately. It covers the knob's square without the text box and lies behind the
        // sliders.
        panel.addAndMakeVisible (s->ruler);
        panel.addAndMakeVisible (*s);
        s->ruler.setBounds (s->getBounds().withHeight (k.size));
        s->ruler.toBack();
        // After the move s is empty, so the setup has to be finished by this point.
        sliders.push_back (std::move (s));
    }
    sliders[0]->setValue (pos (7.5));
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff33383du));
        panel.paintEntireComponent (g, true);
    }
    saveArtefactPng (image, "BetterSlider_knobs.png");

    // The dot darkens the knob's face.
    auto& dotted = *sliders[1];
    // In the slider's own coordinates, on its 90 pixel face.
    const juce::Point<int> centre (44, 35);
    const auto withDot = snapshot (dotted).getPixelAt (centre.x, centre.y);
    dotted.showDot = false;
    dotted.repaint();
    const auto without = snapshot (dotted).getPixelAt (centre.x, centre.y);
    // The margin of 0.05 keeps a rounding difference from passing as a dot.
    EXPECT_LT (withDot.getBrightness(), without.getBrightness() - 0.05f);
    // The looks are locals of this test; the sliders let go of them before they are destroyed.
    for (auto& s : sliders)
        s->setLookAndFeel (nullptr);
}
} // namespace vantrel::test
