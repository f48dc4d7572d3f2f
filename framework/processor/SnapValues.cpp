#include "framework/processor/SnapValues.h"

#include "framework/processor/NumberText.h"
#include "framework/processor/Parameter.h"
#include "framework/processor/StringArrays.h"

#include <cmath>

namespace vantrel
{
namespace
{
// Bounds the search loops even for absurd decimals (10^decimals overflowing to infinity).
constexpr int kMaxSearchIterations = 2100;

// The "nice" step 1, 2, 5 or 10 closest to e (1 <= e < 10); the smaller one on a tie.
double closestNiceStep (double e) noexcept
{
    const double candidates[] = { 1.0, 2.0, 5.0, 10.0 };
    double best = candidates[0];
    for (double c : candidates)
        if (std::abs (e - c) < std::abs (e - best))
            best = c;
    return best;
}

enum class StepKind
{
    count,    // "nS": equal steps in position
    value,    // "xL", or a plain step on a linear parameter
    position  // a plain step on a non-linear parameter
};

// Appends f(i-th point) for start, start + step, ... while the point is <= end. False when the step
// does not advance or the list would grow beyond kMaxSnapValues.
template <typename Number, typename Append>
bool generate (Number start, Number end, Number step, Append append)
{
    if (! (start <= end) || ! (step > Number (0)) || ! std::isfinite (step))
        return false;
    if ((end - start) / step >= Number (kMaxSnapValues))
        return false;

    int appended = 0;
    for (Number p = start; p <= end;)
    {
        if (++appended > kMaxSnapValues)
            return false;
        append (p);
        const Number next = p + step;
        if (! (next > p))
            return false;
        p = next;
    }
    return true;
}
} // namespace

double niceStepOverRange (double range, std::int32_t decimals, double limit) noexcept
{
    if (! std::isfinite (range) || range == 0.0)
        return 0.0;

    const double magnitude = std::abs (range);
    double t = std::pow (10.0, (double) decimals) * magnitude;
    for (int i = 0; t > limit && i < kMaxSearchIterations; ++i)
        t *= 0.5;

    double e = magnitude / t;
    if (! (std::isfinite (e) && e > 0.0))
        return 0.0;

    int k = 0;
    for (int i = 0; e >= 10.0 && i < kMaxSearchIterations; ++i, ++k)
        e /= 10.0;
    for (int i = 0; e < 1.0 && i < kMaxSearchIterations; ++i, --k)
        e *= 10.0;

    return std::pow (10.0, (double) k) * closestNiceStep (e) / range;
}

void Parameter::setSnapValues (const juce::String& text)
{
    auto list = std::make_shared<SnapList>();

    if (text.startsWithChar (':'))
    {
        if (! buildRangeSnapList (text.substring (1), *list))
        {
            setDefaultSnapValues();
            return;
        }
    }
    else
    {
        buildListSnapList (text, *list);
    }

    // Readers on other threads hold their own reference; the old list goes when the last one lets go.
    std::atomic_store (&snapValues, SnapListPtr (std::move (list)));
}

SnapListPtr Parameter::getSnapValues() const
{
    auto list = std::atomic_load (&snapValues);
    if (list == nullptr)
    {
        static const SnapListPtr empty = std::make_shared<const SnapList>();
        return empty;
    }
    return list;
}

bool Parameter::buildRangeSnapList (const juce::String& body, SnapList& list) const
{
    const auto tokens = tokensWithRoom (body, ":", "\"");

    // An empty token counts as missing even where an empty item name would read.
    auto readBound = [this] (const juce::String& token, double fallback) {
        double v = 0.0;
        return token.isNotEmpty() && textToValue (token, v) ? v : fallback;
    };
    const double low = readBound (tokens[0], limitedMinimum);
    const double high = readBound (tokens[1], limitedMaximum);

    juce::String spec = tokens[2].trim();
    StepKind kind = isLinear() ? StepKind::value : StepKind::position;
    double step = 1.0;
    int count = 10;

    const juce::juce_wchar suffix = juce::CharacterFunctions::toUpperCase (spec.getLastCharacter());
    if (suffix == 'S' || suffix == 'L')
        spec = spec.dropLastCharacters (1);

    double number = 0.0;
    const bool hasNumber = readLeadingNumber (withDecimalPoint (spec), number);

    if (suffix == 'S')
    {
        kind = StepKind::count;
        if (hasNumber)
        {
            if (! (std::abs (number) < (double) kMaxSnapValues))
                return false;
            count = (int) number; // read as an integer
        }
        if (count == 0)
            count = 10;
        if (count < 0)
            return false;
    }
    else
    {
        if (suffix == 'L')
            kind = StepKind::value;
        if (hasNumber && number != 0.0)
            step = number;
    }

    auto appendValue = [&list] (double v) { list.push_back (v); };
    auto appendPosition = [this, &list] (float p) { list.push_back (normalisedToValue (p)); };

    switch (kind)
    {
        case StepKind::count:
        {
            const float pLow = valueToNormalised (low), pHigh = valueToNormalised (high);
            return generate<float> (pLow, pHigh, (pHigh - pLow) / (float) count, appendPosition);
        }
        case StepKind::value: return generate<double> (low, high, step, appendValue);
        case StepKind::position:
        {
            const float pLow = valueToNormalised (low), pHigh = valueToNormalised (high);
            return generate<float> (pLow, pHigh, valueToNormalised (low + step) - pLow, appendPosition);
        }
    }
    return false;
}

void Parameter::buildListSnapList (const juce::String& text, SnapList& list) const
{
    const auto tokens = tokensWithRoom (text, ",", "\"");

    for (int i = 0; i < tokens.size(); ++i)
    {
        double v = 0.0;
        if (! textToValue (tokens[i], v))
            continue;
        if (i == 0 && v != (double) minimum)
            list.push_back (minimum);
        list.push_back (v);
    }

    const double last = list.empty() ? 0.0 : list.back();
    if (last != (double) maximum)
        list.push_back (maximum);
}

void Parameter::setDefaultSnapValues()
{
    const double range = (double) maximum - (double) minimum;
    const double step = niceStepOverRange (range, decimals, kDefaultSnapStepLimit);

    // The positions are counted first, so that the texts' room is made at once.
    int count = 0;
    if (step > 0.0)
        for (double p = 0.0; p <= 1.0 && count < kMaxSnapValues; p += step)
            ++count;
    auto texts = stringArrayWithRoom (count);
    double p = 0.0;
    for (int i = 0; i < count; ++i, p += step)
        texts.add (getTextForNormalised ((float) p));

    // List form: the minimum and maximum join when the accumulated positions miss them.
    setSnapValues (texts.joinIntoString (","));
}
} // namespace vantrel
