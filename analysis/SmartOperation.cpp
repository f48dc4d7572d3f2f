// Names, settings and the result text of the smart operations.
#include "analysis/SmartOperation.h"

#include "framework/processor/NumberText.h"
#include "framework/processor/StringArrays.h"
#include "framework/processor/VantrelAudioProcessor.h"

namespace vantrel
{
// Supplies the operations' names and target labels, turns the flat option array into named
// settings, and builds result texts. A ResultText opens the state element and appends attributes,
// each followed by a blank; withoutClosingTag reopens a finished text so that a writer can add
// more.
juce::StringArray smartOperationNames()
{
    return stringArrayOf ({ "Static Match", "Dynamic Match", "Static Deresonate", "Dynamic Deresonate", "",
                            "Generate Starting Point", "Generate Multiband", "Auto HP/LP" });
}

juce::StringArray smartOperationTargetLabels()
{
    return stringArrayOf ({ "I", "II", "III", "IV", "V", "VI", "WB", "", "HP", "LP" });
}

// Options are doubles, so each switch counts as on for any value but 0. The target switches lie
// side by side from firstTarget on, in target order.
SmartOperationSettings SmartOperationSettings::fromOptions (const SmartOperationOptions& options) noexcept
{
    SmartOperationSettings s;
    s.lowestHz = options[SmartOption::lowestHz];
    s.highestHz = options[SmartOption::highestHz];
    s.amount = options[SmartOption::amount];
    s.matchLoudness = options[SmartOption::matchLoudness] != 0.0;
    for (int t = 0; t < kSmartOperationTargetCount; ++t)
        s.targetOn[(size_t) t] = options[(size_t) (SmartOption::firstTarget + t)] != 0.0;
    return s;
}

ResultText::ResultText() : text (juce::String ("<") + VantrelAudioProcessor::kStateTag + " ") {}

ResultText& ResultText::attribute (const char* name, const juce::String& value)
{
    text << name << "=\"" << value << "\" ";
    return *this;
}

ResultText& ResultText::number (const char* name, double value)
{
    // Two decimals: a ratio of 2 is written as "2.00".
    return attribute (name, formatFixed (value, 2));
}

juce::String withoutClosingTag (const juce::String& text)
{
    // Takes the last two characters to be "/>" without looking at them.
    return text.length() <= 2 ? juce::String() : text.dropLastCharacters (2);
}
} // namespace vantrel
