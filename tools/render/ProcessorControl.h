// What the render host asks of a loaded processor beyond JUCE's generic audio API: presets by
// name, parameters by id with their display texts, the state copy code, a description of the
// processing (quality, oversampling) and the response curves the processor serves to its editor.
// The product's own processor answers all of it through the framework's StateManager and
// DataInterface; any other juce::AudioProcessor gets the generic answers JUCE allows (parameters
// by id and text, programs as presets) and "not available" for the rest.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>
#include <vector>

namespace vantrel::render
{
struct ParameterListing
{
    juce::String id;
    juce::String name;
    juce::String text;  // current value with its unit
    juce::String range; // "min .. max" or the choices
};

// Curves in dB, one value per frequency asked for. The dynamic curve is empty when the processor
// has no dynamics in use.
struct ResponseCurves
{
    std::vector<double> frequencies;
    std::vector<double> staticDb;
    std::vector<double> dynamicDb;
};

class ProcessorControl
{
public:
    explicit ProcessorControl (juce::AudioProcessor& p) : processor (p) {}
    virtual ~ProcessorControl() = default;

    // The presets a user can select, in program order.
    virtual juce::StringArray presetNames();
    // Selects the preset of that name (exact, else ignoring case).
    virtual juce::Result selectPreset (const juce::String& name);

    virtual std::vector<ParameterListing> listParameters() = 0;
    // Sets the parameter id from a display text, as presets write it. Any value of the parameter's
    // range is taken; where the settings hold it to a narrower one (an attack below what the
    // quality resolves), the processor holds it there: see heldSettings.
    virtual juce::Result setParameterText (const juce::String& id, const juce::String& text) = 0;
    // What a host sends for the parameter id at that display text (read as setParameterText reads
    // it): the index in the processor's parameter list and the host position.
    virtual juce::Result hostValueForText (const juce::String& id, const juce::String& text, int& parameterIndex,
                                           float& position) = 0;
    // Call after preparation: a line for each value set that the settings in force hold to
    // another value.
    virtual juce::StringArray heldSettings() { return {}; }
    virtual juce::Result applyStateCode (const juce::String& code);
    // Call after preparation; pairs of (label, value) for --info, latency first.
    virtual std::vector<std::pair<juce::String, juce::String>> describeProcessing();
    // Call after preparation (and after rendering, to see the dynamics' gain at the end).
    virtual juce::Result fetchResponseCurves (const std::vector<double>& frequencies, ResponseCurves& curves);
    // Before rendering, when the curves will be fetched: the processor keeps the dynamics' display
    // state, which it otherwise keeps only for an open editor.
    virtual void readDisplays() {}
    // Call after preparation: fails when the processor could not prepare its processing.
    virtual juce::Result checkPrepared() { return juce::Result::ok(); }

protected:
    // Program indices that presetNames lists.
    virtual std::vector<int> selectablePrograms();

    juce::AudioProcessor& processor;
};

// The product's control when the processor is built on the framework's processor base, the
// generic one otherwise.
std::unique_ptr<ProcessorControl> makeProcessorControl (juce::AudioProcessor& processor);

// A text the user gave, in double quotes for a message; a long one is cut to a readable length, and
// the message says it was cut.
juce::String quoted (const juce::String& text);

juce::String notAvailableText (const juce::String& what);
} // namespace vantrel::render
