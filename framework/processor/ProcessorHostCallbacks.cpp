// VantrelAudioProcessor: REAPER set-up from the VST2 host callback and the VST3 host application,
// REAPER's vendor requests and the instance name taken from REAPER's take or track.
#include "framework/processor/VantrelAudioProcessor.h"

#include "framework/processor/HostEnvironment.h"

namespace vantrel
{
namespace
{
constexpr juce::int32 kResultOk = 0; // VST3's success code

Parameter& parameterForRequest (StateManager& state, juce::pointer_sized_int value)
{
    if (value < 0 || value >= (juce::pointer_sized_int) state.getNumParameters())
        return invalidParameter();
    return state.getParameter ((std::int32_t) value);
}
} // namespace

void VantrelAudioProcessor::adoptReaperExtension (std::unique_ptr<juce::ReaperExtensions> extension)
{
    if (extension == nullptr)
        return;
    // The audio thread may be reading the record already: the first one stays for the
    // processor's lifetime, a later hand-over is released.
    juce::ReaperExtensions* expected = nullptr;
    if (reaperExtension.compare_exchange_strong (expected, extension.get(), std::memory_order_acq_rel))
        extension.release();
}

void VantrelAudioProcessor::handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback)
{
    auto& host = hostEnvironment();
    if (! host.isReaper() || ! callback)
        return;
    auto resolver = juce::ReaperExtensions::makeVstResolver (std::move (callback));
    adoptReaperExtension (juce::ReaperExtensions::Native::performInit (std::move (resolver), host.getReaperApiTable()));
}

void VantrelAudioProcessor::setIHostApplication (Steinberg::FUnknown* hostApplication)
{
    if (hostApplication == nullptr)
        return;
    // VST3 objects share the COM layout: queryInterface is the first virtual of every interface.
    auto* unknown = reinterpret_cast<juce::ReaperExtensions::HostApplication*> (hostApplication);
    void* reaperInterface = nullptr;
    if (unknown->queryInterface (juce::ReaperExtensions::hostApplicationInterfaceId, &reaperInterface) != kResultOk
        || reaperInterface == nullptr)
        return;
    // The resolver owns the reference the query handed out (and releases it if discarded).
    auto resolver = juce::ReaperExtensions::makeVst3Resolver (
        static_cast<juce::ReaperExtensions::HostApplication*> (reaperInterface));
    adoptReaperExtension (juce::ReaperExtensions::Native::performInit (std::move (resolver),
                                                                       hostEnvironment().getReaperApiTable()));
}

juce::pointer_sized_int VantrelAudioProcessor::handleVstManufacturerSpecific (juce::int32 index,
                                                                              juce::pointer_sized_int value,
                                                                              void* ptr, float)
{
    auto& p = parameterForRequest (stateManager, value);
    switch (index)
    {
        case kVendorRequestIsStepped:
            return p.getNumSteps() >= 1 ? juce::ReaperExtensions::kVendorRequestSupported : 0;
        case kVendorRequestTextToPosition:
            // A null buffer is refused (answer 0) inside.
            return juce::ReaperExtensions::answerTextToPositionRequest (
                ptr, kVendorTextBufferSize, [&p] (const juce::String& text, double& position) {
                    float parsed = 0.0f;
                    if (! p.textToNormalised (text, parsed))
                        return false;
                    position = parsed;
                    return true;
                });
        default:
            return 0;
    }
}

void VantrelAudioProcessor::updateInstanceNameFromHost()
{
    auto* reaper = reaperExtension.load (std::memory_order_acquire);
    if (reaper == nullptr || ! isInstanceNameAutomatic())
        return;
    const auto name = reaper->getTakeOrTrackName();
    if (name.isNotEmpty())
        makeUniqueInstanceName (juce::String (kProductName) + " \"" + name + "\"", true);
}
} // namespace vantrel
