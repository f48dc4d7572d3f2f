// The nine parameter kinds the product's parameter set and the global settings are built from. Each
// keeps the base's fields, flags and changed bits and overrides single operations: the mapping between
// value and position (logarithmic, power law, two-segment ratio), the texts (Hz/kHz, ms/sec, ratios,
// item names), lenient parsing (values typed in kHz or seconds) and the rounding the DSP sees.
#pragma once

#include "framework/processor/Parameter.h"

namespace vantrel
{
// A level in dB, linear mapping; the DSP reads the linear gain of the rounded value.
class DecibelParameter : public Parameter
{
public:
    DecibelParameter (const juce::String& idArgument, const juce::String& name, const juce::String& unit,
                      std::int32_t decimals, const juce::String& labels, double minimum, double maximum,
                      double defaultValue, std::int32_t flags);

    double getRoundedValue() const noexcept override;
    bool isLinear() const noexcept override { return false; }
};

// A frequency in Hz on a logarithmic scale. Texts in Hz up to 2500, above in kHz (with the unit) or in
// Hz to the nearest 100 (without); a "k" in a typed text means kHz.
class FrequencyParameter : public Parameter
{
public:
    static constexpr double kHzThreshold = 2500.0; // Hz texts up to and including this

    FrequencyParameter (const juce::String& idArgument, const juce::String& name, const juce::String& labels,
                        double minimum, double maximum, double defaultValue);

    void setRange (double minimum, double maximum) noexcept override;
    double getRoundedValue() const noexcept override;
    double normalisedToValue (float position) const noexcept override;
    float valueToNormalised (double value) const noexcept override;
    juce::String valueToText (double value) const override;
    juce::String valueToTextWithUnit (double value) const override;
    bool textToValue (const juce::String& text, double& out) const override;
    bool textToValueLenient (const juce::String& text, double& out) const override;
    bool isLinear() const noexcept override { return false; }

    // adaptive: kHz with one decimal above the threshold; otherwise Hz to the nearest 100 there.
    virtual juce::String frequencyToText (bool adaptive, double value) const;

protected:
    bool parse (const juce::String& text, double& out, bool lenient) const;

    RelaxedAtomic<double> logMinimum, logMaximum;
};

// A time in ms on a linear scale. Two places below 1 ms, one below 10 ms, none above; with the unit,
// seconds above 500 ms. A typed "<number> s" or "<number> sec" means seconds.
class TimeParameter : public Parameter
{
public:
    static constexpr double kMsThreshold = 500.0; // ms texts up to and including this

    TimeParameter (const juce::String& idArgument, const juce::String& name, const juce::String& labels,
                   double minimum, double maximum, double defaultValue);

    double getRoundedValue() const noexcept override;
    juce::String valueToText (double value) const override;
    juce::String valueToTextWithUnit (double value) const override;
    bool textToValue (const juce::String& text, double& out) const override;
    bool textToValueLenient (const juce::String& text, double& out) const override;

    // Decimal places shown and kept for a time: 2 below 1 ms, 1 below 10 ms, else 0.
    static std::int32_t placesFor (double ms) noexcept;

protected:
    juce::String timeText (bool adaptive, double value) const;
    bool parse (const juce::String& text, double& out, bool lenient) const;
};

// A time over 10..3000 ms (default 80) on a logarithmic scale.
class LogTimeParameter : public TimeParameter
{
public:
    LogTimeParameter (const juce::String& idArgument, const juce::String& name, const juce::String& labels);

    void setRange (double minimum, double maximum) noexcept override;
    double normalisedToValue (float position) const noexcept override;
    float valueToNormalised (double value) const noexcept override;
    bool isLinear() const noexcept override { return false; }

protected:
    RelaxedAtomic<double> logMinimum, logMaximum;
};

// A time over 0.01..500 ms (default 10) on a fourth-power scale, fine at the short end.
class PowerTimeParameter : public TimeParameter
{
public:
    PowerTimeParameter (const juce::String& idArgument, const juce::String& name, const juce::String& labels);

    double normalisedToValue (float position) const noexcept override;
    float valueToNormalised (double value) const noexcept override;
    bool isLinear() const noexcept override { return false; }

protected:
    double power = 4.0;
};

// A compression ratio from 0.5 to its maximum: the left half of the travel spans 0.5..2, the right half
// 2..maximum, evenly in 1/ratio. Shown as "2.0:1", or "inf" at the maximum when infiniteMaximum is set.
class RatioParameter : public Parameter
{
public:
    RatioParameter (const juce::String& idArgument, const juce::String& name, bool infiniteMaximum,
                    double maximum);

    double normalisedToValue (float position) const noexcept override;
    float valueToNormalised (double value) const noexcept override;
    juce::String valueToTextWithUnit (double value) const override;
    bool textToValue (const juce::String& text, double& out) const override;
    bool isLinear() const noexcept override { return false; }
};

// A whole number, optionally with item names ("no|yes") that serve as its texts; the label string
// gives only item names here, never minimum/centre/maximum labels.
class DiscreteParameter : public Parameter
{
public:
    DiscreteParameter (const juce::String& idArgument, const juce::String& name, const juce::String& unit,
                       std::int32_t minimum, std::int32_t maximum, std::int32_t defaultValue,
                       const juce::String& itemLabels, std::int32_t flags);

    std::int32_t getNumSteps() const noexcept override;
    double getRoundedValue() const noexcept override;
    // Keeps the number exactly as read: a 32-bit position cannot tell apart the values of a wide range
    // (the global "id" spans 10^8), so the value is not taken back from the position.
    bool setValueFromText (const juce::String& text) override;
    juce::String valueToText (double value) const override;
    bool textToValue (const juce::String& text, double& out) const override;
};

// An on/off switch over 0..1 whose texts are its two labels ("Off|On").
class BooleanParameter : public Parameter
{
public:
    BooleanParameter (const juce::String& idArgument, const juce::String& name, const juce::String& unit,
                      std::int32_t decimals, const juce::String& labels, double minimum, double maximum,
                      double defaultValue, std::int32_t flags);

    std::int32_t getNumSteps() const noexcept override { return 2; }
    void setRange (double minimum, double maximum) noexcept override; // always 0..1
    juce::String valueToText (double value) const override;
};

// Any positive quantity on a logarithmic scale (Q, sensitivity).
class LogParameter : public Parameter
{
public:
    LogParameter (const juce::String& idArgument, const juce::String& name, const juce::String& unit,
                  std::int32_t decimals, const juce::String& labels, double minimum, double maximum,
                  double defaultValue, std::int32_t flags);

    void setRange (double minimum, double maximum) noexcept override;
    double normalisedToValue (float position) const noexcept override;
    float valueToNormalised (double value) const noexcept override;
    bool isLinear() const noexcept override { return false; }

protected:
    RelaxedAtomic<double> logMinimum, logMaximum;
};
} // namespace vantrel
