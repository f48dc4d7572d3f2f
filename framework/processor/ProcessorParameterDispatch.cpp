// VantrelAudioProcessor: the block entries and the dispatch of parameter changes to the DSP
// (through the parameterChanged hook) and to the host (through JUCE's parameter notifications).
//
// A change is pending for the DSP while its bit 0x01 is set and for the host while 0x04 is set.
// The DSP bit is taken (tested and cleared in one atomic step) before the hook runs, so a change
// that arrives while the hook runs raises the bit again and is dispatched the next time.
//
// While audio flows the blocks run the hooks; GUI-side threads run them only once audio has
// stopped, so that no block ever waits for a hook run elsewhere but the one in hand after a stop.
#include "framework/processor/VantrelAudioProcessor.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace vantrel
{
namespace
{
constexpr std::uint32_t kDspBit = ParameterChangedBits::dspUpdate;
constexpr std::uint32_t kHostBit = ParameterChangedBits::hostNotification;

// Marks a block's dispatch for the hooks it runs.
class BlockDispatch
{
public:
    explicit BlockDispatch (std::atomic<bool>& f) noexcept : flag (f) { flag.store (true, std::memory_order_relaxed); }
    ~BlockDispatch() { flag.store (false, std::memory_order_relaxed); }
    BlockDispatch (const BlockDispatch&) = delete;
    BlockDispatch& operator= (const BlockDispatch&) = delete;

private:
    std::atomic<bool>& flag;
};
} // namespace

//==============================================================================
void VantrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    noteBlock (buffer.getNumSamples());
    processBlockFloat (buffer, midi, false);
}

void VantrelAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    noteBlock (buffer.getNumSamples());
    processBlockDouble (buffer, midi, false);
}

void VantrelAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    noteBlock (buffer.getNumSamples());
    processBlockFloat (buffer, midi, true);
}

void VantrelAudioProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    noteBlock (buffer.getNumSamples());
    processBlockDouble (buffer, midi, true);
}

//==============================================================================
std::int64_t VantrelAudioProcessor::steadyMicroseconds() noexcept
{
    // Every block reads it: the coarse clock (a tick of a few milliseconds, against a quiet time of
    // 100 ms and more) costs a fraction of the fine one.
#if defined(CLOCK_MONOTONIC_COARSE)
    timespec now {};
    if (clock_gettime (CLOCK_MONOTONIC_COARSE, &now) == 0)
        return std::int64_t (now.tv_sec) * 1000000 + std::int64_t (now.tv_nsec) / 1000;
#endif
    return std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

void VantrelAudioProcessor::noteBlock (int samples) noexcept
{
    noteBlockLeftUnprocessed (samples, getSampleRate());
}

void VantrelAudioProcessor::noteBlockLeftUnprocessed (int samples, double rate) noexcept
{
    lastBlockPeriod.store (rate > 0.0 ? std::int64_t (double (juce::jmax (0, samples)) * 1.0e6 / rate) : 0,
                           std::memory_order_relaxed);
    lastBlockBeganAt.store (timeSource.load (std::memory_order_relaxed)(), std::memory_order_relaxed);
    blocksBegun.fetch_add (1, std::memory_order_release);
}

bool VantrelAudioProcessor::hasAudioStopped() const noexcept
{
    if (blocksBegun.load (std::memory_order_acquire) == 0)
        return true;
    const auto quiet = juce::jmax (kMinimumQuietMicroseconds, kQuietBlockPeriods * lastBlockPeriod.load (std::memory_order_relaxed));
    return timeSource.load (std::memory_order_relaxed)() - lastBlockBeganAt.load (std::memory_order_relaxed) >= quiet;
}

VantrelAudioProcessor::BlockEntry::BlockEntry (VantrelAudioProcessor& p) noexcept : processor (p)
{
    if ((processor.hookRunners.fetch_add (blockInside, std::memory_order_acq_rel) & guiSideRunsHooks) != 0)
        processor.hookRunWanted.store (true, std::memory_order_release);
}

VantrelAudioProcessor::BlockEntry::~BlockEntry()
{
    processor.hookRunners.fetch_sub (blockInside, std::memory_order_acq_rel);
}

bool VantrelAudioProcessor::runPendingHooksWhileAudioStopped()
{
    takeHookUserChanges();
    if (hasPeer() || ! hasAudioStopped())
        return false;
    const auto blocksSeen = blocksBegun.load (std::memory_order_acquire);
    // Lowered before the claim, so that a block that comes after it is heard.
    hookRunWanted.store (false, std::memory_order_release);
    if (std::uint32_t none = 0; ! hookRunners.compare_exchange_strong (none, guiSideRunsHooks, std::memory_order_acq_rel))
        return false; // a block is inside, or another thread runs them: the hooks are in hand
    bool ran = false;
    // A block that came and went between the look and the claim: audio flows again.
    if (blocksBegun.load (std::memory_order_acquire) == blocksSeen)
    {
        const juce::ScopedTryLock lock (getCallbackLock());
        if (lock.isLocked())
        {
            const juce::ScopedNoDenormals noDenormals;
            dispatchAllPendingParametersUntil (hookRunWanted);
            ran = true;
        }
    }
    hookRunners.fetch_and (~std::uint32_t (guiSideRunsHooks), std::memory_order_acq_rel);
    return ran;
}

void VantrelAudioProcessor::processBlockDouble (juce::AudioBuffer<double>&, juce::MidiBuffer&, bool) {}

void VantrelAudioProcessor::processBlockFloat (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    const int inputs = getTotalNumInputChannels();
    const int outputs = getTotalNumOutputChannels();
    const int channels = juce::jmax (inputs, outputs);
    const int capacity = floatBlockBuffer.getNumSamples();
    const int total = buffer.getNumSamples();

    if (channels > floatBlockBuffer.getNumChannels() || capacity <= 0)
    {
        // Not prepared for this layout: silence rather than allocate on the audio thread.
        buffer.clear();
        return;
    }

    auto* const* storage = floatBlockBuffer.getArrayOfWritePointers();
    for (int start = 0; start < total || (total == 0 && start == 0); start += capacity)
    {
        const int length = juce::jmin (capacity, total - start);
        // A view of the prepared storage: no allocation for up to 32 channels.
        juce::AudioBuffer<double> block (storage, channels, length);

        for (int c = 0; c < channels; ++c)
        {
            auto* out = block.getWritePointer (c);
            if (c < inputs && c < buffer.getNumChannels())
            {
                const auto* in = buffer.getReadPointer (c, start);
                for (int i = 0; i < length; ++i)
                    out[i] = (double) in[i];
            }
            else
            {
                std::fill (out, out + length, 0.0);
            }
        }

        processBlockDouble (block, midi, bypassed);

        for (int c = 0; c < outputs && c < buffer.getNumChannels(); ++c)
        {
            const auto* in = block.getReadPointer (c);
            auto* out = buffer.getWritePointer (c, start);
            for (int i = 0; i < length; ++i)
                out[i] = (float) in[i];
        }
        if (length <= 0)
            break;
    }
}

//==============================================================================
bool VantrelAudioProcessor::isAudioRunning() const noexcept
{
    // An unresolved Audio_IsRunning is never called: the prepared flag decides then.
    return juce::ReaperExtensions::isAudioRunning (reaperExtension.load (std::memory_order_acquire),
                                                   audioPrepared.load());
}

bool VantrelAudioProcessor::dispatchIfPending (std::int32_t index)
{
    if (! stateManager.getParameter (index).clearChangedBits (kDspBit))
        return false;
    parameterChanged (index);
    return true;
}

void VantrelAudioProcessor::dispatchPriorityParameters()
{
    for (const auto index : priorityParameters)
        dispatchIfPending (index);
}

void VantrelAudioProcessor::dispatchParameterChanges()
{
    if (hasPeer())
        return;

    juce::FloatVectorOperations::enableFlushToZeroMode (true);
    // Every raised DSP bit raises the list's signal: with none raised since the last complete look
    // there is nothing to dispatch, the priority parameters included.
    if (! stateManager.paramManager->hasDspChanges())
        return;
    const BlockDispatch inBlock (dispatchingInBlock);
    dispatchPriorityParameters();

    const std::int32_t count = stateManager.getNumParameters();
    const int blockSize = getBlockSize();
    std::int32_t limit = count;
    if (blockSize >= kSubBlockSamples && isAudioRunning())
        limit = blockSize / kSubBlockSamples;

    dispatchPendingParameters (limit);
}

void VantrelAudioProcessor::dispatchAllPendingParameters()
{
    dispatchPriorityParameters();
    dispatchPendingParameters (stateManager.getNumParameters());
}

bool VantrelAudioProcessor::dispatchAllPendingParametersUntil (const std::atomic<bool>& stop)
{
    for (const auto index : priorityParameters)
    {
        if (stop.load (std::memory_order_acquire))
            return false;
        dispatchIfPending (index);
    }
    return dispatchPendingParameters (stateManager.getNumParameters(), &stop);
}

bool VantrelAudioProcessor::dispatchPendingParameters (std::int32_t limit, const std::atomic<bool>* stop)
{
    // Nothing raised since the last complete look: no parameter needs looking at.
    auto& list = *stateManager.paramManager;
    if (! list.takeDspChanges())
        return true;
    const auto stopped = [stop] { return stop != nullptr && stop->load (std::memory_order_acquire); };

    const std::int32_t count = stateManager.getNumParameters();
    // A hook may raise the bit of a parameter the pass has gone by: a further pass picks it up.
    std::int32_t dispatched = 0;
    bool complete = false;
    for (int pass = 0; pass < kMaxDispatchPasses && dispatched < limit && ! stopped(); ++pass)
    {
        std::int32_t inThisPass = 0;
        for (std::int32_t i = 0; i < count && dispatched < limit && ! stopped(); ++i)
        {
            if (dispatchIfPending (i))
            {
                ++dispatched;
                ++inThisPass;
            }
        }
        if (inThisPass == 0 && ! stopped())
        {
            complete = true;
            break;
        }
    }
    if (! complete)
        list.keepDspChanges(); // stopped at the limit: the rest waits for the next block
    return complete;
}

void VantrelAudioProcessor::dispatchParameterChangesOnAudioThread (std::int32_t samples)
{
    const std::int64_t sum = (std::int64_t) roundRobinCounter + juce::jmax (0, samples);
    roundRobinCounter = sum > kRoundRobinWrap ? 0 : (std::int32_t) sum;

    if (stateManager.paramManager->hasDspChanges())
    {
        const BlockDispatch inBlock (dispatchingInBlock);
        dispatchPriorityParameters();
        const std::int32_t count = stateManager.getNumParameters();
        if (count > 0)
            dispatchIfPending ((roundRobinCounter / kSubBlockSamples) % count);
    }

    if (isRequestWaiting())
        serveRequestsOnAudioThread();
}

void VantrelAudioProcessor::tryLockDispatch()
{
    runPendingHooksWhileAudioStopped();
}

//==============================================================================
float VantrelAudioProcessor::hostScaleFor (std::int32_t index) const
{
    const float factor = stateManager.hostValueScale.at (index);
    return factor > 0.0f ? factor : 1.0f;
}

void VantrelAudioProcessor::notifyHost (std::int32_t index, float position)
{
    auto* adapter = getHostParameter (index);
    if (adapter == nullptr)
        return;
    const float value = juce::jlimit (0.0f, 1.0f, position / hostScaleFor (index));
    // Listeners only: going through the adapter's setValue would write the value back into the
    // parameter, through the scale and its clamp.
    adapter->sendValueChangedMessageToListeners (value);
}

void VantrelAudioProcessor::setParameterFromEditor (std::int32_t index, float position)
{
    if (index < 0 || index >= stateManager.getNumParameters() || ! std::isfinite (position))
        return;

    // What the blocks' hooks changed before this comes first in the history.
    takeHookUserChanges();
    stateManager.recordParameterChange (index, position);
    if (! hasPeer())
        tryLockDispatch();
    notifyHost (index, position);
    stateManager.getParameter (index).clearChangedBits (kHostBit);
}

void VantrelAudioProcessor::setParameterFromHook (std::int32_t index, float position)
{
    if (index < 0 || index >= stateManager.getNumParameters() || ! std::isfinite (position))
        return;

    auto& p = stateManager.getParameter (index);
    if (! dispatchingInBlock.load (std::memory_order_relaxed))
    {
        // The editor's road, less its dispatch: the one running this hook takes the value.
        stateManager.recordParameterChange (index, position);
        notifyHost (index, position);
        p.clearChangedBits (kHostBit);
        return;
    }

    // A block: the lock, the history and the host's listeners are the message thread's.
    const float before = p.getNormalisedValue();
    if (before == position)
        return;
    p.setNormalisedValue (1, ParameterChangedBits::allOrdinary, position);
    // Noted after the value, so that the message thread never finds the note without it. A note
    // not yet taken keeps the first position (undo returns to the value before all of them); its
    // fields are written only while no note is pending, and the message thread reads them before
    // it takes the note.
    auto& slot = hookUserChanges[(size_t) index];
    if (! slot.pending.load (std::memory_order_acquire))
    {
        slot.before.store (before, std::memory_order_relaxed);
        slot.madeAt.store (timeSource.load (std::memory_order_relaxed)(), std::memory_order_relaxed);
        slot.recalls.store (stateManager.stateRecalls.load(), std::memory_order_relaxed);
    }
    slot.pending.store (true, std::memory_order_release);
    hookUserChangesPending.store (true, std::memory_order_release);
}

void VantrelAudioProcessor::takeHookUserChanges()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;
    applyLatencyLeftToMessageThread();
    if (! hookUserChangesPending.exchange (false, std::memory_order_acq_rel))
        return;

    const auto now = timeSource.load (std::memory_order_relaxed)();
    for (std::int32_t i = 0; i < stateManager.getNumParameters(); ++i)
    {
        auto& slot = hookUserChanges[(size_t) i];
        if (! slot.pending.load (std::memory_order_acquire))
            continue;
        const float before = slot.before.load (std::memory_order_relaxed);
        const auto ageMs = (now - slot.madeAt.load (std::memory_order_relaxed)) / 1000;
        const bool recalledSince = slot.recalls.load (std::memory_order_relaxed) != stateManager.stateRecalls.load();
        // Every value set before this is seen below; one set after it leaves a note of its own.
        slot.pending.exchange (false, std::memory_order_acq_rel);

        // A state recalled since then is the newer step: undo must not return to before it.
        if (! recalledSince)
            stateManager.recordEarlierChange (i, before, ageMs);
        auto& p = stateManager.getParameter (i);
        p.clearChangedBits (kHostBit);
        notifyHost (i, p.getNormalisedValue());
    }
}

void VantrelAudioProcessor::flushParameterChanges()
{
    // While audio flows the host hears the values as they are; a limit a block's hook moves
    // afterwards reaches it with a later flush or follow.
    runPendingHooksWhileAudioStopped();
    for (std::int32_t i = 0; i < stateManager.getNumParameters(); ++i)
    {
        auto& p = stateManager.getParameter (i);
        if (p.clearChangedBits (kHostBit))
            notifyHost (i, p.getNormalisedValue());
    }
}

void VantrelAudioProcessor::beginHostParameterGesture (std::int32_t index)
{
    if (auto* adapter = getHostParameter (index))
        adapter->beginChangeGesture();
}

void VantrelAudioProcessor::endHostParameterGesture (std::int32_t index)
{
    if (auto* adapter = getHostParameter (index))
        adapter->endChangeGesture();
}

void VantrelAudioProcessor::dispatchAndUpdateHostDisplay()
{
    tryLockDispatch();
    updateHostDisplay();
}
} // namespace vantrel
