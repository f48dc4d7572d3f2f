// Presets, parameters, state codes and response curves of a loaded processor.
#include "tools/render/ProcessorControl.h"

#include "dsp/base/EngineCodes.h"
#include "framework/processor/VantrelAudioProcessor.h"
#include "framework/processor/VantrelAudioProcessorParameter.h"
#include "framework/processor/VarArrays.h"
#include "product/processor/ProductDataIds.h"
#include "product/processor/TirnelProcessor.h"
#include "tools/render/RenderOptions.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel::render
{
// Gives a render tool one way to handle presets, parameters, state codes and curves of different
// processors. makeProcessorControl picks the implementation by the processor's type: one works on
// plain JUCE parameters, the other on the product's StateManager and its data items. Preset
// selection is shared and relies on selectablePrograms, which the product narrows. Setting a
// parameter and finding its host position share one text reader in each implementation, so both
// accept the same texts. Errors come back as results whose text quotes the user's input.
juce::String quoted (const juce::String& text)
{
    constexpr int kShown = 60;
    if (text.length() <= kShown)
        return "\"" + text + "\"";
    // A text of 200 characters shows its first 60 and the number 200, so a pasted state code
    // cannot flood the message.
    return "\"" + text.substring (0, kShown) + "...\" (cut here; " + juce::String (text.length()) + " characters in all)";
}

juce::String notAvailableText (const juce::String& what)
{
    return what + " is not available in this build";
}

//==============================================================================
std::vector<int> ProcessorControl::selectablePrograms()
{
    std::vector<int> programs;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        programs.push_back (i);
    return programs;
}

juce::StringArray ProcessorControl::presetNames()
{
    juce::StringArray names;
    // The names follow the order of selectablePrograms, which is also where selectPreset looks, so
    // a listed name can be selected.
    for (const int i : selectablePrograms())
        names.add (processor.getProgramName (i));
    return names;
}

juce::Result ProcessorControl::selectPreset (const juce::String& name)
{
    const auto programs = selectablePrograms();
    int found = -1;
    // The exact spelling is tried over the whole list before case is ignored. With presets "Warm"
    // and "warm", asking for "warm" finds the second. Among equal names the first wins.
    for (const int i : programs)
        if (processor.getProgramName (i) == name)
        {
            found = i;
            break;
        }
    if (found < 0)
        for (const int i : programs)
            if (processor.getProgramName (i).equalsIgnoreCase (name))
            {
                found = i;
                break;
            }
    if (found < 0)
        return juce::Result::fail ("unknown preset " + quoted (name) + " (--list-presets shows the names)");
    processor.setCurrentProgram (found);
    // setCurrentProgram returns nothing, so reading the program back is how a refusal shows.
    if (processor.getCurrentProgram() != found)
        return juce::Result::fail ("the processor did not select preset " + quoted (name));
    return juce::Result::ok();
}

// The answer for processors without a state code; ProductControl overrides it.
juce::Result ProcessorControl::applyStateCode (const juce::String&)
{
    return juce::Result::fail (notAvailableText ("--state (the state copy code)"));
}

// The base entries, which ProductControl extends. Both are read at the time of the call, so they
// describe the last preparation.
std::vector<std::pair<juce::String, juce::String>> ProcessorControl::describeProcessing()
{
    return { { "latency", juce::String (processor.getLatencySamples()) + " samples" },
             { "sample rate", juce::String (processor.getSampleRate(), 0) + " Hz" } };
}

juce::Result ProcessorControl::fetchResponseCurves (const std::vector<double>&, ResponseCurves&)
{
    return juce::Result::fail (notAvailableText ("--plot (the processor's response curves)"));
}

namespace
{
//==============================================================================
// Any juce::AudioProcessor: parameters by their JUCE id (or index) and text.
class GenericControl final : public ProcessorControl
{
public:
    using ProcessorControl::ProcessorControl;

    std::vector<ParameterListing> listParameters() override
    {
        std::vector<ParameterListing> list;
        const auto& params = processor.getParameters();
        for (int i = 0; i < params.size(); ++i)
        {
            auto* p = params[i];
            ParameterListing entry { idOf (*p, i), p->getName (256), p->getCurrentValueAsText(), {} };
            if (const auto label = p->getLabel(); label.isNotEmpty())
                entry.text << " " << label;
            const auto choices = p->getAllValueStrings();
            // Without a list of choices the range is shown by the texts at the two ends of the
            // normalised scale, 0 and 1.
            entry.range = choices.isEmpty() ? p->getText (0.0f, 64) + " .. " + p->getText (1.0f, 64)
                                            : choices.joinIntoString ("|");
            list.push_back (entry);
        }
        return list;
    }

    juce::Result setParameterText (const juce::String& id, const juce::String& text) override
    {
        int index = 0;
        float position = 0.0f;
        const auto read = hostValueForText (id, text, index, position);
        // The index is meaningful just when the text was read, so a failed read changes no
        // parameter.
        if (read.wasOk())
            processor.getParameters()[index]->setValueNotifyingHost (position);
        return read;
    }

    juce::Result hostValueForText (const juce::String& id, const juce::String& text, int& parameterIndex,
                                   float& position) override
    {
        const auto& params = processor.getParameters();
        for (int i = 0; i < params.size(); ++i)
        {
            auto* p = params[i];
            if (idOf (*p, i) != id)
                continue;
            // The first parameter with this id decides; a text it cannot read ends the search. The
            // parameter index is then left unset, and position must not be used.
            if (! parse (*p, text, position))
                return juce::Result::fail ("cannot read " + quoted (text) + " as a value of " + id);
            parameterIndex = i;
            return juce::Result::ok();
        }
        return juce::Result::fail ("unknown parameter id " + quoted (id) + " (--list-parameters shows the ids)");
    }

private:
    // A parameter without an id of its own goes by its place in the list. Listing and lookup both
    // call this, so the listed ids are the ones accepted.
    static juce::String idOf (juce::AudioProcessorParameter& p, int index)
    {
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&p))
            return hosted->getParameterID();
        return juce::String (index);
    }

    static bool parse (juce::AudioProcessorParameter& p, const juce::String& text, float& position)
    {
        const auto choices = p.getAllValueStrings();
        if (! choices.isEmpty())
        {
            const int k = choices.indexOf (text.trim(), true);
            if (k < 0)
                return false;
            // Choices lie evenly over 0..1: the third of four has k = 2 and gives 2 / 3. A single
            // choice gives 0, since the division would be by zero.
            position = choices.size() > 1 ? (float) k / (float) (choices.size() - 1) : 0.0f;
            return true;
        }
        auto number = text.trim();
        // Accepts the text as the listing shows it: "-3 dB" with the label "dB" becomes "-3".
        if (const auto label = p.getLabel(); label.isNotEmpty() && number.endsWithIgnoreCase (label))
            number = number.dropLastCharacters (label.length()).trim();
        double value = 0.0;
        // Refuses anything that is no number before it reaches getValueForText, which returns a
        // plain float and cannot report an unreadable text.
        if (! parseStrictDouble (number, value))
            return false;
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&p))
        {
            const auto& range = ranged->getNormalisableRange();
            // Values outside the range are refused here, so that the user gets an error and not
            // the nearest end of the range.
            if (value < range.start || value > range.end)
                return false;
            position = range.convertTo0to1 ((float) value);
            return true;
        }
        // Without a known range, the parameter's own conversion decides, and a result outside 0..1
        // counts as unreadable. NaN fails both comparisons and is refused too.
        position = p.getValueForText (number);
        return position >= 0.0f && position <= 1.0f;
    }
};

//==============================================================================
// The product: the framework's StateManager for presets, parameters and state codes, the
// DataInterface items for the curves.
class ProductControl final : public ProcessorControl
{
public:
    ProductControl (juce::AudioProcessor& p, VantrelAudioProcessor& product) : ProcessorControl (p), vantrel (product) {}
    // Gives back the registration made by readDisplays, so the processor must still exist when
    // this control is destroyed.
    ~ProductControl() override
    {
        if (readingDisplays)
            vantrel.removeDisplayReader();
    }

    void readDisplays() override
    {
        // The exchange returns the old flag, so repeated calls register one reader, matching the
        // single removal in the destructor.
        if (! std::exchange (readingDisplays, true))
            vantrel.addDisplayReader();
    }

    std::vector<ParameterListing> listParameters() override
    {
        auto& sm = vantrel.getStateManager();
        // Held over the whole loop, so that the listing shows one consistent state of the
        // parameters.
        const juce::ScopedLock lock (sm.getLock());
        std::vector<ParameterListing> list;
        for (std::int32_t i = 0; i < sm.getNumParameters(); ++i)
        {
            auto& p = sm.getParameter (i);
            ParameterListing entry { p.getId(), p.getName(), p.getTextWithUnit(), {} };
            if (p.getNumSteps() > 0)
            {
                // A stepped parameter lists the text of each integer value, in the form readText
                // takes back.
                juce::StringArray choices;
                for (auto v = p.getIntMinimum(); v <= p.getIntMaximum(); ++v)
                    choices.add (p.valueToText (v));
                entry.range = choices.joinIntoString ("|");
            }
            else
                entry.range = p.valueToTextWithUnit (p.getMinimum()) + " .. " + p.valueToTextWithUnit (p.getMaximum());
            list.push_back (entry);
        }
        return list;
    }

    juce::Result setParameterText (const juce::String& id, const juce::String& text) override
    {
        auto& sm = vantrel.getStateManager();
        const juce::ScopedLock lock (sm.getLock());
        std::int32_t index = -1;
        double value = 0.0;
        if (const auto read = readText (id, text, index, value); read.failed())
            return read;
        // readText gives a plain value in the parameter's own unit, while the StateManager takes a
        // normalised one.
        sm.setParameterValue (index, sm.getParameter (index).valueToNormalised (value));
        // Drops an earlier entry for the same parameter, so setValues holds one value for each,
        // the latest. heldSettings would otherwise complain about a value already replaced.
        setValues.erase (std::remove_if (setValues.begin(), setValues.end(), [index] (const auto& v) { return v.first == index; }),
                         setValues.end());
        setValues.emplace_back (index, value);
        return juce::Result::ok();
    }

    juce::Result hostValueForText (const juce::String& id, const juce::String& text, int& parameterIndex,
                                   float& position) override
    {
        auto& sm = vantrel.getStateManager();
        const juce::ScopedLock lock (sm.getLock());
        std::int32_t index = -1;
        double value = 0.0;
        if (const auto read = readText (id, text, index, value); read.failed())
            return read;
        const auto& params = processor.getParameters();
        // The product's parameter numbers and the host's list positions are separate counts, so
        // the adapter is searched by the product index it carries. Nothing is set here; the caller
        // gets index and position for later use.
        for (int i = 0; i < params.size(); ++i)
            if (auto* adapter = dynamic_cast<VantrelAudioProcessorParameter*> (params[i]);
                adapter != nullptr && adapter->getProductParameterIndex() == index)
            {
                // The host sees the position divided by the parameter's host scale, where it has one.
                const float scale = sm.hostValueScale.contains (index) ? sm.hostValueScale.at (index) : 1.0f;
                parameterIndex = i;
                // With a scale of 0.8, a normalised 0.4 becomes the host position 0.5. A
                // normalised 0.9 would give 1.125 and is held at 1.
                position = juce::jlimit (0.0f, 1.0f, sm.getParameter (index).valueToNormalised (value) / scale);
                return juce::Result::ok();
            }
        return juce::Result::fail ("the parameter " + quoted (id) + " is not shown to hosts");
    }

    // Compares the values given through setParameterText with the limits now in force. It belongs
    // after the last setting, because a later one can still widen or narrow those limits.
    juce::StringArray heldSettings() override
    {
        auto& sm = vantrel.getStateManager();
        const juce::ScopedLock lock (sm.getLock());
        juce::StringArray held;
        for (const auto& [index, value] : setValues)
        {
            const auto& p = sm.getParameter (index);
            const double tolerance = 0.5 * std::pow (10.0, -p.getDecimals());
            // Allows half a step of the last shown decimal. With one decimal and a limit of 12, a
            // value of 12.04 passes, while 18 is reported with the value the processor holds
            // instead.
            if (value >= p.getLimitedMinimum() - tolerance && value <= p.getLimitedMaximum() + tolerance)
                continue;
            held.add (p.getId() + " " + p.valueToTextWithUnit (value) + " lies outside the range these settings allow ("
                      + p.valueToTextWithUnit (p.getLimitedMinimum()) + " to " + p.valueToTextWithUnit (p.getLimitedMaximum())
                      + "): the processor holds it at " + p.valueToTextWithUnit (p.getValue()));
        }
        return held;
    }

    juce::Result applyStateCode (const juce::String& code) override
    {
        // The product name goes along with the code, and a false answer becomes an error that
        // describes the expected form.
        if (! vantrel.getStateManager().applyStateCode (code, VantrelAudioProcessor::kProductName))
            return juce::Result::fail ("the text is no state code of this product (expected one line of XML, <"
                                       + juce::String (VantrelAudioProcessor::kStateTag) + " ... />)");
        return juce::Result::ok();
    }

    std::vector<std::pair<juce::String, juce::String>> describeProcessing() override
    {
        auto description = ProcessorControl::describeProcessing();
        auto& sm = vantrel.getStateManager();
        const auto qualityIndex = findParameter ("qualityParam");
        // Without a quality parameter, just the entries of the base class are returned.
        if (qualityIndex < 0)
            return description;
        auto& quality = sm.getParameter (qualityIndex);
        if (auto* product = dynamic_cast<VantrelTirnelXEAudioProcessor*> (&vantrel))
        {
            // What the active engine really runs at: offline preparation may raise the code.
            const auto& engine = product->getEngine();
            // The processor has a mono and a stereo engine with settings of their own, so quality
            // and factor must both come from the one that is active.
            const bool mono = dsp::monoEngineActive (engine);
            const auto code = mono ? engine.mono.quality : engine.stereo.quality;
            const auto factor = mono ? engine.mono.factor : engine.stereo.factor;
            description.emplace_back ("quality", quality.valueToText (code));
            description.emplace_back ("oversampling", juce::String (factor) + "x");
        }
        else
        {
            // Other processors of the framework show no engine here, so the factor is worked out
            // from the parameter's code and the current sample rate.
            const auto code = quality.getIntValue();
            description.emplace_back ("quality", quality.valueToText (code));
            description.emplace_back ("oversampling",
                                      juce::String (dsp::oversamplingFactorFor (code, vantrel.getSampleRate())) + "x");
        }
        return description;
    }

    juce::Result checkPrepared() override
    {
        // Short of memory the processor passes the audio through unprocessed: no render of it.
        if (vantrel.isShortOfMemory())
            return juce::Result::fail ("not enough memory to prepare the processing");
        return juce::Result::ok();
    }

    // Asks the processor for its curves at the given frequencies. The static curve is required,
    // and its absence fails the call. The dynamic curve is optional: an empty dynamicDb with a
    // successful result means there is none.
    juce::Result fetchResponseCurves (const std::vector<double>& frequencies, ResponseCurves& curves) override
    {
        curves.frequencies = frequencies;
        curves.staticDb.clear();
        curves.dynamicDb.clear();

        auto grid = varArrayWithRoom ((int) frequencies.size());
        for (const double f : frequencies)
            grid.add (f);
        // The frequencies go first, then the refresh, and the curves are read last. In another
        // order the values read could belong to an earlier grid.
        vantrel.sendData (ProductCommandId::DisplayFrequencies, juce::var (std::move (grid)));
        vantrel.sendData (ProductCommandId::RefreshEqCurveDisplay, {});

        if (! readCurve (ProductDataId::EqCurveDisplay, frequencies.size(), curves.staticDb))
            return juce::Result::fail (notAvailableText ("the response curve (the processor served none)"));
        // readCurve may have filled the vector before it failed, so it is emptied again to keep
        // "no curve" unmistakable.
        if (! readCurve (ProductDataId::DynamicCurveDisplay, frequencies.size(), curves.dynamicDb))
            curves.dynamicDb.clear();
        return juce::Result::ok();
    }

protected:
    // Leaves out empty user slots, so they are neither listed nor found by name. The slot numbers
    // serve as program numbers in the base class methods.
    std::vector<int> selectablePrograms() override
    {
        auto& sm = vantrel.getStateManager();
        const juce::ScopedLock lock (sm.getLock());
        const auto& manager = *sm.paramManager;
        std::vector<int> programs;
        // The factory presets come first and are taken without asking for their inUse flag; a slot
        // behind them must be in use.
        for (std::int32_t i = 0; i < manager.getNumPresetSlots(); ++i)
            if (i < manager.factoryPresetCount || manager.presetSlots[(size_t) i].inUse)
                programs.push_back (i);
        return programs;
    }

private:
    // The parameter and the value a display text gives, anywhere in the parameter's range: the
    // narrower range other settings allow follows them only once the processor has taken them,
    // so a setting given before the one that allows it is not refused.
    juce::Result readText (const juce::String& id, const juce::String& text, std::int32_t& index, double& value) const
    {
        auto& sm = vantrel.getStateManager();
        // Written even when the lookup fails, so callers must check the result before they use the
        // index.
        index = findParameter (id);
        if (index < 0)
            return juce::Result::fail ("unknown parameter id " + quoted (id) + " (--list-parameters shows the ids)");
        const auto& p = sm.getParameter (index);
        if (text.trim().isEmpty() || ! p.textToValue (text, value) || ! std::isfinite (value))
            return juce::Result::fail ("cannot read " + quoted (text) + " as a value of " + p.getId() + " ("
                                       + describeRange (p) + ")");
        // Half a step of the shown decimals of tolerance, so "18.0" reads as the maximum 18.
        const double tolerance = 0.5 * std::pow (10.0, -p.getDecimals());
        if (value < p.getMinimum() - tolerance || value > p.getMaximum() + tolerance)
            return juce::Result::fail (quoted (text) + " is outside the range of " + p.getId() + " ("
                                       + describeRange (p) + ")");
        // A value inside the tolerance but past the end is pulled back. With a maximum of 18 and
        // one decimal, 18.04 becomes 18, while 18.1 was refused above.
        value = juce::jlimit (p.getMinimum(), p.getMaximum(), value);
        return juce::Result::ok();
    }

    // Returns -1 when nothing matches. The exact id is tried over the whole list first, so a
    // looser match earlier in the list cannot hide it. The second pass ignores case and also
    // accepts alternative ids.
    std::int32_t findParameter (const juce::String& id) const
    {
        auto& sm = vantrel.getStateManager();
        for (std::int32_t i = 0; i < sm.getNumParameters(); ++i)
            if (sm.getParameter (i).getId() == id)
                return i;
        for (std::int32_t i = 0; i < sm.getNumParameters(); ++i)
        {
            const auto& p = sm.getParameter (i);
            if (p.getId().equalsIgnoreCase (id) || (p.hasAlternativeId() && p.getAlternativeId().equalsIgnoreCase (id)))
                return i;
        }
        return -1;
    }

    static juce::String describeRange (const Parameter& p)
    {
        // Choices are put in quotes here, unlike in the listing, so that a choice with spaces or
        // commas stays readable within the sentence.
        if (p.getNumSteps() > 0)
        {
            juce::StringArray choices;
            for (auto v = p.getIntMinimum(); v <= p.getIntMaximum(); ++v)
                choices.add ("\"" + p.valueToText (v) + "\"");
            return "one of " + choices.joinIntoString (", ");
        }
        return "from " + p.valueToTextWithUnit (p.getMinimum()) + " to " + p.valueToTextWithUnit (p.getMaximum());
    }

    // Fetches one data item into out and returns false unless it is an array of the expected
    // length with finite numbers. After a failure out may hold zeros or partial data, so callers
    // must not use it.
    bool readCurve (int item, size_t expected, std::vector<double>& out)
    {
        if (! vantrel.fetchRemoteValue (item))
            return false;
        const auto value = vantrel.getCachedValue (item);
        // A length other than the number of frequencies asked for cannot be matched to them point
        // by point, so it counts as no curve.
        if (! value.isArray() || (size_t) value.size() != expected)
            return false;
        out.assign (expected, 0.0);
        if (! vantrel.readCachedVector (item, out))
            return false;
        // One NaN or infinite point rejects the whole curve.
        for (const double v : out)
            if (! std::isfinite (v))
                return false;
        return true;
    }

    // The same object as the base class's processor, held under its product type. The control does
    // not own it.
    VantrelAudioProcessor& vantrel;
    bool readingDisplays = false;
    std::vector<std::pair<std::int32_t, double>> setValues; // the last value --set gave each parameter
};
} // namespace

// The control keeps a reference, so the processor has to outlive it. A processor that is not a
// VantrelAudioProcessor gets the generic control, which has no state codes or curves.
std::unique_ptr<ProcessorControl> makeProcessorControl (juce::AudioProcessor& processor)
{
    if (auto* product = dynamic_cast<VantrelAudioProcessor*> (&processor))
        return std::make_unique<ProductControl> (processor, *product);
    return std::make_unique<GenericControl> (processor);
}
} // namespace vantrel::render
