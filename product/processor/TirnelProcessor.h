// The product's audio processor, one object per plug-in instance, and the factory through which the
// host wrapper creates it. Construction builds the parameter set with the factory presets, declares
// the buses, runs the framework base (host parameter order on AAX), sets up the learn controller
// and the audio engine at 44100 Hz and installs the snap lists. Teardown stops the learn thread
// before the engine goes, so that no smart operation works on a half-destroyed instance.
//
// Threads: construction, restore, editor creation and destruction on the wrapper's thread; blocks
// on the host's audio thread under the callback lock; the parameter hook on the audio thread or on
// a GUI-side thread holding that lock.
#pragma once

#include "dsp/base/EngineRecords.h"
#include "framework/processor/VantrelAudioProcessor.h"
#include "product/processor/TemplateLearnController.h"
#include "product/processor/ProductData.h"
#include "product/processor/ProductParameterHook.h"

#include <mutex>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel
{
class VantrelTirnelXEAudioProcessor : public VantrelAudioProcessor
{
public:
    // The product's version string lives in the base; the engine starts at this rate.
    static constexpr double kConstructionSampleRate = 44100.0;
    VantrelTirnelXEAudioProcessor();
    ~VantrelTirnelXEAudioProcessor() override;

    //==============================================================================
    // juce::AudioProcessor
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    double getTailLengthSeconds() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    void setStateInformation (const void* data, int sizeInBytes) override;
    juce::int32 getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                const juce::AudioChannelSet& mainOutputLayout,
                                                bool idForAudioSuite) const override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    //==============================================================================
    // Hooks of the processor base.
    void processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed) override;
    void parameterChanged (std::int32_t index) override;
    juce::var getData (int item) override;
    void setData (int command, const juce::var& value) override;
    // Makes the analyser data (at the current rate) the first time something reads the displays,
    // and again for each new rate from then on. Never the audio thread.
    void prepareDisplayData() override;
    void prepareForCommand (int command, const juce::var& value) override;
    bool isComputedFromCapture (int item) const noexcept override;
    bool setDataWithoutLock (int command, const juce::var& value) override;
    bool isCommandForAudioThread (int command, const juce::var& value) override;
    void prepareCapture (std::uint32_t items) override;
    void captureData (std::uint32_t items) override;
    juce::var getCapturedData (int item) override;

    //==============================================================================
    dsp::DspEngine& getEngine() noexcept { return engine; }
    VantrelTemplateLearnController& getLearnController() noexcept { return learnController; }
    // Whether audio passed the active engine's learn tap while learning was on.
    bool hasLearnAudio() const noexcept;
    // The editor keeps it in step with its smart-operations panel; it outlives the editor.
    bool& getSmartPanelOpenFlag() noexcept { return smartPanelOpen; }
    // The parameters as they were when the smart-operations panel opened, which its CANCEL returns
    // to. Kept beside the open flag so that an editor reopened with the panel open keeps the state
    // from before the first preview instead of capturing a preview. Message thread only.
    struct SmartPanelSavedState
    {
        PresetState state;
        bool held = false; // a capture waits for APPLY or CANCEL
    };
    SmartPanelSavedState& getSmartPanelSavedState() noexcept { return smartPanelSavedState; }

    // Written by the block loop and preparation; the data items read them without a lock.
    bool isMainBusMono() const noexcept { return dspState.mainBusMono; }
    bool isSidechainPresent() const noexcept { return dspState.sidechainPresent; }
    bool isHostBypassed() const noexcept { return dspState.hostBypassed; }
    std::int32_t getAnalyzerMode() const noexcept { return dspState.analyzerMode; }

    // A warning for the editor; a newer one replaces one that was not fetched yet.
    void setPendingBannerText (const juce::String& text);
    // The waiting warning, once; empty when there is none.
    juce::String takePendingBannerText();

    // Whether the last preparation ran short of memory: blocks then pass the audio through
    // unprocessed (or, where even the block storage is missing, give silence) until one succeeds.
    bool isShortOfMemory() const noexcept override { return shortOfMemory.load(); }
    // Says once, on the log (standard error) and, with inBanner, in the editor's banner, what could
    // not be made for want of memory; the same thing again is not said again, except with
    // everyTime, for a failure that answers one action of the user's (a learning, an operation).
    // False when it could not be said (memory again).
    bool reportShortOfMemory (const juce::String& what, bool inBanner = true, bool everyTime = false);
    // reportShortOfMemory of a literal, where memory ran short: when even the text cannot be made,
    // the literal is kept for sayUnsaidShortOfMemory. The failure is noted with the operation that
    // failed, whose next success takes its banner down.
    void sayShortOfMemory (const char* what, bool everyTime = false, FailedOperation operation = FailedOperation::none) noexcept;
    // Says a shortage that the learn thread could not (it had no memory to make the text): the
    // editor calls this on the message thread before it fetches the banner.
    void sayUnsaidShortOfMemory();
    // Whether the failure a banner says still stands: false once the operation it was said with has
    // succeeded since (or the user has started it again). A text said with no operation stands
    // until its banner is closed. Message thread.
    bool doesFailureStand (const juce::String& bannerText) const;
    static constexpr const char* kShortOfMemoryToPrepareText =
        "Not enough memory to prepare the processing: the audio passes through unprocessed.";
    static constexpr const char* kNoAnalyserMemoryText =
        "Not enough memory for the analyser: the spectrum and learning are off.";
    // Why the last createEditor made no editor (a literal), or null when it made one.
    const char* whyNoEditor() const noexcept { return editorRefusal.load(); }

    // The host order the constructor hands the base for the wrapper type announced on this thread.
    static std::vector<std::int32_t> hostParameterOrderFor (juce::AudioProcessor::WrapperType wrapper);

protected:
    // "Input" stereo, "Output" stereo and "Sidechain" mono (input bus 1), all enabled.
    static BusesProperties productBuses();

private:
    // What the base constructor takes, gathered in a fixed order before it runs.
    struct ConstructionInputs
    {
        std::unique_ptr<ParamManager> parameters;
        BusesProperties buses;
        std::vector<std::int32_t> hostOrder;
        static ConstructionInputs gather();
    };
    explicit VantrelTirnelXEAudioProcessor (ConstructionInputs inputs);

    // What the parameter hook, the block loop and the data items work on.
    ProductHookContext hookContext() noexcept { return { *this, engine, dspState }; }

    VantrelTemplateLearnController learnController;
    bool smartPanelOpen = false; // message thread only
    SmartPanelSavedState smartPanelSavedState;
    dsp::DspEngine engine;
    ProductDspState dspState;
    DisplayCapture displayCapture; // the clients' (DataInterface)
    std::atomic<std::size_t> monoLearnBins { 0 }, learnBins { 0 }; // the learn accumulators of the analyser data made
    juce::CriticalSection bannerLock;
    juce::String pendingBannerText; // under bannerLock
    std::mutex analysisPreparation;
    bool analysisWanted = false;       // under analysisPreparation
    double analysisOfferedRate = 0.0;  // under analysisPreparation
    std::atomic<bool> shortOfMemory { false };
    std::atomic<bool> analysisShortOfMemory { false }; // the analyser's data for this rate could not be made
    std::atomic<unsigned> analysisShortages { 0 };      // how many times it could not
    // Under bannerLock: what was said already. Its room is made with the processor, while memory is
    // there: added to where memory had run out, JUCE's array wrote through the null block it got.
    static constexpr int kMemoryReportRoom = 32;
    juce::StringArray memoryReports;
    bool memoryReportRoom = false;
    std::atomic<const char*> editorRefusal { nullptr };
    std::atomic<const char*> unsaidMemoryReport { nullptr }; // a literal kept without allocating
    // The failures said so far, each with its operation (literals; noted without allocating, from
    // any thread). Past its room a failure is said with no operation: its banner stands until closed.
    struct FailureRecord
    {
        std::atomic<const char*> text { nullptr };
        std::atomic<FailedOperation> operation { FailedOperation::none };
    };
    std::array<FailureRecord, 16> failureRecords;
    void noteFailure (const char* what, FailedOperation operation) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantrelTirnelXEAudioProcessor)
};

// The wrapper type JUCE announced on this thread for the next processor to be created, as the host
// environment reports it.
juce::AudioProcessor::WrapperType announcedWrapperType();
} // namespace vantrel

// The plug-in factory: the caller owns the processor and deletes it through its virtual destructor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
