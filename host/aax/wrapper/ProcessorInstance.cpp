#include "host/aax/wrapper/JuceAAXProcessor.h"

#include "framework/processor/BusesLayouts.h"
#include "framework/processor/VantrelAudioProcessor.h"
#include "host/aax/Libs/AAXLibrary/source/ACFModule.h"
#include "host/aax/wrapper/MemoryRoom.h"

#include <mutex>
#include <new>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace juce
{
// JUCE's own message-loop step (juce_events), as its plug-in formats whose hosts drive the loop use it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace AAXClasses
{
namespace
{
// JUCE's initialisation count and the list of live instances are no thread's own: instances
// come and go one at a time, whichever threads a host uses for them.
std::recursive_mutex& lifecycleMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// A host's idle call runs the message loop for at most this many rounds: each round runs every
// message queued by then, those the messages queue meanwhile included.
constexpr int maximumMessageRoundsPerWakeup = 8;

std::vector<JuceAAX_Processor*>& liveWrappers()
{
    static std::vector<JuceAAX_Processor*> wrappers;
    return wrappers;
}

juce::AudioChannelSet busSet (const juce::Array<juce::AudioChannelSet>& buses, int index)
{
    return index < buses.size() ? buses.getReference (index) : juce::AudioChannelSet::disabled();
}
} // namespace

const std::vector<JuceAAX_Processor*>& JuceAAX_Processor::activeWrappers()
{
    return liveWrappers();
}

bool JuceAAX_Processor::audioSuiteQuery (juce::AudioProcessor* p)
{
    const std::lock_guard<std::recursive_mutex> lock (lifecycleMutex());
    for (auto* w : liveWrappers())
    {
        if (w->processor.get() != p)
            continue;
        AAX_CBoolean flag = 0;
        if (auto* c = w->controller())
            c->isAudioSuite (flag);
        return flag != 0;
    }
    return false;
}

AAX_IACFEffectParameters* JuceAAX_Processor::Create()
{
    return CreateWith (&createPluginFilter);
}

AAX_IACFEffectParameters* JuceAAX_Processor::CreateWith (ProcessorMaker makeProcessor)
{
    // The host's call: nothing may be thrown back to it. Short of memory it gets no instance, and
    // its trace says why.
    try
    {
        vantrel::aax::requireRoom (vantrel::aax::instanceRoom);
        const std::lock_guard<std::recursive_mutex> lock (lifecycleMutex());
        if (juce::PluginHostType::jucePlugInIsRunningInAudioSuiteFn == nullptr)
            juce::PluginHostType::jucePlugInIsRunningInAudioSuiteFn = [] (juce::AudioProcessor& p) { return audioSuiteQuery (&p); };
        std::unique_ptr<JuceAAX_Processor> wrapper (new JuceAAX_Processor (makeProcessor));
        liveWrappers().push_back (wrapper.get());
        return wrapper.release();
    }
    catch (const std::bad_alloc&)
    {
        try
        {
            traceToHost (AAX_eTracePriority_High, "%s", instanceShortOfMemoryTrace);
        }
        catch (...)
        {
        }
        return nullptr;
    }
}

JuceAAX_Processor::JuceAAX_Processor (ProcessorMaker makeProcessor)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    try
    {
        processor.reset (makeProcessor());
    }
    catch (...)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        throw;
    }
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ownProcessor = dynamic_cast<vantrel::VantrelAudioProcessor*> (processor.get());

    // One slot per processor parameter and one for a bypass parameter the wrapper may add.
    queuedHostChangeSlots = size_t (processor->getParameters().size()) + 1;
    queuedHostChanges = std::make_unique<QueuedHostChange[]> (queuedHostChangeSlots);
    processor->setPlayHead (this);
    processor->addListener (this);
    vantrel::aax::rebuildChannelMaps (*processor, channelMaps);
    hostOutputChannels = processor->getTotalNumOutputChannels();
    std::int32_t baseChunks = 1;
    AAX_CEffectParameters::chunkCount (&baseChunks);
    stateChunkIndex = baseChunks;
}

void JuceAAX_Processor::deleteSelf()
{
    const std::lock_guard<std::recursive_mutex> lock (lifecycleMutex());
    delete this;
}

JuceAAX_Processor::~JuceAAX_Processor()
{
    stopTimer();
    cancelPendingUpdate();
    auto& wrappers = liveWrappers();
    wrappers.erase (std::remove (wrappers.begin(), wrappers.end(), this), wrappers.end());
    if (processor != nullptr)
    {
        processor->removeListener (this);
        processor->setPlayHead (nullptr);
    }
    processorParameters.clear();
    hostParameterObjects.clear();
    parameterByHash.clear();
    hostMeters.clear();
    processor.reset();
    ownedBypassParameter.reset();
}

void JuceAAX_Processor::releaseIfPrepared()
{
    if (! prepared)
        return;
    prepared = false;
    processor->releaseResources();
}

AAX_Result JuceAAX_Processor::prepareForHostLayout()
{
    using namespace vantrel::aax;
    const auto old = vantrel::layoutOf (*processor);
    AAX_EStemFormat inFormat = stemFormatNone, outFormat = stemFormatNone;
    if (auto* c = controller())
    {
        if (c->inputStemFormat (inFormat) != AAX_SUCCESS)
            inFormat = stemFormatNone;
        if (c->outputStemFormat (outFormat) != AAX_SUCCESS)
            outFormat = stemFormatNone;
    }
    const bool hasInputs = processor->getBusCount (true) > 0;
    const bool hasOutputs = processor->getBusCount (false) > 0;
    const auto inSet = hasInputs ? stemFormatToChannelSet (inFormat) : juce::AudioChannelSet::disabled();
    const auto outSet = hasOutputs ? stemFormatToChannelSet (outFormat) : juce::AudioChannelSet::disabled();

    const auto refuse = [this] {
        releaseIfPrepared();
        return AAX_Result (AAX_ERROR_UNIMPLEMENTED);
    };
    if ((inSet.isDisabled() && inFormat != stemFormatNone) || (outSet.isDisabled() && outFormat != stemFormatNone)
        || (! inSet.isDisabled() && ! hasInputs) || (! outSet.isDisabled() && ! hasOutputs))
        return refuse();

    auto full = deriveFullLayout (*processor, inSet, outSet);
    if (! full.found)
        return refuse();
    auto layout = std::move (full.layout);

    sidechainInLayout = layout.inputBuses.size() >= 2 && layout.inputBuses.getReference (1).size() == 1;
    if (sidechainInLayout)
    {
        sidechainWanted = true;
        auto withoutSidechain = vantrel::copyOfLayout (layout);
        withoutSidechain.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();
        sidechainOptional = withoutSidechain.inputBuses.size() == processor->getBusCount (true)
                            && withoutSidechain.outputBuses.size() == processor->getBusCount (false)
                            && processor->checkBusesLayoutSupported (withoutSidechain);
        if (sidechainOptional && ! sidechainEnabled)
        {
            sidechainWanted = false;
            layout = std::move (withoutSidechain);
        }
    }

    if (auto* c = controller())
    {
        AAX_CBoolean audioSuite = 0;
        c->isAudioSuite (audioSuite);
        if (audioSuite != 0)
        {
            for (int b = 1; b < layout.outputBuses.size(); ++b)
                layout.outputBuses.getReference (b) = juce::AudioChannelSet::disabled();
            if (! processor->checkBusesLayoutSupported (layout))
                return refuse();
        }
    }

    bool changed = old.inputBuses.size() != layout.inputBuses.size() || old.outputBuses.size() != layout.outputBuses.size();
    for (int b = 0; ! changed && b < layout.inputBuses.size(); ++b)
        changed = busSet (old.inputBuses, b) != layout.inputBuses.getReference (b);
    for (int b = 0; ! changed && b < layout.outputBuses.size(); ++b)
        changed = busSet (old.outputBuses, b) != layout.outputBuses.getReference (b);

    if (changed)
    {
        if (! processor->setBusesLayout (layout))
            return refuse();
        rebuildChannelMaps (*processor, channelMaps);
        releaseIfPrepared();
    }

    if (changed || ! prepared)
    {
        processor->setRateAndBufferSizeDetails (sampleRate, lastBlockSize);
        prepareProcessor (sampleRate, lastBlockSize);
        maximumBlockSize = lastBlockSize;
        midiBuffer.ensureSize (2048);
        midiBuffer.clear();
        sidechainBuffer.assign (size_t (maximumBlockSize), 0.0f);
    }

    if (auto* c = controller())
        c->setSignalLatency (processor->getLatencySamples());
    prepared = true;
    return AAX_SUCCESS;
}

void JuceAAX_Processor::prepareProcessor (double rate, int blockSize)
{
    // Prepared with room for the optional side chain, so that connecting it later needs no new
    // preparation: that would restart the processing mid-stream, an audible click.
    // Set as a whole layout made with room (JUCE's per-bus setters copy layouts into unchecked blocks).
    auto* sideBus = sidechainInLayout && sidechainOptional ? processor->getBus (true, 1) : nullptr;
    juce::AudioProcessor::BusesLayout widened;
    bool widen = false;
    if (sideBus != nullptr && ! sideBus->isEnabled())
    {
        widened = vantrel::layoutOf (*processor);
        widened.inputBuses.getReference (1) = juce::AudioChannelSet::mono();
        widen = processor->checkBusesLayoutSupported (widened) && processor->setBusesLayout (widened);
    }
    processor->prepareToPlay (rate, blockSize);
    preparedChannels = std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
    if (widen)
    {
        widened.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();
        processor->setBusesLayout (widened);
    }
    hostOutputChannels = processor->getTotalNumOutputChannels();
    // Only grows: the lists are the blocks' own, and no block runs meanwhile (or it leaves them alone).
    if (channelList.size() < size_t (preparedChannels + 2))
        channelList.resize (size_t (preparedChannels + 2), nullptr);
    if (pieceList.size() < channelList.size())
        pieceList.resize (channelList.size(), nullptr);
}

bool JuceAAX_Processor::applySidechainChange()
{
    // Taken first: a block that asks again meanwhile is heard by the next call.
    if (! sidechainChangePending.exchange (false, std::memory_order_acq_rel))
        return false;

    const bool actual = processor->getBusCount (true) >= 2 && processor->getChannelCountOfBus (true, 1) >= 1;
    const bool wanted = sidechainWanted.load();
    if (sidechainInLayout && sidechainOptional && wanted != actual)
    {
        // Every block that takes the callback lock from now on sees the mark and leaves the
        // processor alone; a block that took it before the mark was set is waited for here. The
        // switch itself then runs without the lock, so that no block waits for its work, and only
        // the blocks that come during it give zeros.
        sidechainSwitching.store (true, std::memory_order_release);
        {
            const juce::ScopedLock lock (processor->getCallbackLock());
        }
        sidechainEnabled = wanted;
        if (auto* bus = processor->getBus (true, 1))
        {
            const auto set = wanted ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::disabled();
            if (bus->isLayoutSupported (set))
                bus->setCurrentLayout (set);
        }
        // The processing goes on where it was; only a layout wider than prepared for needs a new start.
        const int needed = std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        if (! prepared || needed > preparedChannels)
        {
            releaseIfPrepared();
            prepareProcessor (processor->getSampleRate(), processor->getBlockSize());
            prepared = true;
        }
        // Hands the blocks the processor back.
        sidechainSwitching.store (false, std::memory_order_release);
    }
    return true;
}

AAX_Result JuceAAX_Processor::uninitialise()
{
    stopTimer();
    cancelPendingUpdate();
    processorParameters.clear();
    hostIdentifiers.clear();
    hostParameterObjects.clear();
    parameterByHash.clear();
    hostMeters.clear();
    if (prepared && processor != nullptr)
    {
        prepared = false;
        sidechainChangePending = false;
        processor->releaseResources();
    }
    return AAX_CEffectParameters::uninitialise();
}

AAX_Result JuceAAX_Processor::resetField (AAX_CFieldIndex field, void* data, std::uint32_t size)
{
    if (data == nullptr)
        return AAX_SUCCESS;
    switch (field)
    {
        case instanceField:
        {
            auto* slots = static_cast<JuceAAX_Processor**> (data);
            for (std::uint32_t i = 0; i < size / sizeof (void*); ++i)
                slots[i] = this;
            break;
        }
        case preparedField:
        {
            // A processor that ran short of memory passes the audio through: the host sees it
            // unprepared. A preparation that ran short itself says so, and throws nothing back.
            AAX_Result result = AAX_SUCCESS;
            std::int32_t ready = 0;
            try
            {
                prepareForHostLayout();
                auto* own = dynamic_cast<vantrel::VantrelAudioProcessor*> (processor.get());
                ready = own != nullptr && own->isShortOfMemory() ? 0 : 1;
            }
            catch (const std::bad_alloc&)
            {
                result = ACF_E_OUTOFMEMORY;
            }
            auto* flags = static_cast<std::int32_t*> (data);
            for (std::uint32_t i = 0; i < size / 4; ++i)
                flags[i] = ready;
            return result;
        }
        case meterTapsField:
            if (size >= 8)
                std::memset (data, 0, size & ~7u);
            break;
        default:
            break;
    }
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::timerWakeup()
{
    // Only where JUCE has its message thread: a wake-up from any other thread runs nothing. A
    // wake-up from inside a message (a host answering a delivery with an idle) runs nothing either.
    static bool running = false;
    if (running || ! juce::MessageManager::existsAndIsCurrentThread())
        return AAX_SUCCESS;
    const juce::ScopedValueSetter<bool> guard (running, true);
    // A side-chain switch the blocks asked for (they go on in the old layout until it is made).
    applySidechainChange();
    for (int round = 0; round < maximumMessageRoundsPerWakeup && juce::dispatchNextMessageOnSystemQueue (true); ++round)
    {
    }
    return AAX_SUCCESS;
}
} // namespace AAXClasses
