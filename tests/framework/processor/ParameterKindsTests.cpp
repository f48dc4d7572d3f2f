// The nine parameter kinds: their mappings at worked positions, texts with and without unit, strict
// and lenient parsing, the rounding the DSP sees, and the constructor settings.
#include "framework/processor/ParameterKinds.h"

#include "tests/support/TestEnvironment.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace vantrel::test
{
namespace
{
// The default of 1000 Hz doubles as the expected value for texts that cannot be read. The labels
// stand for the two ends of the range.
FrequencyParameter frequency (const juce::String& labels = {})
{
    return FrequencyParameter ("bandFreq_1", "Frequency", labels, 10.0, 40000.0, 1000.0);
}

// With the infinite option the top of the range, 11, reads as "inf"; without it the same value is
// an ordinary ratio. The default of 2.0 is what a failed parse returns.
RatioParameter ratio (bool infinite = true)
{
    return RatioParameter ("bandRatio_1", "Ratio", infinite, 11.0);
}
} // namespace

TEST (ParameterKinds, ConstructorsSetTypeUnitDecimalsFlagsAndRange)
{
    struct Case
    {
        std::shared_ptr<Parameter> p;
        const char* typeName;
        const char* unit;
        int decimals;
        std::int32_t flags;
        double minimum, maximum, defaultValue;
        int steps;
        bool linear;
    };
    // The frequency kind and the three time kinds carry this flag without being given it; for the
    // other kinds the flags are zero or what the caller passed.
    const std::int32_t rate = ParameterFlags::sampleRateDependent;
    // Continuous kinds report 0 steps. A discrete range counts both ends, so 0 to 4 gives 5, and a
    // boolean has 2. The short constructors bring their own ranges, such as 10 to 3000 ms with
    // default 80 for the logarithmic time.
    const Case cases[] = {
        { std::make_shared<DecibelParameter> ("g", "", "dB", 1, "", -18.0, 18.0, 0.0, 0x0800), "DecibelParameter",
          "dB", 1, 0x0800, -18.0, 18.0, 0.0, 0, false },
        { std::make_shared<FrequencyParameter> ("f", "", "", 10.0, 40000.0, 1000.0), "FrequencyParameter", "Hz", 0,
          rate, 10.0, 40000.0, 1000.0, 0, false },
        { std::make_shared<TimeParameter> ("t", "", "", 0.0, 1000.0, 50.0), "TimeParameter", "ms", 2, rate, 0.0,
          1000.0, 50.0, 0, true },
        { std::make_shared<LogTimeParameter> ("lt", "", ""), "LogTimeParameter", "ms", 2, rate, 10.0, 3000.0, 80.0, 0,
          false },
        { std::make_shared<PowerTimeParameter> ("pt", "", ""), "PowerTimeParameter", "ms", 2, rate, 0.01, 500.0,
          10.0, 0, false },
        { std::make_shared<RatioParameter> ("r", "", true, 11.0), "RatioParameter", ":1", 1, 0, 0.5, 11.0, 2.0, 0,
          false },
        { std::make_shared<DiscreteParameter> ("d", "", "", 0, 4, 2, "a|b|c|d|e", 0x0004), "DiscreteParameter", "", 0,
          0x0004, 0.0, 4.0, 2.0, 5, true },
        { std::make_shared<BooleanParameter> ("b", "", "", 0, "Off|On", 0.0, 1.0, 1.0, 0x1000), "BooleanParameter", "",
          0, 0x1000, 0.0, 1.0, 1.0, 2, true },
        { std::make_shared<LogParameter> ("q", "", "", 2, "", 0.1, 12.0, 1.0, 0), "LogParameter", "", 2, 0, 0.1, 12.0,
          1.0, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typeName);
        EXPECT_EQ (c.p->getTypeName(), c.typeName);
        EXPECT_EQ (c.p->getUnit(), c.unit);
        EXPECT_EQ (c.p->getDecimals(), c.decimals);
        EXPECT_EQ (c.p->getFlags(), c.flags);
        EXPECT_DOUBLE_EQ (c.p->getMinimum(), c.minimum);
        EXPECT_DOUBLE_EQ (c.p->getMaximum(), c.maximum);
        EXPECT_DOUBLE_EQ (c.p->getValue(), c.defaultValue);
        EXPECT_EQ (c.p->getNumSteps(), c.steps);
        EXPECT_EQ (c.p->isLinear(), c.linear);
        // The position after construction comes from the kind's own mapping.
        EXPECT_FLOAT_EQ (c.p->getNormalisedValue(), c.p->valueToNormalised (c.defaultValue));
    }

    // A ratio without the infinite option has no labels at all.
    RatioParameter finite ("r", "", false, 20.0);
    EXPECT_TRUE (finite.getLabelTokens().isEmpty());
    // The three names belong to the items 0, 1 and 2. They must not be taken for minimum, centre
    // and maximum labels, although there are just as many of them.
    DiscreteParameter items ("d", "", "", 0, 2, 0, "lo|mid|hi", 0);
    EXPECT_TRUE (items.getMinimumLabel().isEmpty() && items.getCentreLabel().isEmpty()
                 && items.getMaximumLabel().isEmpty());
    EXPECT_EQ (items.getLabelTokens().size(), 3);
}

TEST (ParameterKinds, MappingsAtWorkedPositions)
{
    struct Case
    {
        std::shared_ptr<Parameter> p;
        float position;
        double value;
        double tolerance;
    };
    // Held by shared pointers because several rows of the table below use the same parameter.
    auto freq = std::make_shared<FrequencyParameter> ("f", "", "", 10.0, 40000.0, 1000.0);
    auto logTime = std::make_shared<LogTimeParameter> ("lt", "", "");
    auto powerTime = std::make_shared<PowerTimeParameter> ("pt", "", "");
    auto ratio11 = std::make_shared<RatioParameter> ("r", "", true, 11.0);
    auto logQ = std::make_shared<LogParameter> ("q", "", "", 2, "", 0.1, 12.0, 1.0, 0);
    // The power-law row uses the fourth power: 0.5^4 is 1/16 of the 499.99 ms span, plus 0.01. For
    // the ratio, the reciprocal runs straight within each half: at 0.75 it lies midway between 1/2
    // and 1/11, which is 0.2955, so the ratio is 3.3846 and rounds to 3.4. A tolerance of 0 means
    // that the ends must be hit exactly.
    const Case cases[] = {
        { freq, 0.5f, std::sqrt (10.0 * 40000.0), 0.01 }, // 632.46 Hz, the geometric mean
        { freq, 0.0f, 10.0, 0.0 },
        { freq, 1.0f, 40000.0, 0.0 },
        { logTime, 0.5f, std::sqrt (10.0 * 3000.0), 0.01 }, // 173.21 ms
        { powerTime, 0.5f, 0.01 + 499.99 / 16.0, 1e-9 },    // 31.259375 ms
        { ratio11, 0.0f, 0.5, 0.0 },
        { ratio11, 0.25f, 0.8, 1e-12 },
        { ratio11, 0.5f, 2.0, 1e-12 },
        { ratio11, 0.75f, 3.4, 1e-12 }, // from 3.3846...
        { ratio11, 0.9f, 5.8, 1e-12 },  // from 5.789...
        { ratio11, 1.0f, 11.0, 0.0 },
        { logQ, 0.0f, 0.1, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.p->normalisedToValue (c.position), c.value, c.tolerance)
            << c.p->getTypeName() << " at " << c.position;

    EXPECT_NEAR (freq->valueToNormalised (632.4555), 0.5, 1e-6);
    EXPECT_NEAR (logTime->valueToNormalised (173.2051), 0.5, 1e-6);
    EXPECT_NEAR (powerTime->valueToNormalised (31.259375), 0.5, 1e-6);
    // Ratio 1 has reciprocal 1, a third of the way through the whole position range: it covers 1.0
    // of the 1.5 between 2 and 1/2, and that is two thirds of the lower half.
    EXPECT_NEAR (ratio11->valueToNormalised (1.0), 1.0 / 3.0, 1e-6);
    // Reciprocal 0.25 covers 0.25 of the 0.4091 between 1/2 and 1/11, or 0.6111 of the upper half:
    // 0.5 + 0.3056 = 29/36.
    EXPECT_NEAR (ratio11->valueToNormalised (4.0), 29.0 / 36.0, 1e-6);
    EXPECT_NEAR (ratio11->valueToNormalised (2.0), 0.5, 1e-7);
    // The default of 1 in a range of 0.1 to 12: ln(1/0.1) divided by ln(12/0.1), about 0.481.
    EXPECT_NEAR (logQ->getNormalisedValue(), std::log (10.0) / std::log (120.0), 1e-6);
    EXPECT_NEAR (ratio11->getNormalisedValue(), 0.5, 1e-7);

    // The logarithmic, power-law and ratio mappings ignore the inversion flag; the base honours it.
    BooleanParameter inverted ("b", "", "", 0, "Off|On", 0.0, 1.0, 0.0, ParameterFlags::inverted);
    EXPECT_EQ (inverted.normalisedToValue (0.0f), 1.0);
}

TEST (ParameterKinds, MappingsRoundTripAcrossTheRange)
{
    std::shared_ptr<Parameter> params[] = {
        std::make_shared<FrequencyParameter> ("f", "", "", 10.0, 40000.0, 1000.0),
        std::make_shared<LogTimeParameter> ("lt", "", ""),
        std::make_shared<PowerTimeParameter> ("pt", "", ""),
        std::make_shared<LogParameter> ("q", "", "", 2, "", 0.1, 12.0, 1.0, 0),
        std::make_shared<DecibelParameter> ("g", "", "dB", 1, "", -18.0, 18.0, 0.0, ParameterFlags::inverted),
    };
    for (const auto& p : params)
        for (int i = 0; i <= 64; ++i)
        {
            // Multiples of 1/64 are exact in a float, so an error found here comes from the
            // mappings. The ratio kind could not meet this tolerance, because its values are
            // rounded to one decimal: 0.75 gives 3.4, which maps back to about 0.7516.
            const float position = (float) i / 64.0f;
            EXPECT_NEAR (p->valueToNormalised (p->normalisedToValue (position)), position, 2e-6)
                << p->getTypeName() << " " << position;
        }
}

TEST (ParameterKinds, DecibelRoundedValueIsLinearGain)
{
    // This is ln(10)/20, so exp(dB * constant) equals 10^(dB/20). The bit pattern below pins the
    // exact double, since a change in the last digit would shift every gain slightly.
    constexpr double lnTenOverTwenty = 0.1151292546497023;
    std::uint64_t bits = 0;
    // Copying the bytes is the well-defined way to look at a double's bits; a pointer cast would
    // break the aliasing rules.
    std::memcpy (&bits, &lnTenOverTwenty, sizeof bits);
    EXPECT_EQ (bits, 0x3FBD791C5F888824ull);

    DecibelParameter p ("g", "", "dB", 1, "", -18.0, 18.0, 0.0, 0);
    p.setValue (false, 6.04);
    // The value is rounded to its one decimal before the conversion: 6.04 becomes 6.0 dB, a gain
    // of about 1.995.
    EXPECT_DOUBLE_EQ (p.getRoundedValue(), std::exp (6.0 * lnTenOverTwenty));
    p.setValue (false, -20.0);
    // -20 lies below the range and is limited to -18 dB first, a gain of about 0.126.
    EXPECT_DOUBLE_EQ (p.getRoundedValue(), std::exp (-18.0 * lnTenOverTwenty));
}

TEST (ParameterKinds, FrequencyTextsAndRounding)
{
    struct Case
    {
        double value;
        const char* text;
        const char* withUnit;
        double rounded;
    };
    // The two rows around 2550 show rounding to whole hundreds, down to 2500 and up to 2600. The
    // unit is chosen from the unrounded value: 2500 stays in Hz, while 2549 shows 2.5 kHz although
    // its number rounds to 2500 as well.
    const Case cases[] = {
        { 632.4555, "632", "632 Hz", 632.0 },
        { 2500.0, "2500", "2500 Hz", 2500.0 },
        { 2549.0, "2500", "2.5 kHz", 2500.0 },
        { 2551.0, "2600", "2.6 kHz", 2600.0 },
        { 10000.0, "10000", "10.0 kHz", 10000.0 },
        { 40000.0, "40000", "40.0 kHz", 40000.0 },
    };
    auto p = frequency();
    for (const auto& c : cases)
    {
        EXPECT_EQ (p.valueToText (c.value), c.text) << c.value;
        EXPECT_EQ (p.valueToTextWithUnit (c.value), c.withUnit) << c.value;
        p.setValue (false, c.value);
        // The rounded value agrees with the displayed number, so what is processed is what the
        // user reads.
        EXPECT_DOUBLE_EQ (p.getRoundedValue(), c.rounded) << c.value;
    }

    auto labelled = frequency ("Off|Full");
    // At the ends of the range the label replaces the number, and the unit with it.
    EXPECT_EQ (labelled.valueToText (10.0), "Off");
    EXPECT_EQ (labelled.valueToTextWithUnit (40000.0), "Full");
    // With true the number comes in kHz with one decimal and without a unit, and away from the
    // ends the labels play no part.
    EXPECT_EQ (labelled.frequencyToText (true, 3000.0), "3.0");
}

TEST (ParameterKinds, FrequencyParsing)
{
    struct Case
    {
        const char* text;
        bool strictOk;
        double strict;
        double lenient;
    };
    // Strict parsing takes a bare number as Hz and does not limit it to the range. Lenient parsing
    // tries a number below the minimum as kHz: "2" becomes 2000 and "0.05" becomes 50, while "45"
    // is already in range. Labels match in any case, and an unreadable text gives the default.
    const Case cases[] = {
        { "2k", true, 2000.0, 2000.0 },        { "2K", true, 2000.0, 2000.0 },
        { "2.5 kHz", true, 2500.0, 2500.0 },   { "2,5kHz", true, 2500.0, 2500.0 },
        { "2500", true, 2500.0, 2500.0 },      { "2", true, 2.0, 2000.0 },
        { "0.05", true, 0.05, 50.0 },          { "0.001", true, 0.001, 0.001 },  // thousandfold below the range
        { "45", true, 45.0, 45.0 },            { "off", true, 10.0, 10.0 },
        { "FULL", true, 40000.0, 40000.0 },    { "loud", false, 1000.0, 1000.0 },
    };
    auto p = frequency ("Off|Full");
    for (const auto& c : cases)
    {
        // Preset to a value no case expects, so a failed parse that left the output untouched
        // would show.
        double strict = -1.0, lenient = -1.0;
        EXPECT_EQ (p.textToValue (c.text, strict), c.strictOk) << c.text;
        EXPECT_EQ (p.textToValueLenient (c.text, lenient), c.strictOk) << c.text;
        EXPECT_DOUBLE_EQ (strict, c.strict) << c.text;
        EXPECT_DOUBLE_EQ (lenient, c.lenient) << c.text;
    }

    // Lenient: a thousandfold beyond the maximum keeps the number.
    FrequencyParameter high ("f", "", "", 100.0, 1000.0, 100.0);
    double out = 0.0;
    EXPECT_TRUE (high.textToValueLenient ("5", out));
    EXPECT_DOUBLE_EQ (out, 5.0);
}

TEST (ParameterKinds, TimeTextsAndRounding)
{
    struct Case
    {
        double value;
        const char* text;
        const char* withUnit;
        double rounded;
    };
    // The precision drops as the time grows: two decimals at 0.256, one at 5.25 and none at 120.4.
    // The tie at 5.25 has to go up to 5.3; it is exact in binary, so a formatter that rounds ties
    // to even would give 5.2. Seconds appear only in the text with unit; the plain text stays in
    // milliseconds.
    const Case cases[] = {
        { 0.256, "0.26", "0.26 ms", 0.26 }, { 5.25, "5.3", "5.3 ms", 5.3 },  { 120.0, "120", "120 ms", 120.0 },
        { 500.0, "500", "500 ms", 500.0 },  { 1500.0, "1500", "1.5 sec", 1500.0 },
        { 120.4, "120", "120 ms", 120.0 },
    };
    TimeParameter p ("t", "", "", 0.0, 3000.0, 10.0);
    for (const auto& c : cases)
    {
        EXPECT_EQ (p.valueToText (c.value), c.text) << c.value;
        EXPECT_EQ (p.valueToTextWithUnit (c.value), c.withUnit) << c.value;
        p.setValue (false, c.value);
        EXPECT_DOUBLE_EQ (p.getRoundedValue(), c.rounded) << c.value;
    }

    // The labels stand for the ends of the kind's own range, 10 and 3000 ms, and replace number
    // and unit.
    LogTimeParameter labelled ("lt", "", "Fast|Slow");
    EXPECT_EQ (labelled.valueToTextWithUnit (10.0), "Fast");
    EXPECT_EQ (labelled.valueToTextWithUnit (3000.0), "Slow");
    EXPECT_EQ (labelled.valueToText (3000.0), "Slow");
    EXPECT_EQ (labelled.valueToTextWithUnit (2000.0), "2.0 sec");
}

TEST (ParameterKinds, TimeParsing)
{
    struct Case
    {
        const char* text;
        bool ok;
        double strict;
        double lenient;
    };
    // A seconds suffix multiplies by 1000, with or without a space and in any case. Lenient
    // parsing does the same for a bare number below the 10 ms minimum if the result fits: "2"
    // becomes 2000, but "0.001" would only reach 1 and is kept. "5 ms" names its unit, so it stays
    // 5 although it is below the range. A unit without a number fails and gives the default of 80.
    const Case cases[] = {
        { "1.5 s", true, 1500.0, 1500.0 },   { "1,5 sec", true, 1500.0, 1500.0 },
        { "2 SEC", true, 2000.0, 2000.0 },   { "1.5s", true, 1500.0, 1500.0 },
        { "2", true, 2.0, 2000.0 },          { "20", true, 20.0, 20.0 },
        { "5 ms", true, 5.0, 5.0 },          { "  7   s ", true, 7000.0, 7000.0 },
        { "0.001", true, 0.001, 0.001 },     { "4", true, 4.0, 4.0 }, // 4000 is beyond 3000 ms
        { "fast", true, 10.0, 10.0 },        { "s", false, 80.0, 80.0 },
    };
    LogTimeParameter p ("lt", "", "Fast|Slow");
    for (const auto& c : cases)
    {
        double strict = -1.0, lenient = -1.0;
        EXPECT_EQ (p.textToValue (c.text, strict), c.ok) << c.text;
        EXPECT_EQ (p.textToValueLenient (c.text, lenient), c.ok) << c.text;
        EXPECT_DOUBLE_EQ (strict, c.strict) << c.text;
        EXPECT_DOUBLE_EQ (lenient, c.lenient) << c.text;
    }
}

TEST (ParameterKinds, RatioTextsAndParsing)
{
    auto p = ratio();
    struct TextCase
    {
        float position;
        const char* text;
        const char* withUnit;
    };
    // Position 1 is the infinite ratio, which is shown without ":1" even when the unit is asked
    // for.
    const TextCase texts[] = {
        { 0.5f, "2.0", "2.0:1" }, { 0.0f, "0.5", "0.5:1" }, { 0.75f, "3.4", "3.4:1" }, { 1.0f, "inf", "inf" },
    };
    for (const auto& c : texts)
    {
        EXPECT_EQ (p.getTextForNormalised (c.position), c.text) << c.position;
        EXPECT_EQ (p.getTextWithUnitForNormalised (c.position), c.withUnit) << c.position;
    }
    // Without the infinite option the same top value is written as a number with its unit.
    EXPECT_EQ (ratio (false).valueToTextWithUnit (11.0), "11.0:1");

    struct ParseCase
    {
        const char* text;
        bool ok;
        double value;
    };
    // Unlike the frequency and time kinds, this one limits a parsed number to its range: 100
    // becomes 11 and 0.1 becomes 0.5. "inf" is read in any case, with or without ":1", and gives
    // the maximum.
    const ParseCase parses[] = {
        { "4:1", true, 4.0 }, { "2,5:1", true, 2.5 }, { "3", true, 3.0 }, { "100:1", true, 11.0 },
        { "0.1", true, 0.5 }, { "INF", true, 11.0 }, { "inf:1", true, 11.0 }, { "x", false, 2.0 },
    };
    for (const auto& c : parses)
    {
        double out = -1.0;
        EXPECT_EQ (p.textToValue (c.text, out), c.ok) << c.text;
        EXPECT_DOUBLE_EQ (out, c.value) << c.text;
    }

    // A ratio set from a position is rounded to its one decimal.
    p.setNormalisedValue (1, ParameterChangedBits::allOrdinary, 0.9f);
    EXPECT_DOUBLE_EQ (p.getValue(), 5.8);
}

TEST (ParameterKinds, DiscreteItemsAndNumbers)
{
    DiscreteParameter p ("useOpenGL", "", "", 0, 1, 0, "no|yes", 0);
    struct Case
    {
        double value;
        const char* text;
    };
    // A value is rounded to the nearest item, so 0.6 reads "yes". One outside the items gives an
    // empty text instead of the nearest name.
    const Case texts[] = { { 0.0, "no" }, { 1.0, "yes" }, { 0.6, "yes" }, { 2.0, "" }, { -1.0, "" } };
    for (const auto& c : texts)
        EXPECT_EQ (p.valueToText (c.value), c.text) << c.value;

    struct ParseCase
    {
        const char* text;
        bool ok;
        double value;
    };
    // Item names and whole numbers are both accepted. "2" is passed on although the range ends at
    // 1, because parsing does not limit it; "1,5" is refused since it is not a whole number.
    const ParseCase parses[] = { { "YES", true, 1.0 }, { "1", true, 1.0 }, { "no", true, 0.0 },
                                 { "2", true, 2.0 },   { "1,5", false, 0.0 }, { "maybe", false, 0.0 } };
    for (const auto& c : parses)
    {
        double out = -1.0;
        EXPECT_EQ (p.textToValue (c.text, out), c.ok) << c.text;
        EXPECT_DOUBLE_EQ (out, c.value) << c.text;
    }

    // The items count from the minimum of 1, so the second "b" stands for 4, which lies beyond the
    // maximum of 3. Parsing returns it all the same.
    DiscreteParameter offset ("mode", "", "", 1, 3, 1, "a|b|c|b", 0);
    double out = 0.0;
    EXPECT_TRUE (offset.textToValue ("B", out));
    EXPECT_EQ (out, 4.0) << "the last equal item name wins";
    EXPECT_EQ (offset.valueToText (3.0), "c");
    EXPECT_EQ (offset.getRoundedValue(), 1.0);

    DiscreteParameter plain ("sens", "", "", 1, 200, 100, "", 0);
    EXPECT_EQ (plain.valueToText (57.4), "57");
    // Both ends count: 200 - 1 + 1 = 200.
    EXPECT_EQ (plain.getNumSteps(), 200);
}

TEST (ParameterKinds, DiscreteTextKeepsWideIntegersExact)
{
    // A 32-bit position holds only about 2^24 distinct steps; the value must not drift through it.
    DiscreteParameter id ("id", "", "", 0, 100000000, 0, "", 0);
    // 99999999 is the telling case: the nearest 32-bit float is 100000000, so a detour through the
    // position would change the text.
    for (const char* text : { "12345678", "99999999", "87654321", "1", "100000000" })
    {
        EXPECT_TRUE (id.setValueFromText (text));
        EXPECT_EQ (id.getText(), text);
    }
    EXPECT_TRUE (id.setValueFromText ("200000000"));
    EXPECT_EQ (id.getText(), "100000000") << "clamped to the range";

    DiscreteParameter openGL ("useOpenGL", "", "", 0, 1, 0, "no|yes", 0);
    // Setting limits what parsing lets through: "2" is accepted as a number and ends up as 1.
    EXPECT_TRUE (openGL.setValueFromText ("2"));
    EXPECT_EQ (openGL.getValue(), 1.0);
    EXPECT_EQ (openGL.getChangedBits(), ParameterChangedBits::allOrdinary);
}

TEST (ParameterKinds, BooleanTextsAndFixedRange)
{
    BooleanParameter p ("bypass", "", "", 0, "Off|On", 0.0, 1.0, 0.0, 0);
    EXPECT_EQ (p.valueToText (0.0), "Off");
    // The switch lies at 0.5, which already counts as on.
    EXPECT_EQ (p.valueToText (0.49), "Off");
    EXPECT_EQ (p.valueToText (0.5), "On");
    double out = 0.0;
    EXPECT_TRUE (p.textToValue ("on", out));
    EXPECT_EQ (out, 1.0);

    // A boolean keeps 0 to 1 whatever range is asked for, and so does its limited maximum.
    p.setRangeAndDefault (0, true, -5.0, 5.0, 1.0);
    EXPECT_EQ (p.getMinimum(), 0.0);
    EXPECT_EQ (p.getMaximum(), 1.0);
    EXPECT_EQ (p.getLimitedMaximum(), 1.0);

    // Without labels there is no text to show, and no number takes its place.
    BooleanParameter unlabelled ("b", "", "", 0, "", 0.0, 1.0, 1.0, 0);
    EXPECT_EQ (unlabelled.valueToText (0.0), "");
    EXPECT_EQ (unlabelled.getText(), "");
}

TEST (ParameterKinds, LogRangeChangeUpdatesLogarithms)
{
    auto p = frequency();
    // The mapping works with logarithms of the range ends, which must follow the new maximum. The
    // position has to follow too: 1000 Hz sat at about 0.555 in the old range up to 40000.
    p.setRangeAndDefault (0, true, 10.0, 100000.0, 1000.0);
    EXPECT_NEAR (p.normalisedToValue (0.5f), 1000.0, 1e-6);
    EXPECT_NEAR (p.getNormalisedValue(), 0.5, 1e-6); // 1000 Hz is the geometric mean of 10..100000

    // A range reaching zero has no logarithm: it maps linearly rather than yielding NaN.
    LogParameter zero ("z", "", "", 2, "", 0.0, 10.0, 1.0, 0);
    EXPECT_DOUBLE_EQ (zero.normalisedToValue (0.5f), 5.0);
    // The position of 0 is the case where a logarithm would be taken of zero.
    EXPECT_TRUE (std::isfinite (zero.valueToNormalised (0.0)));
}
} // namespace vantrel::test

namespace vantrel::test
{
TEST (ParameterKinds, OnlyWholeFiniteTextsRead)
{
    DecibelParameter gain ("bandGain_1", "Gain", "dB", 1, "", -30.0, 30.0, 0.0, 0);
    auto freq = frequency();
    LogTimeParameter time ("lt", "", "");
    auto r = ratio (false);
    DiscreteParameter mode ("mode", "", "", 0, 4, 0, "", 0);
    struct Case
    {
        // A reference, so the parameters above must stay alive as long as the table; as locals
        // declared before it they do.
        Parameter& p;
        const char* text;
        bool ok;
        double value;
    };
    // Number, optional unit and surrounding blanks must account for the whole text. "0x10" is
    // refused although C's strtod would read it as 16. "1e999" is too large for a double, and
    // "1e308k" and "1e308 s" overflow only when multiplied by 1000, so the result has to be
    // checked after scaling too. A refused text gives the parameter's default.
    const Case cases[] = {
        { gain, "5abc", false, 0.0 },      { gain, "0x10", false, 0.0 },     { gain, "5 dB", true, 5.0 },
        { gain, "  -6,5 ", true, -6.5 },   { gain, "1e999", false, 0.0 },    { gain, "5 5", false, 0.0 },
        { freq, "1e308k", false, 1000.0 }, { freq, "1.2k", true, 1200.0 },   { freq, "1.2 kHz", true, 1200.0 },
        { freq, "100 Hz", true, 100.0 },   { freq, "100 Hzz", false, 1000.0 }, { freq, "2k5", false, 1000.0 },
        { time, "5 msx", false, 80.0 },    { time, "2 sec", true, 2000.0 },  { time, "1e308 s", false, 80.0 },
        { r, "3:1", true, 3.0 },           { r, "3:1x", false, 2.0 },       { r, "3", true, 3.0 },
        { mode, "2abc", false, 0.0 },      { mode, "2", true, 2.0 },         { mode, "0x10", false, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.p.getId()) + " \"" + c.text + "\"");
        double out = -1.0;
        EXPECT_EQ (c.p.textToValue (c.text, out), c.ok);
        EXPECT_DOUBLE_EQ (out, c.value);
        float position = -1.0f;
        // The lenient path to a position must accept and refuse the same texts as strict parsing.
        EXPECT_EQ (c.p.textToNormalisedLenient (c.text, position), c.ok);
    }

    // A snap list keeps only the entries that read.
    freq.setSnapValues ("100,1e308k,2k,5abc");
    const auto snaps = freq.getSnapValues();
    ASSERT_NE (snaps, nullptr);
    // An infinite or out-of-range entry would be a value that the parameter cannot take, so both
    // properties are checked for what remains.
    for (const auto v : *snaps)
        EXPECT_TRUE (std::isfinite (v) && v >= 10.0 && v <= 40000.0) << v;
}
} // namespace vantrel::test
