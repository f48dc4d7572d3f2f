// The host parameter adapter.
#include "framework/processor/VantrelAudioProcessorParameter.h"

#include "framework/processor/StringArrays.h"
#include "framework/processor/VantrelAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel
{
namespace
{
// A discrete parameter's value list is short; this only guards against a runaway integer range.
constexpr std::int64_t kMaxValueStrings = 65536;

// NaN passes through unchanged, since both comparisons with it are false; a caller that may get
// one has to reject it first.
float holdToUnit (float x) noexcept
{
    return juce::jlimit (0.0f, 1.0f, x);
}
} // namespace

VantrelAudioProcessorParameter::VantrelAudioProcessorParameter (VantrelAudioProcessor& owner, std::int32_t index)
    : processor (owner), parameterIndex (index)
{
}

Parameter& VantrelAudioProcessorParameter::parameter() const noexcept
{
    // Looked up by index on each call, so the adapter keeps no reference to the parameter between
    // calls.
    return processor.getStateManager().getParameter (parameterIndex);
}

float VantrelAudioProcessorParameter::scale() const
{
    const float factor = processor.getStateManager().hostValueScale.at (parameterIndex);
    // A factor of zero, below zero or NaN counts as 1, so toHost never divides by zero.
    return factor > 0.0f ? factor : 1.0f;
}

// Inverse of the multiplication in setValue: with a factor of 0.5, host 0.8 is stored as 0.4 and
// reads back as 0.4 / 0.5 = 0.8. An internal 0.7 would give 1.4 and is held to 1.
float VantrelAudioProcessorParameter::toHost (float position) const
{
    // The host's grid wherever a scale is in force, as its writes come in (setValue): what it reads
    // back, shows and records is then what it wrote.
    if (processor.getStateManager().hostValueScale.contains (parameterIndex))
        return holdToUnit (position / scale());
    return position;
}

float VantrelAudioProcessorParameter::getValue() const
{
    return toHost (parameter().getNormalisedValue());
}

void VantrelAudioProcessorParameter::setValue (float newValue)
{
    // Dropped before any clamping: an infinity would otherwise jump to an end of the range, and
    // NaN would reach the parameter.
    if (! std::isfinite (newValue))
        return;
    // The outer hold is needed because a factor above 1 can leave the range: 0.8 * 1.5 = 1.2
    // becomes 1.
    processor.applyHostValue (parameterIndex, holdToUnit (holdToUnit (newValue) * scale()));
}

float VantrelAudioProcessorParameter::getDefaultValue() const
{
    const auto& p = parameter();
    // The default is a plain value, so it is normalised before the host scale applies.
    return toHost (p.valueToNormalised (p.getDefault()));
}

juce::String VantrelAudioProcessorParameter::getName (int) const { return parameter().getName(); }
juce::String VantrelAudioProcessorParameter::getLabel() const { return parameter().getUnit(); }

int VantrelAudioProcessorParameter::getNumSteps() const
{
    // The parameter says 0 steps for a continuous range, while JUCE expects a very large count
    // there.
    return isDiscrete() ? parameter().getNumSteps() : std::numeric_limits<int>::max();
}

bool VantrelAudioProcessorParameter::isDiscrete() const { return parameter().getNumSteps() != 0; }
bool VantrelAudioProcessorParameter::isBoolean() const { return parameter().getNumSteps() == 2; }

juce::String VantrelAudioProcessorParameter::getText (float position, int) const
{
    return parameter().getTextForNormalised (position * scale());
}

float VantrelAudioProcessorParameter::getValueForText (const juce::String& text) const
{
    float position = 0.0f;
    // Returned before toHost, which under a scale would hold -1 to 0 and make the failure look
    // like a real position.
    if (! parameter().textToNormalised (text, position))
        return -1.0f;
    return toHost (position);
}

bool VantrelAudioProcessorParameter::isOrientationInverted() const
{
    return (parameter().getFlags() & ParameterFlags::inverted) != 0;
}

bool VantrelAudioProcessorParameter::isAutomatable() const
{
    return (parameter().getFlags() & ParameterFlags::notAutomatable) == 0;
}

bool VantrelAudioProcessorParameter::isMetaParameter() const
{
    return (parameter().getFlags() & ParameterFlags::meta) != 0;
}

juce::String VantrelAudioProcessorParameter::getCurrentValueAsText() const
{
    return parameter().getText();
}

juce::StringArray VantrelAudioProcessorParameter::getAllValueStrings() const
{
    const auto& p = parameter();
    if (p.getNumSteps() == 0)
        return {};
    // 64-bit, so that the count and the loop index cannot overflow across a full 32-bit range.
    const std::int64_t low = p.getIntMinimum(), high = p.getIntMaximum();
    auto texts = stringArrayWithRoom ((int) std::clamp<std::int64_t> (high - low + 1, 0, kMaxValueStrings));
    // Stops at the same cap as the room made above: a range of 0 to 99999 lists 0 to 65535.
    for (std::int64_t i = low; i <= high && i - low < kMaxValueStrings; ++i)
        texts.add (p.valueToText ((double) i));
    return texts;
}
} // namespace vantrel
