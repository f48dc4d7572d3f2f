// The framework's model of one named, ranged value: a processor parameter or a global setting. It keeps
// the plain value (dB, Hz, ms, a ratio, an item number) beside the normalised position 0..1 that
// sliders, the host and presets see, maps between the two, turns values into display texts and back,
// and records in changed bits what its consumers (DSP, editor, host) have not yet seen.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vantrel
{
// One flag word per parameter; a product sets them per parameter.
namespace ParameterFlags
{
constexpr std::int32_t noRounding = 0x0001;           // roundToDecimals/roundToPlaces return the value as is
constexpr std::int32_t notAutomatable = 0x0004;       // the host adapter reports it as not automatable
constexpr std::int32_t sampleRateDependent = 0x0008;  // dispatched anew when the rate or quality changes
constexpr std::int32_t notRecordedInUndo = 0x0010;
constexpr std::int32_t inverted = 0x0020;             // position 0 is the maximum (linear mapping only)
constexpr std::int32_t notLoadedFromPresets = 0x0100;
constexpr std::int32_t meta = 0x0200;                 // dispatched first
constexpr std::int32_t notSaved = 0x0400;             // left out of settings files and presets
constexpr std::int32_t levelReset = 0x0800;           // reset by the editor's Option-click on its reset control
constexpr std::int32_t bypass = 0x1000;               // offered to the host as its bypass
} // namespace ParameterFlags

// The changedBits word: each consumer tests and clears its own bit.
namespace ParameterChangedBits
{
constexpr std::uint32_t dspUpdate = 0x00001;
constexpr std::uint32_t editorRefresh = 0x00002;
constexpr std::uint32_t hostNotification = 0x00004;
constexpr std::uint32_t allOrdinary = 0x0FFFF;        // what a value change raises
constexpr std::uint32_t rangeChanged = 0x10000;
constexpr std::uint32_t limitedRangeChanged = 0x20000;
constexpr std::uint32_t defaultChanged = 0x40000;
} // namespace ParameterChangedBits

// A number field that the audio thread reads while a GUI-side thread may write it. Relaxed atomics
// cost nothing on the targets and keep each read whole; callers still serialise through their locks.
template <typename T>
class RelaxedAtomic
{
public:
    static_assert (std::atomic<T>::is_always_lock_free, "audio-thread fields must be lock-free");

    RelaxedAtomic (T initial = T {}) noexcept : stored (initial) {}
    RelaxedAtomic (const RelaxedAtomic&) = delete;
    RelaxedAtomic& operator= (const RelaxedAtomic&) = delete;

    operator T() const noexcept { return stored.load (std::memory_order_relaxed); }
    RelaxedAtomic& operator= (T newValue) noexcept
    {
        stored.store (newValue, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> stored;
};

// One point of the optional piecewise-linear reshaping of the position.
struct WarpPoint
{
    float positionIn = 0.0f;
    float positionOut = 0.0f;
};

// Plain values the editor's sliders snap to; shared so that a reader keeps a whole list while a
// new one is swapped in.
using SnapList = std::vector<double>;
using SnapListPtr = std::shared_ptr<const SnapList>;

// The base parameter: a linear mapping between value and position (inverted with flag 0x0020),
// numeric texts with optional labels at the minimum, centre and maximum. The kinds in
// ParameterKinds.h change single operations. Reading and setting values, the mappings and the
// changed bits allocate nothing and may run on the audio thread; the text operations allocate.
class Parameter
{
public:
    // idArgument: "id" or "id|alternativeId". An empty name makes the whole id argument the name.
    // labels: "min", "min|max" or "min|centre|max" ("|" separated, '"' quotes, empty tokens count).
    Parameter (const juce::String& idArgument, const juce::String& name, const juce::String& unit,
               std::int32_t decimals, const juce::String& labels, double minimum, double maximum,
               double defaultValue, std::int32_t flags);
    virtual ~Parameter();

    Parameter (const Parameter&) = delete;
    Parameter& operator= (const Parameter&) = delete;

    virtual juce::String getTypeName() const;
    virtual juce::String getId() const;
    virtual bool hasAlternativeId() const;
    virtual juce::String getAlternativeId() const;
    virtual juce::String getName() const;
    virtual juce::String getUnit() const;
    virtual std::int32_t getFlags() const noexcept;

    // The position, held to the positions of the limited range.
    virtual float getNormalisedValue() const noexcept;
    // mode 0 raises nothing when a stepped parameter stays on its step; other modes always raise mask.
    // A non-finite position is ignored.
    virtual void setNormalisedValue (std::int32_t mode, std::uint32_t mask, float position) noexcept;
    // The slider interval: the position step of a "nice" value step (1, 2 or 5 times a power of ten).
    virtual float getNormalisedStep (bool limited) const noexcept;
    virtual double roundToDecimals (double value) const noexcept;
    virtual double roundToPlaces (std::int32_t places, double value) const noexcept;
    virtual std::int32_t getNumSteps() const noexcept; // 0 = continuous

    virtual void setRangeAndDefault (std::int32_t decimals, bool keepValue, double minimum, double maximum,
                                     double defaultValue) noexcept;
    virtual void setLimitedRange (std::int32_t decimals, double low, double high, double defaultValue) noexcept;
    virtual void setRange (double minimum, double maximum) noexcept;

    // Stores the value unclamped (getValue clamps) and raises 0xFFFF; a non-finite value is ignored.
    virtual void setValue (bool force, double value) noexcept;
    // Value and position exactly as saved, neither derived from the other (a position between
    // steps or inside a range that maps to one value would not survive the value alone); raises
    // 0xFFFF. Ignored unless both are finite and the position lies in 0..1.
    void restoreValueAndPosition (double value, float position) noexcept;
    // Value and position as last set, before the limited range holds them (what a saved state keeps).
    double getStoredValue() const noexcept { return value; }
    float getStoredPosition() const noexcept { return position; }
    virtual double getRoundedValue() const noexcept; // what the DSP uses
    virtual std::int32_t getIntValue() const noexcept;
    virtual bool getBoolValue() const noexcept;
    virtual double getValue() const noexcept; // clamped to the limited range
    virtual bool isAtMinimum() const noexcept;
    virtual bool isAtMaximum() const noexcept;
    virtual bool isMinimumValue (double value) const noexcept;
    virtual bool isMaximumValue (double value) const noexcept;
    virtual double getMinimum() const noexcept;
    virtual double getMaximum() const noexcept;
    virtual double getDefault() const noexcept;
    virtual void setDefaultFromNormalised (float position) noexcept;
    virtual void setDefault (double value) noexcept;
    virtual std::int32_t getIntMinimum() const noexcept;
    virtual std::int32_t getIntMaximum() const noexcept;
    virtual std::int32_t getIntDefault() const noexcept;

    virtual juce::String getText() const;
    virtual juce::String getTextWithUnit() const;
    // Parses through the position (mode 1, all ordinary bits); false leaves the value alone.
    virtual bool setValueFromText (const juce::String& text);

    virtual double normalisedToValue (float position) const noexcept;
    virtual float valueToNormalised (double value) const noexcept;
    virtual juce::String getTextForNormalised (float position) const;
    virtual juce::String getTextWithUnitForNormalised (float position) const;
    virtual juce::String valueToText (double value) const;
    virtual juce::String valueToTextWithUnit (double value) const;
    // A number (decimal comma accepted, anything after it ignored) or a label; out starts as getValue.
    virtual bool textToValue (const juce::String& text, double& out) const;
    // Also accepts values typed in other units (seconds, kHz) where a kind allows it.
    virtual bool textToValueLenient (const juce::String& text, double& out) const;
    virtual bool textToNormalised (const juce::String& text, float& out) const;
    virtual bool textToNormalisedLenient (const juce::String& text, float& out) const;

    virtual bool testChangedBits (std::uint32_t mask) const noexcept;
    virtual bool clearChangedBits (std::uint32_t mask) noexcept; // true when any bit of mask was set
    virtual void setChangedBits (std::uint32_t mask) noexcept;
    // Raised (never lowered) whenever the DSP bit is set, so that the audio thread need not look at
    // every parameter each block to find none changed. Set by the owning list.
    void setDspChangeSignal (std::atomic<bool>* signal) noexcept { dspChangeSignal = signal; }

    // Builds the default snap grid from the range and decimals and applies it (SnapValues.cpp).
    virtual void setDefaultSnapValues();
    // Whether snap steps are taken in plain values (true) or in positions.
    virtual bool isLinear() const noexcept;

    // Rebuilds the snap list from a snap-list text (SnapValues.cpp). The new list is built aside
    // and swapped in whole, so a slider reading getSnapValues never sees a half-built list.
    void setSnapValues (const juce::String& text);
    // Puts a list built earlier in force; the caller's reference keeps the old one from being freed
    // here, so this is fit for the audio thread.
    void setSnapList (SnapListPtr list) noexcept { std::atomic_store (&snapValues, std::move (list)); }
    SnapListPtr getSnapValues() const;

    // Read by the editor's sliders and the state manager.
    std::int32_t getDecimals() const noexcept { return decimals; }
    double getLimitedMinimum() const noexcept { return limitedMinimum; }
    double getLimitedMaximum() const noexcept { return limitedMaximum; }
    double getRangeDefault() const noexcept { return rangeDefault; }
    double getCentre() const noexcept { return centre; }
    std::uint32_t getChangedBits() const noexcept { return changedBits.load (std::memory_order_relaxed); }
    const juce::StringArray& getLabelTokens() const noexcept { return labelTokens; }
    const juce::String& getMinimumLabel() const noexcept { return minimumLabel; }
    const juce::String& getMaximumLabel() const noexcept { return maximumLabel; }
    const juce::String& getCentreLabel() const noexcept { return centreLabel; }

    // The warp table reshapes positions; pairs ascend in both members. Set it while building the
    // parameter set only: the mappings read it on the audio thread.
    const std::vector<WarpPoint>& getWarpTable() const noexcept { return warpTable; }
    void setWarpTable (std::vector<WarpPoint> table) { warpTable = std::move (table); }

protected:
    // The position through the warp table and back; both leave p alone when the table is empty.
    float warpPosition (float p) const noexcept;
    float unwarpPosition (float p) const noexcept;
    // v held to [minimum, maximum]; NaN becomes the minimum.
    double clampToRange (double v) const noexcept;
    // minimumLabel, maximumLabel, centreLabel in that order, each only when not empty.
    bool matchLabels (const juce::String& text, double& out, bool withCentre) const;
    // The snap list as a range text (":low:high:step"); false when it cannot yield a sound list.
    bool buildRangeSnapList (const juce::String& body, SnapList& list) const;
    void buildListSnapList (const juce::String& text, SnapList& list) const;

    juce::String typeName;
    juce::String id;
    juce::String alternativeId;
    juce::String name;
    juce::String unit;
    RelaxedAtomic<double> minimum, maximum;
    double centre = 0.0; // of the range given at construction
    RelaxedAtomic<double> defaultValue;
    RelaxedAtomic<double> rangeDefault;
    RelaxedAtomic<double> limitedMinimum, limitedMaximum;
    RelaxedAtomic<std::int32_t> decimals;
    juce::StringArray labelTokens;
    juce::String minimumLabel, maximumLabel, centreLabel;
    std::int32_t flags = 0;
    RelaxedAtomic<float> position;
    std::atomic<std::uint32_t> changedBits { 0 };
    std::atomic<bool>* dspChangeSignal = nullptr;
    std::vector<WarpPoint> warpTable;
    RelaxedAtomic<double> value;

private:
    SnapListPtr snapValues; // exchanged with std::atomic_load/atomic_store only
};

// The process-wide sentinel that lists hand out for an index outside their range: id "invalid",
// range 0..1, default 0, no flags. An ordinary, writable object.
Parameter& invalidParameter();

// floor(v + 0.5) held to the int32 range (NaN gives 0), for the integer getters.
std::int32_t roundToInt32 (double v) noexcept;
} // namespace vantrel
