/*
 * Carries values between the plugin's parameters and the curve display in both directions.
 * mirrorParametersIntoDisplay copies parameters into the per-handle state, and
 * DisplayParameterWriter sends back what the display has marked as changed, as normalised
 * positions. Both use parametersOf for the fields that travel both ways, so a field maps to the
 * same parameter in either direction. The mirror leaves the changed flags alone, which keeps a
 * copied value from being written back as if it were an edit.
 */
#include "product/editor/DisplayParameters.h"

#include "framework/processor/StateManager.h"
#include "framework/processor/VantrelAudioProcessor.h"
#include "product/processor/ProductParameterTable.h"

namespace vantrel
{
using namespace ProductParams;

namespace
{
// Numbers the items from firstId in list order and ticks the one whose offset equals the
// zero-based ticked value. With firstId 2001 and ticked 1, the second item gets id 2002 and the
// tick; a value outside the list ticks nothing. The names must stay in the order of both the menu
// ids and the parameter's values.
juce::PopupMenu choices (std::initializer_list<const char*> names, int firstId, int ticked)
{
    juce::PopupMenu menu;
    int id = firstId;
    for (auto* name : names)
    {
        menu.addItem (id, name, true, id - firstId == ticked);
        ++id;
    }
    return menu;
}

// Handle index -> parameter of each field, -1 where the handle has none.
struct HandleParameters
{
    std::int32_t selected, active, frequency, gain, q, type;
};

// Any index that is neither a band nor one of the two filter handles falls through to wideGain
// alone, so h has to be a valid handle. Callers test each field for -1 before using it.
HandleParameters parametersOf (int h)
{
    if (h < numBands)
        return { bandIndex (h, bandSelected), bandIndex (h, bandActive), bandIndex (h, bandFreq),
                 bandIndex (h, bandGain), bandIndex (h, bandQ), bandIndex (h, bandType) };
    if (h == TirnelDisplay::hpHandle)
        return { hpSelected, hpActive, hpFreq, -1, -1, hpType };
    if (h == TirnelDisplay::lpHandle)
        return { lpSelected, lpActive, lpFreq, -1, -1, lpType };
    return { -1, -1, -1, wideGain, -1, -1 };
}
} // namespace

// The ticks are read from the parameters during the call, so a menu kept for later would show old
// choices.
juce::PopupMenu buildDisplayMenu (const StateManager& sm, bool referenceShown)
{
    const auto index = [&sm] (std::int32_t p) { return sm.getParameter (p).getIntValue(); };
    juce::PopupMenu menu;
    menu.addSectionHeader ("Analyzer");
    menu.addSubMenu ("Source", choices ({ "Input", "Output", "Sidechain", "Off" }, DisplayMenuIds::sourceInput, index (analyzerMode)));
    menu.addSubMenu ("Timing", choices ({ "Fast", "Normal", "Original" }, DisplayMenuIds::timingFast, index (analyzerSpeed)));
    menu.addSubMenu ("Range", choices ({ "48 dB", "96 dB" }, DisplayMenuIds::fftRange48, index (displayFftRange)));
    menu.addSeparator();
    menu.addSectionHeader ("EQ Filter Magnitude");
    menu.addSubMenu ("Range", choices ({ "-/+ 12 dB", "-/+ 24 dB" }, DisplayMenuIds::eqRange12, index (displayEqRange)));
    menu.addSeparator();
    menu.addItem (DisplayMenuIds::showReference, "Show Smart Ops Reference Curve", true, referenceShown);
    menu.addSeparator();
    menu.addItem (DisplayMenuIds::resetSize, "Reset Plugin Size To Default", true, false);
    menu.addSeparator();
    return menu;
}

// Frequency, gain, Q and ratio are stored as normalised positions, while type and dynamics mode
// are stored as integer choices; handlesChanged relies on that difference. A field the handle has
// no parameter for keeps its previous value.
void mirrorParametersIntoDisplay (const StateManager& sm, TirnelDisplay& display)
{
    auto& st = display.state;
    const auto position = [&sm] (std::int32_t p) { return sm.getParameter (p).getNormalisedValue(); };
    for (int h = 0; h < DisplayHandleState::numHandles; ++h)
    {
        const auto i = (size_t) h;
        const auto p = parametersOf (h);
        if (p.selected >= 0)
            st.selected.value[i] = sm.getParameter (p.selected).getBoolValue();
        if (p.active >= 0)
            st.active.value[i] = sm.getParameter (p.active).getBoolValue();
        if (p.frequency >= 0)
            st.frequency.value[i] = position (p.frequency);
        if (p.gain >= 0)
            st.gain.value[i] = position (p.gain);
        if (p.q >= 0)
            st.q.value[i] = position (p.q);
        if (p.type >= 0)
            st.type.value[i] = sm.getParameter (p.type).getIntValue();
        // These three fields only travel towards the display; handlesChanged has no counterpart
        // for them.
        if (h < numBands)
        {
            st.ratio.value[i] = position (bandIndex (h, bandDynRatio));
            st.dynamicsMode.value[i] = sm.getParameter (bandIndex (h, bandDynActive)).getIntValue();
            st.split.value[i] = sm.getParameter (bandIndex (h, bandDynSplit)).getBoolValue();
        }
    }
    st.ratio.value[TirnelDisplay::wideHandle] = position (wideDynRatio);
    display.filterMode = sm.getParameter (filterMode).getIntValue();
    display.internalSidechain = sm.getParameter (sidechainMode).getIntValue() == 0;
    display.eco = sm.getParameter (quality).getIntValue() == 0;
    display.applyRanges (sm.getParameter (displayEqRange).getIntValue(), sm.getParameter (displayFftRange).getIntValue());
    // Set on every call, even when no value differed.
    display.dirty = true;
}

DisplayParameterWriter::DisplayParameterWriter (VantrelAudioProcessor& p) : processor (p) {}

void DisplayParameterWriter::write (std::int32_t index, float position)
{
    processor.setParameterFromEditor (index, position);
}

void DisplayParameterWriter::handlesChanged (TirnelDisplay& display)
{
    auto& st = display.state;
    auto& sm = processor.getStateManager();
    for (int h = 0; h < DisplayHandleState::numHandles; ++h)
    {
        const auto i = (size_t) h;
        const auto p = parametersOf (h);
        // Reads and clears the flag in one step, so an edit is written once and the flag is
        // already down while the write runs. The -1 test comes first in each condition, so the
        // flag of a field without a parameter is not consumed.
        const auto take = [i] (auto& field) {
            const bool changed = field.changed[i];
            field.changed[i] = false;
            return changed;
        };
        if (p.selected >= 0 && take (st.selected))
            write (p.selected, st.selected.value[i] ? 1.0f : 0.0f);
        if (p.active >= 0 && take (st.active))
            write (p.active, st.active.value[i] ? 1.0f : 0.0f);
        if (p.frequency >= 0 && take (st.frequency))
            write (p.frequency, st.frequency.value[i]);
        if (p.gain >= 0 && take (st.gain))
            write (p.gain, st.gain.value[i]);
        if (p.q >= 0 && take (st.q))
            write (p.q, st.q.value[i]);
        // The state holds the choice index here, not a position as in the fields above, so it is
        // converted before the write.
        if (p.type >= 0 && take (st.type))
            write (p.type, sm.getParameter (p.type).valueToNormalised ((double) st.type.value[i]));
    }
}

// A band passes the whole index span from its gain to its dynamics release, covering whatever the
// table places between them. For the filter handles the span is two adjacent indexes worked out
// from h, four apart per handle: h = 6 would give 110 and 111. Other handles are ignored.
void DisplayParameterWriter::revertBand (int h)
{
    auto& sm = processor.getStateManager();
    if (h >= 0 && h < numBands)
        sm.pushParameterRangeUndo (bandIndex (h, bandGain), bandIndex (h, bandDynRelease));
    else if (h == TirnelDisplay::hpHandle || h == TirnelDisplay::lpHandle)
        sm.pushParameterRangeUndo (84 + 4 * h + 2, 84 + 4 * h + 3);
}

void DisplayParameterWriter::showDisplayMenu (TirnelDisplay&, const juce::MouseEvent& e)
{
    // Calling an empty std::function throws, so without a callback the request is dropped.
    if (showMenu)
        showMenu (buildDisplayMenu (processor.getStateManager(), referenceShown), e);
}

// The display's own range is not set here: mirrorParametersIntoDisplay reads the parameter back
// and hands it to applyRanges. The index is converted because write expects a normalised position.
void DisplayParameterWriter::eqRangeChanged (TirnelDisplay&, int newIndex)
{
    write (displayEqRange, processor.getStateManager().getParameter (displayEqRange).valueToNormalised (newIndex));
}

void DisplayParameterWriter::fftRangeChanged (TirnelDisplay&, int newIndex)
{
    write (displayFftRange, processor.getStateManager().getParameter (displayFftRange).valueToNormalised (newIndex));
}
} // namespace vantrel
