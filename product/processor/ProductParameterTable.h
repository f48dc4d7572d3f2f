// The product's 139 parameters: the vocabulary that the parameter hook, the editor, the presets, the
// "snap" configuration section and the host all share. Parameters are addressed by index (the
// constants below); ids name them in presets and configuration files. createParameters builds the
// complete ParamManager the processor hands to its base: parameters, preset slots, factory presets.
#pragma once

#include "framework/processor/ParamManager.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel
{
namespace ProductParams
{
constexpr std::int32_t count = 139;
constexpr std::int32_t numBands = 6;
constexpr std::int32_t perBand = 18;

// Offset k of a band parameter; band b (0..5) owns indices perBand * b + k.
enum BandOffset : std::int32_t
{
    bandSelected = 0,
    bandActive,
    bandGain,
    bandQ,
    bandFreq,
    bandType,
    bandSCQ,
    bandSCFreq,
    bandSCType,
    bandDynDirection,
    bandDynLookahead,
    bandDynActive,
    bandDynThreshold,
    bandDynRatio,
    bandDynSplit,
    bandDynAttack,
    bandDynReleaseType,
    bandDynRelease
};

constexpr std::int32_t bandIndex (std::int32_t band, std::int32_t offset) noexcept { return perBand * band + offset; }

enum Index : std::int32_t
{
    hpSelected = 108,
    hpActive,
    hpFreq,
    hpType,
    lpSelected,
    lpActive,
    lpFreq,
    lpType,
    wideGain,
    wideDynActive,
    wideDynThreshold,
    wideDynRatio,
    wideDynAttack,
    wideDynDirection,
    wideDynLookahead,
    wideDynReleaseType,
    wideDynRelease,
    bypass,
    delta,
    dryMix,
    outputGain,
    eqAutoGain,
    quality,
    channels,
    analyzerMode,
    displayEqRange,
    displayFftRange,
    sidechainMode,
    filterMode,
    fixedLatency,
    analyzerSpeed
};
static_assert (analyzerSpeed == count - 1, "the globals end the list");

// Choice indices of the discrete parameters the processor switches on.
enum BandShape : std::int32_t { lowShelf = 0, bell = 1, highShelf = 2 };
enum BandDynMode : std::int32_t { dynOff = 0, dynOn = 1, dynSticky = 2 };

// The seven attack parameters: bands 1..6 and the wide band.
constexpr std::array<std::int32_t, 7> attackParameters { 15, 33, 51, 69, 87, 105, wideDynAttack };
// Their usable range after construction; the quality mode later moves the lower limit.
constexpr double attackLimitMinimum = 0.1;
constexpr double attackLimitMinimumFine = 0.01; // qualities that resolve shorter attacks
constexpr double attackLimitMaximum = 500.0;
constexpr double attackLimitDefault = 10.0;
constexpr std::int32_t attackLimitDecimals = 2;
} // namespace ProductParams

// The framework class a table entry is built as.
enum class ParameterKind
{
    plain,      // Parameter: linear mapping
    decibel,    // DecibelParameter
    log,        // LogParameter
    frequency,  // FrequencyParameter (unit, decimals and flag 0x08 from the class)
    discrete,   // DiscreteParameter: labels are the choices
    boolean,    // BooleanParameter
    powerTime,  // PowerTimeParameter: 0.01..500 ms, default 10 (from the class)
    logTime,    // LogTimeParameter: 10..3000 ms, default 80 (from the class)
    ratio       // RatioParameter: 0.5..maximum, "inf" at the maximum
};

// One row of the table as the constructors take it. For the time and ratio kinds the class fixes
// what the row repeats; the row still states it so that the table reads whole.
struct ParameterSpec
{
    ParameterKind kind;
    juce::String id;
    juce::String name;
    juce::String unit;
    std::int32_t decimals;
    juce::String labels; // "min|max" labels, or the choices of a discrete parameter
    double minimum;
    double maximum;
    double defaultValue; // construction default; the "Default" preset replaces it
    std::int32_t flags;
};

// All 139 rows in index order.
const std::vector<ParameterSpec>& productParameterTable();

// A parameter object of the row's class.
std::unique_ptr<Parameter> makeParameter (const ParameterSpec& spec);

// The AAX host order: host position p addresses parameter aaxParameterOrder[p]. The dynamics mode
// and lookahead of every band and of the wide band, and the two display ranges, moved behind the
// other parameters up to sidechainModeParam.
extern const std::array<std::int32_t, ProductParams::count> aaxParameterOrder;

// The parameters at their construction values, with the default snap grid on every continuous one.
std::unique_ptr<ParamManager> createProductParameters();

// Holds the attack parameters to the range of the default quality.
void limitAttackRanges (ParamManager& manager);

// The processor's complete parameter manager: the parameters, 25 factory and 60 user preset slots
// with the factory presets read in, and the "Default" preset applied as every parameter's value and
// default.
std::unique_ptr<ParamManager> createParameters();
} // namespace vantrel
