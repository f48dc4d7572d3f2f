#include "host/aax/wrapper/JuceAAXProcessor.h"

#include "framework/processor/VantrelAudioProcessor.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CLinearTaperDelegate.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CNumberDisplayDelegate.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CParameter.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CString.h"

namespace AAXClasses
{
namespace
{
constexpr int maximumNameLength = 31;

bool isMeter (const juce::AudioProcessorParameter& p)
{
    return (std::uint32_t (p.getCategory()) >> 16) == 2;
}

void setText (AAX_IString* out, const juce::String& text)
{
    if (out != nullptr)
        out->set (text.toRawUTF8());
}
} // namespace

std::int32_t hostIdHash (const char* text) noexcept
{
    std::uint32_t h = 0;
    for (; text != nullptr && *text != 0; ++text)
        h = 31u * h + std::uint32_t (std::int32_t (static_cast<signed char> (*text)));
    return std::int32_t (h);
}

juce::AudioProcessorParameter* JuceAAX_Processor::parameterForId (AAX_CParamID id) const
{
    if (id == nullptr)
        return nullptr;
    return parameterByHash[hostIdHash (id)];
}

int JuceAAX_Processor::findParameterIndex (juce::AudioProcessorParameter* p) const
{
    for (size_t i = 0; i < processorParameters.size(); ++i)
        if (processorParameters[i] == p)
            return int (i);
    return -1;
}

AAX_Result JuceAAX_Processor::registerHostParameters()
{
    cancelPendingUpdate();
    if (auto* c = controller())
        c->sampleRate (sampleRate);
    sidechainChangePending = false;
    if (const auto result = prepareForHostLayout(); result != AAX_SUCCESS)
        return result;

    processorParameters.clear();
    hostIdentifiers.clear();
    parameterByHash.clear();
    hostMeters.clear();
    for (auto* p : processor->getParameters())
        processorParameters.push_back (p);

    bypassParameter = processor->getBypassParameter();
    if (bypassParameter == nullptr)
    {
        ownedBypassParameter = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { masterBypassParameterId, 1 },
                                                                           "Master Bypass", false);
        bypassParameter = ownedBypassParameter.get();
    }
    if (findParameterIndex (bypassParameter) < 0)
        processorParameters.push_back (bypassParameter);

    const bool forceContinuous = vantrel::aaxSteppedForceOldBehavior.load();
    for (size_t i = 0; i < processorParameters.size(); ++i)
    {
        auto* p = processorParameters[i];
        juce::String id;
        if (p == bypassParameter)
            id = masterBypassParameterId;
        else if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            id = withId->paramID;
        else
            id = juce::String (int (i));
        hostIdentifiers.push_back (id);
        parameterByHash.set (hostIdHash (id.toRawUTF8()), p);

        if (isMeter (*p))
        {
            hostMeters.push_back (p);
            continue;
        }

        const auto name = p->getName (maximumNameLength);
        auto* hostParameter = new AAX_CParameter<float> (
            id.substring (0, maximumNameLength).toRawUTF8(), AAX_CString (name.toRawUTF8()), p->getDefaultValue(),
            AAX_CLinearTaperDelegate<float, 0> (0.0f, 1.0f), AAX_CNumberDisplayDelegate<float, 3, 0>(), p->isAutomatable());
        hostParameter->addShortenedName (AAX_CString (p->getName (4).toRawUTF8()));
        hostParameter->setStepCount (std::min (p->getNumSteps(), maximumHostSteps));
        hostParameter->setType (forceContinuous || ! p->isDiscrete() ? AAX_eParameterType_Continuous : AAX_eParameterType_Discrete);
        hostParameter->setOrientation (p->isOrientationInverted() ? parameterOrientationReversed : 0);
        if (! parameters().add (hostParameter))
            delete hostParameter;

        if (p == bypassParameter)
            packetDispatcher().registerPacket (masterBypassParameterId, bypassField);
    }
    return AAX_SUCCESS;
}

void JuceAAX_Processor::applyHostValue (AAX_CParamID id, float value)
{
    auto* p = parameterForId (id);
    if (p == nullptr || value == p->getValue())
        return;
    p->setValue (value);
    echoGuard.get() = true;
    p->sendValueChangedMessageToListeners (value);
    // A listener list that did not reach the wrapper leaves no guard behind for a later change.
    echoGuard.get() = false;
}

AAX_Result JuceAAX_Processor::parameterName (AAX_CParamID id, AAX_IString* outName)
{
    if (auto* p = parameterForId (id))
        setText (outName, p->getName (maximumNameLength));
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::parameterNameOfLength (AAX_CParamID id, AAX_IString* outName, std::int32_t length)
{
    if (auto* p = parameterForId (id))
        setText (outName, p->getName (std::max (0, length)));
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::parameterDefaultNormalised (AAX_CParamID id, double* outValue)
{
    if (outValue != nullptr)
    {
        auto* p = parameterForId (id);
        *outValue = p != nullptr ? double (p->getDefaultValue()) : 0.0;
    }
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::parameterValueFromText (AAX_CParamID id, double* outValue, const AAX_IString& text)
{
    if (auto* p = parameterForId (id); p != nullptr && outValue != nullptr)
    {
        *outValue = double (p->getValueForText (juce::String::fromUTF8 (text.get())));
        return AAX_SUCCESS;
    }
    return AAX_CEffectParameters::parameterValueFromText (id, outValue, text);
}

AAX_Result JuceAAX_Processor::parameterTextFromValue (AAX_CParamID id, double value, AAX_IString* outText, std::int32_t maxChars)
{
    if (auto* p = parameterForId (id))
        setText (outText, p->getText (float (value), std::max (0, maxChars)).substring (0, std::max (0, maxChars)));
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::parameterNormalised (AAX_CParamID id, double* outValue)
{
    if (outValue != nullptr)
    {
        auto* p = parameterForId (id);
        *outValue = p != nullptr ? double (p->getValue()) : 0.0;
    }
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::setParameterNormalised (AAX_CParamID id, double value)
{
    if (auto* hostParameter = parameters().find (id))
        hostParameter->setValueFloat (float (value));
    applyHostValue (id, float (value));
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::setParameterNormalisedDelta (AAX_CParamID id, double delta)
{
    if (auto* p = parameterForId (id))
    {
        const float x = p->getValue() + float (delta);
        applyHostValue (id, juce::jlimit (0.0f, 1.0f, x));
        if (auto* hostParameter = parameters().find (id))
            hostParameter->setValueFloat (x);
    }
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::updateParameterNormalised (AAX_CParamID id, double value, std::int32_t source)
{
    const auto result = AAX_CEffectParameters::updateParameterNormalised (id, value, source);
    applyHostValue (id, float (value));
    return result;
}

void JuceAAX_Processor::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    auto& guard = echoGuard.get();
    if (guard)
    {
        guard = false;
        return;
    }
    if (index >= 0 && size_t (index) < hostIdentifiers.size())
        setParameterNormalised (hostIdentifiers[size_t (index)].toRawUTF8(), value);
}

void JuceAAX_Processor::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    noteChange();
    for (size_t i = 0; i < processorParameters.size() && i < hostIdentifiers.size(); ++i)
    {
        if (auto* hostParameter = parameters().find (hostIdentifiers[i].toRawUTF8()))
        {
            const auto name = processorParameters[i]->getName (maximumNameLength);
            if (name != juce::String::fromUTF8 (hostParameter->name().get()))
                hostParameter->setName (AAX_CString (name.toRawUTF8()));
        }
    }
    if (auto* c = controller())
        c->setSignalLatency (processor->getLatencySamples());
}

void JuceAAX_Processor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (index >= 0 && size_t (index) < hostIdentifiers.size())
        touchParameter (hostIdentifiers[size_t (index)].toRawUTF8());
}

void JuceAAX_Processor::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (index >= 0 && size_t (index) < hostIdentifiers.size())
        releaseParameter (hostIdentifiers[size_t (index)].toRawUTF8());
}
} // namespace AAXClasses
