// The product's parameter table and the construction of its ParamManager.
#include "product/processor/ProductParameterTable.h"

#include "framework/processor/ParameterKinds.h"
#include "product/processor/FactoryPresets.h"

namespace vantrel
{
namespace
{
namespace F = ParameterFlags;
using K = ParameterKind;

// Builds the list of parameter specifications and turns it into a filled ParamManager. A row's
// place in the list is its parameter's index, so the order of the push_back calls is as binding as
// their contents. createParameters runs the whole chain: the table is built on first use, each row
// becomes a parameter object, then preset slots, attack limits and factory presets are added to
// the manager. The AAX order is a separate rearrangement of the same indices and leaves the table
// as it is.
const char* const offOn = "Off|On";
// Labels are separated by bars, one for each whole value from the row's minimum: these eight serve
// a range of 0..7, so value 1 reads 12dB/oct. A label added here needs the maximum of both pass
// filter type rows raised with it.
const char* const slopes = "6dB/oct|12dB/oct|18dB/oct|24dB/oct|48dB/oct|72dB/oct|96dB/oct|120dB/oct";
constexpr double ratioMaximum = 11.0; // reads "inf"

// Construction defaults of the band frequencies, bands 1..6.
constexpr double bandFrequencyDefaults[ProductParams::numBands] { 50.0, 120.0, 340.0, 1200.0, 3200.0, 6000.0 };

// Appends the 18 rows of one band. The band argument counts from 0 while ids and names count from
// 1, so band 1 yields "bandGain_2". A row's index is band * 18 plus its place here: that gain is
// 18 + 2 = 20. Inserting or moving a row shifts the indices of all rows after it, in this band and
// the later ones.
void addBand (std::vector<ParameterSpec>& t, int band)
{
    const juce::String n (band + 1);
    const juce::String s = "_" + n;
    const juce::String b = "Band " + n + " ";

    t.push_back ({ K::boolean, "bandSelected" + s, b + "selected", "", 0, offOn, 0, 1, 0, F::notRecordedInUndo });
    t.push_back ({ K::boolean, "bandActive" + s, b + "Active", "", 0, offOn, 0, 1, 0, 0 });
    t.push_back ({ K::decibel, "bandGain" + s, b + "Gain", "dB", 1, "", -18, 18, 0, F::levelReset });
    t.push_back ({ K::log, "bandQ" + s, b + "Q", "", 2, "", 0.1, 12, 1, 0 });
    t.push_back ({ K::frequency, "bandFreq" + s, b + "Frequency", "Hz", 0, "", 10, 40000, bandFrequencyDefaults[band],
                   F::sampleRateDependent });
    // The default 1 picks the second label, Bell.
    t.push_back ({ K::discrete, "bandType" + s, b + "Type", "", 0, "Low S|Bell|High S", 0, 2, 1, F::meta });
    // The sidechain Q carries the band number after "SC", unlike the two entries that follow it.
    t.push_back ({ K::log, "bandSCQ" + s, "Band SC " + n + " Q", "", 2, "", 0.1, 12, 1, 0 });
    t.push_back ({ K::frequency, "bandSCFreq" + s, b + "SC Frequency", "Hz", 0, "", 10, 40000, 50, F::sampleRateDependent });
    t.push_back ({ K::discrete, "bandSCType" + s, b + "SC Type", "", 0, "Unlinked|Linked", 0, 1, 1, F::meta });
    t.push_back ({ K::discrete, "bandDynDirection" + s, b + "Dyn Mode", "", 0, "Above T|Below T", 0, 1, 0, 0 });
    t.push_back ({ K::boolean, "bandDynLookahead" + s, b + "Lookahead", "", 0, offOn, 0, 1, 0, F::sampleRateDependent });
    // Three states, so this is a discrete row, whereas the wide band's switch of the same purpose
    // is a plain Off/On boolean.
    t.push_back ({ K::discrete, "bandDynActive" + s, b + "Dyn", "", 0, "Off|On|Sticky", 0, 2, 0, 0 });
    t.push_back ({ K::decibel, "bandDynThreshold" + s, b + "Threshold", "dB", 1, "", -50, 0, 0, F::levelReset });
    // The label text "|inf" is compared literally in makeParameter, where it becomes a flag for
    // the ratio parameter; another spelling would turn that flag off.
    t.push_back ({ K::ratio, "bandDynRatio" + s, b + "Ratio", ":1", 1, "|inf", 0.5, ratioMaximum, 2, 0 });
    t.push_back ({ K::boolean, "bandDynSplit" + s, b + "Split", "", 0, offOn, 0, 1, 1, 0 });
    t.push_back ({ K::powerTime, "bandDynAttack" + s, b + "Attack", "ms", 2, "", 0.01, 500, 10, F::sampleRateDependent });
    t.push_back ({ K::discrete, "bandDynReleaseType" + s, b + "Release Type", "", 0, "Static|Dynamic", 0, 1, 1, 0 });
    t.push_back ({ K::logTime, "bandDynRelease" + s, b + "Release", "ms", 2, "", 10, 3000, 80, F::sampleRateDependent });
}

std::vector<ParameterSpec> buildTable()
{
    std::vector<ParameterSpec> t;
    t.reserve ((size_t) ProductParams::count);
    // The bands come first and fill indices 0..107 (6 * 18), the range bandParameterChanged takes.
    for (int band = 0; band < ProductParams::numBands; ++band)
        addBand (t, band);

    // Rows added from here on start at index 108 and end at 138, the range globalParameterChanged
    // takes. A row put in the middle would renumber those behind it, including 121, 122, 133 and
    // 134, which makeAaxParameterOrder lists by number.
    const auto add = [&t] (ParameterSpec spec) { t.push_back (std::move (spec)); };
    add ({ K::boolean, "hpSelected_master", "HP Selected", "", 0, offOn, 0, 1, 0, 0 });
    add ({ K::boolean, "hpActive_master", "HP Active", "", 0, offOn, 0, 1, 0, F::levelReset });
    add ({ K::frequency, "hpFreq_master", "HP Frequency", "Hz", 0, "", 10, 40000, 50, F::sampleRateDependent });
    add ({ K::discrete, "hpType_master", "HP Type", "", 0, slopes, 0, 7, 1, 0 });
    add ({ K::boolean, "lpSelected_master", "LP Selected", "", 0, offOn, 0, 1, 0, 0 });
    add ({ K::boolean, "lpActive_master", "LP Active", "", 0, offOn, 0, 1, 0, F::levelReset });
    add ({ K::frequency, "lpFreq_master", "LP Frequency", "Hz", 0, "", 10, 40000, 10000, F::sampleRateDependent });
    add ({ K::discrete, "lpType_master", "LP Type", "", 0, slopes, 0, 7, 1, 0 });

    add ({ K::decibel, "bandGain_wide", "Wide Band Gain", "dB", 1, "", -18, 18, 0, F::levelReset });
    add ({ K::boolean, "bandDynActive_wide", "Wide Band Dyn", "", 0, offOn, 0, 1, 0, 0 });
    add ({ K::decibel, "bandDynThreshold_wide", "Wide Band Threshold", "dB", 1, "", -50, 0, 0, F::levelReset });
    add ({ K::ratio, "bandDynRatio_wide", "Wide Band Ratio", ":1", 1, "|inf", 0.5, ratioMaximum, 2, 0 });
    add ({ K::powerTime, "bandDynAttack_wide", "Wide Band Attack", "ms", 2, "", 0.01, 500, 10, F::sampleRateDependent });
    add ({ K::discrete, "bandDynDirection_wide", "Wide Band Dyn Mode", "", 0, "Above T|Below T", 0, 1, 0, 0 });
    add ({ K::boolean, "bandDynLookahead_wide", "Wide Band Lookahead", "", 0, offOn, 0, 1, 0, F::sampleRateDependent });
    add ({ K::discrete, "bandDynReleaseType_wide", "Wide Band Release Type", "", 0, "Static|Dynamic", 0, 1, 1, 0 });
    add ({ K::logTime, "bandDynRelease_wide", "Wide Band Release", "ms", 2, "", 10, 3000, 80, F::sampleRateDependent });

    add ({ K::boolean, "bypass_master", "Master bypass", "", 0, offOn, 0, 1, 0, F::bypass | F::notRecordedInUndo });
    add ({ K::boolean, "delta_master", "Dynamic delta", "", 0, offOn, 0, 1, 0, 0 });
    add ({ K::plain, "dryMix_master", "Dry Mix", "%", 1, "", 0, 100, 0, F::levelReset });
    add ({ K::decibel, "gain_master", "Output Gain", "dB", 1, "", -20, 20, 0, F::levelReset });
    add ({ K::boolean, "eqAutoGainParam", "EQ Auto Gain", "", 0, offOn, 0, 1, 1, F::notRecordedInUndo });
    // The default 3 reads "Precise-": the two labels with a minus stand behind the three plain
    // ones, so a higher value does not mean a step further along one scale.
    add ({ K::discrete, "qualityParam", "Quality", "", 0, "Eco|Precise|Insane|Precise-|Insane-", 0, 4, 3,
           F::meta | F::notLoadedFromPresets });
    add ({ K::discrete, "channelsParam", "Channels", "", 0,
           "Mono|Stereo|Sum|Diff|Left|Right|Dual Mono|Sum (SC: Diff)|Diff (SC: Sum)", 0, 8, 1, 0 });
    // This row, the two display ranges and the analyser speed carry the same pair of flags, which
    // keeps these view settings out of preset loading and undo.
    add ({ K::discrete, "analyzerModeParam", "Analyzer Mode", "", 0,
           "Analyzer: In|Analyzer: Out|Analyzer: SC|Analyzer: Off|Display: Hidden", 0, 4, 1,
           F::notLoadedFromPresets | F::notRecordedInUndo });
    add ({ K::discrete, "displayEqRangeParam", "Display EQ Range", "", 0, "-/+ 12 dB|-/+ 24 dB", 0, 1, 0,
           F::notLoadedFromPresets | F::notRecordedInUndo });
    add ({ K::discrete, "displayFFTRangeParam", "Display FFT Floor", "", 0, "48 dB|96 dB", 0, 1, 0,
           F::notLoadedFromPresets | F::notRecordedInUndo });
    add ({ K::discrete, "sidechainModeParam", "Sidechain Mode", "", 0, "Int SC|Ext SC|Int SC (Flat)", 0, 2, 0, 0 });
    add ({ K::discrete, "filterModeParam", "Curves", "", 0, "Musical|Surgical", 0, 1, 0, 0 });
    add ({ K::boolean, "fixedLatencyParam", "Fixed Latency", "", 0, offOn, 0, 1, 0, 0 });
    add ({ K::discrete, "analyzerSpeedParam", "Analyzer Speed", "", 0, "Fast|Normal|Original", 0, 2, 0,
           F::notLoadedFromPresets | F::notRecordedInUndo });

    // Checks the number of rows only, and only in debug builds; two rows swapped by mistake would
    // pass.
    jassert ((std::int32_t) t.size() == ProductParams::count);
    return t;
}

// Lists the table indices in the order wanted for AAX: the unmoved ones up to lastReordered, then
// the moved ones, then the rest unchanged. Each entry of moved must be distinct and no greater
// than lastReordered, otherwise an index would appear twice and p would run past the end of the
// array.
constexpr std::array<std::int32_t, ProductParams::count> makeAaxParameterOrder()
{
    // Moved behind the rest: dynamics mode and lookahead of every band and of the wide band, and
    // the two display ranges.
    constexpr std::int32_t moved[] { 9, 10, 27, 28, 45, 46, 63, 64, 81, 82, 99, 100, 121, 122, 133, 134 };
    // The sidechain mode is row 135, so 136 rows take part in the reordering and rows 136..138
    // keep their own places.
    constexpr std::int32_t lastReordered = ProductParams::sidechainMode;

    std::array<std::int32_t, ProductParams::count> order {};
    std::size_t p = 0;
    for (std::int32_t i = 0; i <= lastReordered; ++i)
    {
        bool isMoved = false;
        for (auto m : moved)
            isMoved = isMoved || m == i;
        // Closes the gaps as it goes: 9 and 10 are skipped, so index 11 lands at position 9. With
        // 16 of 136 indices skipped, this loop fills positions 0..119.
        if (! isMoved)
            order[p++] = i;
    }
    // The 16 moved indices take positions 120..135, in the order they are listed.
    for (auto m : moved)
        order[p++] = m;
    for (std::int32_t i = lastReordered + 1; i < ProductParams::count; ++i)
        order[p++] = i;
    return order;
}
} // namespace

const std::array<std::int32_t, ProductParams::count> aaxParameterOrder = makeAaxParameterOrder();

// The local static is built by the first call, and later calls return a reference to the same
// vector, which stays valid for callers to keep. The language guards that first build against
// concurrent calls.
const std::vector<ParameterSpec>& productParameterTable()
{
    static const std::vector<ParameterSpec> table = buildTable();
    return table;
}

// Picks the parameter class for a row's kind. Not every class takes the whole row: some
// constructors get only part of it, so check the branch before expecting a changed table field to
// reach the parameter.
std::unique_ptr<Parameter> makeParameter (const ParameterSpec& s)
{
    switch (s.kind)
    {
        case K::plain:
            return std::make_unique<Parameter> (s.id, s.name, s.unit, s.decimals, s.labels, s.minimum, s.maximum,
                                                s.defaultValue, s.flags);
        case K::decibel:
            return std::make_unique<DecibelParameter> (s.id, s.name, s.unit, s.decimals, s.labels, s.minimum,
                                                       s.maximum, s.defaultValue, s.flags);
        case K::log:
            return std::make_unique<LogParameter> (s.id, s.name, s.unit, s.decimals, s.labels, s.minimum, s.maximum,
                                                   s.defaultValue, s.flags);
        case K::frequency:
            // Unit, decimals and flags of the row are not handed over here, only labels, range and
            // default.
            return std::make_unique<FrequencyParameter> (s.id, s.name, s.labels, s.minimum, s.maximum, s.defaultValue);
        case K::discrete:
            return std::make_unique<DiscreteParameter> (s.id, s.name, s.unit, (std::int32_t) s.minimum,
                                                        (std::int32_t) s.maximum, (std::int32_t) s.defaultValue,
                                                        s.labels, s.flags);
        case K::boolean:
            return std::make_unique<BooleanParameter> (s.id, s.name, s.unit, s.decimals, s.labels, s.minimum,
                                                       s.maximum, s.defaultValue, s.flags);
        case K::powerTime:
            // Only id and name are passed, here and for logTime below; changing the range or
            // default in such a row does not by itself change the parameter built.
            return std::make_unique<PowerTimeParameter> (s.id, s.name, "");
        case K::logTime:
            return std::make_unique<LogTimeParameter> (s.id, s.name, "");
        case K::ratio:
            // Of the row's numbers only the maximum is passed on, not the minimum of 0.5 or the
            // default of 2.
            return std::make_unique<RatioParameter> (s.id, s.name, s.labels == "|inf", s.maximum);
    }
    // Reached only by a kind without a branch. With no default case above, compiler switch
    // warnings can point out a kind newly added to the enum.
    return nullptr;
}

std::unique_ptr<ParamManager> createProductParameters()
{
    auto manager = std::make_unique<ParamManager> (ProductParams::count);
    const auto& table = productParameterTable();
    // The loop index is both table row and parameter index, which ties the two numberings
    // together; complete is called once every index has been set.
    for (std::int32_t i = 0; i < ProductParams::count; ++i)
        manager->setParameter (i, makeParameter (table[(size_t) i]));
    manager->complete();
    return manager;
}

// Narrows the attack parameters on the manager's own objects; the shared specification table stays
// unchanged, so its rows still show 0.01..500.
void limitAttackRanges (ParamManager& manager)
{
    using namespace ProductParams;
    for (auto index : attackParameters)
        manager.getParameter (index).setLimitedRange (attackLimitDecimals, attackLimitMinimum, attackLimitMaximum,
                                                      attackLimitDefault);
}

std::unique_ptr<ParamManager> createParameters()
{
    auto manager = createProductParameters();
    // Slots and attack limits are in place before the factory presets are installed, so the
    // installer works on a manager already set up.
    manager->initPresetSlots (factoryPresetCount, userPresetCount);
    limitAttackRanges (*manager);
    installFactoryPresets (*manager);
    return manager;
}
} // namespace vantrel
