// The small widgets of the smart-operations panel: the learn buttons, which also report right
// clicks; the busy spinner; the coloured squares beside the panel's captions; and the dotted range
// markers laid over the panel's plot.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel
{
class LearnButton : public juce::TextButton
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void learnButtonRightClicked (LearnButton* button) = 0;
    };

    LearnButton() = default;
    ~LearnButton() override;

    void addRightClickListener (Listener* l) { rightClickListeners.addIfNotAlreadyThere (l); }
    void removeRightClickListener (Listener* l) { rightClickListeners.removeFirstMatchingValue (l); }

    // A left click is an ordinary click; a right click goes to the right-click listeners only and
    // any other button does nothing. JUCE's buttons click on every mouse button, so the press is
    // sorted out before the button sees it.
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

protected:
    void clicked (const juce::ModifierKeys& modifiers) override;

private:
    void notifyRightClick();

    juce::Array<Listener*> rightClickListeners;
    bool otherButtonDown = false;
};

// Two squares running round a square path while an operation is being computed.
class Spinner : public juce::Component, public juce::Timer
{
public:
    static constexpr float kStep = 0.18849556f; // 0.06 pi per tick: one turn in about 1.33 s at 40 ms
    static constexpr float kTwoPi = 6.2831855f;

    Spinner() = default;
    ~Spinner() override { stopTimer(); }

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void timerCallback() override;

    // The angle after one tick from a, kept within 0 .. 2 pi.
    static float advance (float a) noexcept;

    juce::Colour colour { 0xffcc0066 };
    float angle = 0.0f;
};

// A filled square in the colour of the curve its caption names; half transparent while disabled.
class SmartActionMarker : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
    void resized() override {}

    juce::Colour colour { 0xffffffff };
};

// A vertical dotted line that fades toward the top and bottom; the two markers of a range use
// opposite dash phases so that their dots interleave where they meet.
class SmartActionDisplayMarker : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
    void resized() override {}

    int dashPhase = 0;
};
} // namespace vantrel
