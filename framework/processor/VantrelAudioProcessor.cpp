// VantrelAudioProcessor: construction and destruction, the instance registry and names,
// preparation and release, programs, the play head and values written by the host.
#include "framework/processor/VantrelAudioProcessor.h"

#include "framework/processor/ConfigurationStore.h"
#include "framework/processor/EmbeddedTypefacesHolder.h"
#include "framework/processor/HostEnvironment.h"
#include "framework/processor/NumberText.h"

#include <cmath>

namespace vantrel
{
std::atomic<bool> aaxSteppedForceOldBehavior { false };
std::atomic<bool> aaxUseLegacyPluginID { false };

namespace
{
constexpr int kMaxNumberedNames = 999;
constexpr std::uint32_t kAllButHostBit =
    ParameterChangedBits::allOrdinary & ~ParameterChangedBits::hostNotification;

constexpr const char* kRenderingSection = "rendering";
constexpr const char* kAlwaysHighestQualityKey = "always_highest_quality";
constexpr const char* kOnLoadSection = "on_load";
constexpr const char* kSteppedForceOldBehaviorKey = "AAX_stepped_force_old_behavior";
constexpr const char* kUseLegacyPluginIdKey = "AAX_useLegacyPluginID";

bool nameTakenByOther (const VantrelAudioProcessor* self, const juce::String& name)
{
    for (auto* other : instanceRegistry())
        if (other != self && other->getInstanceName() == name)
            return true;
    return false;
}

// A present key sets the flag from its decimal value; a missing one is written as "0" and the flag
// keeps what an earlier processor set.
void readOnLoadFlag (StateManager& state, const char* key, std::atomic<bool>& flag)
{
    juce::String text;
    if (state.getConfigValue (kOnLoadSection, key, {}, text))
    {
        double number = 0.0;
        flag = readLeadingNumber (text, number) && std::trunc (number) != 0.0; // the integer part decides
    }
    else
        state.setConfigValue (kOnLoadSection, key, "0");
}
} // namespace

std::set<VantrelAudioProcessor*>& instanceRegistry()
{
    static std::set<VantrelAudioProcessor*> registry;
    return registry;
}

juce::CriticalSection& instanceRegistryLock()
{
    static juce::CriticalSection lock; // recursive, priority inheritance
    return lock;
}

void forEachOpenInstance (const std::function<void (VantrelAudioProcessor&)>& f)
{
    std::vector<VantrelAudioProcessor*> instances;
    {
        const juce::ScopedLock lock (instanceRegistryLock());
        instances.assign (instanceRegistry().begin(), instanceRegistry().end());
    }
    for (auto* p : instances)
    {
        bool stillOpen;
        {
            const juce::ScopedLock lock (instanceRegistryLock());
            stillOpen = instanceRegistry().count (p) != 0;
        }
        if (stillOpen)
            f (*p);
    }
}

//==============================================================================
VantrelAudioProcessor::VantrelAudioProcessor (const BusesProperties& buses, std::unique_ptr<ParamManager> parameters,
                                              const std::vector<std::int32_t>& hostOrder)
    : juce::AudioProcessor (buses),
      DataInterface (getCallbackLock()),
      stateManager (std::move (parameters), kConfigFileName),
      hookUserChanges ((size_t) stateManager.getNumParameters())
{
    hostEnvironment(); // host detection happens here, on the message thread

    if (! hostOrder.empty())
        stateManager.setHostParameterOrder (hostOrder);

    const auto count = stateManager.getNumParameters();
    hostParameters.assign ((size_t) count, nullptr);
    for (std::int32_t h = 0; h < count; ++h)
    {
        const auto p = stateManager.parameterAtHostPosition (h);
        auto* adapter = new VantrelAudioProcessorParameter (*this, p);
        addParameter (adapter); // JUCE's index of the adapter is h
        hostParameters[(size_t) p] = adapter;
        if ((stateManager.getParameter (p).getFlags() & ParameterFlags::bypass) != 0)
            bypassHostParameter = adapter;
    }

    for (std::int32_t i = 0; i < count; ++i)
        if ((stateManager.getParameter (i).getFlags() & ParameterFlags::meta) != 0)
            priorityParameters.push_back (i);

    currentSampleRate = 44100.0;
    audioPrepared = false;

    globalSettings.load();
    stateManager.globalSettings = &globalSettings;

    juce::String text;
    if (stateManager.getConfigValue (kRenderingSection, kAlwaysHighestQualityKey, {}, text) && text.isNotEmpty())
        alwaysHighestQuality = text == "yes";
    else
        stateManager.setConfigValue (kRenderingSection, kAlwaysHighestQualityKey, "no");

    editorOpenAtPrepare = false;

    readOnLoadFlag (stateManager, kSteppedForceOldBehaviorKey, aaxSteppedForceOldBehavior);
    readOnLoadFlag (stateManager, kUseLegacyPluginIdKey, aaxUseLegacyPluginID);

    // Naming and registering under one lock: two processors built at once never pick the same name.
    const juce::ScopedLock lock (instanceRegistryLock());
    makeUniqueInstanceName ({}, true);
    instanceRegistry().insert (this);
}

VantrelAudioProcessor::~VantrelAudioProcessor()
{
    {
        const juce::ScopedLock lock (instanceRegistryLock());
        auto& registry = instanceRegistry();
        registry.erase (this);
        if (registry.empty())
        {
            // The last processor of the process frees what the process shares.
            releaseEmbeddedTypefaces();
            ConfigurationStore::releaseSharedTrees();
        }
    }

    delete reaperExtension.exchange (nullptr);

    juce::AudioProcessor::setPlayHead (nullptr);
}

//==============================================================================
void VantrelAudioProcessor::makeUniqueInstanceName (const juce::String& candidate, bool numbered)
{
    const juce::ScopedLock lock (instanceRegistryLock());

    if (numbered)
    {
        const juce::String base = candidate.isNotEmpty() ? candidate : juce::String (kProductName);
        for (int n = 1; n <= kMaxNumberedNames; ++n)
        {
            const auto name = base + " (" + juce::String (n) + ")";
            if (! nameTakenByOther (this, name))
            {
                instanceName = name;
                instanceNameAutomatic = candidate.isEmpty();
                return;
            }
        }
        return;
    }

    if (! nameTakenByOther (this, candidate))
    {
        instanceName = candidate;
        instanceNameAutomatic = false;
        return;
    }

    // "Bass 2" taken: number "Bass" instead.
    const auto last = candidate.getLastCharacter();
    if (last >= '0' && last <= '9' && candidate.containsChar (' '))
        makeUniqueInstanceName (candidate.upToLastOccurrenceOf (" ", false, false), true);
}

juce::String VantrelAudioProcessor::getInstanceName() const
{
    const juce::ScopedLock lock (instanceRegistryLock());
    return instanceName;
}

bool VantrelAudioProcessor::isInstanceNameAutomatic() const
{
    const juce::ScopedLock lock (instanceRegistryLock());
    return instanceNameAutomatic;
}

VantrelAudioProcessorParameter* VantrelAudioProcessor::getHostParameter (std::int32_t index) const noexcept
{
    return index >= 0 && (size_t) index < hostParameters.size() ? hostParameters[(size_t) index] : nullptr;
}

//==============================================================================
void VantrelAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    updateInstanceNameFromHost();

    audioPrepared = false;
    currentSampleRate = sampleRate;

    const double lastRate = stateManager.sampleRate.load();
    if (! (sampleRate == lastRate)) // NaN on either side counts as a change
    {
        for (std::int32_t i = 0; i < stateManager.getNumParameters(); ++i)
        {
            auto& p = stateManager.getParameter (i);
            if ((p.getFlags() & ParameterFlags::sampleRateDependent) != 0)
                p.setChangedBits (ParameterChangedBits::allOrdinary);
        }
        stateManager.sampleRate = sampleRate;
    }

    editorOpenAtPrepare = isEditorOpen();

    juce::String text;
    alwaysHighestQuality = stateManager.getConfigValue (kRenderingSection, kAlwaysHighestQualityKey, {}, text)
                           && text == "yes";

    // Float blocks are converted here, never allocated on the audio thread. A host that sends a
    // longer block than announced is served in pieces of this size.
    const int channels = juce::jmax (1, getTotalNumInputChannels(), getTotalNumOutputChannels());
    const int samples = juce::jmax (kSubBlockSamples, maximumExpectedSamplesPerBlock);
    floatBlockBuffer.setSize (channels, samples, false, true, false);

    roundRobinCounter = 0;
    audioPrepared = true;
}

void VantrelAudioProcessor::releaseResources()
{
    audioPrepared = false;
    requestedLatency = getLatencySamples();
    latencyChangePending = false;
    latencyForMessageThread = false;
}

//==============================================================================
int VantrelAudioProcessor::getNumPrograms()
{
    const juce::ScopedLock lock (stateManager.getLock());
    return juce::jmax (1, stateManager.paramManager->getNumPresetSlots()); // hosts need at least one
}

int VantrelAudioProcessor::getCurrentProgram()
{
    return stateManager.paramManager->currentPreset.load();
}

void VantrelAudioProcessor::setCurrentProgram (int index)
{
    {
        const juce::ScopedLock lock (stateManager.getLock());
        auto& pm = *stateManager.paramManager;
        if (pm.isValidSlot (index) && (index < pm.factoryPresetCount || pm.presetSlots[(size_t) index].inUse))
            stateManager.selectPreset (index);
    }
    tryLockDispatch();
}

const juce::String VantrelAudioProcessor::getProgramName (int index)
{
    const juce::ScopedLock lock (stateManager.getLock());
    const auto& pm = *stateManager.paramManager;
    if (! pm.isValidSlot (index))
        return {};
    const auto& name = pm.presetSlots[(size_t) index].name;
    return name.isNotEmpty() ? name : juce::String ("N/A");
}

void VantrelAudioProcessor::changeProgramName (int index, const juce::String& newName)
{
    // As a rename from the editor: one undo step when it is the current preset.
    stateManager.renameCurrentPreset (index, newName);
}

//==============================================================================
void VantrelAudioProcessor::setPlayHead (juce::AudioPlayHead* hostPlayHead) noexcept
{
    // Our own wrapper handed back changes nothing. The wrapper is never replaced, so the audio
    // thread never holds a deleted one.
    if (hostPlayHead == &playHeadWrapper)
        return;
    playHeadWrapper.setHostPlayHead (hostPlayHead);
    juce::AudioProcessor::setPlayHead (&playHeadWrapper);
}

void VantrelAudioProcessor::applyHostValue (std::int32_t index, float position)
{
    if (! std::isfinite (position) || index < 0 || index >= stateManager.getNumParameters())
        return;

    // The host may write from its audio thread: take the state lock only when it is free, else
    // write the parameter directly the same way (no history, no host bit).
    const juce::ScopedTryLock lock (stateManager.getLock());
    if (lock.isLocked())
    {
        stateManager.setParameterValue (index, position);
        return;
    }
    auto& p = stateManager.getParameter (index);
    if (p.getNormalisedValue() == position)
        return;
    p.setNormalisedValue (0, kAllButHostBit, position);
    stateManager.equalsOtherABState = false;
    stateManager.presetModified = true;
}
} // namespace vantrel
