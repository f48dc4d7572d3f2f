// The product editor's side of the curve display: writing the handles' changed fields to the
// parameters, reverting a band from the current preset, the range requests, the display menu, and
// copying the parameters into the display's handle state (done by the editor's tick every tick).
#pragma once

#include "product/editor/TirnelDisplay.h"

#include <functional>

namespace vantrel
{
class StateManager;
class VantrelAudioProcessor;

// Menu ids of the display menu.
namespace DisplayMenuIds
{
enum : int
{
    sourceInput = 1001, sourceOutput, sourceSidechain, sourceOff,
    timingFast = 2001, timingNormal, timingOriginal,
    fftRange48 = 3001, fftRange96,
    eqRange12 = 4001, eqRange24,
    showReference = 5001,
    resetSize = 7000
};
}

juce::PopupMenu buildDisplayMenu (const StateManager&, bool referenceShown);

// Copies the parameters the display shows into its handle state without raising changed flags.
void mirrorParametersIntoDisplay (const StateManager&, TirnelDisplay&);

class DisplayParameterWriter : public TirnelDisplay::Listener
{
public:
    explicit DisplayParameterWriter (VantrelAudioProcessor&);

    void handlesChanged (TirnelDisplay&) override;
    void revertBand (int handleIndex) override;
    void showDisplayMenu (TirnelDisplay&, const juce::MouseEvent&) override;
    void eqRangeChanged (TirnelDisplay&, int newIndex) override;
    void fftRangeChanged (TirnelDisplay&, int newIndex) override;

    // The editor shows the built menu with its own context items after it.
    std::function<void (juce::PopupMenu, const juce::MouseEvent&)> showMenu;
    bool referenceShown = false;

private:
    void write (std::int32_t index, float position);
    VantrelAudioProcessor& processor;
};
} // namespace vantrel
