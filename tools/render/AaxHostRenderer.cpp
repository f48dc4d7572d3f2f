// Rendering through the stand-in AAX host.
#include "tools/render/AaxHostRenderer.h"

#include "framework/processor/VantrelAudioProcessorParameter.h"
#include "product/processor/TirnelProcessor.h"
#include "tools/aaxhost/HostedInstance.h"
#include "tools/render/OfflineRenderer.h"

#include <cstdlib>

namespace vantrel::render
{
namespace
{
constexpr AAX_EStemFormat monoStemFormat = 0x00000001;
constexpr AAX_EStemFormat stereoStemFormat = 0x00010002;
constexpr AAX_CTypeID juceChunk = fourCharCode ("juce");
constexpr AAX_CTypeID enterOffline = fourCharCode ("AXof");
constexpr AAX_CTypeID sideChainConnected = fourCharCode ("AXsc");

juce::Result renderThroughAax (const std::string& pluginPath, juce::AudioProcessor& configured, const BusSetup& buses,
                               SignalSource& main, SignalSource* sidechain, SignalSink& sink,
                               const RenderSettings& settings, RenderReport& report)
{
    if (settings.blockSize < 1)
        return juce::Result::fail ("the block size must be at least 1");
    if (buses.mainChannels < 1 || buses.mainChannels > 2 || main.getNumChannels() != buses.mainChannels)
        return juce::Result::fail ("the AAX host takes mono or stereo only");

    std::string error;
    auto plugin = aaxhost::LoadedPlugin::load (pluginPath, error);
    // A signal interrupts the loader's reads ("Interrupted system call"): a load that fails after a
    // stop failed because of it, and ends as the stop asks.
    if (plugin == nullptr && stopRequested (settings, report))
        return juce::Result::fail ("stopped by signal " + juce::String (report.stoppedBySignal));
    if (plugin == nullptr)
        return juce::Result::fail ("the AAX plug-in " + juce::String (pluginPath) + " could not be loaded: " + error);

    aaxhost::InstanceConfig config;
    config.sampleRate = float (main.getSampleRate());
    config.recordAutomation = false;
    config.inputStemFormat = config.outputStemFormat = buses.mainChannels == 1 ? monoStemFormat : stereoStemFormat;
    // The settings the options made travel as the state chunk, given before the instance is
    // prepared, as the direct road sets them before preparing.
    juce::MemoryBlock state;
    configured.getStateInformation (state);
    const auto* stateBytes = static_cast<const std::uint8_t*> (state.getData());
    aaxhost::HostedInstance::EarlySetup early;
    early.notifications.push_back (enterOffline);
    early.chunks.push_back (aaxhost::makeChunkRecord (juceChunk, std::vector<std::uint8_t> (stateBytes, stateBytes + state.getSize())));
    auto instance = aaxhost::HostedInstance::create (*plugin, config, error, early);
    if (instance == nullptr)
        return juce::Result::fail ("the AAX host could not insert the plug-in: " + juce::String (error));

    if (! instance->prepared())
        return juce::Result::fail ("the AAX instance did not prepare its processing: the plug-in ran short of memory");

    const bool withSidechain = sidechain != nullptr && buses.sidechainChannels > 0 && instance->takesSideChain();
    if (withSidechain)
        instance->notify (sideChainConnected);
    // The direct road gives a stereo sidechain to the processor's stereo sidechain bus as it is.
    if (withSidechain && sidechain->getNumChannels() == 2 && buses.sidechainChannels == 2)
        report.warning = "the AAX host's side chain is mono: the sidechain's two channels were mixed to one, where "
                         "the direct road keeps them apart";

    const int block = settings.blockSize;
    const int channels = buses.mainChannels;
    juce::AudioBuffer<float> in (channels, block), out (channels, block), written (channels, block);
    juce::AudioBuffer<float> sidechainIn (sidechain != nullptr ? sidechain->getNumChannels() : 0, block);
    std::vector<float> sidechainMono (size_t (block), 0.0f);

    report.latencySamples = instance->latency();
    const juce::int64 skip = settings.compensateLatency ? juce::jmax (0, report.latencySamples) : 0;
    const juce::int64 length = main.getLengthInSamples();
    const juce::int64 total = length + skip;
    juce::int64 lastProgressStep = -1;

    // The host's id of each of the processor's parameters, as the wrapper registers them: the
    // bypass under the master bypass id, the others under their index in the AAX instance's own
    // parameter order, which is not the order the processor here lists them in.
    const auto aaxOrder = VantrelTirnelXEAudioProcessor::hostParameterOrderFor (juce::AudioProcessor::wrapperType_AAX);
    std::vector<int> aaxPosition (aaxOrder.size(), -1);
    for (std::size_t h = 0; h < aaxOrder.size(); ++h)
        if (aaxOrder[h] >= 0 && std::size_t (aaxOrder[h]) < aaxPosition.size())
            aaxPosition[std::size_t (aaxOrder[h])] = int (h);
    const auto& parameters = configured.getParameters();
    std::vector<std::string> hostIds;
    for (int i = 0; i < parameters.size(); ++i)
    {
        int position = i;
        if (const auto* adapter = dynamic_cast<const VantrelAudioProcessorParameter*> (parameters[i]))
            if (const auto p = std::size_t (adapter->getProductParameterIndex()); p < aaxPosition.size() && aaxPosition[p] >= 0)
                position = aaxPosition[p];
        hostIds.push_back (parameters[i] == configured.getBypassParameter() ? std::string ("MasterBypassID") : std::to_string (position));
    }
    std::size_t nextChange = 0;

    for (juce::int64 position = 0; position < total;)
    {
        if (stopRequested (settings, report))
            return juce::Result::fail ("stopped by signal " + juce::String (report.stoppedBySignal));
        juce::String refused;
        applyAutomation (settings, position, nextChange, [&] (const AutomationPoint& change) {
            // A gesture as a control surface makes it: touch, set, release.
            const auto& id = hostIds[(std::size_t) change.parameterIndex];
            if (const auto result = instance->session().gesture (id, change.position); result != AAX_SUCCESS && refused.isEmpty())
                refused = "the AAX instance refused the automation of parameter " + juce::String (id) + " (error "
                          + juce::String (result) + ")";
        });
        if (refused.isNotEmpty())
            return juce::Result::fail (refused);
        const int n = (int) juce::jmin<juce::int64> (block, total - position);
        in.clear();
        if (! main.read (in, 0, position, n))
            return juce::Result::fail ("reading the input failed at sample " + juce::String (position));
        countGuardedInput (in, in.getNumChannels(), n, report);
        const float* sc = nullptr;
        if (withSidechain)
        {
            if (! sidechain->read (sidechainIn, 0, position, n))
                return juce::Result::fail ("reading the sidechain failed at sample " + juce::String (position));
            // The host's side chain is mono: a stereo one is mixed down as the direct road mixes one
            // into a mono sidechain bus.
            for (int i = 0; i < n; ++i)
                sidechainMono[size_t (i)] = sidechainIn.getNumChannels() == 2
                                                ? 0.5f * (sidechainIn.getSample (0, i) + sidechainIn.getSample (1, i))
                                                : sidechainIn.getSample (0, i);
            sc = sidechainMono.data();
        }
        instance->process (in.getArrayOfReadPointers(), out.getArrayOfWritePointers(), n, sc);

        if (const auto result = writeProcessedBlock (out, channels, n, position, skip, written, sink, report);
            result.failed())
            return result;
        position += n;
        reportProgress (settings, position, total, lastProgressStep);
    }
    report.latencyAtEnd = instance->latency();
    return juce::Result::ok();
}
} // namespace

std::string defaultAaxPluginPath()
{
    if (const char* path = std::getenv ("TIRNEL_AAX_PLUGIN"); path != nullptr && *path != 0)
        return path;
    return TIRNEL_AAX_PLUGIN_PATH;
}

Renderer makeAaxRenderer (const std::string& pluginPath)
{
    return [pluginPath] (juce::AudioProcessor& configured, const BusSetup& buses, SignalSource& main, SignalSource* sidechain,
                         SignalSink& sink, const RenderSettings& settings, RenderReport& report) {
        return renderThroughAax (pluginPath, configured, buses, main, sidechain, sink, settings, report);
    };
}

RendererLookup standardRenderHosts()
{
    return [] (const juce::String& host) { return host == "aax" ? makeAaxRenderer (defaultAaxPluginPath()) : Renderer(); };
}
} // namespace vantrel::render
