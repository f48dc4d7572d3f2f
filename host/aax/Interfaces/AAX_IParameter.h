// The plug-in side's view of one host parameter: its value object, the taper that maps real values
// to the host's normalised range, the display that renders and parses texts, and the parameter
// itself. The effect-parameters object keeps them and answers the host through them.
#pragma once

#include "host/aax/Interfaces/AAX_Errors.h"
#include "host/aax/Interfaces/AAX_IString.h"
#include "host/aax/Interfaces/AAX_Types.h"

#include <cstdint>

// Declares contracts only; no state or logic lives here. Values move between three forms: the real
// value of type T, the normalised double and the text. A taper converts between real and
// normalised, a display between real and text, and the parameter offers the combined conversions
// together with steps, defaults and automation calls. The automation delegate is only passed by
// pointer, so a forward declaration is enough.
class AAX_VAutomationDelegate;

// Parameter types and orientations as the host knows them.
constexpr std::int32_t AAX_eParameterType_Discrete = 0;
constexpr std::int32_t AAX_eParameterType_Continuous = 1;

class AAX_IParameterValue
{
public:
    virtual ~AAX_IParameterValue() = default;
    // The copy comes back as a plain pointer, so the signature does not show who deletes it; the
    // virtual destructor is what allows deletion through this base type.
    virtual AAX_IParameterValue* clone() const = 0;
    // AAX_CParamID is a const char*, so == on two identifiers compares addresses; compare the
    // characters instead.
    virtual AAX_CParamID identifier() const = 0;
    virtual bool asBool (bool& out) const = 0;
    virtual bool asInt32 (std::int32_t& out) const = 0;
    virtual bool asFloat (float& out) const = 0;
    virtual bool asDouble (double& out) const = 0;
    virtual bool asText (AAX_IString& out) const = 0;
};

// Type-independent bases, so a parameter can be handed any taper or display of its value type.
class AAX_ITaperDelegateBase
{
public:
    // Having a virtual function makes this base polymorphic, so code that is handed only the base
    // can use dynamic_cast to find out whether it fits its own value type.
    virtual ~AAX_ITaperDelegateBase() = default;
};
class AAX_IDisplayDelegateBase
{
public:
    virtual ~AAX_IDisplayDelegateBase() = default;
};

template <typename T>
class AAX_ITaperDelegate : public AAX_ITaperDelegateBase
{
public:
    virtual AAX_ITaperDelegate* clone() const = 0;
    virtual T maximum() const = 0;
    virtual T minimum() const = 0;
    virtual T constrain (T value) const = 0;
    virtual T normalisedToReal (double normalised) const = 0;
    // Has to stay the counterpart of normalisedToReal: on a linear taper from 0 to 10, real 2.5
    // gives 0.25, and 0.25 must lead back to 2.5.
    virtual double realToNormalised (T real) const = 0;
};

template <typename T>
class AAX_IDisplayDelegate : public AAX_IDisplayDelegateBase
{
public:
    virtual AAX_IDisplayDelegate* clone() const = 0;
    virtual bool valueToText (T value, AAX_IString& out) const = 0;
    virtual bool valueToTextOfLength (T value, std::int32_t length, AAX_IString& out) const = 0;
    virtual bool textToValue (const AAX_IString& text, T& out) const = 0;
};

class AAX_IParameter
{
public:
    virtual ~AAX_IParameter() = default;

    virtual AAX_IParameterValue* cloneValue() const = 0;
    virtual AAX_CParamID identifier() const = 0;
    virtual void setName (const AAX_IString& name) = 0;
    virtual const AAX_IString& name() const = 0;
    virtual void addShortenedName (const AAX_IString& name) = 0;
    // Returns a reference, so an implementation must hand out a string that outlives the call, not
    // a temporary.
    virtual const AAX_IString& shortenedName (std::int32_t length) const = 0;
    virtual void clearShortenedNames() = 0;
    virtual bool isAutomatable() const = 0;
    virtual void setAutomationDelegate (AAX_VAutomationDelegate* delegate) = 0;
    // Touch and release bracket one edit gesture and must be paired; release here has nothing to
    // do with reference counting.
    virtual void touch() = 0;
    virtual void release() = 0;
    // Under host automation this is a request that updateNormalisedValue later confirms, so
    // normalisedValue may still give the old value straight afterwards.
    virtual void setNormalisedValue (double normalised) = 0;
    virtual double normalisedValue() const = 0;
    virtual void setNormalisedDefault (double normalised) = 0;
    virtual double normalisedDefault() const = 0;
    virtual void setToDefault() = 0;
    virtual void setStepCount (std::int32_t steps) = 0;
    virtual std::int32_t stepCount() const = 0;
    virtual std::int32_t currentStep() const = 0;
    virtual double normalisedFromStep (std::int32_t step) const = 0;
    virtual std::int32_t stepFromNormalised (double normalised) const = 0;
    virtual void setStep (std::int32_t step) = 0;
    virtual bool valueText (AAX_IString& out) const = 0;
    virtual bool valueTextOfLength (std::int32_t length, AAX_IString& out) const = 0;

    // The const conversions in this group work on the argument and leave the current value alone;
    // setValueFromText is the exception.
    virtual bool normalisedFromBool (bool value, double& out) const = 0;
    virtual bool normalisedFromInt32 (std::int32_t value, double& out) const = 0;
    virtual bool normalisedFromFloat (float value, double& out) const = 0;
    virtual bool normalisedFromDouble (double value, double& out) const = 0;
    virtual bool normalisedFromText (const AAX_IString& text, double& out) const = 0;
    virtual bool boolFromNormalised (double normalised, bool& out) const = 0;
    virtual bool int32FromNormalised (double normalised, std::int32_t& out) const = 0;
    virtual bool floatFromNormalised (double normalised, float& out) const = 0;
    virtual bool doubleFromNormalised (double normalised, double& out) const = 0;
    virtual bool textFromNormalised (double normalised, AAX_IString& out) const = 0;
    virtual bool textFromNormalisedOfLength (double normalised, std::int32_t length, AAX_IString& out) const = 0;
    virtual bool setValueFromText (const AAX_IString& text) = 0;

    virtual bool valueAsBool (bool& out) const = 0;
    virtual bool valueAsInt32 (std::int32_t& out) const = 0;
    virtual bool valueAsFloat (float& out) const = 0;
    virtual bool valueAsDouble (double& out) const = 0;
    virtual bool valueAsText (AAX_IString* out) const = 0;
    virtual bool setValueBool (bool value) = 0;
    virtual bool setValueInt32 (std::int32_t value) = 0;
    virtual bool setValueFloat (float value) = 0;
    virtual bool setValueDouble (double value) = 0;
    virtual bool setValueText (const AAX_IString& text) = 0;

    virtual void setType (std::int32_t type) = 0;
    virtual std::int32_t type() const = 0;
    virtual void setOrientation (std::int32_t orientation) = 0;
    virtual std::int32_t orientation() const = 0;
    // The same normalised position means another real value under a new taper, so the flag picks
    // which one survives. Going from a linear 0 to 10 range at 0.5 to a linear 0 to 20 range,
    // keeping real 5 moves the position to 0.25, while keeping 0.5 makes the real value 10.
    virtual void setTaperDelegate (const AAX_ITaperDelegateBase& taper, bool keepRealValue) = 0;
    virtual void setDisplayDelegate (const AAX_IDisplayDelegateBase& display) = 0;
    // The host's echo of a change, or the direct path without host automation.
    virtual void updateNormalisedValue (double normalised) = 0;
};
