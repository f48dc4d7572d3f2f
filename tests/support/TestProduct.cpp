/*
 * Builds the parameter set, factory presets and managers in layers, each function calling the one
 * before. The bare parameters come first, then the presets are read into their slots, and the
 * finished manager is handed to a state manager. Each call builds new objects, so callers share no
 * state through these functions.
 */
#include "tests/support/TestProduct.h"

#include "framework/processor/ParameterKinds.h"

namespace vantrel::test
{
std::unique_ptr<ParamManager> makeTestParameters()
{
    namespace F = ParameterFlags;
    auto pm = std::make_unique<ParamManager> (TestParams::count);
    // Takes ownership of the raw pointer at once, so the calls below can pass a plain new
    // expression.
    const auto set = [&] (std::int32_t index, Parameter* p) { pm->setParameter (index, std::unique_ptr<Parameter> (p)); };

    set (TestParams::gain, new DecibelParameter ("gain|oldGain", "Gain", "dB", 1, "", -18.0, 18.0, 0.0, 0));
    set (TestParams::frequency, new FrequencyParameter ("frequency", "Frequency", "", 10.0, 40000.0, 1000.0));
    set (TestParams::attack, new TimeParameter ("attack", "Attack", "", 0.1, 100.0, 10.0));
    set (TestParams::release, new LogTimeParameter ("release", "Release", ""));
    set (TestParams::lookahead, new PowerTimeParameter ("lookahead", "Lookahead", ""));
    set (TestParams::ratio, new RatioParameter ("ratio", "Ratio", true, 100.0));
    // The item names must match the range: 0 to 2 needs three, as quality's 0 to 4 needs five.
    set (TestParams::mode, new DiscreteParameter ("mode", "Mode", "", 0, 2, 0, "Eco|Precise|Insane", 0));
    set (TestParams::bypass, new BooleanParameter ("bypass", "Bypass", "", 0, "Off|On", 0.0, 1.0, 0.0, F::bypass));
    set (TestParams::q, new LogParameter ("q", "Q", "", 2, "", 0.1, 12.0, 1.0, F::noRounding));
    set (TestParams::meterFloor, new DecibelParameter ("meterFloor", "Meter Floor", "dB", 0, "", -96.0, -24.0, -60.0, F::notRecordedInUndo));
    set (TestParams::analyzerMode, new DiscreteParameter ("analyzerMode", "Analyzer", "", 0, 3, 1, "Pre|Post|SC|Off", F::notSaved));
    set (TestParams::quality, new DiscreteParameter ("quality", "Quality", "", 0, 4, 1, "Eco|Precise|Insane|Precise-|Insane-",
                                                     F::meta | F::notLoadedFromPresets));
    // The id is "range", not the enumerator's name; the preset "Gentle" reaches this parameter as
    // range="6.0".
    set (TestParams::inverted, new DecibelParameter ("range", "Range", "dB", 1, "", 3.0, 30.0, 12.0, F::inverted));
    set (TestParams::outputGain, new DecibelParameter ("outputGain", "Output Gain", "dB", 1, "", -24.0, 24.0, 0.0,
                                                       F::notAutomatable | F::levelReset));
    pm->complete();
    return pm;
}

std::vector<std::unique_ptr<juce::XmlElement>> makeTestFactoryPresets()
{
    // Attributes are parameter ids with display texts. "Hard" names quality although that
    // parameter is flagged notLoadedFromPresets, which gives tests a preset carrying such a value.
    const char* const texts[] = {
        R"(<preset _Name_="Default" gain="0.0" frequency="1000" ratio="2.0" mode="Precise"/>)",
        R"(<preset _Name_="Bright" gain="3.5" frequency="8000" attack="5.0" mode="Insane" q="0.7"/>)",
        R"(<preset _Name_="Gentle" gain="-2.0" ratio="1.5" release="200" lookahead="2.0" range="6.0"/>)",
        R"(<preset _Name_="Hard" ratio="inf" outputGain="-3.0" bypass="Off" quality="Insane"/>)",
    };
    std::vector<std::unique_ptr<juce::XmlElement>> presets;
    // parseXML returns null for malformed text and createTestParamManager dereferences each
    // result, so these texts must stay well-formed.
    for (const auto* t : texts)
        presets.push_back (juce::parseXML (juce::String (t)));
    return presets;
}

std::unique_ptr<ParamManager> createTestParamManager()
{
    auto pm = makeTestParameters();
    pm->initPresetSlots();
    const auto presets = makeTestFactoryPresets();
    // The position in the list is the slot number: four presets go to slots 0 to 3.
    for (size_t s = 0; s < presets.size(); ++s)
        pm->readPresetXml (pm->presetSlots[s], *presets[s]);
    pm->finishPresetSetUp();
    return pm;
}

std::unique_ptr<StateManager> createTestStateManager()
{
    return std::make_unique<StateManager> (createTestParamManager(), testConfigFileName);
}

std::vector<std::int32_t> testHostOrder()
{
    std::vector<std::int32_t> order;
    // With 14 parameters this gives 13, 12, ... 0. The index is signed, so the loop can end below
    // zero.
    for (std::int32_t i = TestParams::count - 1; i >= 0; --i)
        order.push_back (i);
    return order;
}
} // namespace vantrel::test
