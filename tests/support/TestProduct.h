// A small stand-in for the product processor's parameter set: a few parameters of every kind and
// every flag, four factory presets and the full 25 + 60 slot layout, set up the way the product
// does it. Tests of the framework build their state managers on it.
#pragma once

#include "framework/processor/ParamManager.h"
#include "framework/processor/StateManager.h"

#include <memory>
#include <vector>

namespace vantrel::test
{
namespace TestParams
{
enum : std::int32_t
{
    gain = 0,       // DecibelParameter, alternative id "oldGain"
    frequency,      // FrequencyParameter
    attack,         // TimeParameter
    release,        // LogTimeParameter
    lookahead,      // PowerTimeParameter
    ratio,          // RatioParameter with "inf" at the top
    mode,           // DiscreteParameter with item names
    bypass,         // BooleanParameter, flag bypass
    q,              // LogParameter, flag no rounding
    meterFloor,     // flag not recorded in undo
    analyzerMode,   // flag not saved
    quality,        // flags meta and not loaded from presets
    inverted,       // flag inverted
    outputGain,     // flags not automatable and level reset
    count
};
} // namespace TestParams

inline constexpr const char* testConfigFileName = "ZEL Tirnel XE.conf";

// The parameters with their initial values, before any preset set-up.
std::unique_ptr<ParamManager> makeTestParameters();
// The factory presets as preset elements ("_Name_" plus display texts), slot by slot from 0.
std::vector<std::unique_ptr<juce::XmlElement>> makeTestFactoryPresets();
// The finished ParamManager: slots named and filled, factory presets read into slots 0..,
// stored copies taken, slot 0 applied, A/B linked copies of slot 0.
std::unique_ptr<ParamManager> createTestParamManager();
// A state manager on createTestParamManager(), as the processor base builds it.
std::unique_ptr<StateManager> createTestStateManager();
// A host order that is not the identity (reversed), for host-order tests.
std::vector<std::int32_t> testHostOrder();
} // namespace vantrel::test
