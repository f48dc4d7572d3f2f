/*
 * Keeps one adjustable value in two linked forms, the value in its own units and a position from 0
 * to 1, and converts between them, display text and labels. A position passes through the warp
 * table, then the inversion, then a linear map onto the range; a value takes the same path
 * backwards. The raw value is stored as given, and getValue narrows it to the limited range on
 * reading. Setters store the new state first and raise change bits afterwards, which consumers
 * test and clear, with an optional shared signal for the bits in dspUpdate.
 */
#include "framework/processor/Parameter.h"

#include "framework/processor/NumberText.h"
#include "framework/processor/SnapValues.h"
#include "framework/processor/StringArrays.h"

#include <cmath>
#include <limits>

namespace vantrel
{
namespace
{
// Halving limit of the slider step search: the finest grid has about 90 steps over the range.
constexpr double kSliderStepLimit = 90.0;
// True when at least one of the given bits is set, not necessarily all of them.
bool hasBits (std::int32_t word, std::int32_t bits) noexcept
{
    return (word & bits) != 0;
}
} // namespace

// Halves go upwards: 2.5 gives 3 and -2.5 gives -2. NaN gives 0.
std::int32_t roundToInt32 (double v) noexcept
{
    const double r = std::floor (v + 0.5);
    if (std::isnan (r))
        return 0;
    // Casting a double outside the int32 range is undefined behaviour, so large and infinite
    // values stop at the limits here.
    if (r >= (double) std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (r <= (double) std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return (std::int32_t) r;
}

Parameter::Parameter (const juce::String& idArgument, const juce::String& nameArgument,
                      const juce::String& unitArgument, std::int32_t decimalsArgument,
                      const juce::String& labels, double minimumArgument, double maximumArgument,
                      double defaultArgument, std::int32_t flagsArgument)
{
    // Comes first because clampToRange and getValue further down depend on both the full and the
    // limited range.
    Parameter::setRange (minimumArgument, maximumArgument);
    centre = (minimumArgument + maximumArgument) * 0.5;
    typeName = "Parameter";

    // "gain|vol" gives the id "gain" and the alternative id "vol", under which a preset value is
    // looked for when the id yields none. Only the first bar splits.
    const int bar = idArgument.indexOfChar ('|');
    if (bar >= 0)
    {
        id = idArgument.substring (0, bar);
        alternativeId = idArgument.substring (bar + 1);
    }
    else
    {
        id = idArgument;
    }

    name = nameArgument.isEmpty() ? idArgument : nameArgument;
    unit = unitArgument;

    value = defaultArgument;
    defaultValue = defaultArgument;
    rangeDefault = defaultArgument;
    decimals = decimalsArgument;
    flags = flagsArgument;
    // Only the value is clamped: a default of 12 on a range of 0 to 10 starts the value at 10,
    // while defaultValue and rangeDefault stay 12.
    value = clampToRange (defaultArgument);

    if (labels.isNotEmpty())
    {
        labelTokens = tokensWithRoom (labels, "|", "\"");
        // One label names the minimum, two the minimum and maximum, three put the centre in
        // between. With four or more, labelTokens keeps them but no position gets a label.
        switch (labelTokens.size())
        {
            case 1: minimumLabel = labelTokens[0]; break;
            case 2:
                minimumLabel = labelTokens[0];
                maximumLabel = labelTokens[1];
                break;
            case 3:
                minimumLabel = labelTokens[0];
                centreLabel = labelTokens[1];
                maximumLabel = labelTokens[2];
                break;
            default: break;
        }
    }

    // Needs the range, the value and the flags, since an inverted parameter has its position
    // mirrored.
    position = Parameter::valueToNormalised (Parameter::getValue());
}

Parameter::~Parameter() = default;

juce::String Parameter::getTypeName() const { return typeName; }
juce::String Parameter::getId() const { return id; }
bool Parameter::hasAlternativeId() const { return alternativeId.isNotEmpty(); }
juce::String Parameter::getAlternativeId() const { return alternativeId; }
juce::String Parameter::getName() const { return name; }
juce::String Parameter::getUnit() const { return unit; }
std::int32_t Parameter::getFlags() const noexcept { return flags; }

// Position narrowed to the limited range; the stored position stays as it is.
float Parameter::getNormalisedValue() const noexcept
{
    float lo = valueToNormalised (limitedMinimum);
    float hi = valueToNormalised (limitedMaximum);
    // Inversion makes the position fall as the value rises. On 0 to 10 limited to 2 to 5, without
    // a warp, the ends map to 0.8 and 0.5, so they must be swapped for the clamp to work.
    if (hasBits (flags, ParameterFlags::inverted))
        std::swap (lo, hi);
    return std::min (hi, std::max (lo, (float) position));
}

// Mode 0 drops calls that change nothing and keeps quiet within a step; other modes store and
// report regardless. Non-finite input is ignored. The mask selects the change bits to raise.
void Parameter::setNormalisedValue (std::int32_t mode, std::uint32_t mask, float newPosition) noexcept
{
    if (! std::isfinite (newPosition))
        return;

    const double newValue = normalisedToValue (newPosition);
    if (! std::isfinite (newValue))
        return;

    if (mode == 0)
    {
        if (newPosition == (float) position && newValue == (double) value)
            return;
        // Position and value are still stored below, so small movements add up: going from 2.0 to
        // 2.3 raises no bits, and going on to 2.6 does, as it rounds to 3.
        if (getNumSteps() != 0 && getIntValue() == roundToInt32 (newValue))
            mask = 0; // still on the same step: nobody needs telling
    }

    position = newPosition;
    value = newValue;
    setChangedBits (mask);
}

// Step size for a slider, as a share of the full travel.
float Parameter::getNormalisedStep (bool limited) const noexcept
{
    const double fullRange = (double) maximum - (double) minimum;
    const double range = limited ? (double) limitedMaximum - (double) limitedMinimum : fullRange;
    double step = niceStepOverRange (range, decimals, kSliderStepLimit);
    // A step measured over the limited range is too large for the full one. With 0 to 100 limited
    // to 20 to 70 it is multiplied by 50 / 100. The test avoids dividing by an empty range.
    if (limited && fullRange != 0.0)
        step *= range / fullRange;
    return (float) step;
}

double Parameter::roundToDecimals (double v) const noexcept
{
    return roundToPlaces (decimals, v);
}

// Rounds halves upwards: 1.237 to 2 places is scaled to 123.7, becomes 124 and returns as 1.24.
double Parameter::roundToPlaces (std::int32_t places, double v) const noexcept
{
    if (hasBits (flags, ParameterFlags::noRounding))
        return v;
    const double scale = std::pow (10.0, (double) places);
    const double scaled = v * scale;
    // An overflowing product or a scale that has shrunk to 0 would turn the result into infinity
    // or NaN, so the value is returned unrounded.
    if (! std::isfinite (scaled) || scale == 0.0)
        return v;
    return std::floor (scaled + 0.5) / scale;
}

// 0 means no steps; setNormalisedValue then reports each change instead of comparing rounded
// values.
std::int32_t Parameter::getNumSteps() const noexcept { return 0; }

// Either value or position survives the new range. Going from 0 to 10 to 0 to 20 at value 5,
// without warp or inversion, keepValue leaves 5 and moves the position to 0.25; otherwise the
// position stays 0.5 and the value becomes 10. Both ways drop a limited range.
void Parameter::setRangeAndDefault (std::int32_t newDecimals, bool keepValue, double newMinimum,
                                    double newMaximum, double newDefault) noexcept
{
    if (newMinimum == (double) minimum && newMaximum == (double) maximum && newDefault == (double) rangeDefault
        && newDecimals == (std::int32_t) decimals)
        return;

    if (keepValue)
    {
        setRange (newMinimum, newMaximum);
        decimals = newDecimals;
        position = valueToNormalised (getValue());
        setChangedBits (ParameterChangedBits::allOrdinary);
    }
    else
    {
        // Read before setRange, which resets the limits this position is clamped to.
        const float keptPosition = getNormalisedValue();
        setRange (newMinimum, newMaximum);
        decimals = newDecimals;
        // Mode 1, because mode 0 would suppress the bits when the new value rounds to the same
        // step.
        setNormalisedValue (1, ParameterChangedBits::allOrdinary, keptPosition);
    }

    rangeDefault = newDefault;
    defaultValue = newDefault;
    setChangedBits (ParameterChangedBits::rangeChanged);
}

// The limits are cut to the full range, and the stored value is left alone. On 0 to 100 with value
// 80, limiting to 20 to 70 makes getValue return 70; widening the limits again brings 80 back. The
// current defaultValue is not changed.
void Parameter::setLimitedRange (std::int32_t newDecimals, double low, double high, double newDefault) noexcept
{
    // Readings from before the change, to tell below whether the new limits moved what callers
    // see.
    const double oldValue = getValue();
    const float oldPosition = getNormalisedValue();

    limitedMinimum = std::max ((double) minimum, low);
    limitedMaximum = std::min ((double) maximum, high);
    rangeDefault = newDefault;
    decimals = newDecimals;
    setChangedBits (ParameterChangedBits::limitedRangeChanged);

    if (getValue() != oldValue || getNormalisedValue() != oldPosition)
        setChangedBits (ParameterChangedBits::allOrdinary);
}

// Also widens the limited range to the full one, so limits have to be set again afterwards. It
// raises no bits; that is left to the caller.
void Parameter::setRange (double newMinimum, double newMaximum) noexcept
{
    minimum = newMinimum;
    maximum = newMaximum;
    limitedMinimum = newMinimum;
    limitedMaximum = newMaximum;
}

// Stores the value unclamped but derives the position from the clamped one: 120 on 0 to 100 is
// kept as 120, with the position of 100. Without force an unchanged pair raises no bits.
void Parameter::setValue (bool force, double newValue) noexcept
{
    if (! std::isfinite (newValue))
        return;

    const float newPosition = valueToNormalised (newValue);
    if (! force && newValue == (double) value && newPosition == (float) position)
        return;

    value = newValue;
    position = newPosition;
    setChangedBits (ParameterChangedBits::allOrdinary);
}

// Takes value and position as a pair without deriving one from the other, so neither picks up
// conversion error. If either is unusable both are refused; written this way, the range test also
// rejects NaN.
void Parameter::restoreValueAndPosition (double newValue, float newPosition) noexcept
{
    if (! std::isfinite (newValue) || ! (newPosition >= 0.0f && newPosition <= 1.0f))
        return;
    value = newValue;
    position = newPosition;
    setChangedBits (ParameterChangedBits::allOrdinary);
}

double Parameter::getRoundedValue() const noexcept { return roundToDecimals (getValue()); }
std::int32_t Parameter::getIntValue() const noexcept { return roundToInt32 (getValue()); }
bool Parameter::getBoolValue() const noexcept { return getValue() >= 0.5; }

// Every reading of the value goes through the limits here. With limits given as 7 to 3 the result
// is 7, whatever the stored value.
double Parameter::getValue() const noexcept
{
    // max/min in this order so that a limited range given upside down cannot trip std::clamp.
    return std::max ((double) limitedMinimum, std::min ((double) limitedMaximum, (double) value));
}

// Measured against the full range: limited to 20 to 70 on 0 to 100, a reading of 70 is not at the
// maximum.
bool Parameter::isAtMinimum() const noexcept { return getValue() <= (double) minimum; }
bool Parameter::isAtMaximum() const noexcept { return getValue() >= (double) maximum; }
bool Parameter::isMinimumValue (double v) const noexcept { return v <= (double) minimum; }
bool Parameter::isMaximumValue (double v) const noexcept { return v >= (double) maximum; }
double Parameter::getMinimum() const noexcept { return minimum; }
double Parameter::getMaximum() const noexcept { return maximum; }
double Parameter::getDefault() const noexcept { return defaultValue; }

void Parameter::setDefaultFromNormalised (float p) noexcept
{
    if (! std::isfinite (p))
        return;
    setDefault (normalisedToValue (p));
}

// Changes what the parameter counts as its default, not its value, and raises the bit on a real
// change only.
void Parameter::setDefault (double v) noexcept
{
    if (! std::isfinite (v) || v == (double) defaultValue)
        return;
    defaultValue = v;
    setChangedBits (ParameterChangedBits::defaultChanged);
}

std::int32_t Parameter::getIntMinimum() const noexcept { return roundToInt32 (minimum); }
std::int32_t Parameter::getIntMaximum() const noexcept { return roundToInt32 (maximum); }
std::int32_t Parameter::getIntDefault() const noexcept { return roundToInt32 (defaultValue); }

juce::String Parameter::getText() const { return valueToText (getValue()); }
juce::String Parameter::getTextWithUnit() const { return valueToTextWithUnit (getValue()); }

// Goes by way of the position, so "150" on 0 to 100 ends at 100, and the value can differ slightly
// from the typed one because the position is a float.
bool Parameter::setValueFromText (const juce::String& text)
{
    float p = 0.0f;
    if (! textToNormalised (text, p))
        return false;
    setNormalisedValue (1, ParameterChangedBits::allOrdinary, p);
    return true;
}

// The warp comes before the inversion, and valueToNormalised must undo them in reverse order. On 0
// to 200 without a warp, 0.25 gives 50, or 150 when inverted.
double Parameter::normalisedToValue (float p) const noexcept
{
    p = warpPosition (p);
    if (hasBits (flags, ParameterFlags::inverted))
        p = 1.0f - p;
    const double lo = minimum, hi = maximum;
    // The ends are returned directly, so they are exact and positions beyond them cannot leave the
    // range.
    if (p <= 0.0f)
        return lo;
    if (p >= 1.0f)
        return hi;
    return lo + (double) p * (hi - lo);
}

float Parameter::valueToNormalised (double v) const noexcept
{
    const double lo = minimum, hi = maximum;
    v = clampToRange (v);
    // A range of zero width has no slope to divide by; its position counts as 0 before inversion.
    double p = hi != lo ? (v - lo) / (hi - lo) : 0.0;
    if (hasBits (flags, ParameterFlags::inverted))
        p = 1.0 - p;
    return unwarpPosition ((float) p);
}

juce::String Parameter::getTextForNormalised (float p) const { return valueToText (normalisedToValue (p)); }

juce::String Parameter::getTextWithUnitForNormalised (float p) const
{
    return valueToTextWithUnit (normalisedToValue (p));
}

// Labels go before numbers, and the end labels also cover values beyond the ends. The centre label
// needs an exact match, so a value just beside it shows as a number. With 2 decimals 3.14159 reads
// "3.14".
juce::String Parameter::valueToText (double x) const
{
    if (x <= (double) minimum && minimumLabel.isNotEmpty())
        return minimumLabel;
    if (x >= (double) maximum && maximumLabel.isNotEmpty())
        return maximumLabel;
    if (x == centre && centreLabel.isNotEmpty())
        return centreLabel;
    if (decimals > 0)
        return formatFixed (roundToDecimals (x), decimals);
    return formatRoundedInteger (x);
}

// An end label such as "Off" stands without the unit.
juce::String Parameter::valueToTextWithUnit (double x) const
{
    if (unit.isEmpty())
        return valueToText (x);
    if ((x <= (double) minimum && minimumLabel.isNotEmpty()) || (x >= (double) maximum && maximumLabel.isNotEmpty()))
        return valueToText (x);
    return valueToText (x) + " " + unit;
}

// Numbers are tried before labels, so a label that is itself a number reads as that number. The
// result is not clamped. On failure out holds the current value.
bool Parameter::textToValue (const juce::String& text, double& out) const
{
    out = getValue();
    double number = 0.0;
    juce::String suffix;
    // The whole text: a number and at most the unit ("5abc" is no value).
    if (readWholeNumber (withDecimalPoint (text), number, { unit }, suffix))
    {
        out = number;
        return true;
    }
    return matchLabels (text, out, true);
}

bool Parameter::textToValueLenient (const juce::String& text, double& out) const
{
    return textToValue (text, out);
}

// Leaves out untouched on failure, unlike textToValue.
bool Parameter::textToNormalised (const juce::String& text, float& out) const
{
    double v = 0.0;
    if (! textToValue (text, v))
        return false;
    out = valueToNormalised (v);
    return true;
}

bool Parameter::textToNormalisedLenient (const juce::String& text, float& out) const
{
    double v = 0.0;
    if (! textToValueLenient (text, v))
        return false;
    out = valueToNormalised (v);
    return true;
}

// Looks without clearing. The relaxed load gives no ordering for other data; clearChangedBits
// does.
bool Parameter::testChangedBits (std::uint32_t mask) const noexcept
{
    return (changedBits.load (std::memory_order_relaxed) & mask) != 0;
}

// Tells whether one of the bits was raised. Clear first and read the value afterwards: a change
// that comes in between then raises its bit again and is not missed.
bool Parameter::clearChangedBits (std::uint32_t mask) noexcept
{
    // One atomic step, so a bit raised by another thread in between is never lost.
    return (changedBits.fetch_and (~mask, std::memory_order_acq_rel) & mask) != 0;
}

// Adds bits and leaves those already raised. A mask of 0, as from a move within one step, raises
// nothing and does not touch the signal.
void Parameter::setChangedBits (std::uint32_t mask) noexcept
{
    changedBits.fetch_or (mask, std::memory_order_acq_rel);
    // After the bit: whoever takes the signal then finds the bit.
    if ((mask & ParameterChangedBits::dspUpdate) != 0 && dspChangeSignal != nullptr)
        dspChangeSignal->store (true, std::memory_order_release);
}

bool Parameter::isLinear() const noexcept { return true; }

// Piecewise linear map through the table's points, with (0, 0) and (1, 1) as implied ends. The
// points must ascend. With the single point 0.5 to 0.2, input 0.25 gives 0.1 and 0.75 gives 0.2 +
// 0.8 * 0.25 / 0.5 = 0.6.
float Parameter::warpPosition (float p) const noexcept
{
    if (warpTable.empty())
        return p;

    const auto& first = warpTable.front();
    const auto& last = warpTable.back();
    // The division cannot be by zero: a p of at least 0 lies below positionIn here, so that is
    // positive. The same reasoning covers the part after the last point.
    if (p >= 0.0f && p < first.positionIn)
        return first.positionOut * p / first.positionIn;
    if (p > last.positionIn && p <= 1.0f)
        return last.positionOut + (1.0f - last.positionOut) * (p - last.positionIn) / (1.0f - last.positionIn);

    for (std::size_t i = 0; i + 1 < warpTable.size(); ++i)
    {
        const auto& a = warpTable[i];
        const auto& b = warpTable[i + 1];
        if (a.positionIn <= p && p <= b.positionIn)
        {
            const float span = b.positionIn - a.positionIn;
            // Two points with the same input have no slope between them, so the output of the
            // first is used.
            return span > 0.0f ? a.positionOut + (b.positionOut - a.positionOut) * (p - a.positionIn) / span
                               : a.positionOut;
        }
    }
    return p;
}

// Inverse of warpPosition over the same table, with the roles of input and output exchanged: for
// the point 0.5 to 0.2, 0.1 returns to 0.25 and 0.6 to 0.75. Change both together, or value and
// position drift apart.
float Parameter::unwarpPosition (float p) const noexcept
{
    if (warpTable.empty())
        return p;

    const auto& first = warpTable.front();
    const auto& last = warpTable.back();
    if (p >= 0.0f && p < first.positionOut)
        return first.positionIn * p / first.positionOut;
    if (p > last.positionOut && p <= 1.0f)
        return last.positionIn + (1.0f - last.positionIn) * (p - last.positionOut) / (1.0f - last.positionOut);

    for (std::size_t i = 0; i + 1 < warpTable.size(); ++i)
    {
        const auto& a = warpTable[i];
        const auto& b = warpTable[i + 1];
        if (a.positionOut <= p && p <= b.positionOut)
        {
            const float span = b.positionOut - a.positionOut;
            // A flat stretch, where several inputs share one output, cannot be undone exactly and
            // returns its start.
            return span > 0.0f ? a.positionIn + (b.positionIn - a.positionIn) * (p - a.positionOut) / span
                               : a.positionIn;
        }
    }
    return p;
}

double Parameter::clampToRange (double v) const noexcept
{
    const double lo = minimum, hi = maximum;
    // Without this test std::min would pass over NaN and return the maximum.
    if (std::isnan (v))
        return lo;
    return std::max (lo, std::min (hi, v));
}

// Ignores case and checks minimum, maximum, centre in that order, so for equal labels the earlier
// one wins. On a miss out is left alone.
bool Parameter::matchLabels (const juce::String& text, double& out, bool withCentre) const
{
    if (minimumLabel.isNotEmpty() && text.equalsIgnoreCase (minimumLabel))
    {
        out = minimum;
        return true;
    }
    if (maximumLabel.isNotEmpty() && text.equalsIgnoreCase (maximumLabel))
    {
        out = maximum;
        return true;
    }
    if (withCentre && centreLabel.isNotEmpty() && text.equalsIgnoreCase (centreLabel))
    {
        out = centre;
        return true;
    }
    return false;
}

// Built on the first call and shared by all callers. The reference is not const, so a value set
// through it stays for the next caller.
Parameter& invalidParameter()
{
    static Parameter sentinel ("invalid", {}, {}, 0, {}, 0.0, 1.0, 0.0, 0);
    return sentinel;
}
} // namespace vantrel
