// The product's parameter set read back whole against an independent transcription of the table:
// ids, names, classes, units, ranges, decimals, choices, flags, construction defaults, the values of
// the "Default" preset, the preset slots and the AAX host order.
#include "product/processor/ProductParameterTable.h"

#include "analysis/SmartOperation.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace vantrel
{
namespace
{
// One table line as it reads before expansion. A band row serves six parameters, with the band
// number put in for "#"; a global row is used as it stands. The columns are plain texts and
// numbers, not the product's own constants, so a change in the product's table can't silently
// change the expectation with it.
struct Row
{
    const char* id;        // "#" stands for the band number
    const char* name;      // "#" stands for the band number
    const char* type;
    const char* unit;
    int decimals;
    double minimum, maximum;
    // The default as display text, so the comparison also covers the parameter's value-to-text
    // conversion. A null pointer means the default depends on the band, and expectedTable() then
    // takes it from bandFrequencyTexts.
    const char* constructionText;
    int flags;
    // Zero marks a continuous parameter. For switches and choices it is the number of texts in the
    // last column, so maximum equals steps minus one: bandType_# has 3 texts and runs from 0 to 2.
    int steps;
    const char* choices; // discrete and boolean texts, "|" separated
};

// Band 1 as the template; bandFreq's construction default differs per band (below).
const Row bandRows[18] = {
    { "bandSelected_#", "Band # selected", "BooleanParameter", "", 0, 0, 1, "Off", 0x10, 2, "Off|On" },
    { "bandActive_#", "Band # Active", "BooleanParameter", "", 0, 0, 1, "Off", 0, 2, "Off|On" },
    { "bandGain_#", "Band # Gain", "DecibelParameter", "dB", 1, -18, 18, "0.0", 0x800, 0, "" },
    { "bandQ_#", "Band # Q", "LogParameter", "", 2, 0.1, 12, "1.00", 0, 0, "" },
    { "bandFreq_#", "Band # Frequency", "FrequencyParameter", "Hz", 0, 10, 40000, nullptr, 0x08, 0, "" },
    { "bandType_#", "Band # Type", "DiscreteParameter", "", 0, 0, 2, "Bell", 0x200, 3, "Low S|Bell|High S" },
    { "bandSCQ_#", "Band SC # Q", "LogParameter", "", 2, 0.1, 12, "1.00", 0, 0, "" },
    { "bandSCFreq_#", "Band # SC Frequency", "FrequencyParameter", "Hz", 0, 10, 40000, "50", 0x08, 0, "" },
    { "bandSCType_#", "Band # SC Type", "DiscreteParameter", "", 0, 0, 1, "Linked", 0x200, 2, "Unlinked|Linked" },
    { "bandDynDirection_#", "Band # Dyn Mode", "DiscreteParameter", "", 0, 0, 1, "Above T", 0, 2, "Above T|Below T" },
    { "bandDynLookahead_#", "Band # Lookahead", "BooleanParameter", "", 0, 0, 1, "Off", 0x08, 2, "Off|On" },
    { "bandDynActive_#", "Band # Dyn", "DiscreteParameter", "", 0, 0, 2, "Off", 0, 3, "Off|On|Sticky" },
    { "bandDynThreshold_#", "Band # Threshold", "DecibelParameter", "dB", 1, -50, 0, "0.0", 0x800, 0, "" },
    { "bandDynRatio_#", "Band # Ratio", "RatioParameter", ":1", 1, 0.5, 11, "2.0", 0, 0, "" },
    { "bandDynSplit_#", "Band # Split", "BooleanParameter", "", 0, 0, 1, "On", 0, 2, "Off|On" },
    { "bandDynAttack_#", "Band # Attack", "PowerTimeParameter", "ms", 2, 0.01, 500, "10", 0x08, 0, "" },
    { "bandDynReleaseType_#", "Band # Release Type", "DiscreteParameter", "", 0, 0, 1, "Dynamic", 0, 2, "Static|Dynamic" },
    { "bandDynRelease_#", "Band # Release", "LogTimeParameter", "ms", 2, 10, 3000, "80", 0x08, 0, "" },
};
// Used in two places: as the construction default of bandFreq and as the "Default" preset's value
// for both bandFreq and bandSCFreq. The sidechain frequency itself is constructed at 50 in each
// band, so from band 2 on the preset moves it.
const char* const bandFrequencyTexts[6] = { "50", "120", "340", "1200", "3200", "6000" };

// The position in this list is the parameter value: 1 is 12dB/oct, the construction default of
// both filter types, and 3 is 24dB/oct, which the "Default" preset selects.
const char* const slopes = "6dB/oct|12dB/oct|18dB/oct|24dB/oct|48dB/oct|72dB/oct|96dB/oct|120dB/oct";

// Indices 108..138.
const Row globalRows[31] = {
    { "hpSelected_master", "HP Selected", "BooleanParameter", "", 0, 0, 1, "Off", 0, 2, "Off|On" },
    { "hpActive_master", "HP Active", "BooleanParameter", "", 0, 0, 1, "Off", 0x800, 2, "Off|On" },
    { "hpFreq_master", "HP Frequency", "FrequencyParameter", "Hz", 0, 10, 40000, "50", 0x08, 0, "" },
    { "hpType_master", "HP Type", "DiscreteParameter", "", 0, 0, 7, "12dB/oct", 0, 8, slopes },
    { "lpSelected_master", "LP Selected", "BooleanParameter", "", 0, 0, 1, "Off", 0, 2, "Off|On" },
    { "lpActive_master", "LP Active", "BooleanParameter", "", 0, 0, 1, "Off", 0x800, 2, "Off|On" },
    { "lpFreq_master", "LP Frequency", "FrequencyParameter", "Hz", 0, 10, 40000, "10000", 0x08, 0, "" },
    { "lpType_master", "LP Type", "DiscreteParameter", "", 0, 0, 7, "12dB/oct", 0, 8, slopes },
    { "bandGain_wide", "Wide Band Gain", "DecibelParameter", "dB", 1, -18, 18, "0.0", 0x800, 0, "" },
    { "bandDynActive_wide", "Wide Band Dyn", "BooleanParameter", "", 0, 0, 1, "Off", 0, 2, "Off|On" },
    { "bandDynThreshold_wide", "Wide Band Threshold", "DecibelParameter", "dB", 1, -50, 0, "0.0", 0x800, 0, "" },
    { "bandDynRatio_wide", "Wide Band Ratio", "RatioParameter", ":1", 1, 0.5, 11, "2.0", 0, 0, "" },
    { "bandDynAttack_wide", "Wide Band Attack", "PowerTimeParameter", "ms", 2, 0.01, 500, "10", 0x08, 0, "" },
    { "bandDynDirection_wide", "Wide Band Dyn Mode", "DiscreteParameter", "", 0, 0, 1, "Above T", 0, 2, "Above T|Below T" },
    { "bandDynLookahead_wide", "Wide Band Lookahead", "BooleanParameter", "", 0, 0, 1, "Off", 0x08, 2, "Off|On" },
    { "bandDynReleaseType_wide", "Wide Band Release Type", "DiscreteParameter", "", 0, 0, 1, "Dynamic", 0, 2, "Static|Dynamic" },
    { "bandDynRelease_wide", "Wide Band Release", "LogTimeParameter", "ms", 2, 10, 3000, "80", 0x08, 0, "" },
    { "bypass_master", "Master bypass", "BooleanParameter", "", 0, 0, 1, "Off", 0x1010, 2, "Off|On" },
    { "delta_master", "Dynamic delta", "BooleanParameter", "", 0, 0, 1, "Off", 0, 2, "Off|On" },
    { "dryMix_master", "Dry Mix", "Parameter", "%", 1, 0, 100, "0.0", 0x800, 0, "" },
    { "gain_master", "Output Gain", "DecibelParameter", "dB", 1, -20, 20, "0.0", 0x800, 0, "" },
    { "eqAutoGainParam", "EQ Auto Gain", "BooleanParameter", "", 0, 0, 1, "On", 0x10, 2, "Off|On" },
    { "qualityParam", "Quality", "DiscreteParameter", "", 0, 0, 4, "Precise-", 0x300, 5, "Eco|Precise|Insane|Precise-|Insane-" },
    { "channelsParam", "Channels", "DiscreteParameter", "", 0, 0, 8, "Stereo", 0, 9,
      "Mono|Stereo|Sum|Diff|Left|Right|Dual Mono|Sum (SC: Diff)|Diff (SC: Sum)" },
    { "analyzerModeParam", "Analyzer Mode", "DiscreteParameter", "", 0, 0, 4, "Analyzer: Out", 0x110, 5,
      "Analyzer: In|Analyzer: Out|Analyzer: SC|Analyzer: Off|Display: Hidden" },
    { "displayEqRangeParam", "Display EQ Range", "DiscreteParameter", "", 0, 0, 1, "-/+ 12 dB", 0x110, 2, "-/+ 12 dB|-/+ 24 dB" },
    { "displayFFTRangeParam", "Display FFT Floor", "DiscreteParameter", "", 0, 0, 1, "48 dB", 0x110, 2, "48 dB|96 dB" },
    { "sidechainModeParam", "Sidechain Mode", "DiscreteParameter", "", 0, 0, 2, "Int SC", 0, 3, "Int SC|Ext SC|Int SC (Flat)" },
    { "filterModeParam", "Curves", "DiscreteParameter", "", 0, 0, 1, "Musical", 0, 2, "Musical|Surgical" },
    { "fixedLatencyParam", "Fixed Latency", "BooleanParameter", "", 0, 0, 1, "Off", 0, 2, "Off|On" },
    { "analyzerSpeedParam", "Analyzer Speed", "DiscreteParameter", "", 0, 0, 2, "Fast", 0x110, 3, "Fast|Normal|Original" },
};

// A finished table entry. It owns its strings because band ids and names are built at run time.
// The push_back calls in expectedTable() fill it by position, so the member order here (six
// strings, three ints, two doubles) must stay in step with both of them.
struct Expected
{
    juce::String id, name, type, unit, constructionText, choices;
    int decimals, flags, steps;
    double minimum, maximum;
};

// Builds the list in product index order, which the tests rely on when they index it. Band
// parameters come first, at (band - 1) * 18 + row: the Q of band 3 is 2 * 18 + 3 = 39. The 31
// global rows follow from 108, so bandDynAttack_wide, row 12, lands at 120.
std::vector<Expected> expectedTable()
{
    std::vector<Expected> t;
    for (int b = 1; b <= 6; ++b)
        for (int k = 0; k < 18; ++k)
        {
            const auto& r = bandRows[k];
            const juce::String n (b);
            // The null test has to come before the text is used, because only the bandFreq row has
            // no default of its own. For band 4 that row becomes "bandFreq_4" with "1200".
            t.push_back ({ juce::String (r.id).replace ("#", n), juce::String (r.name).replace ("#", n), r.type, r.unit,
                           r.constructionText != nullptr ? r.constructionText : bandFrequencyTexts[b - 1], r.choices,
                           r.decimals, r.flags, r.steps, r.minimum, r.maximum });
        }
    for (const auto& r : globalRows)
        t.push_back ({ r.id, r.name, r.type, r.unit, r.constructionText, r.choices, r.decimals, r.flags, r.steps,
                       r.minimum, r.maximum });
    return t;
}

// The "Default" preset as display texts; every other parameter keeps its construction default.
std::map<juce::String, juce::String> defaultPresetTexts()
{
    // Keyed by parameter id, so a lookup that finds nothing means the preset leaves the
    // construction default. Some entries repeat that default, such as channelsParam with "Stereo";
    // they are harmless and state the preset's value outright.
    std::map<juce::String, juce::String> d;
    const char* q[] = { "0.50", "0.60", "0.60", "0.70", "0.41", "1.07" };
    const char* attack[] = { "20", "10.0", "5.0", "4.0", "2.0", "1.00" };
    const char* release[] = { "200", "180", "160", "100", "50", "25" };
    for (int b = 0; b < 6; ++b)
    {
        // Ids count bands from 1 while the arrays count from 0: b = 5 gives "_6", which picks
        // "1.07" for the Q, "1.00" for the attack and "25" for the release.
        const auto s = "_" + juce::String (b + 1);
        d["bandActive" + s] = "On";
        d["bandQ" + s] = q[b];
        d["bandSCQ" + s] = q[b];
        d["bandFreq" + s] = bandFrequencyTexts[b];
        d["bandSCFreq" + s] = bandFrequencyTexts[b];
        // The last band is the only one the preset moves off "Bell", the type each band is
        // constructed with.
        d["bandType" + s] = b < 5 ? "Bell" : "High S";
        d["bandDynAttack" + s] = attack[b];
        d["bandDynRelease" + s] = release[b];
    }
    d["hpFreq_master"] = "15";
    d["hpType_master"] = "24dB/oct";
    d["lpFreq_master"] = "30000";
    d["lpType_master"] = "24dB/oct";
    d["bandDynRatio_wide"] = "1.5";
    d["bandDynAttack_wide"] = "8.0";
    d["bandDynRelease_wide"] = "200";
    d["analyzerModeParam"] = "Analyzer: Off";
    d["analyzerSpeedParam"] = "Normal";
    d["fixedLatencyParam"] = "On";
    d["channelsParam"] = "Stereo";
    d["qualityParam"] = "Precise-";
    return d;
}

// Turns an expected text into a value with the parameter's own reader, so tests can compare
// doubles instead of rounded display texts.
double parsed (const Parameter& p, const juce::String& text)
{
    // Starting from NaN makes an unreadable text fail twice: here, and again in the caller's
    // comparison, since NaN equals nothing. A start of 0 could match a parameter whose value
    // really is 0.
    double v = std::nan ("");
    EXPECT_TRUE (p.textToValue (text, v)) << p.getId() << " cannot read " << text;
    return v;
}

// The position is the host's parameter number and the entry is the product index. Fourteen indices
// are left out of the ascending run and follow later: 9 and 10 with their counterparts in the
// other bands, 121 and 122, and also 133 and 134. Thus host position 9 holds 11, and index 9 first
// appears at position 120.
const std::int32_t aaxOrderTranscribed[139] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 29, 30, 31, 32, 33,
    34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62,
    65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93,
    94, 95, 96, 97, 98, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118,
    119, 120, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 135, 9, 10, 27, 28, 45, 46, 63, 64, 81, 82, 99,
    100, 121, 122, 133, 134, 136, 137, 138
};
} // namespace

class ProductParameterTableTests : public ::testing::Test
{
protected:
    // GoogleTest makes a new fixture for each test, so a test that sets values, as the attack test
    // does, leaves nothing behind for the next. This manager already has the presets loaded;
    // createProductParameters() gives the state before that.
    std::unique_ptr<ParamManager> pm = createParameters();
};

TEST_F (ProductParameterTableTests, EveryEntryMatchesTheTable)
{
    const auto expected = expectedTable();
    // The sizes are asserted, not just expected, because the loop below indexes the expected list
    // and the manager with the same number. 6 * 18 + 31 makes 139.
    ASSERT_EQ (expected.size(), 139u);
    ASSERT_EQ (pm->getNumParameters(), 139);
    ASSERT_EQ (productParameterTable().size(), 139u);

    for (std::int32_t i = 0; i < 139; ++i)
    {
        SCOPED_TRACE ("index " + std::to_string (i));
        const auto& e = expected[(size_t) i];
        const auto& p = pm->getParameter (i);
        EXPECT_EQ (p.getId(), e.id);
        EXPECT_FALSE (p.hasAlternativeId());
        EXPECT_EQ (p.getName(), e.name);
        EXPECT_EQ (p.getTypeName(), e.type);
        EXPECT_EQ (p.getUnit(), e.unit);
        EXPECT_EQ (p.getDecimals(), e.decimals);
        EXPECT_EQ (p.getFlags(), e.flags);
        EXPECT_EQ (p.getNumSteps(), e.steps);
        // This is the full range that normalised positions map over. The limits that values are
        // held to can be narrower: the attack has 0.01 here but a limited minimum of 0.1.
        EXPECT_DOUBLE_EQ (p.getMinimum(), e.minimum);
        EXPECT_DOUBLE_EQ (p.getMaximum(), e.maximum);
        EXPECT_TRUE (p.getWarpTable().empty());

        // Choices, one per integer from the minimum.
        const auto choices = juce::StringArray::fromTokens (e.choices, "|", "");
        // A continuous row has an empty choice text, which splits into no tokens, so the loop does
        // nothing for it. For a choice the token number is added to the minimum: value 3 of
        // analyzerModeParam must read "Analyzer: Off".
        for (int c = 0; c < choices.size(); ++c)
            EXPECT_EQ (p.valueToText (e.minimum + c), choices[c]);

        // The construction default survives in the user slots.
        EXPECT_EQ (p.valueToText (pm->presetSlots[25].getValue (i)), e.constructionText);
    }
}

TEST_F (ProductParameterTableTests, ConstructionDefaultsBeforeThePresets)
{
    // The fixture's manager can't be used here, since its values already come from the "Default"
    // preset. This one has seen no preset: bandQ_1 still reads "1.00" where the fixture has 0.5.
    const auto bare = createProductParameters();
    const auto expected = expectedTable();
    for (std::int32_t i = 0; i < 139; ++i)
    {
        const auto& p = bare->getParameter (i);
        EXPECT_EQ (p.getText(), expected[(size_t) i].constructionText) << p.getId();
        EXPECT_EQ (p.valueToText (p.getDefault()), expected[(size_t) i].constructionText) << p.getId();
        // Every continuous parameter has its default snap grid; switches and choices have none.
        const auto snaps = p.getSnapValues();
        // An equality of two conditions, so it fails both ways: for a continuous parameter without
        // a grid, and for a switch or choice that has one. A null list counts the same as an empty
        // one.
        EXPECT_EQ (snaps != nullptr && ! snaps->empty(), p.getNumSteps() == 0) << p.getId();
    }
    EXPECT_TRUE (bare->isCompleted());
}

// Checks that loading "Default" sets three things to the same number: the current value, the
// default a reset goes back to, and the stored value in slot 0.
TEST_F (ProductParameterTableTests, DefaultPresetIsEveryValueAndDefault)
{
    const auto defaults = defaultPresetTexts();
    const auto expected = expectedTable();
    for (std::int32_t i = 0; i < 139; ++i)
    {
        const auto& p = pm->getParameter (i);
        const auto it = defaults.find (p.getId());
        // The preset's text wins where there is one. bandQ_6 is found and gives "1.07"; bandGain_1
        // is not found and falls back to its construction text "0.0".
        const auto text = it != defaults.end() ? it->second : expected[(size_t) i].constructionText;
        const double want = parsed (p, text);
        // Parameters that later preset loads pass over (quality, analyser, display) take it too.
        EXPECT_DOUBLE_EQ (p.getValue(), want) << p.getId();
        EXPECT_DOUBLE_EQ (p.getDefault(), want) << p.getId();
        EXPECT_DOUBLE_EQ (pm->presetSlots[0].getValue (i), want) << p.getId();
    }
}

TEST_F (ProductParameterTableTests, DocumentedEdgeCases)
{
    // Q reads the preset's 0.5, not the construction default 1.
    EXPECT_DOUBLE_EQ (pm->getParameter (3).getValue(), 0.5);
    // Index 3 is the fourth row of the first band, bandQ_1. The preset must have replaced the
    // default along with the value.
    EXPECT_DOUBLE_EQ (pm->getParameter (3).getDefault(), 0.5);
    EXPECT_EQ (pm->getParameter (ProductParams::analyzerMode).getText(), "Analyzer: Off");

    // A ratio at its maximum reads "inf".
    auto& ratio = pm->getParameter (ProductParams::bandIndex (0, ProductParams::bandDynRatio));
    // Only the display changes at the top of the range: the value stays 11, and 10.9 just below it
    // still reads as a number.
    EXPECT_EQ (ratio.valueToText (11.0), "inf");
    EXPECT_EQ (ratio.valueToText (10.9), "10.9");

    // Outside the list: the framework's sentinel.
    EXPECT_EQ (pm->getParameter (-1).getId(), "invalid");
    // 139 is the first index past the end. Both sides of the list return a parameter with the id
    // "invalid", so a caller can tell a bad index by that id.
    EXPECT_EQ (pm->getParameter (139).getId(), "invalid");
}

TEST_F (ProductParameterTableTests, AttackParametersAreLimitedToATenthOfAMillisecond)
{
    // The attack is row 15 of a band, so these are 15 + 18 * b for the six bands, followed by the
    // wide band's 120. The order matters, because the last line of the test compares it with
    // attackParameters element by element.
    const std::int32_t attacks[] = { 15, 33, 51, 69, 87, 105, 120 };
    for (auto index : attacks)
    {
        auto& p = pm->getParameter (index);
        SCOPED_TRACE (p.getId().toStdString());
        EXPECT_TRUE (p.getId().startsWith ("bandDynAttack_"));
        EXPECT_DOUBLE_EQ (p.getLimitedMinimum(), 0.1);
        EXPECT_DOUBLE_EQ (p.getLimitedMaximum(), 500.0);
        // The range's own default stays 10 even though the "Default" preset sets other attacks,
        // such as 20 for band 1.
        EXPECT_DOUBLE_EQ (p.getRangeDefault(), 10.0);
        EXPECT_EQ (p.getDecimals(), 2);

        // 0.05 lies inside the full range but under the limited minimum, so it must be raised to
        // 0.1 and not stored as given.
        p.setValue (true, 0.05);
        EXPECT_DOUBLE_EQ (p.getValue(), 0.1);
        // Positions still map over the whole 0.01..500 ms.
        EXPECT_FLOAT_EQ (p.valueToNormalised (0.01), 0.0f);
        // Half way gives a sixteenth of the span, as a fourth-power curve does: 0.5 to the fourth
        // is 1/16, so the value is 0.01 + 31.249375 = 31.259375 ms. Mapping over the limited range
        // instead would start from 0.1 and miss this.
        EXPECT_DOUBLE_EQ (p.normalisedToValue (0.5f), 0.01 + 499.99 / 16.0);
    }
    EXPECT_TRUE (std::equal (std::begin (attacks), std::end (attacks), ProductParams::attackParameters.begin()));
}

// The limits the smart operations hold their results to are the parameters' own.
TEST_F (ProductParameterTableTests, SmartResultRangesAreTheParameterRanges)
{
    namespace R = SmartResultRange;
    struct Case
    {
        std::int32_t index;
        double minimum, maximum;
    };
    // Gains have one constant for both signs, so a change to it moves both ends. The thresholds
    // end at a literal 0. One band stands for the six, since the band rows share their ranges.
    const Case cases[] {
        { ProductParams::bandIndex (0, ProductParams::bandGain), -R::bandGainDb, R::bandGainDb },
        { ProductParams::wideGain, -R::bandGainDb, R::bandGainDb },
        { ProductParams::bandIndex (5, ProductParams::bandFreq), R::lowestHz, R::highestHz },
        { ProductParams::hpFreq, R::lowestHz, R::highestHz },
        { ProductParams::lpFreq, R::lowestHz, R::highestHz },
        { ProductParams::bandIndex (2, ProductParams::bandDynThreshold), R::lowestThresholdDb, 0.0 },
        { ProductParams::wideDynThreshold, R::lowestThresholdDb, 0.0 },
        { ProductParams::bandIndex (0, ProductParams::bandDynAttack), R::shortestAttackMs, R::longestAttackMs },
        { ProductParams::bandIndex (0, ProductParams::bandDynRelease), R::shortestReleaseMs, R::longestReleaseMs },
        { ProductParams::outputGain, -R::outputGainDb, R::outputGainDb },
    };
    for (const auto& c : cases)
    {
        const auto& p = pm->getParameter (c.index);
        SCOPED_TRACE (p.getId().toStdString());
        // The limited range is what counts here, not the full one: for the attack the shortest
        // result must equal 0.1 ms, although the parameter's full range starts at 0.01.
        EXPECT_DOUBLE_EQ (p.getLimitedMinimum(), c.minimum);
        EXPECT_DOUBLE_EQ (p.getLimitedMaximum(), c.maximum);
    }
}

TEST_F (ProductParameterTableTests, PresetSlotsAfterConstruction)
{
    // Asserted first because the checks below reach slot 84. Slots 0 to 24 are the factory presets
    // and 25 to 84 the user ones, so USERnnn sits at 24 + nnn.
    ASSERT_EQ (pm->getNumPresetSlots(), 85);
    EXPECT_EQ (pm->factoryPresetCount, 25);
    EXPECT_EQ (pm->userPresetCount, 60);
    EXPECT_EQ (pm->currentPreset.load(), 0);
    EXPECT_EQ (pm->presetSlots[0].name, "Default");
    EXPECT_EQ (pm->presetSlots[1].name, "Minimum");
    EXPECT_EQ (pm->presetSlots[24].name, "Dynamic Widener");
    EXPECT_EQ (pm->presetSlots[25].name, "USER001");
    EXPECT_EQ (pm->presetSlots[84].name, "USER060");
    EXPECT_EQ (pm->storedPresets.size(), 85u);
    EXPECT_FALSE (pm->isCurrentPresetModified());
    for (const auto& slot : pm->presetSlots)
    {
        EXPECT_FALSE (slot.modified) << slot.name;
        // A fresh slot holds its values twice. They must agree at the start, in line with the
        // modified flag being clear.
        EXPECT_EQ (slot.values, slot.defaults) << slot.name;
        EXPECT_TRUE (std::all_of (slot.setMask.begin(), slot.setMask.end(), [] (bool b) { return b; })) << slot.name;
    }
    // Both comparison records start from "Default", so switching between them before any edit
    // changes no value.
    EXPECT_EQ (pm->abRecordA.values, pm->presetSlots[0].values);
    EXPECT_EQ (pm->abRecordB.values, pm->presetSlots[0].values);
    EXPECT_TRUE (pm->abLinked.load());
}

TEST (ProductParameterOrder, AaxHostOrder)
{
    EXPECT_TRUE (std::equal (std::begin (aaxOrderTranscribed), std::end (aaxOrderTranscribed), aaxParameterOrder.begin()));

    // Sorting a copy shows that the order is a permutation: each index from 0 to 138 must come out
    // at its own position. If one index appeared twice and another were lost, some positions would
    // no longer match.
    auto sorted = aaxParameterOrder;
    std::sort (sorted.begin(), sorted.end());
    for (std::int32_t i = 0; i < 139; ++i)
        EXPECT_EQ (sorted[(size_t) i], i);

    // Pairs of host position and product index around the places where the order jumps, so a
    // shifted entry is reported by its position and not just as a failed whole-array comparison.
    const std::pair<int, int> positions[] = { { 9, 11 }, { 119, 135 }, { 120, 9 }, { 121, 10 }, { 134, 133 },
                                              { 135, 134 }, { 136, 136 }, { 138, 138 } };
    for (const auto& [host, index] : positions)
        EXPECT_EQ (aaxParameterOrder[(size_t) host], index) << "host position " << host;

    // Ties the numbers to real parameters. Host position 120 holds index 9, the tenth row of band
    // 1, so its id must be "bandDynDirection_1".
    const auto pm = createProductParameters();
    EXPECT_EQ (pm->getParameter (aaxParameterOrder[120]).getId(), "bandDynDirection_1");
    EXPECT_EQ (pm->getParameter (aaxParameterOrder[138]).getId(), "analyzerSpeedParam");
}
} // namespace vantrel
