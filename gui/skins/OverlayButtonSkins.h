// The text-only skins of the overlays: bare embossed button captions, tab-like toggles and labels,
// and the overlays' large title.
#pragma once

#include "gui/skins/ScalableLookAndFeel.h"

namespace vantrel
{
class LookAndFeelOverlayButton : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelOverlayButton();
    ~LookAndFeelOverlayButton() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    // SemiBold 14 × scale.
    virtual juce::Font getButtonFont();
};

class LookAndFeelBigLabel : public juce::ScalableLookAndFeel
{
public:
    ~LookAndFeelBigLabel() override = default;

    void drawLabel (juce::Graphics&, juce::Label&) override;
};
} // namespace vantrel
