// The host's per-instance object: owns one product processor and adapts it to the host: the bus
// layout from the host's stem formats, preparation, side-chain switching, one host parameter per
// processor parameter, the audio process callback with the host's play position, the processor's
// state chunk and the host's notifications.
#pragma once

#include "framework/processor/VantrelAudioProcessor.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CEffectParameters.h"
#include "host/aax/wrapper/PerThreadList.h"
#include "host/aax/wrapper/StemFormats.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace AAXClasses
{
// Fields of a component, by index; each is also the field's slot in the process context.
enum ComponentField : AAX_CFieldIndex
{
    audioInputsField = 0,
    audioOutputsField = 1,
    bufferLengthField = 2,
    bypassField = 3,
    instanceField = 4,
    preparedField = 5,
    meterTapsField = 6,
    sideChainField = 7,
};

class JuceAAX_Processor;

// What the host hands the process callback per instance: one pointer per field.
struct ProcessContext
{
    float* const* inputs;
    float* const* outputs;
    const std::int32_t* bufferLength;
    const std::int32_t* bypass;
    JuceAAX_Processor* const* instance;
    const std::int32_t* prepared;
    float* meterTaps;
    const std::int32_t* sideChain;
};

// Notifications the wrapper reacts to.
constexpr AAX_CTypeID notificationEnterOffline = fourCharCode ("AXof");
constexpr AAX_CTypeID notificationExitOffline = fourCharCode ("AXox");
constexpr AAX_CTypeID notificationSideChainConnected = fourCharCode ("AXsc");
constexpr AAX_CTypeID notificationSideChainDisconnected = fourCharCode ("AXsd");
constexpr AAX_CTypeID notificationTrackName = fourCharCode ("AXtn");
constexpr AAX_CTypeID curveTypeEq = fourCharCode ("AXeq");
constexpr AAX_CTypeID curveTypeDynamics = fourCharCode ("AXdy");
constexpr AAX_CTypeID curveTypeReduction = fourCharCode ("AXdr");

constexpr AAX_CTypeID juceChunkId = fourCharCode ("juce");
// Returned by a 'juce' fill that has no size request before it on the same thread.
constexpr AAX_Result chunkNotPrepared = -20700;
constexpr std::int32_t maximumHostSteps = 2048;
constexpr AAX_CTypeID meterIdBase = fourCharCode ("Metr");
constexpr std::int32_t parameterOrientationReversed = 19;
// Traced to the host when an instance could not be made for want of memory (the host then gets none).
constexpr const char* instanceShortOfMemoryTrace = "JuceAAX_Processor::Create: not enough memory for an instance";
// How often the message thread hands the host what the processor changed elsewhere.
constexpr int deliveryIntervalMs = 20;
// Audio counts as stopped once no block was processed for this many block periods, and for no
// less than the minimum: the processor's rule.
constexpr std::int64_t quietBlockPeriods = vantrel::VantrelAudioProcessor::kQuietBlockPeriods;
constexpr std::int64_t minimumQuietMicroseconds = vantrel::VantrelAudioProcessor::kMinimumQuietMicroseconds;

// The host identifiers' hash: h = 31 h + c over the bytes taken as signed, wrapping at 32 bits.
std::int32_t hostIdHash (const char* text) noexcept;

// Whether the bytes are framed as the processor's state blob ("VC2!", the text length, the text,
// a zero byte); the wrapper refuses anything else before the processor sees it. The text itself
// is read only by the processor, through the guarded reader.
bool isProcessorStateBlob (const void* data, std::size_t size);

// A text the host hands over (track names, typed values): strict UTF-8 of at most
// maximumHostTextBytes, or false and `out` untouched.
constexpr std::size_t maximumHostTextBytes = 4096;
bool readHostText (const AAX_IString* text, juce::String& out);

// Of the host's process-procedure type, through which the host calls it: the contexts come untyped.
void hostProcessCallback (void* const first[], const void* end);

class JuceAAX_Processor final : public AAX_CEffectParameters,
                                public juce::AudioPlayHead,
                                public juce::AudioProcessorListener,
                                public juce::AsyncUpdater,
                                private juce::Timer
{
public:
    static AAX_IACFEffectParameters* Create();
    // An instance around another processor than the product's (tests of the wrapper).
    using ProcessorMaker = juce::AudioProcessor* (*)();
    static AAX_IACFEffectParameters* CreateWith (ProcessorMaker makeProcessor);
    ~JuceAAX_Processor() override;

    AAX_Result uninitialise() override;
    AAX_Result hostNotification (AAX_CTypeID type, const void* data, std::uint32_t size) override;
    AAX_Result parameterName (AAX_CParamID id, AAX_IString* outName) override;
    AAX_Result parameterNameOfLength (AAX_CParamID id, AAX_IString* outName, std::int32_t length) override;
    AAX_Result parameterDefaultNormalised (AAX_CParamID id, double* outValue) override;
    AAX_Result parameterValueFromText (AAX_CParamID id, double* outValue, const AAX_IString& text) override;
    AAX_Result parameterTextFromValue (AAX_CParamID id, double value, AAX_IString* outText, std::int32_t maxChars) override;
    AAX_Result parameterNormalised (AAX_CParamID id, double* outValue) override;
    AAX_Result setParameterNormalised (AAX_CParamID id, double value) override;
    AAX_Result setParameterNormalisedDelta (AAX_CParamID id, double delta) override;
    AAX_Result updateParameterNormalised (AAX_CParamID id, double value, std::int32_t source) override;
    AAX_Result resetField (AAX_CFieldIndex field, void* data, std::uint32_t size) override;
    AAX_Result chunkCount (std::int32_t* outCount) override;
    AAX_Result chunkIdAt (std::int32_t index, AAX_CTypeID* outId) override;
    AAX_Result chunkSize (AAX_CTypeID id, std::uint32_t* outSize) override;
    AAX_Result fillChunk (AAX_CTypeID id, AAX_SPlugInChunk* chunk) override;
    AAX_Result applyChunk (AAX_CTypeID id, const AAX_SPlugInChunk* chunk) override;
    AAX_Result curveData (AAX_CTypeID curveType, const float* inputs, std::uint32_t count, float* outputs) override;
    // The host's ids of a curve's x and y meters: 'Metr' + the meter's place among the meters
    // registered with the host. A curve that names no meter, or one that was not registered, gets
    // AAX_ERROR_UNIMPLEMENTED and nothing is written.
    AAX_Result curveMeterIds (AAX_CTypeID curveType, AAX_CTypeID* outX, AAX_CTypeID* outY) override;
    AAX_Result curveDisplayRange (AAX_CTypeID curveType, float* outXMin, float* outXMax, float* outYMin, float* outYMax) override;
    AAX_Result initialiseEffect() override { return registerHostParameters(); }
    // The host's idle call on its main thread. Here, where the module's JUCE has no host run loop
    // to join (on macOS it joins the main run loop), it runs what the message loop holds: the
    // delivery tick, asynchronous updates, the editor's ticks.
    AAX_Result timerWakeup() override;

    // juce::AudioPlayHead
    juce::Optional<PositionInfo> getPosition() const override;
    bool getHostPosition (PositionInfo& info) const;

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    // juce::AsyncUpdater (the audio thread posts nothing: its requests are marks the message
    // thread's idle call and delivery tick look at).
    void handleAsyncUpdate() override { applySidechainChange(); }

    // Hands the host what the processor changed on other threads (message thread; a timer calls
    // it as well).
    void deliverQueuedHostChanges();
    // The host's values follow the processor's where the processor holds another one: it snaps and
    // limits values, restores whole states and moves a value when another parameter changes its
    // range, mostly without telling anyone (message thread only). Not while a dispatch is pending:
    // a held value may be about to be released.
    void followProcessorValues();
    // Ends, with a release to the host, the gestures the editor began and did not end: a window
    // closed in the middle of a drag (message thread).
    void endEditorGesturesLeftOpen();

    AAX_Result registerHostParameters();
    AAX_Result prepareForHostLayout();
    bool applySidechainChange();
    // Every host-set value enters the processor here.
    void applyHostValue (AAX_CParamID id, float value);

    // One instance of the batch the host hands the process callback.
    void processContext (const ProcessContext& context);

    juce::AudioProcessor& getPluginInstance() const noexcept { return *processor; }
    const std::vector<juce::String>& getHostIdentifiers() const noexcept { return hostIdentifiers; }
    juce::AudioProcessorParameter* parameterForId (AAX_CParamID id) const;
    // The product's editor names controls by the product's parameter index, which is not the
    // host's order: the host identifier of such an index (null for none), and the way back.
    const juce::String* hostIdForEditorIndex (int editorIndex) const;
    int editorIndexOf (juce::AudioProcessorParameter* p) const;
    bool isSidechainEnabled() const noexcept { return sidechainEnabled; }
    // Microseconds on a steady clock, by which the processor judges whether audio has stopped; tests
    // hand it a clock of their own (set before audio runs).
    using TimeSource = vantrel::VantrelAudioProcessor::TimeSource;
    void useTimeSource (TimeSource source) noexcept
    {
        if (ownProcessor != nullptr)
            ownProcessor->useTimeSource (source);
    }
    bool isSidechainChangePending() const noexcept { return sidechainChangePending.load(); }
    // The message thread is switching the side-chain bus (the blocks give zeros meanwhile); the
    // pending mark is taken before the switch starts.
    bool isSidechainSwitching() const noexcept { return sidechainSwitching.load(); }

    // The live instances, in creation order (host main thread only).
    static const std::vector<JuceAAX_Processor*>& activeWrappers();
    // Installed as JUCE's query whether a processor runs in AudioSuite.
    static bool audioSuiteQuery (juce::AudioProcessor* p);

private:
    explicit JuceAAX_Processor (ProcessorMaker makeProcessor);

    // Destruction takes the same process-wide lock as creation.
    void deleteSelf() override;
    // Asks the processor for the curve of a host curve type; false without a curve function.
    bool responseCurve (AAX_CTypeID curveType, juce::AudioProcessor::CurveData& out) const;
    void processForHost (float* const* channels, int numChannels, int length, bool bypass);
    void releaseIfPrepared();
    void prepareProcessor (double rate, int blockSize);
    int findParameterIndex (juce::AudioProcessorParameter* p) const;
    void followProcessorValue (std::size_t index);
    // Runs the processor's pending parameter hooks here and now once audio has stopped: hooks hold
    // other parameters to new ranges (a shelf's Q, the attacks under a quality), so the host is
    // told what the processor holds once it has taken every value. While audio flows the blocks
    // run them, a few a block, and the delivery tick follows afterwards.
    void letProcessorTakePendingValues();
    // Whether a hook that may move the limits of other parameters (a priority parameter's) waits,
    // and whether the parameter's own value waits for its hook.
    bool aLimitingHookWaits() const;
    bool ownHookWaits (std::size_t index) const;
    // Hands the host what waits for this parameter (message thread): a touch queued on another
    // thread reaches the host before a release made here.
    bool deliverQueuedHostChangesOf (std::size_t index);
    bool processorTookEveryValue() const;
    // The gesture marks: a touch and its release reach the host on the message thread, whichever
    // thread began or ended the gesture.
    void gestureReachedHost (int index, bool open, bool byEditor = false);
    // The controls chunk is handing its values over (message thread only).
    bool applyingChunk = false;

    const juce::ScopedJuceInitialiser_GUI guiScope;
    std::unique_ptr<juce::AudioProcessor> processor;
    // The processor as the framework's, whose hooks the wrapper hands over; null for another.
    vantrel::VantrelAudioProcessor* ownProcessor = nullptr;
    bool prepared = false;
    juce::MidiBuffer midiBuffer;
    std::vector<float*> channelList;
    // The channels of a piece of a block longer than prepared; sized with channelList.
    std::vector<float*> pieceList;
    // The processor's output channels, for the blocks that must not read the processor.
    std::atomic<int> hostOutputChannels { 0 };
    std::int32_t stateChunkIndex = 1;
    float sampleRate = 44100.0f;
    std::int32_t lastBlockSize = 1024, maximumBlockSize = 1024;
    int preparedChannels = 0;
    bool sidechainInLayout = false, sidechainOptional = false, sidechainEnabled = false;
    // Pending: the host gave or took away the side chain and the switch waits for the message
    // thread. Switching: the message thread is changing the processor's buses, which no block reads.
    std::atomic<bool> sidechainChangePending { false }, sidechainWanted { false }, sidechainSwitching { false };
    std::vector<float> sidechainBuffer;
    vantrel::aax::ChannelMaps channelMaps;

    std::vector<juce::AudioProcessorParameter*> processorParameters;
    std::vector<juce::String> hostIdentifiers;
    // The host parameter of each entry of processorParameters (none for a meter); the base owns them.
    std::vector<AAX_IParameter*> hostParameterObjects;
    juce::HashMap<std::int32_t, juce::AudioProcessorParameter*> parameterByHash { 101 };
    std::unique_ptr<juce::AudioParameterBool> ownedBypassParameter;
    juce::AudioProcessorParameter* bypassParameter = nullptr;
    std::vector<juce::AudioProcessorParameter*> hostMeters;

    struct ChunkBlock
    {
        juce::MemoryBlock bytes;
        bool valid = false;
    };
    PerThreadList<ChunkBlock> perThreadChunkBlock;

    // The host hears of the processor's own changes on the message thread only. Other threads
    // (the audio thread's parameter dispatch) mark them here, per host parameter, with atomics
    // alone (no lock, no allocation, no message posted); a message-thread timer delivers them.
    struct QueuedHostChange
    {
        std::atomic<std::uint32_t> kinds { 0 }; // queued kinds, the bits below
        std::atomic<float> value { 0.0f };
        // The threads handing this parameter a host value right now, one mark each: the
        // processor's notification of that value, on the same thread, is not sent back to the
        // host. Per parameter, with room for a few threads at once, and without a per-thread
        // record that a host's new audio thread would first have to make.
        static constexpr int echoMarks = 4;
        std::atomic<std::thread::id> echoGuard[echoMarks] {};
        // Host values being handed over without a mark (more threads at once than marks).
        std::atomic<int> unmarkedHostValues { 0 };
        // Touches told to the host and not yet released (message thread only): the gesture
        // brings the value, so the host's value is not made to follow the processor's meanwhile.
        int gestureDepth = 0;
        // The last touch came from the message thread: the editor's (message thread only).
        bool gestureByEditor = false;
    };
    // What waits for the host, packed in `kinds`: whatever gestures several threads made, it is
    // told as releases of touches the host already heard, whole gestures (touch, release), then
    // the touches still open, so that each touch comes before its release. The latest value
    // goes into the innermost gesture: after the open touches, or inside a whole gesture, or
    // before the releases.
    enum : std::uint32_t
    {
        queuedSet = 1,
        queuedWholeGesture = 2,
        queuedTouchUnit = 1u << 8,    // touches still open, bits 8-15
        queuedReleaseUnit = 1u << 16, // releases of touches told before, bits 16-23
        queuedCountMask = 0xff,
        // The kinds a thread hands over.
        queuedTouch = 1u << 24,
        queuedRelease = 1u << 25
    };
    bool queueForMessageThread (int index, std::uint32_t kind, float value = 0.0f);
    void timerCallback() override;
    void reportProcessorChange();
    std::unique_ptr<QueuedHostChange[]> queuedHostChanges;
    std::size_t queuedHostChangeSlots = 0;
    std::atomic<bool> hostChangesQueued { false }, processorChangeQueued { false };
    // A block ran, a value was set off the message thread, or a follow waited for a pending
    // dispatch: values may have moved since the host last followed them. The next delivery
    // follows them and clears it.
    std::atomic<bool> processorValuesMoved { false };
};
} // namespace AAXClasses
