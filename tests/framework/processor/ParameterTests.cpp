// The base parameter: construction, the linear mapping with inversion and warp table, setting values
// and the changed bits, rounding, range changes, texts and parsing.
#include "framework/processor/Parameter.h"

#include "tests/support/TestEnvironment.h"

#include <cmath>
#include <limits>

namespace vantrel::test
{
namespace
{
using namespace ParameterChangedBits;

// The round numbers in the tests below rest on this range: the span is 36 dB, so position 0.25 is
// -18 + 9 = -9 and position 0.75 is 9. A change of the limits here shifts the expected values in
// most tests.
Parameter gain (const juce::String& labels = {}, std::int32_t flags = 0, std::int32_t decimals = 1)
{
    return Parameter ("bandGain_1", "Gain", "dB", decimals, labels, -18.0, 18.0, 0.0, flags);
}
} // namespace

// The id argument splits at the first bar only, so "a|b|c" gives id "a" and alternative id "b|c".
// An empty name falls back to the whole unsplit argument, bar included.
TEST (Parameter, ConstructionSplitsIdsAndLabels)
{
    struct Case
    {
        const char* idArgument;
        const char* name;
        const char* labels;
        const char* id;
        const char* alternativeId;
        const char* expectedName;
        const char* minimumLabel;
        const char* centreLabel;
        const char* maximumLabel;
        int tokens;
    };
    // The number of label tokens decides which labels they become: one is the minimum, two are
    // minimum and maximum, three add the centre between them. Four tokens are still counted but
    // fill no label. An empty token holds its place, so "|inf" sets only the maximum, and a bar
    // inside quotes does not split; the quotes stay in the text.
    const Case cases[] = {
        { "gain", "Gain", "", "gain", "", "Gain", "", "", "", 0 },
        { "gain|level", "", "", "gain", "level", "gain|level", "", "", "", 0 },
        { "a|b|c", "", "", "a", "b|c", "a|b|c", "", "", "", 0 },
        { "x", "", "off", "x", "", "x", "off", "", "", 1 },
        { "x", "", "|inf", "x", "", "x", "", "", "inf", 2 },
        { "x", "", "lo|mid|hi", "x", "", "x", "lo", "mid", "hi", 3 },
        { "x", "", "a|b|c|d", "x", "", "x", "", "", "", 4 },
        { "x", "", "\"a|b\"|c", "x", "", "x", "\"a|b\"", "", "c", 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.idArgument) + " / " + c.labels);
        Parameter p (c.idArgument, c.name, "", 0, c.labels, 0.0, 1.0, 0.0, 0);
        EXPECT_EQ (p.getTypeName(), "Parameter");
        EXPECT_EQ (p.getId(), c.id);
        EXPECT_EQ (p.getAlternativeId(), c.alternativeId);
        EXPECT_EQ (p.hasAlternativeId(), juce::String (c.alternativeId).isNotEmpty());
        EXPECT_EQ (p.getName(), c.expectedName);
        EXPECT_EQ (p.getMinimumLabel(), c.minimumLabel);
        EXPECT_EQ (p.getCentreLabel(), c.centreLabel);
        EXPECT_EQ (p.getMaximumLabel(), c.maximumLabel);
        EXPECT_EQ (p.getLabelTokens().size(), c.tokens);
        // Construction counts as no change, so a new parameter starts with no bits raised.
        EXPECT_EQ (p.getChangedBits(), 0u);
    }
}

// The range 0 to 10 limits what is read as the value, but not the default: 12 comes back from the
// default getters as it was given.
TEST (Parameter, DefaultOutsideRangeClampsValueButKeepsDefault)
{
    Parameter p ("x", "", "", 1, "", 0.0, 10.0, 12.0, 0);
    EXPECT_EQ (p.getValue(), 10.0);
    EXPECT_EQ (p.getDefault(), 12.0);
    EXPECT_EQ (p.getRangeDefault(), 12.0);
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 1.0f);
    EXPECT_EQ (p.getIntDefault(), 12);
}

TEST (Parameter, LinearMappingInversionAndClamping)
{
    struct Case
    {
        std::int32_t flags;
        float position;
        double value;
    };
    // Positions are clamped to 0..1 before mapping, so -3 acts as 0 and 7 acts as 1. Inversion
    // mirrors the position first: 0.25 becomes 0.75, and -18 + 36 * 0.75 = 9.
    const Case toValue[] = {
        { 0, 0.0f, -18.0 },   { 0, 0.25f, -9.0 },  { 0, 1.0f, 18.0 },
        { 0, -3.0f, -18.0 },  { 0, 7.0f, 18.0 },   { ParameterFlags::inverted, 0.0f, 18.0 },
        { ParameterFlags::inverted, 0.25f, 9.0 },  { ParameterFlags::inverted, 1.0f, -18.0 },
    };
    for (const auto& c : toValue)
    {
        auto p = gain ({}, c.flags);
        EXPECT_DOUBLE_EQ (p.normalisedToValue (c.position), c.value) << c.flags << " " << c.position;
        // Clamped positions cannot make the round trip: -3 maps to -18, which maps back to 0. Only
        // rows inside 0..1 are checked in reverse.
        if (c.position >= 0.0f && c.position <= 1.0f)
        {
            EXPECT_FLOAT_EQ (p.valueToNormalised (c.value), c.position);
        }
    }

    auto p = gain();
    EXPECT_FLOAT_EQ (p.valueToNormalised (100.0), 1.0f);
    EXPECT_FLOAT_EQ (p.valueToNormalised (-100.0), 0.0f);
    // NaN passes through ordinary comparisons, so it needs a defined result of its own: position
    // 0.
    EXPECT_FLOAT_EQ (p.valueToNormalised (std::numeric_limits<double>::quiet_NaN()), 0.0f);
}

TEST (Parameter, WarpTableReshapesPositionsBothWays)
{
    auto p = gain();
    // The table's end points (0, 0) and (1, 1) are implied and need not be listed. Points are
    // joined by straight lines: 0.125 lies halfway from (0, 0) to (0.25, 0.5) and gives 0.25, and
    // 0.5 lies halfway between the two listed points and gives 0.7.
    p.setWarpTable ({ { 0.25f, 0.5f }, { 0.75f, 0.9f } });
    struct Case
    {
        float in, out;
    };
    // Below the first point, between points, above the last point.
    const Case cases[] = { { 0.0f, 0.0f }, { 0.125f, 0.25f }, { 0.25f, 0.5f }, { 0.5f, 0.7f }, { 0.75f, 0.9f },
                           { 0.875f, 0.95f }, { 1.0f, 1.0f } };
    for (const auto& c : cases)
    {
        // The warp acts on the position before the linear mapping, so input 0.5 becomes 0.7 and
        // then -18 + 36 * 0.7 = 7.2.
        const double expected = -18.0 + 36.0 * c.out;
        EXPECT_NEAR (p.normalisedToValue (c.in), expected, 1e-5) << c.in;
        EXPECT_NEAR (p.valueToNormalised (expected), c.in, 1e-6) << c.in;
    }
}

TEST (Parameter, SetValueStoresUnclampedAndRaisesAllOrdinaryBits)
{
    // Both orientations must raise the same bits; only the position differs, since the maximum of
    // an inverted parameter sits at position 0.
    for (std::int32_t flags : { 0, ParameterFlags::inverted })
    {
        auto p = gain ({}, flags);
        p.setValue (false, 30.0);
        EXPECT_EQ (p.getChangedBits(), allOrdinary);
        EXPECT_EQ (p.getValue(), 18.0);                 // clamped on reading
        EXPECT_TRUE (p.isAtMaximum());
        EXPECT_FLOAT_EQ (p.getNormalisedValue(), flags != 0 ? 0.0f : 1.0f);

        // Clamped reading, yet the stored 30 differs from 18: setting 18 is a change.
        p.clearChangedBits (allOrdinary);
        p.setValue (false, 18.0);
        EXPECT_EQ (p.getChangedBits(), allOrdinary);

        p.clearChangedBits (allOrdinary);
        p.setValue (false, 18.0);
        EXPECT_EQ (p.getChangedBits(), 0u) << "same value and position: nothing";
        p.setValue (true, 18.0);
        EXPECT_EQ (p.getChangedBits(), allOrdinary) << "force always raises";
    }
}

// Non-finite input is dropped even where force or mode 1 would otherwise raise bits without a
// change, and the two default setters drop it as well.
TEST (Parameter, NonFiniteInputIsIgnored)
{
    auto p = gain();
    p.setValue (false, 6.0);
    // The valid call to setValue has raised bits. Without this clear, the final check for zero
    // could not tell them from bits raised by the ignored calls.
    p.clearChangedBits (0xFFFFFFFFu);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    p.setValue (true, nan);
    p.setValue (true, std::numeric_limits<double>::infinity());
    p.setNormalisedValue (1, allOrdinary, std::numeric_limits<float>::quiet_NaN());
    p.setDefault (nan);
    p.setDefaultFromNormalised (std::numeric_limits<float>::infinity());
    EXPECT_EQ (p.getValue(), 6.0);
    EXPECT_EQ (p.getDefault(), 0.0);
    EXPECT_EQ (p.getChangedBits(), 0u);
}

TEST (Parameter, SetNormalisedValueModes)
{
    // A stepped kind is needed for the "same step" rule; a tiny subclass stands in for one.
    struct Stepped : Parameter
    {
        Stepped() : Parameter ("s", "", "", 0, "", 0.0, 4.0, 1.0, 0) {}
        // Five steps over 0 to 4 put one step on each whole number.
        std::int32_t getNumSteps() const noexcept override { return 5; }
    };

    Stepped s;
    // The default 1 sits at position 0.25. Moving to 0.3 gives 0.3 * 4 = 1.2, which is stored, but
    // mode 0 raises nothing as long as the step stays the same.
    s.setNormalisedValue (0, allOrdinary, 0.3f); // value 1.2: still step 1
    EXPECT_FLOAT_EQ (s.getNormalisedValue(), 0.3f);
    EXPECT_NEAR (s.getValue(), 1.2, 1e-6);
    EXPECT_EQ (s.getChangedBits(), 0u);

    // 0.5 * 4 = 2 reaches a new step, so the bits are raised, and only those in the mask passed
    // in.
    s.setNormalisedValue (0, dspUpdate, 0.5f); // step 2
    EXPECT_EQ (s.getChangedBits(), dspUpdate);

    s.clearChangedBits (dspUpdate);
    s.setNormalisedValue (0, allOrdinary, 0.5f); // nothing changed at all
    EXPECT_EQ (s.getChangedBits(), 0u);

    // 0.55 * 4 = 2.2 is still step 2, where mode 0 would stay silent.
    s.setNormalisedValue (1, editorRefresh, 0.55f); // mode 1 always raises the mask
    EXPECT_EQ (s.getChangedBits(), editorRefresh);

    auto p = gain();
    p.setNormalisedValue (0, allOrdinary, 0.75f);
    EXPECT_DOUBLE_EQ (p.getValue(), 9.0);
    EXPECT_EQ (p.getChangedBits(), allOrdinary);
}

// Testing succeeds if at least one bit of the mask is set. Clearing returns the same answer for
// the state before the clear, and leaves bits outside the mask alone, so rangeChanged survives.
TEST (Parameter, ChangedBitsTestClearSet)
{
    auto p = gain();
    p.setChangedBits (dspUpdate | rangeChanged);
    EXPECT_TRUE (p.testChangedBits (dspUpdate | hostNotification));
    EXPECT_FALSE (p.testChangedBits (hostNotification));
    EXPECT_FALSE (p.clearChangedBits (hostNotification));
    EXPECT_TRUE (p.clearChangedBits (dspUpdate | hostNotification));
    EXPECT_EQ (p.getChangedBits(), rangeChanged);
}

TEST (Parameter, RoundingAndNoRoundingFlag)
{
    struct Case
    {
        std::int32_t flags;
        std::int32_t decimals;
        double in, rounded;
        const char* text;
    };
    // Halves round upwards, not away from zero: 2.5 gives 3 but -2.5 gives -2, and -0.125 becomes
    // -12.5 hundredths, then -12. The noRounding flag leaves the number at 1.26, while its text is
    // still cut to the parameter's decimals.
    const Case cases[] = {
        { 0, 1, 1.26, 1.3, "1.3" },
        { ParameterFlags::noRounding, 1, 1.26, 1.26, "1.3" },
        { 0, 2, -0.125, -0.12, "-0.12" },
        { 0, 0, 2.5, 3.0, "3" },
        { 0, 0, -2.5, -2.0, "-2" },
        { 0, 3, 0.0005, 0.001, "0.001" },
    };
    for (const auto& c : cases)
    {
        Parameter p ("x", "", "", c.decimals, "", -10.0, 10.0, 0.0, c.flags);
        EXPECT_DOUBLE_EQ (p.roundToDecimals (c.in), c.rounded) << c.in;
        EXPECT_EQ (p.valueToText (c.in), c.text) << c.in;
        p.setValue (false, c.in);
        EXPECT_DOUBLE_EQ (p.getRoundedValue(), c.rounded);
    }
    Parameter p ("x", "", "", 1, "", 0.0, 1.0, 0.0, 0);
    // The number of places is the first argument and overrides the parameter's own single decimal:
    // 12.5 hundredths round up to 13.
    EXPECT_DOUBLE_EQ (p.roundToPlaces (2, 0.125), 0.13);
}

TEST (Parameter, IntegerAndBoolGetters)
{
    // Integer getters round to nearest, limits included, so 3.7 reads as 4. The bool getter turns
    // true at 0.5.
    Parameter p ("x", "", "", 0, "", -3.0, 3.7, 0.5, 0);
    EXPECT_EQ (p.getIntValue(), 1);
    EXPECT_TRUE (p.getBoolValue());
    EXPECT_EQ (p.getIntMinimum(), -3);
    EXPECT_EQ (p.getIntMaximum(), 4);
    p.setValue (false, 0.49);
    EXPECT_FALSE (p.getBoolValue());

    Parameter huge ("h", "", "", 0, "", 0.0, 1e12, 1e12, 0);
    // Converting a double beyond the integer range is undefined in C++, so the getter has to
    // saturate.
    EXPECT_EQ (huge.getIntValue(), std::numeric_limits<std::int32_t>::max());
}

TEST (Parameter, RangeChanges)
{
    {
        auto p = gain();
        p.setValue (false, 9.0);
        p.clearChangedBits (0xFFFFFFFFu);
        // The first argument is the number of decimals; the second chooses whether the value
        // (true) or the position (false) survives the change. An identical configuration raises
        // nothing.
        p.setRangeAndDefault (1, true, -18.0, 18.0, 0.0); // same configuration
        EXPECT_EQ (p.getChangedBits(), 0u);

        // The value 9 stays, and in 0 to 36 it sits at 9 / 36 = 0.25.
        p.setRangeAndDefault (2, true, 0.0, 36.0, 6.0); // keep the value, position follows
        EXPECT_DOUBLE_EQ (p.getValue(), 9.0);
        EXPECT_FLOAT_EQ (p.getNormalisedValue(), 0.25f);
        EXPECT_EQ (p.getDecimals(), 2);
        EXPECT_EQ (p.getDefault(), 6.0);
        EXPECT_EQ (p.getChangedBits(), allOrdinary | rangeChanged);
    }
    {
        auto p = gain();
        p.setValue (false, 9.0); // position 0.75
        p.clearChangedBits (0xFFFFFFFFu);
        // The position 0.75 stays, so the value becomes 75.
        p.setRangeAndDefault (1, false, 0.0, 100.0, 50.0); // keep the position, value follows
        EXPECT_DOUBLE_EQ (p.getValue(), 75.0);
        EXPECT_EQ (p.getRangeDefault(), 50.0);
        EXPECT_EQ (p.getChangedBits(), allOrdinary | rangeChanged);
    }
    {
        auto p = gain();
        p.setLimitedRange (1, -6.0, 6.0, 0.0); // value 0 stays inside
        EXPECT_EQ (p.getChangedBits(), limitedRangeChanged);
        EXPECT_EQ (p.getLimitedMinimum(), -6.0);
        EXPECT_EQ (p.getDefault(), 0.0);

        // 12 is stored, but reads as 6 while the limit holds. The position is still measured over
        // the full range: (6 + 18) / 36.
        p.setValue (false, 12.0);
        EXPECT_EQ (p.getValue(), 6.0);
        EXPECT_FLOAT_EQ (p.getNormalisedValue(), float (24.0 / 36.0));
        EXPECT_EQ (p.getMaximum(), 18.0) << "plain getters ignore the limited range";

        p.clearChangedBits (0xFFFFFFFFu);
        // Widening the limits brings the stored 12 back without another set. The reading moves
        // from 6 to 12, hence the ordinary bits, which the first call did not raise because its
        // reading stayed at 0. The default passed here reaches getRangeDefault, while getDefault
        // keeps 0.
        p.setLimitedRange (1, -30.0, 30.0, 1.0); // limits end at the full range
        EXPECT_EQ (p.getLimitedMaximum(), 18.0);
        EXPECT_EQ (p.getValue(), 12.0);
        EXPECT_EQ (p.getChangedBits(), limitedRangeChanged | allOrdinary);
        EXPECT_EQ (p.getDefault(), 0.0);
        EXPECT_EQ (p.getRangeDefault(), 1.0);
    }
}

TEST (Parameter, DefaultChanges)
{
    auto p = gain();
    p.setDefault (0.0);
    EXPECT_EQ (p.getChangedBits(), 0u);
    p.setDefault (3.0);
    EXPECT_EQ (p.getChangedBits(), defaultChanged);
    p.clearChangedBits (defaultChanged);
    // Position 0 maps to -18, which differs from the 3 set before. Moving the default raises its
    // own bit only, not the ordinary ones.
    p.setDefaultFromNormalised (0.0f);
    EXPECT_EQ (p.getDefault(), -18.0);
    EXPECT_EQ (p.getChangedBits(), defaultChanged);
}

TEST (Parameter, TextsWithLabelsAndUnit)
{
    struct Case
    {
        const char* labels;
        double value;
        const char* text;
        const char* withUnit;
    };
    // A label replaces the number at its value, and the end labels also drop the unit. 0.04 prints
    // as 0.0 yet does not become "Flat": the label depends on the value, not on the rounded text.
    const Case cases[] = {
        { "", 3.0, "3.0", "3.0 dB" },
        { "", -18.0, "-18.0", "-18.0 dB" },
        { "Off|Max", -18.0, "Off", "Off" },
        { "Off|Max", 18.0, "Max", "Max" },
        { "Off|Max", 0.0, "0.0", "0.0 dB" },
        { "Off|Flat|Max", 0.0, "Flat", "Flat dB" }, // a centre label keeps the unit
        { "Off|Flat|Max", 0.04, "0.0", "0.0 dB" },
    };
    for (const auto& c : cases)
    {
        auto p = gain (c.labels);
        EXPECT_EQ (p.valueToText (c.value), c.text) << c.labels << " " << c.value;
        EXPECT_EQ (p.valueToTextWithUnit (c.value), c.withUnit) << c.labels << " " << c.value;
    }

    auto p = gain ("Off|Max");
    p.setValue (false, 2.25);
    EXPECT_EQ (p.getText(), "2.3");
    EXPECT_EQ (p.getTextWithUnit(), "2.3 dB");
    EXPECT_EQ (p.getTextForNormalised (0.75f), "9.0");
    EXPECT_EQ (p.getTextWithUnitForNormalised (1.0f), "Max");
}

TEST (Parameter, TextParsing)
{
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    // Numbers may have leading spaces, a comma or a unit after them, and are not clamped, so "99"
    // gives 99. Labels match in any case but not with a leading space. Text that fails, including
    // "nan" and "inf", hands back the current value, 7.
    const Case cases[] = {
        { "2,5", true, 2.5 },        { "2.5", true, 2.5 },     { "  -3.25 dB", true, -3.25 },
        { "2,5dB", true, 2.5 },      { "+4", true, 4.0 },      { ".5", true, 0.5 },
        { "1e1", true, 10.0 },       { "99", true, 99.0 },     { "MAX", true, 18.0 },
        { "off", true, -18.0 },      { "flat", true, 0.0 },    { " max", false, 7.0 },
        { "", false, 7.0 },          { "abc", false, 7.0 },    { "nan", false, 7.0 },
        { "inf", false, 7.0 },       { "+-3", false, 7.0 },    { "-", false, 7.0 },
    };
    auto p = gain ("Off|Flat|Max");
    p.setValue (false, 7.0);
    for (const auto& c : cases)
    {
        // -1 is no expected result, so a parse that left the output untouched would show up in the
        // failing rows too.
        double out = -1.0;
        EXPECT_EQ (p.textToValue (c.text, out), c.ok) << c.text;
        EXPECT_DOUBLE_EQ (out, c.value) << c.text;
        double lenient = -1.0;
        EXPECT_EQ (p.textToValueLenient (c.text, lenient), c.ok) << c.text;
    }

    float position = -1.0f;
    EXPECT_TRUE (p.textToNormalised ("9", position));
    EXPECT_FLOAT_EQ (position, 0.75f);
    // As a position, 99 is clamped to the top of the range, unlike the plain value above.
    EXPECT_TRUE (p.textToNormalisedLenient ("99", position));
    EXPECT_FLOAT_EQ (position, 1.0f);

    p.clearChangedBits (0xFFFFFFFFu);
    // Rejected text must change neither the value nor the bits.
    EXPECT_FALSE (p.setValueFromText ("loud"));
    EXPECT_EQ (p.getValue(), 7.0);
    EXPECT_EQ (p.getChangedBits(), 0u);
    EXPECT_TRUE (p.setValueFromText ("-9,0"));
    EXPECT_DOUBLE_EQ (p.getValue(), -9.0);
    EXPECT_EQ (p.getChangedBits(), allOrdinary);
}

TEST (Parameter, NormalisedStepPicksNiceValueSteps)
{
    struct Case
    {
        double minimum, maximum;
        std::int32_t decimals;
        double expected;
    };
    // In these rows the step is the smallest of the 1, 2, 5, 10 series, counted in units of the
    // last decimal, that leaves fewer than 100 steps. For 36 dB with one decimal there are 360
    // units: steps of 2 leave 180, steps of 5 leave 72, so the step is 0.5 dB.
    const Case cases[] = {
        { -18.0, 18.0, 1, 0.5 / 36.0 },
        { 0.0, 100.0, 0, 2.0 / 100.0 },
        { 0.0, 1.0, 2, 0.02 },
        { 10.0, 40000.0, 0, 500.0 / 39990.0 },
    };
    for (const auto& c : cases)
    {
        Parameter p ("x", "", "", c.decimals, "", c.minimum, c.maximum, c.minimum, 0);
        EXPECT_FLOAT_EQ (p.getNormalisedStep (false), (float) c.expected) << c.minimum << ".." << c.maximum;
    }

    auto p = gain();
    p.setLimitedRange (1, -9.0, 9.0, 0.0); // 18 dB: t 180 -> 90, e 0.2 -> 2, step 0.2 dB
    // The step is found for the limited span of 18 dB, then rescaled to the full 36, because
    // positions are measured over the full range: 0.2 / 36.
    EXPECT_FLOAT_EQ (p.getNormalisedStep (true), float (0.2 / 18.0 * 18.0 / 36.0));

    Parameter flat ("x", "", "", 1, "", 1.0, 1.0, 1.0, 0);
    EXPECT_EQ (flat.getNormalisedStep (false), 0.0f) << "an empty range must not hang";
    // Ten to the power 400 overflows a double to infinity, so the scaling by decimals must not
    // leak into the result.
    Parameter absurd ("x", "", "", 400, "", 0.0, 1.0, 0.0, 0);
    EXPECT_TRUE (std::isfinite (absurd.getNormalisedStep (false)));
}

// Each call returns a reference to the same object, so callers can recognise it by address. Its
// text "0" shows a value of 0 with no decimals.
TEST (Parameter, InvalidParameterSentinel)
{
    auto& p = invalidParameter();
    EXPECT_EQ (&p, &invalidParameter());
    EXPECT_EQ (p.getId(), "invalid");
    EXPECT_EQ (p.getName(), "invalid");
    EXPECT_EQ (p.getMinimum(), 0.0);
    EXPECT_EQ (p.getMaximum(), 1.0);
    EXPECT_EQ (p.getFlags(), 0);
    EXPECT_EQ (p.getText(), "0");
}
} // namespace vantrel::test
