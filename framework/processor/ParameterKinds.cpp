/*
 * Converts values to and from slider positions, display texts and typed text for parameter kinds
 * that depart from the plain linear one. Where a kind has its own curve, a position passes through
 * the warp table and then the curve; a value is clamped, run through the inverse curve and
 * unwarped, so both directions must change together. The logarithmic kinds share helpers and cache
 * the logarithms of their bounds, which setRange must refresh before either mapping runs. Kinds
 * with their own curve set the position again in their constructors, once that curve is in place.
 * Parsing only fills an out argument; storing the value is a separate step.
 */
#include "framework/processor/ParameterKinds.h"

#include "framework/processor/NumberText.h"

#include <cmath>

namespace vantrel
{
namespace
{
// ln 10 / 20: dB to nepers, the double with the bits 0x3FBD791C5F888824.
constexpr double kLnTenOverTwenty = 0.1151292546497023;

constexpr double kMillisecondsPerSecond = 1000.0;
constexpr double kHzPerKHz = 1000.0;

// The logarithmic mapping shared by frequency, log-time and log parameters. A range that reaches 0 or
// below has no logarithm; it maps linearly instead of yielding NaN.
bool logRangeUsable (double logLo, double logHi) noexcept
{
    // Equal bounds are excluded as well, because logPositionOf divides by the difference of the
    // two logarithms.
    return std::isfinite (logLo) && std::isfinite (logHi) && logHi != logLo;
}

// Interpolates evenly between the logarithms of the bounds: over 20..20000, position 0.5 gives the
// geometric mean, about 632.5. The ends return lo and hi themselves, since exp of a logarithm can
// miss the bound by a rounding error and then fail the comparisons that select a label.
double logValueAt (float warped, double lo, double hi, double logLo, double logHi) noexcept
{
    if (warped <= 0.0f)
        return lo;
    if (warped >= 1.0f)
        return hi;
    if (! logRangeUsable (logLo, logHi))
        return lo + (double) warped * (hi - lo);
    return std::exp (logLo + (double) warped * (logHi - logLo));
}

// Inverse of logValueAt, with the same choice between logarithmic and linear so that the two
// agree. The caller clamps first; otherwise the logarithm could receive zero or a negative number.
// A range of a single value gives position 0 instead of dividing by zero.
double logPositionOf (double clamped, double lo, double hi, double logLo, double logHi) noexcept
{
    if (! logRangeUsable (logLo, logHi))
        return hi != lo ? (clamped - lo) / (hi - lo) : 0.0;
    return (std::log (clamped) - logLo) / (logHi - logLo);
}

// Zero, negative numbers and NaN all give minus infinity, which logRangeUsable recognises as the
// sign to map linearly.
double logOf (double v) noexcept
{
    return v > 0.0 ? std::log (v) : -HUGE_VAL;
}
} // namespace

//==============================================================================
DecibelParameter::DecibelParameter (const juce::String& idArgument, const juce::String& nameArgument,
                                    const juce::String& unitArgument, std::int32_t decimalsArgument,
                                    const juce::String& labels, double minimumArgument, double maximumArgument,
                                    double defaultArgument, std::int32_t flagsArgument)
    : Parameter (idArgument, nameArgument, unitArgument, decimalsArgument, labels, minimumArgument,
                 maximumArgument, defaultArgument, flagsArgument)
{
    typeName = "DecibelParameter";
}

double DecibelParameter::getRoundedValue() const noexcept
{
    return std::exp (roundToDecimals (getValue()) * kLnTenOverTwenty);
}

//==============================================================================
FrequencyParameter::FrequencyParameter (const juce::String& idArgument, const juce::String& nameArgument,
                                        const juce::String& labels, double minimumArgument,
                                        double maximumArgument, double defaultArgument)
    : Parameter (idArgument, nameArgument, "Hz", 0, labels, minimumArgument, maximumArgument, defaultArgument,
                 ParameterFlags::sampleRateDependent)
{
    typeName = "FrequencyParameter";
    // Virtual calls made while the base is being constructed do not reach this class, and the
    // cached logarithms start at 0. Without this call both would stay equal and the mapping would
    // be linear.
    FrequencyParameter::setRange (minimumArgument, maximumArgument);
    // Must follow setRange, because the mapping reads the logarithms stored there.
    position = FrequencyParameter::valueToNormalised (getValue());
}

void FrequencyParameter::setRange (double newMinimum, double newMaximum) noexcept
{
    Parameter::setRange (newMinimum, newMaximum);
    // Code that writes minimum or maximum directly has to refresh these two as well, or the curve
    // would still belong to the old range while the end positions return the new bounds.
    logMinimum = logOf (newMinimum);
    logMaximum = logOf (newMaximum);
}

// Gives the DSP the precision that the texts show: 1234.6 becomes 1235, while 3460 goes through
// 3.5 kHz to 3500. With the noRounding flag both branches return the value unrounded, apart from
// the scaling to kHz and back.
double FrequencyParameter::getRoundedValue() const noexcept
{
    const double v = getValue();
    if (v <= kHzThreshold)
        return roundToPlaces (0, v);
    return roundToPlaces (1, v / kHzPerKHz) * kHzPerKHz;
}

double FrequencyParameter::normalisedToValue (float p) const noexcept
{
    return logValueAt (warpPosition (p), minimum, maximum, logMinimum, logMaximum);
}

float FrequencyParameter::valueToNormalised (double v) const noexcept
{
    // Clamping first turns NaN into the minimum and keeps the logarithm's argument within the
    // range.
    return unwarpPosition ((float) logPositionOf (clampToRange (v), minimum, maximum, logMinimum, logMaximum));
}

// Returns the figure without a unit, so a caller asking for adaptive text must add Hz or kHz by
// the same threshold. A value of 3460 reads "3.5" when adaptive and "3500" otherwise. Labels win
// over figures at and beyond the bounds.
juce::String FrequencyParameter::frequencyToText (bool adaptive, double x) const
{
    if (x <= (double) minimum && minimumLabel.isNotEmpty())
        return minimumLabel;
    if (x >= (double) maximum && maximumLabel.isNotEmpty())
        return maximumLabel;
    if (x <= kHzThreshold)
        return formatRoundedInteger (x);
    const double kHz = roundToPlaces (1, x / kHzPerKHz);
    return adaptive ? formatFixed (kHz, 1) : formatRoundedInteger (kHz * kHzPerKHz);
}

juce::String FrequencyParameter::valueToText (double x) const
{
    return frequencyToText (false, x);
}

juce::String FrequencyParameter::valueToTextWithUnit (double x) const
{
    // Repeats the label conditions of frequencyToText so that a label is not followed by a unit.
    // The two sets of conditions have to stay alike.
    const bool labelled = (x <= (double) minimum && minimumLabel.isNotEmpty())
                          || (x >= (double) maximum && maximumLabel.isNotEmpty());
    if (unit.isEmpty() || labelled)
        return frequencyToText (true, x);
    return frequencyToText (true, x) + (x <= kHzThreshold ? " Hz" : " kHz");
}

bool FrequencyParameter::textToValue (const juce::String& text, double& out) const
{
    return parse (text, out, false);
}

bool FrequencyParameter::textToValueLenient (const juce::String& text, double& out) const
{
    return parse (text, out, true);
}

bool FrequencyParameter::parse (const juce::String& text, double& out, bool lenient) const
{
    // Preset so that out holds the current value when parsing fails. A number that is read is
    // handed back without clamping, so it may lie outside the range.
    out = getValue();
    double n = 0.0;
    juce::String suffix;
    if (readWholeNumber (withDecimalPoint (text), n, { "Hz", "k", "kHz" }, suffix))
    {
        const double lo = minimum, hi = maximum;
        // Covers both "k" and "kHz". The lenient guess below needs a bare number under the minimum
        // whose thousandfold fits the range: over 20..20000, "5" becomes 5000, "30" stays 30
        // because it is already valid, and "5 Hz" stays 5.
        if (suffix.startsWithIgnoreCase ("k"))
            n *= kHzPerKHz;
        else if (suffix.isEmpty() && lenient && n < lo && n * kHzPerKHz >= lo && n * kHzPerKHz <= hi)
            n *= kHzPerKHz; // a small number typed without unit is taken as kHz
        // Scaling to Hz can overflow a huge number to infinity. Returning here leaves the preset
        // value in out.
        if (! std::isfinite (n))
            return false;
        out = n;
        return true;
    }
    return matchLabels (text, out, false);
}

//==============================================================================
TimeParameter::TimeParameter (const juce::String& idArgument, const juce::String& nameArgument,
                              const juce::String& labels, double minimumArgument, double maximumArgument,
                              double defaultArgument)
    : Parameter (idArgument, nameArgument, "ms", 2, labels, minimumArgument, maximumArgument, defaultArgument,
                 ParameterFlags::sampleRateDependent)
{
    typeName = "TimeParameter";
}

// The choice looks at the time before rounding, so 9.96 keeps one place and reads "10.0", not
// "10".
std::int32_t TimeParameter::placesFor (double ms) noexcept
{
    return ms < 1.0 ? 2 : (ms < 10.0 ? 1 : 0);
}

double TimeParameter::getRoundedValue() const noexcept
{
    const double v = getValue();
    return roundToPlaces (placesFor (v), v);
}

// Only adaptive text switches to seconds: 1234 ms reads "1.2" when adaptive and "1234" otherwise.
// The figure carries no unit, so the caller has to show which one applies.
juce::String TimeParameter::timeText (bool adaptive, double x) const
{
    if (x <= (double) minimum && minimumLabel.isNotEmpty())
        return minimumLabel;
    if (x >= (double) maximum && maximumLabel.isNotEmpty())
        return maximumLabel;

    const std::int32_t places = placesFor (x);
    if (adaptive)
    {
        if (x > kMsThreshold)
            return formatFixed (roundToPlaces (1, x / kMillisecondsPerSecond), 1);
        if (places == 0)
            return formatRoundedInteger (x);
    }
    return formatFixed (roundToPlaces (places, x), places);
}

juce::String TimeParameter::valueToText (double x) const
{
    return timeText (false, x);
}

juce::String TimeParameter::valueToTextWithUnit (double x) const
{
    // Without a unit the text stays in ms, since a bare "1.2" could not be told apart from 1.2 ms.
    if (unit.isEmpty())
        return valueToText (x);
    if ((isMinimumValue (x) && minimumLabel.isNotEmpty()) || (isMaximumValue (x) && maximumLabel.isNotEmpty()))
        return timeText (true, x);
    // Must test the same threshold as timeText, or a figure in seconds would be marked ms.
    return timeText (true, x) + (x <= kMsThreshold ? " ms" : " sec");
}

bool TimeParameter::textToValue (const juce::String& text, double& out) const
{
    return parse (text, out, false);
}

bool TimeParameter::textToValueLenient (const juce::String& text, double& out) const
{
    return parse (text, out, true);
}

bool TimeParameter::parse (const juce::String& text, double& out, bool lenient) const
{
    out = getValue();
    double n = 0.0;
    juce::String suffix;
    if (readWholeNumber (withDecimalPoint (text), n, { "ms", "s", "sec" }, suffix))
    {
        const double lo = minimum, hi = maximum;
        // An explicit unit rules out the lenient guess below. Over 10..3000 ms, a bare "2" becomes
        // 2000 because 2 is under the minimum and 2000 fits; "5" stays 5 because 5000 would exceed
        // the maximum.
        if (suffix.equalsIgnoreCase ("s") || suffix.equalsIgnoreCase ("sec"))
            n *= kMillisecondsPerSecond;
        else if (suffix.isEmpty() && lenient && n < lo && n * kMillisecondsPerSecond >= lo
                 && n * kMillisecondsPerSecond <= hi)
            n *= kMillisecondsPerSecond; // a small number typed without unit is taken as seconds
        if (! std::isfinite (n))
            return false;
        out = n;
        return true;
    }
    return matchLabels (text, out, false);
}

//==============================================================================
LogTimeParameter::LogTimeParameter (const juce::String& idArgument, const juce::String& nameArgument,
                                    const juce::String& labels)
    : TimeParameter (idArgument, nameArgument, labels, 10.0, 3000.0, 80.0)
{
    typeName = "LogTimeParameter";
    LogTimeParameter::setRange (10.0, 3000.0);
    // On this scale 80 ms lies at ln 8 / ln 300, about 0.365; a linear mapping would put it near
    // 0.023.
    position = LogTimeParameter::valueToNormalised (getValue());
}

void LogTimeParameter::setRange (double newMinimum, double newMaximum) noexcept
{
    Parameter::setRange (newMinimum, newMaximum);
    logMinimum = logOf (newMinimum);
    logMaximum = logOf (newMaximum);
}

double LogTimeParameter::normalisedToValue (float p) const noexcept
{
    return logValueAt (warpPosition (p), minimum, maximum, logMinimum, logMaximum);
}

float LogTimeParameter::valueToNormalised (double v) const noexcept
{
    return unwarpPosition ((float) logPositionOf (clampToRange (v), minimum, maximum, logMinimum, logMaximum));
}

//==============================================================================
PowerTimeParameter::PowerTimeParameter (const juce::String& idArgument, const juce::String& nameArgument,
                                        const juce::String& labels)
    : TimeParameter (idArgument, nameArgument, labels, 0.01, 500.0, 10.0)
{
    typeName = "PowerTimeParameter";
    power = 4.0;
    decimals = 2;
    PowerTimeParameter::setRange (0.01, 500.0);
    // Replaces any position found with the linear mapping: 10 ms lies at the fourth root of 9.99 /
    // 499.99, about 0.376.
    position = PowerTimeParameter::valueToNormalised (getValue());
}

// Position 0.5 gives 0.01 + 499.99 * 0.0625, about 31.3 ms, so half the travel covers the shortest
// sixteenth of the range. The check at the lower end also matters because a negative position
// raised to the fourth power would come out positive.
double PowerTimeParameter::normalisedToValue (float p) const noexcept
{
    p = warpPosition (p);
    const double lo = minimum, hi = maximum;
    if (p <= 0.0f)
        return lo;
    if (p >= 1.0f)
        return hi;
    return lo + (hi - lo) * std::pow ((double) p, power);
}

float PowerTimeParameter::valueToNormalised (double v) const noexcept
{
    const double lo = minimum, hi = maximum;
    // The clamp keeps the ratio within 0..1; a negative one would make the fractional power below
    // NaN. Equal bounds give 0 instead of a division by zero.
    const double ratio = hi != lo ? (clampToRange (v) - lo) / (hi - lo) : 0.0;
    return unwarpPosition ((float) std::pow (ratio, 1.0 / power));
}

//==============================================================================
RatioParameter::RatioParameter (const juce::String& idArgument, const juce::String& nameArgument,
                                bool infiniteMaximum, double maximumArgument)
    : Parameter (idArgument, nameArgument, ":1", 1, infiniteMaximum ? "|inf" : "", 0.5, maximumArgument, 2.0, 0)
{
    typeName = "RatioParameter";
    position = RatioParameter::valueToNormalised (getValue());
}

double RatioParameter::normalisedToValue (float p) const noexcept
{
    p = warpPosition (p);
    const double lo = minimum, hi = maximum;
    if (p <= 0.0f)
        return lo;
    if (p >= 1.0f)
        return hi;

    // Evenly in 1/ratio on each half: 1/minimum..1/2 on the left, 1/2..1/maximum on the right.
    const double k = 1.0 - 1.0 / lo;
    const double pd = p;
    // e is 1/ratio, and both halves meet at 0.5, ratio 2. With minimum 0.5, k is -1 and the left
    // half is 2 - 3 * pd: position 0.25 gives 1.25, ratio 0.8. With maximum 10, position 0.75
    // gives 0.3, ratio 3.33.
    const double e = pd < 0.5 ? 1.0 - (k + (0.5 - k) * 2.0 * pd) : 0.5 - (0.5 - 1.0 / hi) * 2.0 * (pd - 0.5);
    // Written as a negation so that NaN also ends at the maximum.
    if (! (e > 0.0))
        return hi;
    // Rounding makes this mapping inexact to reverse: with one decimal and maximum 10, position
    // 0.75 returns 3.3, which maps back to about 0.746.
    return roundToDecimals (1.0 / e);
}

float RatioParameter::valueToNormalised (double v) const noexcept
{
    const double lo = minimum, hi = maximum;
    v = clampToRange (v);
    if (! (v > 0.0))
        return unwarpPosition (0.0f);

    const double k = 1.0 - 1.0 / lo;
    double p = 0.5;
    // Exactly 2 takes the other branch and yields 0.5. On this side, with minimum 0.5, ratio 0.8
    // gives 0.5 * 0.75 / 1.5 = 0.25, the reverse of normalisedToValue.
    if (v < 2.0)
    {
        const double span = 0.5 - k;
        p = span != 0.0 ? 0.5 * ((1.0 - 1.0 / v) - k) / span : 0.0;
    }
    else
    {
        // The span is zero or negative when the maximum is 2 or less, leaving no right half; the
        // position then stays at the middle.
        const double span = 2.0 * (0.5 - 1.0 / hi);
        p = span > 0.0 ? 0.5 + (0.5 - 1.0 / v) / span : 0.5;
    }
    return unwarpPosition ((float) p);
}

juce::String RatioParameter::valueToTextWithUnit (double x) const
{
    if (unit.isEmpty())
        return valueToText (x);
    // Keeps the unit off a label, so the maximum reads "inf" and not "inf:1".
    if ((x <= (double) minimum && minimumLabel.isNotEmpty()) || (x >= (double) maximum && maximumLabel.isNotEmpty()))
        return valueToText (x);
    return valueToText (x) + unit;
}

bool RatioParameter::textToValue (const juce::String& text, double& out) const
{
    out = getValue();
    // ":1" has to go before the lone colon: "4:1" becomes "4", whereas removing the colon first
    // would leave "41".
    const juce::String bare = text.replace (":1", "").replace (":", "");
    double n = 0.0;
    juce::String suffix;
    if (readWholeNumber (withDecimalPoint (bare), n, {}, suffix))
    {
        // Unlike the frequency and time parsers, this one clamps, so "100" with a maximum of 20
        // yields 20.
        out = clampToRange (n);
        return true;
    }
    // "inf:1" names the infinite maximum as well as "inf" does.
    return matchLabels (bare, out, false) || matchLabels (text, out, false);
}

//==============================================================================
DiscreteParameter::DiscreteParameter (const juce::String& idArgument, const juce::String& nameArgument,
                                      const juce::String& unitArgument, std::int32_t minimumArgument,
                                      std::int32_t maximumArgument, std::int32_t defaultArgument,
                                      const juce::String& itemLabels, std::int32_t flagsArgument)
    : Parameter (idArgument, nameArgument, unitArgument, 0, itemLabels, minimumArgument, maximumArgument,
                 defaultArgument, flagsArgument)
{
    typeName = "DiscreteParameter";
    // The label string holds item names here, so anything the base took from it as a range label
    // is dropped. labelTokens stays, because the item texts are read from it.
    minimumLabel = {};
    maximumLabel = {};
    centreLabel = {};
}

// Counts values, not the gaps between them: 0..3 has 4. The subtraction is done in double, so a
// range wider than int32 does not overflow before roundToInt32 limits the result.
std::int32_t DiscreteParameter::getNumSteps() const noexcept
{
    return roundToInt32 (std::floor ((double) maximum - (double) minimum + 1.0));
}

double DiscreteParameter::getRoundedValue() const noexcept
{
    return getValue();
}

bool DiscreteParameter::setValueFromText (const juce::String& text)
{
    double v = 0.0;
    if (! textToValue (text, v))
        return false;
    // textToValue does not clamp, so both members are set from v held to the range. The changed
    // bits are raised even if the number equals the current one; a text that cannot be read
    // changes nothing.
    position = valueToNormalised (v);
    value = clampToRange (v);
    setChangedBits (ParameterChangedBits::allOrdinary);
    return true;
}

juce::String DiscreteParameter::valueToText (double x) const
{
    if (labelTokens.isEmpty())
        return formatRoundedInteger (x);
    // Item names count from the minimum, not from 0: with minimum 1, a value of 3 picks the third
    // name. The bounds are checked in double before the cast, so NaN or a huge value gives an
    // empty text.
    const double item = std::floor (x - (double) minimum + 0.5);
    if (item >= 0.0 && item < (double) labelTokens.size())
        return labelTokens[(int) item];
    return {};
}

bool DiscreteParameter::textToValue (const juce::String& text, double& out) const
{
    out = getValue();
    bool read = false;
    double n = 0.0;
    juce::String suffix;
    if (readWholeNumber (text, n, { unit }, suffix))
    {
        out = n;
        read = true;
    }
    // The last equal item name wins.
    for (int i = 0; i < labelTokens.size(); ++i)
    {
        // Names are tried after the number and override it. With items "2|4|8" from minimum 0,
        // typing "4" selects the second item, value 1, rather than the value 4.
        if (labelTokens[i].equalsIgnoreCase (text))
        {
            out = (double) minimum + i;
            read = true;
        }
    }
    return read;
}

//==============================================================================
BooleanParameter::BooleanParameter (const juce::String& idArgument, const juce::String& nameArgument,
                                    const juce::String& unitArgument, std::int32_t decimalsArgument,
                                    const juce::String& labels, double minimumArgument, double maximumArgument,
                                    double defaultArgument, std::int32_t flagsArgument)
    : Parameter (idArgument, nameArgument, unitArgument, decimalsArgument, labels, minimumArgument,
                 maximumArgument, defaultArgument, flagsArgument)
{
    typeName = "BooleanParameter";
}

// The arguments are ignored. This override is not reached while the base is being constructed, so
// the constructor's caller has to pass 0 and 1 itself.
void BooleanParameter::setRange (double, double) noexcept
{
    Parameter::setRange (0.0, 1.0);
}

juce::String BooleanParameter::valueToText (double x) const
{
    // A value of exactly 0.5 counts as on. There is no numeric fallback, so a missing label gives
    // an empty text.
    return x < 0.5 ? minimumLabel : maximumLabel;
}

//==============================================================================
LogParameter::LogParameter (const juce::String& idArgument, const juce::String& nameArgument,
                            const juce::String& unitArgument, std::int32_t decimalsArgument,
                            const juce::String& labels, double minimumArgument, double maximumArgument,
                            double defaultArgument, std::int32_t flagsArgument)
    : Parameter (idArgument, nameArgument, unitArgument, decimalsArgument, labels, minimumArgument,
                 maximumArgument, defaultArgument, flagsArgument)
{
    typeName = "LogParameter";
    // The logarithms must be in place before the position is computed; the base constructor cannot
    // call this override.
    LogParameter::setRange (minimumArgument, maximumArgument);
    position = LogParameter::valueToNormalised (getValue());
}

void LogParameter::setRange (double newMinimum, double newMaximum) noexcept
{
    Parameter::setRange (newMinimum, newMaximum);
    // A minimum of 0 is stored as minus infinity, which sends both mapping directions to the
    // linear formula together, so they remain each other's inverse.
    logMinimum = logOf (newMinimum);
    logMaximum = logOf (newMaximum);
}

// Equal steps of position multiply the value by equal factors: over 0.1..10, position 0.5 gives 1
// and 0.75 gives about 3.16.
double LogParameter::normalisedToValue (float p) const noexcept
{
    return logValueAt (warpPosition (p), minimum, maximum, logMinimum, logMaximum);
}

float LogParameter::valueToNormalised (double v) const noexcept
{
    return unwarpPosition ((float) logPositionOf (clampToRange (v), minimum, maximum, logMinimum, logMaximum));
}
} // namespace vantrel
