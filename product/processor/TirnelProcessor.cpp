// Factory, construction, teardown and the host-facing operations of the product processor. The
// block loop, the parameter hook, the data items and the quality switch build on the members
// set up here.
#include "product/processor/TirnelProcessor.h"

#include "dsp/engine/DspEngine.h"
#include "dsp/engine/EnginePreparation.h"
#include "framework/processor/HostEnvironment.h"
#include "product/processor/BusLayouts.h"
#include "product/processor/PluginIdentifiers.h"
#include "product/processor/ProductAnalysis.h"
#include "product/processor/ProductBlockLoop.h"
#include "product/processor/ProductData.h"
#include "product/processor/ProductDataIds.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/ProductSnapLists.h"
#include "product/processor/ProductStateRestore.h"
#include "product/processor/QualityMode.h"

namespace vantrel
{
namespace
{
// A processor without buses that exists only to read the wrapper type JUCE announced on this thread:
// JUCE hands that announcement to nothing but the juce::AudioProcessor constructor, and the host
// order it decides must be known before the base is built.
class WrapperTypeProbe final : public juce::AudioProcessor
{
public:
    WrapperTypeProbe() : juce::AudioProcessor (BusesProperties()) {}
    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

juce::AudioProcessor::WrapperType announcedWrapperType()
{
    const WrapperTypeProbe probe;
    return hostEnvironment().getWrapperType (probe);
}

//==============================================================================
VantrelTirnelXEAudioProcessor::ConstructionInputs VantrelTirnelXEAudioProcessor::ConstructionInputs::gather()
{
    ConstructionInputs inputs;
    inputs.parameters = createParameters(); // "Default" already applied
    inputs.buses = productBuses();
    inputs.hostOrder = hostParameterOrderFor (announcedWrapperType());
    return inputs;
}

std::vector<std::int32_t> VantrelTirnelXEAudioProcessor::hostParameterOrderFor (juce::AudioProcessor::WrapperType wrapper)
{
    if (wrapper == juce::AudioProcessor::wrapperType_AAX)
        return { aaxParameterOrder.begin(), aaxParameterOrder.end() };
    return {};
}

VantrelTirnelXEAudioProcessor::VantrelTirnelXEAudioProcessor()
    : VantrelTirnelXEAudioProcessor (ConstructionInputs::gather())
{
}

VantrelTirnelXEAudioProcessor::VantrelTirnelXEAudioProcessor (ConstructionInputs inputs)
    : VantrelAudioProcessor (inputs.buses, std::move (inputs.parameters), inputs.hostOrder),
      learnController (
          this,
          [] (VantrelAudioProcessor& p) {
              const auto* product = dynamic_cast<const VantrelTirnelXEAudioProcessor*> (&p);
              return product != nullptr && product->hasLearnAudio();
          },
          { [this] { return shortOfMemory.load() || analysisShortOfMemory.load(); },
            [this] { return analysisShortages.load(); },
            [this] (const char* what, FailedOperation operation) { sayShortOfMemory (what, true, operation); } })
{
    // The members up to here are built: the learn controller (its thread not started), the
    // smart-panel flag, the bus flags and analyser mode at their values before any block.
    dsp::constructDspEngine (engine);
    memoryReports.ensureStorageAllocated (kMemoryReportRoom);
    memoryReportRoom = memoryReports.strings.getRawDataPointer() != nullptr;
    installSnapLists (getStateManager());
    auto context = hookContext();
    prepareBandQSnapLists (context);
    syncLinkBookkeeping (context);
    dsp::setEngineSampleRate (engine, getCurrentSampleRate());
}

VantrelTirnelXEAudioProcessor::~VantrelTirnelXEAudioProcessor()
{
    {
        // Other instances' learn controllers reach this one through the registry (its data items
        // and learn flag): it leaves before anything they read goes. The base's removal then finds
        // it gone.
        const juce::ScopedLock lock (instanceRegistryLock());
        instanceRegistry().erase (this);
    }
    // A smart operation works on the parameters and on copies of engine state: let it finish
    // before anything it might touch goes away.
    learnController.stopLearnThread();
    {
        const juce::ScopedLock lock (bannerLock);
        pendingBannerText = {};
    }
    auto context = hookContext();
    freeAnalysisData (context);
    dsp::destroyDspEngine (engine);
    // The learn controller (and a file analysis it still owns), then the base (state manager, registry entry) follow as members.
}

bool VantrelTirnelXEAudioProcessor::hasLearnAudio() const noexcept
{
    const auto& e = engine;
    return dsp::monoEngineActive (e) ? e.mono.learnFed.load() : e.stereo.learnFed.load();
}

// createEditor is defined with the product editor (product/editor/TirnelEditorFactory.cpp).

bool VantrelTirnelXEAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return isProductBusesLayoutSupported (layout);
}

juce::int32 VantrelTirnelXEAudioProcessor::getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                                           const juce::AudioChannelSet& mainOutputLayout,
                                                                           bool idForAudioSuite) const
{
    return legacyAaxPluginId (mainInputLayout.size(), mainOutputLayout.size(), idForAudioSuite);
}

void VantrelTirnelXEAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    VantrelAudioProcessor::setStateInformation (data, sizeInBytes);

    if (hostEnvironment().getWrapperType (*this) != juce::AudioProcessor::wrapperType_AAX)
        return;

    // A refused state changes no value, so the choice scales stay; the setting in force is checked
    // and recorded all the same.
    if (wasLastStateAccepted())
        applyLegacyChoiceScales (getStateManager(), predatesCurrentChoices (getVersionText()));
    if (recordSteppedAutomationSetting (getStateParamElement(), aaxSteppedForceOldBehavior.load()))
        setPendingBannerText (ProductStateRestore::incompatibleAutomationBanner);
}

void VantrelTirnelXEAudioProcessor::setPendingBannerText (const juce::String& text)
{
    const juce::ScopedLock lock (bannerLock);
    pendingBannerText = text;
}

juce::String VantrelTirnelXEAudioProcessor::takePendingBannerText()
{
    const juce::ScopedLock lock (bannerLock);
    juce::String text;
    std::swap (text, pendingBannerText);
    return text;
}

//==============================================================================
void VantrelTirnelXEAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A preparation that runs short of memory leaves the engine half made: blocks then leave it
    // alone until a later preparation succeeds.
    shortOfMemory = true;
    try
    {
        VantrelAudioProcessor::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
        bool wanted = hasPeer(); // a peer reads the displays from its first block on
        {
            const std::lock_guard<std::mutex> lock (analysisPreparation);
            wanted = wanted || analysisWanted;
        }
        // Data that exists is remade for a new rate; the first block takes it in.
        if (wanted)
            prepareDisplayData();
        auto context = hookContext();
        prepareProduct (context, getCurrentSampleRate());
    }
    catch (const std::bad_alloc&)
    {
        sayShortOfMemory (kShortOfMemoryToPrepareText, false, FailedOperation::preparation);
        return;
    }
    shortOfMemory = false;
}

void VantrelTirnelXEAudioProcessor::prepareDisplayData()
{
    const std::lock_guard<std::mutex> lock (analysisPreparation);
    analysisWanted = true;
    const double rate = dsp::sanitisedEngineSampleRate (getCurrentSampleRate());
    if (analysisOfferedRate == rate)
        return;
    try
    {
        auto data = makeAnalysisData (rate);
        monoLearnBins = data->mono->learnAccumulator.size();
        learnBins = data->stereo->learnAccumulator.size();
        offerAnalysisData (dspState, std::move (data));
    }
    catch (const std::bad_alloc&)
    {
        // The displays go without the analyser; a later reader tries again.
        analysisShortOfMemory = true;
        analysisShortages.fetch_add (1);
        sayShortOfMemory (kNoAnalyserMemoryText, false, FailedOperation::analyser);
        return;
    }
    analysisShortOfMemory = false;
    analysisOfferedRate = rate;
}

bool VantrelTirnelXEAudioProcessor::reportShortOfMemory (const juce::String& what, bool inBanner, bool everyTime)
{
    try // the saying allocates too, and it runs where memory ran out
    {
        {
            const juce::ScopedLock lock (bannerLock);
            if (! everyTime)
            {
                if (memoryReports.contains (what))
                    return true;
                if (memoryReportRoom && memoryReports.size() < kMemoryReportRoom) // past it: said every time
                    memoryReports.add (what);
            }
            if (inBanner)
                pendingBannerText = what;
        }
        juce::Logger::writeToLog (getName() + ": " + what);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

void VantrelTirnelXEAudioProcessor::noteFailure (const char* what, FailedOperation operation) noexcept
{
    for (auto& record : failureRecords)
    {
        // A slot is claimed by its text; a reader that finds the text before its operation takes the
        // failure as standing, which the next tick corrects.
        const char* found = nullptr;
        if (record.text.compare_exchange_strong (found, what) || found == what)
        {
            record.operation = operation;
            return;
        }
    }
}

void VantrelTirnelXEAudioProcessor::sayShortOfMemory (const char* what, bool everyTime, FailedOperation operation) noexcept
{
    if (operation != FailedOperation::none)
        noteFailure (what, operation);
    bool said = false;
    try // the text is made where memory ran short
    {
        said = reportShortOfMemory (what, true, everyTime);
    }
    catch (const std::bad_alloc&)
    {
    }
    // Kept as it is, to be said from the message thread.
    if (! said)
        unsaidMemoryReport = what;
}

void VantrelTirnelXEAudioProcessor::sayUnsaidShortOfMemory()
{
    const char* what = unsaidMemoryReport.exchange (nullptr);
    if (what == nullptr)
        return;
    bool said = false;
    try
    {
        said = reportShortOfMemory (what, true, true);
    }
    catch (const std::bad_alloc&)
    {
    }
    if (! said)
    {
        const char* none = nullptr;
        unsaidMemoryReport.compare_exchange_strong (none, what); // the next look tries again
    }
}

bool VantrelTirnelXEAudioProcessor::doesFailureStand (const juce::String& bannerText) const
{
    auto operation = FailedOperation::none;
    for (const auto& record : failureRecords)
        if (const char* text = record.text.load(); text != nullptr && bannerText == text)
        {
            operation = record.operation.load();
            break;
        }
    switch (operation)
    {
        case FailedOperation::preparation:
            return shortOfMemory.load();
        case FailedOperation::analyser:
            return analysisShortOfMemory.load();
        case FailedOperation::learning:
            return learnController.getLearningFailure().isNotEmpty(); // a new learning clears it
        case FailedOperation::smartOperation:
            // A retry that is still running leaves the banner up until it ends; one that succeeded
            // leaves no failure behind.
            return learnController.busy.load() != 0 || learnController.getLastOperationFailure() != nullptr;
        case FailedOperation::none:
            break;
    }
    return true;
}

void VantrelTirnelXEAudioProcessor::prepareForCommand (int command, const juce::var& value)
{
    // Learning reads the analyser: its data is made here, before the command takes the processing lock.
    if (command == ProductCommandId::ResetAnalyzer || (command == ProductCommandId::Learning && (bool) value))
        prepareDisplayData();
    auto context = hookContext();
    prepareGridCommand (context, displayCapture, command, value);
}

bool VantrelTirnelXEAudioProcessor::setDataWithoutLock (int command, const juce::var&)
{
    return refreshCurvesWithoutLock (engine, command);
}

bool VantrelTirnelXEAudioProcessor::isCommandForAudioThread (int command, const juce::var& value)
{
    return isAudioThreadCommand (command, value);
}

bool VantrelTirnelXEAudioProcessor::isComputedFromCapture (int item) const noexcept
{
    return isCapturedItem (item);
}

void VantrelTirnelXEAudioProcessor::prepareCapture (std::uint32_t items)
{
    // A std::bad_alloc reaches the reader (the learn controller says it).
    const bool learned = (items & (std::uint32_t (1) << ProductDataId::LearnSpectrum)) != 0;
    prepareDisplayCapture (displayCapture, learned ? monoLearnBins.load() : 0, learned ? learnBins.load() : 0);
}

void VantrelTirnelXEAudioProcessor::captureData (std::uint32_t items)
{
    displayCapture.items = 0;
    if (shortOfMemory.load())
        return; // nothing to read from a half-made engine
    auto context = hookContext();
    captureDisplayData (context, displayCapture, items);
}

juce::var VantrelTirnelXEAudioProcessor::getCapturedData (int item)
{
    return capturedDisplayData (displayCapture, item);
}

double VantrelTirnelXEAudioProcessor::getTailLengthSeconds() const
{
    return tailLengthSeconds (engine, getCurrentSampleRate());
}

void VantrelTirnelXEAudioProcessor::processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&, bool bypassed)
{
    if (shortOfMemory.load())
        return; // the block holds the input: it passes through
    auto context = hookContext();
    processProductBlock (context, buffer, bypassed);
}

void VantrelTirnelXEAudioProcessor::parameterChanged (std::int32_t index)
{
    auto context = hookContext();
    productParameterChanged (context, index);
}

juce::var VantrelTirnelXEAudioProcessor::getData (int item)
{
    if (item == ProductDataId::PendingBanner)
    {
        // Warnings of the state restore come first; the hook's own follow on the next request.
        // This may run on the audio thread: never wait for the lock, the editor asks again.
        const juce::ScopedTryLock lock (bannerLock);
        if (! lock.isLocked())
            return {};
        if (pendingBannerText.isNotEmpty())
        {
            juce::String text;
            std::swap (text, pendingBannerText);
            return text;
        }
    }
    if (shortOfMemory.load())
        return {}; // nothing to read from a half-made engine
    auto context = hookContext();
    return getProductData (context, item);
}

void VantrelTirnelXEAudioProcessor::setData (int command, const juce::var& value)
{
    auto context = hookContext();
    setProductData (context, command, value);
}
} // namespace vantrel

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vantrel::VantrelTirnelXEAudioProcessor();
}
