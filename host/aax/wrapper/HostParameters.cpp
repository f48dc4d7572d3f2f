#include "host/aax/wrapper/JuceAAXProcessor.h"

#include "framework/processor/VantrelAudioProcessor.h"
#include "framework/processor/VantrelAudioProcessorParameter.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CLinearTaperDelegate.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CNumberDisplayDelegate.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CParameter.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CString.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace AAXClasses
{
namespace
{
constexpr int maximumNameLength = 31;
// The echo guard is set and cleared on the audio thread too.
static_assert (std::atomic<std::thread::id>::is_always_lock_free);

bool isMeter (const juce::AudioProcessorParameter& p)
{
    return (std::uint32_t (p.getCategory()) >> 16) == 2;
}

bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

void setText (AAX_IString* out, const juce::String& text)
{
    if (out != nullptr)
        out->set (text.toRawUTF8());
}

// A parameter may hand back a longer name than asked for; the host gets no more than it asked.
juce::String nameOfLength (const juce::AudioProcessorParameter& p, int length)
{
    length = std::max (0, length);
    return p.getName (length).substring (0, length);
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

const juce::String* JuceAAX_Processor::hostIdForEditorIndex (int editorIndex) const
{
    int index = editorIndex;
    if (auto* own = dynamic_cast<vantrel::VantrelAudioProcessor*> (processor.get()))
        index = findParameterIndex (own->getHostParameter (editorIndex));
    if (index < 0 || size_t (index) >= hostIdentifiers.size())
        return nullptr;
    return &hostIdentifiers[size_t (index)];
}

int JuceAAX_Processor::editorIndexOf (juce::AudioProcessorParameter* p) const
{
    if (auto* adapter = dynamic_cast<vantrel::VantrelAudioProcessorParameter*> (p))
        return adapter->getProductParameterIndex();
    return processor->getParameters().indexOf (p);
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
    hostParameterObjects.clear();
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
            hostParameterObjects.push_back (nullptr);
            continue;
        }

        const auto name = nameOfLength (*p, maximumNameLength);
        auto* hostParameter = new AAX_CParameter<float> (
            id.substring (0, maximumNameLength).toRawUTF8(), AAX_CString (name.toRawUTF8()), p->getDefaultValue(),
            AAX_CLinearTaperDelegate<float, 0> (0.0f, 1.0f), AAX_CNumberDisplayDelegate<float, 3, 0>(), p->isAutomatable());
        hostParameter->addShortenedName (AAX_CString (nameOfLength (*p, 4).toRawUTF8()));
        hostParameter->setStepCount (std::min (p->getNumSteps(), maximumHostSteps));
        hostParameter->setType (forceContinuous || ! p->isDiscrete() ? AAX_eParameterType_Continuous : AAX_eParameterType_Discrete);
        hostParameter->setOrientation (p->isOrientationInverted() ? parameterOrientationReversed : 0);
        if (! parameters().add (hostParameter))
            delete hostParameter;
        hostParameterObjects.push_back (parameters().find (id.substring (0, maximumNameLength).toRawUTF8()));

        if (p == bypassParameter)
            packetDispatcher().registerPacket (masterBypassParameterId, bypassField);
    }
    // A state restored before the host initialised the instance is already in the processor.
    followProcessorValues();
    startTimer (deliveryIntervalMs);
    return AAX_SUCCESS;
}

void JuceAAX_Processor::applyHostValue (AAX_CParamID id, float value)
{
    auto* p = parameterForId (id);
    if (p == nullptr || ! std::isfinite (value) || value == p->getValue())
        return;
    p->setValue (value);
    const auto index = std::size_t (findParameterIndex (p));
    auto* slot = index < queuedHostChangeSlots ? &queuedHostChanges[index] : nullptr;
    const auto self = std::this_thread::get_id();
    // Each thread takes a mark of its own, so that values from several threads at once are all
    // recognised. With every mark taken the value goes unmarked and is counted: while it is, a
    // notification without a mark may be its echo, and the host follows the processor's value
    // rather than hear it as a change of the processor's own (an older value sent back over a
    // newer one, as automation nobody made).
    std::atomic<std::thread::id>* mark = nullptr;
    for (int m = 0; slot != nullptr && mark == nullptr && m < QueuedHostChange::echoMarks; ++m)
        if (auto empty = std::thread::id(); slot->echoGuard[m].compare_exchange_strong (empty, self, std::memory_order_acq_rel))
            mark = &slot->echoGuard[m];
    const bool unmarked = slot != nullptr && mark == nullptr;
    if (unmarked)
        slot->unmarkedHostValues.fetch_add (1, std::memory_order_acq_rel);
    p->sendValueChangedMessageToListeners (value);
    if (unmarked)
        slot->unmarkedHostValues.fetch_sub (1, std::memory_order_acq_rel);
    // A listener list that did not reach the wrapper leaves no mark behind for a later change.
    if (auto expected = self; mark != nullptr)
        mark->compare_exchange_strong (expected, std::thread::id(), std::memory_order_acq_rel);
    if (onMessageThread())
    {
        // A value the processor snapped or held to its range, or one that moves the range of
        // another (a band's type holds its Q): the host holds what the processor took. A chunk
        // does so once it has handed over all of its values.
        if (! applyingChunk)
        {
            letProcessorTakePendingValues();
            followProcessorValues();
        }
    }
    else
        processorValuesMoved.store (true, std::memory_order_release);
}

void JuceAAX_Processor::letProcessorTakePendingValues()
{
    // The processor's rule: only once audio has stopped, and a block that comes meanwhile takes
    // the rest; held by another of the processor's roads, the blocks take them.
    if (ownProcessor != nullptr && onMessageThread())
        ownProcessor->runPendingHooksWhileAudioStopped();
}

void JuceAAX_Processor::timerCallback()
{
    // A side-chain switch the blocks asked for, where no host idle call comes.
    applySidechainChange();
    // Audio stopped with hooks still pending (a block's share ran out, or a restore came from
    // another thread): they run here, and the host follows.
    if (! processorTookEveryValue())
    {
        letProcessorTakePendingValues();
        processorValuesMoved.store (true, std::memory_order_release);
    }
    // User changes the blocks' hooks made reach the history, and the host through the queue below;
    // so does a latency a block's hook changed (JUCE's listeners queue it for the host).
    if (ownProcessor != nullptr)
        ownProcessor->takeHookUserChanges();
    deliverQueuedHostChanges();
}

AAX_Result JuceAAX_Processor::parameterName (AAX_CParamID id, AAX_IString* outName)
{
    if (auto* p = parameterForId (id))
        setText (outName, nameOfLength (*p, maximumNameLength));
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::parameterNameOfLength (AAX_CParamID id, AAX_IString* outName, std::int32_t length)
{
    if (auto* p = parameterForId (id))
        setText (outName, nameOfLength (*p, length));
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
        juce::String typed;
        if (! readHostText (&text, typed))
            return AAX_ERROR_INVALID_ARGUMENT;
        *outValue = double (p->getValueForText (typed));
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
    // Refused as the host's own road refuses it: no value is better than a made-up one.
    if (! std::isfinite (value))
        return AAX_ERROR_INVALID_ARGUMENT;
    if (auto* hostParameter = parameters().find (id))
        hostParameter->setValueFloat (float (value));
    applyHostValue (id, float (value));
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::setParameterNormalisedDelta (AAX_CParamID id, double delta)
{
    if (! std::isfinite (delta))
        return AAX_ERROR_INVALID_ARGUMENT;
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

bool JuceAAX_Processor::queueForMessageThread (int index, std::uint32_t kind, float value)
{
    if (onMessageThread())
        return false;
    if (index >= 0 && size_t (index) < queuedHostChangeSlots)
    {
        auto& slot = queuedHostChanges[size_t (index)];
        if (kind == queuedSet)
            slot.value.store (value, std::memory_order_relaxed);
        const auto count = [] (std::uint32_t kinds, std::uint32_t unit) { return (kinds / unit) & queuedCountMask; };
        auto kinds = slot.kinds.load (std::memory_order_relaxed);
        std::uint32_t next = 0;
        do
        {
            next = kinds;
            if (kind == queuedSet)
                next |= queuedSet;
            else if (kind == queuedTouch)
            {
                if (count (kinds, queuedTouchUnit) < queuedCountMask)
                    next += queuedTouchUnit;
            }
            else if (count (kinds, queuedTouchUnit) > 0)
                next = (next - queuedTouchUnit) | queuedWholeGesture; // ends a touch queued with it
            else if (count (kinds, queuedReleaseUnit) < queuedCountMask)
                next += queuedReleaseUnit; // ends a touch the host heard before
        } while (! slot.kinds.compare_exchange_weak (kinds, next, std::memory_order_release, std::memory_order_relaxed));
        hostChangesQueued.store (true, std::memory_order_release);
    }
    return true;
}

void JuceAAX_Processor::deliverQueuedHostChanges()
{
    jassert (onMessageThread());
    if (processorChangeQueued.exchange (false))
        reportProcessorChange();
    bool delivered = false;
    if (hostChangesQueued.exchange (false, std::memory_order_acquire))
        for (size_t i = 0; i < queuedHostChangeSlots && i < hostIdentifiers.size(); ++i)
            delivered = deliverQueuedHostChangesOf (i) || delivered;
    // Values may have moved without a notification since the last look: in a block's dispatch (a
    // range that follows another parameter), with a host value taken on another thread, or with
    // what was just delivered.
    if (processorValuesMoved.exchange (false, std::memory_order_acq_rel) || delivered)
        followProcessorValues();
}

bool JuceAAX_Processor::deliverQueuedHostChangesOf (std::size_t index)
{
    if (index >= queuedHostChangeSlots || index >= hostIdentifiers.size())
        return false;
    auto& slot = queuedHostChanges[index];
    const auto kinds = slot.kinds.exchange (0, std::memory_order_acquire);
    if (kinds == 0)
        return false;
    const auto* id = hostIdentifiers[index].toRawUTF8();
    const auto touches = (kinds / queuedTouchUnit) & queuedCountMask;
    const auto releases = (kinds / queuedReleaseUnit) & queuedCountMask;
    const bool whole = (kinds & queuedWholeGesture) != 0;
    const bool set = (kinds & queuedSet) != 0;
    const auto setValue = [&] { setParameterNormalised (id, slot.value.load (std::memory_order_relaxed)); };
    const auto touch = [&] {
        touchParameter (id);
        gestureReachedHost (int (index), true);
    };
    const auto release = [&] {
        releaseParameter (id);
        gestureReachedHost (int (index), false);
    };

    if (set && touches == 0 && ! whole)
        setValue();
    // Only touches the host heard are released: its touch count never drops below zero.
    for (std::uint32_t r = 0; r < releases && slot.gestureDepth > 0; ++r)
        release();
    if (whole)
    {
        touch();
        if (set && touches == 0)
            setValue();
        release();
    }
    for (std::uint32_t t = 0; t < touches; ++t)
        touch();
    if (set && touches > 0)
        setValue();
    return true;
}

void JuceAAX_Processor::gestureReachedHost (int index, bool open, bool byEditor)
{
    if (index < 0 || size_t (index) >= queuedHostChangeSlots)
        return;
    auto& slot = queuedHostChanges[size_t (index)];
    slot.gestureDepth = std::max (0, slot.gestureDepth + (open ? 1 : -1));
    if (open)
        slot.gestureByEditor = byEditor;
}

void JuceAAX_Processor::endEditorGesturesLeftOpen()
{
    jassert (onMessageThread());
    for (size_t i = 0; i < queuedHostChangeSlots && i < hostIdentifiers.size(); ++i)
    {
        if (! queuedHostChanges[i].gestureByEditor)
            continue;
        while (queuedHostChanges[i].gestureDepth > 0)
        {
            releaseParameter (hostIdentifiers[i].toRawUTF8());
            gestureReachedHost (int (i), false);
        }
        queuedHostChanges[i].gestureByEditor = false;
    }
}

void JuceAAX_Processor::followProcessorValue (std::size_t index)
{
    if (index >= hostParameterObjects.size() || index >= processorParameters.size() || hostParameterObjects[index] == nullptr)
        return;
    // A change on its way to the host through its gesture is not overtaken.
    if (index < queuedHostChangeSlots
        && (queuedHostChanges[index].kinds.load (std::memory_order_acquire) != 0 || queuedHostChanges[index].gestureDepth > 0))
        return;
    const float value = processorParameters[index]->getValue();
    double held = 0.0;
    {
        // The host's own road writes it on the host's threads, under the dispatcher's lock.
        const RecursiveOwnerMutex::Guard guard (packetDispatcher().mutex());
        held = hostParameterObjects[index]->normalisedValue();
    }
    if (! std::isfinite (value) || float (held) == value)
        return;
    // The host's update road: the host parameter takes the value and the host hears it as the
    // current one (the bypass packet too), without an automation write of a value nobody set.
    AAX_CEffectParameters::updateParameterNormalised (hostIdentifiers[index].toRawUTF8(), double (value), 0);
}

bool JuceAAX_Processor::processorTookEveryValue() const
{
    // Until the hooks have run, a value may still be held by a limit about to move.
    auto* own = dynamic_cast<vantrel::VantrelAudioProcessor*> (processor.get());
    return own == nullptr || ! own->getStateManager().paramManager->hasDspChanges();
}

bool JuceAAX_Processor::aLimitingHookWaits() const
{
    auto* own = dynamic_cast<vantrel::VantrelAudioProcessor*> (processor.get());
    if (own == nullptr)
        return false;
    for (const auto index : own->getPriorityParameters())
        if (own->getStateManager().getParameter (index).testChangedBits (vantrel::ParameterChangedBits::dspUpdate))
            return true;
    return false;
}

bool JuceAAX_Processor::ownHookWaits (std::size_t index) const
{
    auto* own = dynamic_cast<vantrel::VantrelAudioProcessor*> (processor.get());
    auto* adapter = index < processorParameters.size()
                        ? dynamic_cast<vantrel::VantrelAudioProcessorParameter*> (processorParameters[index])
                        : nullptr;
    const auto productIndex = adapter != nullptr ? adapter->getProductParameterIndex() : -1;
    return own != nullptr && productIndex >= 0 && productIndex < own->getStateManager().getNumParameters()
           && own->getStateManager().getParameter (productIndex).testChangedBits (vantrel::ParameterChangedBits::dspUpdate);
}

void JuceAAX_Processor::followProcessorValues()
{
    if (! onMessageThread())
        return;
    // Each parameter on its own: other values arriving all the time never hold up one that has
    // settled. Only the hooks of priority parameters move the limits of others, and every block
    // runs those first; a value that waits for its own hook while such a hook waits too may be
    // about to be released from its present limit, and a later delivery looks again.
    const bool limitsMayMove = aLimitingHookWaits();
    bool leftWaiting = false;
    for (std::size_t i = 0; i < hostParameterObjects.size(); ++i)
    {
        if (limitsMayMove && ownHookWaits (i))
            leftWaiting = true;
        else
            followProcessorValue (i);
    }
    if (leftWaiting)
        processorValuesMoved.store (true, std::memory_order_release);
}

void JuceAAX_Processor::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    if (index >= 0 && size_t (index) < queuedHostChangeSlots)
    {
        auto& slot = queuedHostChanges[size_t (index)];
        for (auto& mark : slot.echoGuard)
            if (auto expected = std::this_thread::get_id(); mark.compare_exchange_strong (expected, std::thread::id(),
                                                                                           std::memory_order_acq_rel))
                return;
        // Perhaps the echo of a host value that found no mark: the next delivery has the host follow
        // whatever the processor holds then.
        if (slot.unmarkedHostValues.load (std::memory_order_acquire) > 0)
        {
            processorValuesMoved.store (true, std::memory_order_release);
            return;
        }
    }
    if (queueForMessageThread (index, queuedSet, value))
        return;
    if (index >= 0 && size_t (index) < hostIdentifiers.size())
    {
        // What other threads queued for it came first.
        deliverQueuedHostChangesOf (size_t (index));
        setParameterNormalised (hostIdentifiers[size_t (index)].toRawUTF8(), value);
    }
}

void JuceAAX_Processor::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    if (! onMessageThread())
    {
        processorChangeQueued = true;
        return;
    }
    reportProcessorChange();
}

void JuceAAX_Processor::reportProcessorChange()
{
    noteChange();
    for (size_t i = 0; i < processorParameters.size() && i < hostIdentifiers.size(); ++i)
    {
        if (auto* hostParameter = parameters().find (hostIdentifiers[i].toRawUTF8()))
        {
            const auto name = nameOfLength (*processorParameters[i], maximumNameLength);
            if (std::strcmp (name.toRawUTF8(), hostParameter->name().get()) != 0)
                hostParameter->setName (AAX_CString (name.toRawUTF8()));
        }
    }
    if (auto* c = controller())
        c->setSignalLatency (processor->getLatencySamples());
}

void JuceAAX_Processor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (queueForMessageThread (index, queuedTouch))
        return;
    if (index >= 0 && size_t (index) < hostIdentifiers.size())
    {
        deliverQueuedHostChangesOf (size_t (index));
        // The editor's gestures too: the host's value is the dragged one until the release.
        touchParameter (hostIdentifiers[size_t (index)].toRawUTF8());
        gestureReachedHost (index, true, true);
    }
}

void JuceAAX_Processor::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (queueForMessageThread (index, queuedRelease))
        return;
    if (index >= 0 && size_t (index) < hostIdentifiers.size())
    {
        // A touch queued on another thread (a gesture begun there) reaches the host first; a
        // release without a touch the host heard is not told.
        deliverQueuedHostChangesOf (size_t (index));
        if (size_t (index) < queuedHostChangeSlots && queuedHostChanges[size_t (index)].gestureDepth == 0)
            return;
        releaseParameter (hostIdentifiers[size_t (index)].toRawUTF8());
        gestureReachedHost (index, false);
    }
}
} // namespace AAXClasses
