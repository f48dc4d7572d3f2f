// The vocabulary the smart-operations panel, the learn controller and the result writers share: the
// operation codes and names, the targets, the option record the panel posts, the settings every
// writer receives, the per-point record the writers work on, and the result text (one preset element
// in the preset attribute vocabulary, numbers with a decimal point whatever the locale).
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vantrel
{
namespace SmartOperation
{
enum : std::int32_t
{
    StaticMatch = 0,
    DynamicMatch = 1,
    StaticDeresonate = 2,
    DynamicDeresonate = 3,
    Unnamed = 4, // a gap in the panel's list: produces the empty text
    GenerateStartingPoint = 5,
    GenerateMultiband = 6,
    AutoHpLp = 7,
    Count = 8,
    // The panel's codes for "nothing selected"; never posted.
    NoneSelected = -1,
    NoneSelectedAlternative = 1000
};
} // namespace SmartOperation

// "Static Match" .. "Auto HP/LP" in code order, the empty name at code 4.
juce::StringArray smartOperationNames();
// The ten labels "I".."VI", "WB", "" (a gap), "HP", "LP".
juce::StringArray smartOperationTargetLabels();

constexpr int kSmartOperationOptionCount = 37;
constexpr int kSmartOperationTargetCount = 9; // I..VI, WB, HP, LP (the gap label has no option)

// Indices into the 37 option doubles.
namespace SmartOption
{
enum : int
{
    lowestHz = 0,
    highestHz = 1,
    amount = 2,        // fraction (the panel's percent / 100)
    matchLoudness = 3, // 1.0 or 0.0
    firstTarget = 4,   // targets 0..8 at 4..12; 13..36 stay 0 (part of the result cache's key)
};
} // namespace SmartOption

// Target numbers (option index = SmartOption::firstTarget + target).
namespace SmartTarget
{
enum : int
{
    band1 = 0, // .. band6 = 5
    wideBand = 6,
    highPass = 7,
    lowPass = 8
};
} // namespace SmartTarget

// The ranges of the parameters the smart operations write, as the product's parameter table has
// them: a result outside would be printed and stored as one value and applied as another.
namespace SmartResultRange
{
constexpr double bandGainDb = 18.0;         // band and wide-band gain, either sign
constexpr double outputGainDb = 20.0;       // output gain, either sign
constexpr double lowestThresholdDb = -50.0; // up to 0 dB
constexpr double lowestHz = 10.0, highestHz = 40000.0;
constexpr double shortestAttackMs = 0.1, longestAttackMs = 500.0; // the attacks' limited range
constexpr double shortestReleaseMs = 10.0, longestReleaseMs = 3000.0;
} // namespace SmartResultRange

using SmartOperationOptions = std::array<double, kSmartOperationOptionCount>;
using SmartOperationOptionMask = std::array<bool, kSmartOperationOptionCount>;

// The options as every result writer receives them.
struct SmartOperationSettings
{
    double lowestHz = 0.0;
    double highestHz = 0.0;
    double amount = 0.0;
    bool matchLoudness = false;
    std::array<bool, kSmartOperationTargetCount> targetOn {};
    bool cornerModeToggle = false; // never set by the executor
    // The learn thread's exit request, looked at between a fit's steps (null: none).
    const std::atomic<bool>* stop = nullptr;

    static SmartOperationSettings fromOptions (const SmartOperationOptions& options) noexcept;
};

// One curve point of the smart operations: frequency, then the input's and the reference's
// gated mean, average and upper level (dB).
struct MatchPoint
{
    double frequency = 0.0;
    double inGated = 0.0, inAverage = 0.0, inUpper = 0.0;
    double refGated = 0.0, refAverage = 0.0, refUpper = 0.0;

    static constexpr int kValueCount = 7;
    // The seven values in record order.
    std::array<double, kValueCount> values() const noexcept
    {
        return { frequency, inGated, inAverage, inUpper, refGated, refAverage, refUpper };
    }
};

// Builds a result text: "<ZELTirnelXE ", attributes as name="value" followed by one blank, "/>".
class ResultText
{
public:
    ResultText();

    // name="text" and a blank.
    ResultText& attribute (const char* name, const juce::String& text);
    // name="%.2f" and a blank, with a decimal point in every locale.
    ResultText& number (const char* name, double value);

    // The finished element.
    juce::String close() const { return text + "/>"; }
    // The text so far, for a writer that hands it on.
    const juce::String& open() const noexcept { return text; }

private:
    juce::String text;
};

// A writer's text without its closing "/>" (its last two characters); a text of two characters or
// fewer becomes empty.
juce::String withoutClosingTag (const juce::String& text);
} // namespace vantrel
