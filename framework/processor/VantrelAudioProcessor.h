// The product-independent processor base. Every product processor derives from it; the host
// reaches the processor only through JUCE's virtual operations, most of which live here. The base
// owns the parameter model (through the StateManager), the global settings, one host adapter per
// parameter, the instance name and the instance's entry in the process-wide registry. It turns the
// host's calls (preparation, programs, state, play head, REAPER requests) into calls on that model
// and carries parameter changes between the GUI side, the host and the audio thread.
//
// Threads: the host's message thread builds, destroys, names and restores the processor; the
// host's audio thread processes blocks while the host wrapper holds the callback lock; GUI-side
// threads change parameters through setParameterFromEditor and only ever try that lock. While
// audio flows the blocks alone run the parameter hooks; a GUI-side thread runs them only once
// audio has stopped, and leaves the rest to a block that comes meanwhile.
#pragma once

#include "framework/processor/DataInterface.h"
#include "framework/processor/GlobalParamList.h"
#include "framework/processor/ReaperExtensions.h"
#include "framework/processor/StateManager.h"
#include "framework/processor/VantrelAudioPlayHead.h"
#include "framework/processor/VantrelAudioProcessorParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace vantrel
{
class VantrelAudioProcessor : public juce::AudioProcessor,
                              public DataInterface,
                              public juce::VSTCallbackHandler,
                              public juce::VST3ClientExtensions
{
public:
    static constexpr const char* kProductName = "ZEL Tirnel XE";
    static constexpr const char* kVersionText = "2.1.6";
    static constexpr const char* kConfigFileName = "ZEL Tirnel XE.conf";
    // Root tag of the host state: the product name without blanks.
    static constexpr const char* kStateTag = "ZELTirnelXE";

    // Parameters are dispatched per 32 samples on the audio thread; a block start dispatches at most
    // one parameter per 32 samples of the block while audio runs.
    static constexpr int kSubBlockSamples = 32;
    static constexpr int kRoundRobinWrap = 1000000000;
    static constexpr int kMaxDispatchPasses = 3;

    // Audio counts as stopped once no block was processed for this many block periods, and for no
    // less than the minimum: a running host delivers a block about every period, with jitter of
    // about one period, and small blocks may be held up by the scheduler for far longer.
    static constexpr std::int64_t kQuietBlockPeriods = 4;
    static constexpr std::int64_t kMinimumQuietMicroseconds = 100000;

    // REAPER's vendor requests.
    static constexpr juce::int32 kVendorRequestIsStepped = 8;
    static constexpr juce::int32 kVendorRequestTextToPosition = 27;
    static constexpr size_t kVendorTextBufferSize = 256;

    // hostOrder: host position h shows parameter hostOrder[h]; empty means identity.
    VantrelAudioProcessor (const BusesProperties& buses, std::unique_ptr<ParamManager> parameters,
                           const std::vector<std::int32_t>& hostOrder);
    ~VantrelAudioProcessor() override;

    //==============================================================================
    // Hooks of the product.

    // The product processes here; called from the block entries on the audio thread with the
    // callback lock held. It calls dispatchParameterChanges at the start of the block and
    // dispatchParameterChangesOnAudioThread after each sub-block of at most 32 samples.
    virtual void processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed);
    // Copies into the double buffer sized in prepareToPlay and calls processBlockDouble.
    virtual void processBlockFloat (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);
    // Applies parameter index to the DSP; never runs concurrently with processBlockDouble.
    virtual void parameterChanged (std::int32_t index) = 0;

    //==============================================================================
    // juce::AudioProcessor
    const juce::String getName() const override { return kProductName; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassHostParameter; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // Allocates nothing: a host's wrapper hands over null from its destructor, where nothing may throw.
    void setPlayHead (juce::AudioPlayHead* hostPlayHead) noexcept override;

    //==============================================================================
    // Host callbacks (VST2 vendor requests and host callback, VST3 host application).
    juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value,
                                                           void* ptr, float opt) override;
    void handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback) override;
    void setIHostApplication (Steinberg::FUnknown* hostApplication) override;

    // Takes the REAPER name of the take or track as the instance name while the name is automatic.
    void updateInstanceNameFromHost();

    //==============================================================================
    // Parameter dispatch.

    // Block start (audio thread, or a GUI-side thread holding the callback lock): priority
    // parameters, then pending ones up to the block-size limit. Does nothing with a DataInterface peer.
    void dispatchParameterChanges();
    // Priority parameters, then every pending one without the block-size limit (preparation;
    // the caller holds the callback lock).
    void dispatchAllPendingParameters();
    // The same, stopping after the hook in hand once `stop` is raised (a block wants in); what is
    // left waits for the next dispatch. True when nothing was left.
    bool dispatchAllPendingParametersUntil (const std::atomic<bool>& stop);
    // After each sub-block (audio thread): priority parameters, one parameter in rotation, and
    // the DataInterface requests a client waits for. Allocates nothing.
    void dispatchParameterChangesOnAudioThread (std::int32_t samples);
    // The editors' road for a user change: state, DSP (once audio has stopped) and host.
    void setParameterFromEditor (std::int32_t index, float position);
    // A hook's change of another parameter as a user change. The dispatch in hand takes the raised
    // DSP bit in a later pass. Outside blocks it is recorded and the host hears it at once; in a
    // block only the value and its bits are set, without lock or allocation, and the undo record,
    // the editor's flags and the host's notification wait for the message thread's
    // takeHookUserChanges.
    void setParameterFromHook (std::int32_t index, float position);
    // Message thread (elsewhere it does nothing): the undo records, editor flags and host
    // notifications of the changes hooks made in blocks since the last look, and a latency they
    // changed where the host takes it while running.
    void takeHookUserChanges();
    // After changes of many parameters: the hooks once audio has stopped, the host for every
    // pending one.
    void flushParameterChanges();
    void beginHostParameterGesture (std::int32_t index);
    void endHostParameterGesture (std::int32_t index);
    // After preset, A/B and undo operations: the hooks once audio has stopped, then the host
    // re-reads everything.
    void dispatchAndUpdateHostDisplay();
    // The GUI-side roads' dispatch: runPendingHooksWhileAudioStopped.
    void tryLockDispatch();

    //==============================================================================
    // Who runs the hooks. While audio flows the blocks do (a few a block) and a GUI-side thread
    // never holds the callback lock across a hook; once audio has stopped a GUI-side thread runs
    // every pending hook itself, unless the callback lock is held elsewhere. True when it ran them.
    bool runPendingHooksWhileAudioStopped();
    // No block was processed for kQuietBlockPeriods of the last block's period and at least
    // kMinimumQuietMicroseconds, or none ever was.
    bool hasAudioStopped() const noexcept;
    // The data road's view of the same (DataInterface): a client only tries the lock while blocks come.
    bool isAudioFlowing() const noexcept override { return ! hasAudioStopped(); }
    std::int64_t lastBlockMicroseconds() const noexcept override { return lastBlockPeriod.load (std::memory_order_relaxed); }
    std::uint64_t blocksSoFar() const noexcept override { return blocksBegun.load (std::memory_order_acquire); }
    // A block a host wrapper answers without processing because it is changing the processor's
    // buses (zeros for a few microseconds): it counts as begun all the same, so that no GUI-side
    // client judges audio stopped and takes the lock while blocks come. The rate is the host's:
    // such a block reads nothing of the processor. Audio thread; allocates nothing.
    void noteBlockLeftUnprocessed (int samples, double rate) noexcept;
    // A host announces each block before it takes the callback lock (it need not): a GUI-side
    // thread running hooks then stops after the hook in hand and leaves the rest to the blocks,
    // so that the first block after a stop waits for one hook at most. Allocates nothing.
    class BlockEntry
    {
    public:
        explicit BlockEntry (VantrelAudioProcessor& p) noexcept;
        ~BlockEntry();
        BlockEntry (const BlockEntry&) = delete;
        BlockEntry& operator= (const BlockEntry&) = delete;

    private:
        VantrelAudioProcessor& processor;
    };
    // Microseconds on a steady clock, by which the processor judges whether audio has stopped;
    // tests hand it a clock of their own (set before audio runs).
    using TimeSource = std::int64_t (*)();
    static std::int64_t steadyMicroseconds() noexcept;
    void useTimeSource (TimeSource source) noexcept { timeSource = source != nullptr ? source : &steadyMicroseconds; }

    // A value the host wrote into adapter index (an internal position): stored through the state
    // manager without history and without telling the host again.
    void applyHostValue (std::int32_t index, float position);

    //==============================================================================
    // Latency: applied at once where the host takes it while running, otherwise pending until
    // audio stops.
    void setPluginLatency (std::int32_t samples);
    std::int32_t getRequestedLatency() const noexcept { return requestedLatency.load(); }
    bool isLatencyChangePending() const noexcept { return latencyChangePending.load(); }
    void clearLatencyChangePending() noexcept { latencyChangePending = false; }
    // A latency a hook asked for off the message thread (in a block), where the host takes it while
    // running: JUCE's latency is a plain value the host's side reads on the message thread, so that
    // thread applies it. Message thread; true when it applied one.
    bool applyLatencyLeftToMessageThread();

    // REAPER's answer when it runs this processor, otherwise whether the processor is prepared.
    bool isAudioRunning() const noexcept;

    //==============================================================================
    // The instance name, unique among the live processors of the process.
    void makeUniqueInstanceName (const juce::String& candidate, bool numbered);
    juce::String getInstanceName() const;
    bool isInstanceNameAutomatic() const;

    //==============================================================================
    StateManager& getStateManager() noexcept { return stateManager; }
    GlobalParamList& getGlobalSettings() noexcept { return globalSettings; }
    VantrelAudioProcessorParameter* getHostParameter (std::int32_t index) const noexcept;
    const std::vector<std::int32_t>& getPriorityParameters() const noexcept { return priorityParameters; }
    double getCurrentSampleRate() const noexcept { return currentSampleRate.load(); }
    bool isAudioPrepared() const noexcept { return audioPrepared.load(); }
    bool wasEditorOpenAtPrepare() const noexcept { return editorOpenAtPrepare.load(); }
    // Whether an editor is open, without JUCE's editor lock (which editor construction holds): the
    // audio thread asks every block. The product's editor reports its construction and destruction.
    bool isEditorOpen() const noexcept { return editorOpen.load (std::memory_order_relaxed); }
    void setEditorOpen (bool open)
    {
        if (open)
            prepareDisplayData();
        editorOpen.store (open, std::memory_order_relaxed);
    }
    // Readers of the displays other than an editor (a render that draws them), counted. The audio
    // thread keeps display-only state (the dynamics' level and gain meters) only while one reads.
    void addDisplayReader()
    {
        prepareDisplayData();
        displayReaders.fetch_add (1, std::memory_order_relaxed);
    }
    // What only the displays read is made when something first reads them (an editor opens, a
    // display reader registers): the product makes it here. Never the audio thread.
    virtual void prepareDisplayData() {}
    // Whether the last preparation ran short of memory, so that blocks do not run the processing:
    // a host asks before it takes the output as processed.
    virtual bool isShortOfMemory() const noexcept { return false; }
    void removeDisplayReader() noexcept { displayReaders.fetch_sub (1, std::memory_order_relaxed); }
    bool areDisplaysRead() const noexcept
    {
        return isEditorOpen() || displayReaders.load (std::memory_order_relaxed) > 0;
    }
    void clearEditorOpenAtPrepare() noexcept { editorOpenAtPrepare = false; }
    bool isAlwaysHighestQuality() const noexcept { return alwaysHighestQuality.load(); }
    void setAlwaysHighestQuality (bool on) noexcept { alwaysHighestQuality = on; }
    std::int32_t getRoundRobinCounter() const noexcept { return roundRobinCounter; }
    // The version text of the restored state ("2.1.6" when the state did not carry one); the state
    // saved carries it on.
    juce::String getVersionText()
    {
        const juce::ScopedLock lock (stateManager.getLock());
        return versionText;
    }
    // Per-instance attributes saved with the host state (message thread).
    juce::XmlElement& getStateParamElement() noexcept { return stateParamElement; }
    // Whether the last setStateInformation took its bytes as a state of ours; a refused one
    // changed nothing (message thread).
    bool wasLastStateAccepted() const noexcept { return lastStateAccepted; }
    juce::ReaperExtensions* getReaperExtension() const noexcept { return reaperExtension.load(); }
    VantrelAudioPlayHead* getPlayHeadWrapper() noexcept { return &playHeadWrapper; }

protected:
    // For tests and products that restore the round-robin position (the audio thread's own field).
    void setRoundRobinCounter (std::int32_t samples) noexcept { roundRobinCounter = samples; }

private:
    void dispatchPriorityParameters();
    bool dispatchIfPending (std::int32_t index);
    // Every block that processes audio notes when it began and how long it lasts.
    void noteBlock (int samples) noexcept;
    bool dispatchPendingParameters (std::int32_t limit, const std::atomic<bool>* stop = nullptr);
    void notifyHost (std::int32_t index, float position);
    float hostScaleFor (std::int32_t index) const;
    void applyLatency (std::int32_t samples);
    void adoptReaperExtension (std::unique_ptr<juce::ReaperExtensions> extension);
    void readConfiguration();

    StateManager stateManager;
    GlobalParamList globalSettings;
    std::atomic<double> currentSampleRate { 44100.0 };
    VantrelAudioProcessorParameter* bypassHostParameter = nullptr;
    std::vector<VantrelAudioProcessorParameter*> hostParameters;
    std::atomic<bool> audioPrepared { false };
    std::atomic<bool> editorOpenAtPrepare { false };
    std::atomic<bool> editorOpen { false };
    std::atomic<int> displayReaders { 0 };
    juce::String versionText { kVersionText };
    std::int32_t roundRobinCounter = 0;
    std::vector<std::int32_t> priorityParameters;
    std::atomic<std::int32_t> requestedLatency { 0 };
    std::atomic<bool> latencyChangePending { false };
    std::atomic<bool> latencyForMessageThread { false };
    std::atomic<bool> alwaysHighestQuality { false };
    juce::String instanceName;        // under instanceRegistryLock
    bool instanceNameAutomatic = true; // under instanceRegistryLock
    juce::XmlElement stateParamElement { "param" };
    bool lastStateAccepted = false;
    // Set once per processor on the message thread; read by the audio thread.
    std::atomic<juce::ReaperExtensions*> reaperExtension { nullptr };
    // One for the processor's life: a new host play head is set inside it.
    VantrelAudioPlayHead playHeadWrapper { *this, nullptr };

    // Float blocks are converted into this buffer, sized in prepareToPlay.
    juce::AudioBuffer<double> floatBlockBuffer;

    // Who runs the parameter hooks: blocks, each holding a unit while a host has announced it, or a
    // GUI-side thread once audio has stopped. A block that finds such a thread running hooks
    // raises hookRunWanted: the thread stops after the hook in hand.
    enum : std::uint32_t
    {
        guiSideRunsHooks = 1,
        blockInside = 2
    };
    std::atomic<std::uint32_t> hookRunners { 0 };
    std::atomic<bool> hookRunWanted { false };
    // Blocks that processed audio, when the last one began and its period, in microseconds.
    std::atomic<std::uint64_t> blocksBegun { 0 };
    std::atomic<std::int64_t> lastBlockBeganAt { 0 }, lastBlockPeriod { 0 };
    std::atomic<TimeSource> timeSource { &steadyMicroseconds };

    // A hook's user change made in a block, one slot per parameter: the position undo returns to
    // (the one before the first such change since the message thread last looked), when it was
    // made and the recall count then. Written only by the thread running the hooks (the callback
    // lock keeps them one at a time), read only by the message thread.
    struct HookUserChange
    {
        std::atomic<bool> pending { false };
        std::atomic<float> before { 0.0f };
        std::atomic<std::int64_t> madeAt { 0 };
        std::atomic<std::uint32_t> recalls { 0 };
    };
    std::vector<HookUserChange> hookUserChanges;
    std::atomic<bool> hookUserChangesPending { false };
    // Raised while a block dispatches: its hooks run on the audio thread. Only the thread that
    // holds the callback lock raises it; the latency's road reads it from any thread.
    std::atomic<bool> dispatchingInBlock { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantrelAudioProcessor)
};

//==============================================================================
// The live processors of the process. Hold instanceRegistryLock while walking the set or reading
// another instance's name. Lock order: registry lock before the typeface and configuration locks.
std::set<VantrelAudioProcessor*>& instanceRegistry();
juce::CriticalSection& instanceRegistryLock();
// Calls f for each processor open when it is called, on the message thread, where processors are
// deleted; one closed by an earlier call is skipped. The registry lock is held only to read the set:
// f may call into another processor and the host, which may wait for a thread that needs the registry.
void forEachOpenInstance (const std::function<void (VantrelAudioProcessor&)>& f);

// Read from the configuration by every processor constructor; the AAX layer and the product's
// state restore read them.
extern std::atomic<bool> aaxSteppedForceOldBehavior;
extern std::atomic<bool> aaxUseLegacyPluginID;

// A dotted version text as one number: part i counts 0.001^i ("2.1.6" is 2.001006).
double parseVersionNumber (const juce::String& text);
} // namespace vantrel
