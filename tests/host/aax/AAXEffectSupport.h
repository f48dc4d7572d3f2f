// A small effect built on the effect-parameters base, as later effects will be: float parameters
// with the linear taper and three-decimal display, a master bypass with its packet.
#pragma once

#include "host/aax/Libs/AAXLibrary/source/AAX_CEffectParameters.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CLinearTaperDelegate.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CNumberDisplayDelegate.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CParameter.h"

#include <string>
#include <vector>

namespace vantrel::test
{
using FloatParameter = AAX_CParameter<float>;

inline FloatParameter* makeFloatParameter (const char* id, const char* name, float defaultValue, float low = 0.0f,
                                           float high = 1.0f)
{
    return new FloatParameter (id, AAX_CString (name), defaultValue, AAX_CLinearTaperDelegate<float, 0> (low, high),
                               AAX_CNumberDisplayDelegate<float, 3, 0>(), true);
}

struct TestParameterDef
{
    std::string id;
    float defaultValue;
};

class TestEffect final : public AAX_CEffectParameters
{
public:
    explicit TestEffect (std::vector<TestParameterDef> definitions, bool withBypass = true)
        : definitions (std::move (definitions)), withBypass (withBypass) {}

    AAX_Result initialiseEffect() override
    {
        for (const auto& s : definitions)
            parameters().add (makeFloatParameter (s.id.c_str(), ("Parameter " + s.id).c_str(), s.defaultValue));
        if (withBypass)
        {
            parameters().add (makeFloatParameter (masterBypassParameterId, "Master Bypass", 0.0f));
            packetDispatcher().registerPacket (masterBypassParameterId, 3);
        }
        return hookResult;
    }

    // The object as the host holds it: one reference through the unknown.
    IACFUnknown* hostReference()
    {
        innerUnknown()->AddRef();
        return innerUnknown();
    }

    AAX_Result hookResult = AAX_SUCCESS;
    using AAX_CEffectParameters::excludedFromChunk;
    using AAX_CEffectParameters::packetDispatcher;
    using AAX_CEffectParameters::parameters;

private:
    std::vector<TestParameterDef> definitions;
    bool withBypass;
};
} // namespace vantrel::test
