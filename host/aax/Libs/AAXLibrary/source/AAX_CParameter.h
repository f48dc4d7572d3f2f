// One host parameter: the real value with its taper and display, the names the host shows, its
// steps, and the path of a change through the host's automation (write, host echo, update).
#pragma once

#include "host/aax/Interfaces/AAX_IParameter.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CString.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_ResultText.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_VAutomationDelegate.h"
#include "host/aax/Libs/AAXLibrary/source/ACFModule.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

// Identifiers hold at most this many bytes including the terminating zero.
constexpr std::size_t eParemeterDefaultMaxIdentifierSize = 32;

namespace aax_detail
{
// Copies an identifier, cutting it to 31 characters after reporting the overflow.
inline void copyIdentifier (char (&target)[eParemeterDefaultMaxIdentifierSize], AAX_CParamID identifier)
{
    const char* source = identifier != nullptr ? identifier : "";
    const std::size_t len = std::strlen (source);
    if (! (len < eParemeterDefaultMaxIdentifierSize))
        reportAssertion (__FILE__, __LINE__, "len < eParemeterDefaultMaxIdentifierSize", AAX_eAssertFlags_Continue);
    // One byte stays reserved for the zero: 31 characters fit whole, while 32 are reported and
    // lose the last one. Identifiers that differ only after the 31st character therefore become
    // equal.
    const std::size_t kept = std::min (len, eParemeterDefaultMaxIdentifierSize - 1);
    std::memcpy (target, source, kept);
    target[kept] = '\0';
}
} // namespace aax_detail

// A detached copy of an identifier and a value. It also serves as the parameter's own storage, so
// the identifier the host sees is the cut copy held here.
template <typename T>
class AAX_CParameterValue : public AAX_IParameterValue
{
public:
    AAX_CParameterValue (AAX_CParamID identifier, T value) : stored (value) { aax_detail::copyIdentifier (id, identifier); }

    AAX_IParameterValue* clone() const override { return new AAX_CParameterValue (id, stored); }
    AAX_CParamID identifier() const override { return id; }
    bool asBool (bool&) const override { return false; }
    bool asInt32 (std::int32_t&) const override { return false; }
    bool asFloat (float& out) const override
    {
        // Only a float value has a form to offer; with another value type each of the as...
        // queries returns false and leaves its output alone.
        if constexpr (std::is_same_v<T, float>)
        {
            out = stored;
            return true;
        }
        return false;
    }
    bool asDouble (double&) const override { return false; }
    bool asText (AAX_IString&) const override { return false; }

    T get() const noexcept { return stored; }
    void set (T value) noexcept { stored = value; }

private:
    char id[eParemeterDefaultMaxIdentifierSize];
    T stored;
};

// Setters turn their input into a normalised position and pass it to commit, and
// updateNormalisedValue is the one place that stores the result. The real value is what is kept;
// normalised positions, steps and texts are worked out from it through the current taper and
// display.
template <typename T>
class AAX_CParameter : public AAX_IParameter
{
public:
    AAX_CParameter (AAX_CParamID identifier, const AAX_IString& parameterName, T defaultValue,
                    const AAX_ITaperDelegate<T>& taper, const AAX_IDisplayDelegate<T>& display, bool automatable)
        : parameterName (parameterName),
          automatable (automatable),
          taperDelegate (taper.clone()),
          displayDelegate (display.clone()),
          value (identifier, T (0)),
          defaultValue (defaultValue)
    {
        if (steps == 0)
        {
            // A new parameter is continuous and so starts with 128 steps. A later setType changes
            // the type alone; the step count then needs its own setStepCount.
            if (parameterType == AAX_eParameterType_Continuous)
                steps = 128;
            else if (parameterType == AAX_eParameterType_Discrete)
                steps = 2;
            else
                reportAssertion (__FILE__, __LINE__, "0", AAX_eAssertFlags_Continue);
        }
        // No automation is attached yet, so the default is stored at once. It passes through the
        // taper, so with a linear taper from 0 to 1 a default of 5 gives a starting value of 1.
        setToDefault();
    }

    ~AAX_CParameter() override
    {
        // The delegate is not owned and is still called here, so it must outlive the parameter.
        if (automation == nullptr)
            return;
        // A host that cannot unregister is reported; the parameter goes anyway.
        const auto result = automation->unregisterParameter (identifier());
        if (result != AAX_SUCCESS)
            traceToHost (AAX_eTracePriority_High, "AAX_CParameter: unregistering %s from the host automation failed: %s",
                         identifier(), resultDescription (result).c_str());
    }

    AAX_CParameter (const AAX_CParameter&) = delete;
    AAX_CParameter& operator= (const AAX_CParameter&) = delete;

    // The caller owns the returned copy, which does not follow later changes of the parameter.
    AAX_IParameterValue* cloneValue() const override { return new AAX_CParameterValue<T> (value.identifier(), value.get()); }
    AAX_CParamID identifier() const override { return value.identifier(); }
    void setName (const AAX_IString& n) override { parameterName = AAX_CString (n); }
    const AAX_IString& name() const override { return parameterName; }

    void addShortenedName (const AAX_IString& n) override
    {
        AAX_CString text (n);
        // Keyed by length in bytes, so a second name of the same length replaces the first.
        shortenedNames[std::int32_t (text.length())] = text;
    }

    const AAX_IString& shortenedName (std::int32_t length) const override
    {
        if (length < 0 || std::uint32_t (length) >= parameterName.length() || shortenedNames.empty())
            return parameterName;
        // Finds the longest short name that fits. With names of 4 and 6 bytes, a length of 5 stops
        // at the 6 and steps back to the 4. A length of 3 finds nothing that fits and returns the
        // 4-byte name, so the result can be longer than asked.
        auto above = shortenedNames.upper_bound (length);
        if (above == shortenedNames.begin())
            return above->second;
        return std::prev (above)->second;
    }

    void clearShortenedNames() override { shortenedNames.clear(); }
    bool isAutomatable() const override { return automatable; }

    void setAutomationDelegate (AAX_VAutomationDelegate* delegate) override
    {
        // The old delegate must let go of the identifier before the new one registers it. Passing
        // null just detaches the parameter, after which changes apply at once.
        if (automation != nullptr)
            automation->unregisterParameter (identifier());
        automation = delegate;
        if (automation != nullptr)
            automation->registerParameter (identifier());
    }

    void touch() override
    {
        if (automation != nullptr)
            automation->postTouch (identifier());
    }
    void release() override
    {
        if (automation != nullptr)
            automation->postRelease (identifier());
    }

    void setNormalisedValue (double normalised) override
    {
        // The round trip through the taper turns the request into a position the parameter can
        // really take: with a linear taper, 1.5 becomes 1.0 before the host sees it.
        commit (taperDelegate->realToNormalised (taperDelegate->normalisedToReal (normalised)));
    }
    double normalisedValue() const override { return taperDelegate->realToNormalised (value.get()); }
    void setNormalisedDefault (double normalised) override
    {
        // Only the default moves; the current value stays until setToDefault is called.
        defaultValue = taperDelegate->constrain (taperDelegate->normalisedToReal (normalised));
    }
    double normalisedDefault() const override { return taperDelegate->realToNormalised (defaultValue); }
    void setToDefault() override { commit (taperDelegate->realToNormalised (defaultValue)); }

    void setStepCount (std::int32_t count) override
    {
        if (count == 0)
        {
            // The previous count stays in force after a zero.
            reportAssertion (__FILE__, __LINE__, "0 < numSteps", AAX_eAssertFlags_Continue);
            return;
        }
        steps = count;
    }
    std::int32_t stepCount() const override { return steps; }
    std::int32_t currentStep() const override { return stepFromNormalised (normalisedValue()); }

    double normalisedFromStep (std::int32_t step) const override
    {
        if (steps < 2)
            return 0.0;
        // The first step lies at 0 and the last at 1, so five steps are 0.25 apart and step 2
        // gives 0.5. A step beyond the last is held at 1.
        return std::clamp (double (std::uint32_t (step)) * (1.0 / double (steps - 1)), 0.0, 1.0);
    }

    std::int32_t stepFromNormalised (double normalised) const override
    {
        if (steps < 2)
            return 0;
        // Adding a half rounds to the nearest step. With five steps, 0.3 gives 1.7 and so step 1,
        // while 0.4 gives 2.1 and so step 2; 1.0 gives 4.5, which the limit below holds at step 4.
        double step = normalised / (1.0 / double (steps - 1)) + 0.5;
        if (! (step >= 0.0)) // also catches a value that is not a number
            step = 0.0;
        return std::int32_t (std::min (step, double (steps - 1)));
    }

    void setStep (std::int32_t step) override
    {
        // With fewer than two steps, normalisedFromStep returns 0, which would throw the value to
        // the start of its range, so the call is ignored.
        if (steps >= 2)
            setNormalisedValue (normalisedFromStep (step));
    }

    bool valueText (AAX_IString& out) const override { return displayDelegate->valueToText (value.get(), out); }
    bool valueTextOfLength (std::int32_t length, AAX_IString& out) const override
    {
        return displayDelegate->valueToTextOfLength (value.get(), length, out);
    }

    bool normalisedFromBool (bool, double&) const override { return false; }
    bool normalisedFromInt32 (std::int32_t, double&) const override { return false; }
    bool normalisedFromFloat (float x, double& out) const override
    {
        if constexpr (std::is_same_v<T, float>)
        {
            out = taperDelegate->realToNormalised (x);
            return true;
        }
        return false;
    }
    bool normalisedFromDouble (double, double&) const override { return false; }
    bool normalisedFromText (const AAX_IString& text, double& out) const override
    {
        T real {};
        if (! displayDelegate->textToValue (text, real))
            return false;
        // The linear taper constrains first, so with a range of 0 to 100 the text "150" gives 1.0
        // and is not refused. Only a text the display cannot read returns false, and then out is
        // untouched.
        out = taperDelegate->realToNormalised (real);
        return true;
    }
    bool boolFromNormalised (double, bool&) const override { return false; }
    bool int32FromNormalised (double, std::int32_t&) const override { return false; }
    bool floatFromNormalised (double normalised, float& out) const override
    {
        if constexpr (std::is_same_v<T, float>)
        {
            out = taperDelegate->normalisedToReal (normalised);
            return true;
        }
        return false;
    }
    bool doubleFromNormalised (double, double&) const override { return false; }
    bool textFromNormalised (double normalised, AAX_IString& out) const override
    {
        const T real = taperDelegate->normalisedToReal (normalised);
        // The text is written before the range is checked, so out may have changed even when the
        // result is false.
        return displayDelegate->valueToText (real, out) && inRange (real);
    }
    bool textFromNormalisedOfLength (double normalised, std::int32_t length, AAX_IString& out) const override
    {
        const T real = taperDelegate->normalisedToReal (normalised);
        return displayDelegate->valueToTextOfLength (real, length, out) && inRange (real);
    }
    bool setValueFromText (const AAX_IString& text) override
    {
        T real {};
        if (! displayDelegate->textToValue (text, real))
            return false;
        // True means that the text was read and the change was passed on; with automation
        // attached, the stored value may still be the old one.
        commit (taperDelegate->realToNormalised (real));
        return true;
    }

    // These answers settle the packet format: the dispatcher's single-value handler asks for bool,
    // float, int32 and double in turn, so a float parameter declines the first and is sent as 4
    // bytes of float.
    bool valueAsBool (bool&) const override { return false; }
    bool valueAsInt32 (std::int32_t&) const override { return false; }
    bool valueAsFloat (float& out) const override { return value.asFloat (out); }
    bool valueAsDouble (double&) const override { return false; }
    bool valueAsText (AAX_IString* out) const override
    {
        if (out == nullptr)
            return false;
        // Goes through a local text so that the caller's string changes only on success.
        AAX_CString text;
        const bool ok = valueText (text);
        if (ok)
            out->set (text.get());
        return ok;
    }
    bool setValueBool (bool) override { return false; }
    bool setValueInt32 (std::int32_t) override { return false; }
    bool setValueFloat (float x) override
    {
        if constexpr (std::is_same_v<T, float>)
        {
            commit (taperDelegate->realToNormalised (x));
            return true;
        }
        return false;
    }
    bool setValueDouble (double) override { return false; }
    bool setValueText (const AAX_IString& text) override { return setValueFromText (text); }

    void setType (std::int32_t t) override { parameterType = t; }
    std::int32_t type() const override { return parameterType; }
    void setOrientation (std::int32_t o) override { parameterOrientation = o; }
    std::int32_t orientation() const override { return parameterOrientation; }

    void setTaperDelegate (const AAX_ITaperDelegateBase& taper, bool keepRealValue) override
    {
        // The base type does not show the value type, so a delegate made for another one is
        // reported and the current taper stays.
        const auto* typed = dynamic_cast<const AAX_ITaperDelegate<T>*> (&taper);
        if (typed == nullptr)
        {
            reportAssertion (__FILE__, __LINE__, "taper of the parameter's value type", AAX_eAssertFlags_Continue);
            return;
        }
        // Must be read before the swap, because the same real value may have another position
        // under the new taper.
        const double noted = normalisedValue();
        // The clone is made before the old taper is deleted, so passing this parameter's own
        // taper() is fine.
        taperDelegate.reset (typed->clone());
        // Keeping the real value leaves it equal to the stored one, and updateNormalisedValue
        // would then skip the post although the position has moved. The flag forces that post.
        needsNotify = true;
        // Take a value of 5 on 0 to 10, noted as 0.5, and a new linear range of 0 to 100. Keeping
        // the real value commits position 0.05; otherwise the position stays at 0.5 and the value
        // becomes 50.
        if (keepRealValue)
            commit (taperDelegate->realToNormalised (value.get()));
        else
            updateNormalisedValue (noted);
    }

    void setDisplayDelegate (const AAX_IDisplayDelegateBase& display) override
    {
        const auto* typed = dynamic_cast<const AAX_IDisplayDelegate<T>*> (&display);
        if (typed == nullptr)
        {
            reportAssertion (__FILE__, __LINE__, "display of the parameter's value type", AAX_eAssertFlags_Continue);
            return;
        }
        displayDelegate.reset (typed->clone());
        // The value has not moved, but its text may have, so the current position is posted again.
        if (automation != nullptr)
            automation->postCurrentValue (identifier(), normalisedValue());
    }

    void updateNormalisedValue (double normalised) override
    {
        const T real = taperDelegate->normalisedToReal (normalised);
        // The comparison uses real values, so a move too small to alter the stored value is
        // neither stored nor posted, unless a notification is still owed.
        if (! needsNotify && real == value.get())
            return;
        // Stored before posting, so a delegate that reads the parameter during the call finds the
        // new value.
        value.set (real);
        if (automation != nullptr)
            automation->postCurrentValue (identifier(), normalised);
        needsNotify = false;
    }

    const AAX_ITaperDelegate<T>& taper() const noexcept { return *taperDelegate; }

private:
    bool inRange (T real) const { return taperDelegate->minimum() <= real && real <= taperDelegate->maximum(); }

    // With host automation the change goes to the host, which echoes it back; without, at once.
    void commit (double normalised)
    {
        // This branch does not store anything itself: the value changes when updateNormalisedValue
        // is called, so a read straight after a set may still give the old one. Touch and release
        // bracket the write, so callers need not add their own.
        if (automation != nullptr)
        {
            touch();
            automation->postSetValue (identifier(), normalised);
            release();
            return;
        }
        needsNotify = true;
        updateNormalisedValue (normalised);
    }

    AAX_CString parameterName;
    std::map<std::int32_t, AAX_CString> shortenedNames;
    bool automatable;
    std::int32_t steps = 0;
    std::int32_t parameterType = AAX_eParameterType_Continuous;
    std::int32_t parameterOrientation = 0;
    std::unique_ptr<AAX_ITaperDelegate<T>> taperDelegate;
    std::unique_ptr<AAX_IDisplayDelegate<T>> displayDelegate;
    AAX_VAutomationDelegate* automation = nullptr;
    // Set while a post is owed even if the real value is unchanged; updateNormalisedValue clears
    // it.
    bool needsNotify = true;
    AAX_CParameterValue<T> value;
    // A real value, kept as the constructor received it; only setNormalisedDefault constrains it
    // before storing.
    T defaultValue;
};
