// The product's block loop.
#include "product/processor/ProductBlockLoop.h"

#include "dsp/engine/ChannelEngine.h"
#include "dsp/engine/StereoEngine.h"
#include "product/processor/ProductAnalysis.h"

#include <algorithm>
#include <cmath>

namespace vantrel
{
namespace
{
// Analyser mode "Display: Hidden": the display is off, so nothing is analysed.
constexpr std::int32_t kDisplayHidden = 4;

// Flags every parameter whether or not its value moved, because a change of main layout concerns
// settings that were not touched themselves.
void markAllForDispatch (VantrelAudioProcessor& processor) noexcept
{
    auto& state = processor.getStateManager();
    for (std::int32_t i = 0; i < state.getNumParameters(); ++i)
        state.getParameter (i).setChangedBits (ParameterChangedBits::dspUpdate);
}

void setMainBusMono (ProductHookContext& c, bool mono) noexcept
{
    // The block loop calls this on every block, so without this return all parameters would be
    // flagged again each time.
    if (c.state.mainBusMono == mono)
        return;
    c.state.mainBusMono = mono;
    markAllForDispatch (c.processor);
}

bool hasSidechainBus (const juce::AudioProcessor& processor) noexcept
{
    // A second input bus that is present but disabled has 0 channels and counts as no sidechain.
    return processor.getBusCount (true) == 2 && processor.getChannelCountOfBus (true, 1) >= 1;
}

// Frames of a two-lane block from a bus view at position p: channel 0 and 1, or channel 0 twice.
void fillStereoBlock (dsp::AudioBlock2& block, const juce::AudioBuffer<double>& view, int p, int n) noexcept
{
    // The whole block is zeroed first because n can be short or even 0 when a sidechain ends
    // early; the frames past n then hold silence, not the previous sub-block.
    std::fill (std::begin (block.samples), std::end (block.samples), dsp::Lanes2 {});
    const double* left = view.getReadPointer (0, p);
    const double* right = view.getNumChannels() >= 2 ? view.getReadPointer (1, p) : left;
    for (int i = 0; i < n; ++i)
        block.samples[i] = dsp::Lanes2 { left[i], right[i] };
    block.count = n;
    dsp::guardStereoBlock (block);
}

void fillMonoBlock (dsp::AudioBlock& block, const juce::AudioBuffer<double>& view, int p, int n) noexcept
{
    const double* in = view.getReadPointer (0, p);
    std::copy (in, in + n, block.samples);
    block.count = n;
    // The same guard as the stereo road: a non-finite or huge sample must not reach a filter.
    dsp::guardAudioBlock (block);
}

// Length of each half of the duck at a hard switch.
constexpr double kDeclickSeconds = 0.01;

// The duck of SwitchDeclick over one sub-block of output (right may be null for a mono bus).
void declick (ProductHookContext& c, double* left, double* right, int n) noexcept
{
    auto& d = c.state.declick;
    if (d.requested)
    {
        d.requested = false;
        // At 48 kHz this is 480 samples. The floor of 1 keeps both lengths usable as divisors
        // below.
        const auto fade = std::max (1, (int) std::lround (kDeclickSeconds * c.processor.getCurrentSampleRate()));
        // The old road's output fades out over at least the time the change needs to reach the output.
        d.outLength = d.outRemaining = std::max (fade, (int) engineLatency (c.engine));
        d.inLength = d.inRemaining = fade;
        // Taken from the samples last written, after weighting, so a request that arrives during a
        // running duck starts from the level already reached and does not jump.
        d.held = d.last;
    }
    d.running = true;
    double* channels[2] = { left, right };
    for (int i = 0; i < n; ++i)
    {
        double weight = 1.0;
        bool fadingOut = false;
        if (d.outRemaining > 0)
        {
            // With outLength 480 the weight runs from 479/480 down to exactly 0, where the fade-in
            // takes over.
            weight = (double) (d.outRemaining - 1) / (double) d.outLength;
            fadingOut = true;
            --d.outRemaining;
        }
        else if (d.inRemaining > 0)
        {
            // With inLength 480 the weight climbs from 1/480 to 480/480, so the last faded sample
            // is already at full level.
            weight = (double) (d.inLength - d.inRemaining + 1) / (double) d.inLength;
            --d.inRemaining;
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            if (channels[ch] == nullptr)
                continue;
            double& y = channels[ch][i];
            // While fading out, the engine's fresh output is discarded and the held sample decays
            // in its place; only the fade-in lets the new output through.
            if (fadingOut)
                y = d.held[(size_t) ch] * weight;
            else if (weight != 1.0)
                y *= weight;
            // Recorded outside a duck as well, since the next request needs the level at which the
            // output stood.
            d.last[(size_t) ch] = y;
        }
    }
}

// The bus views share the host buffer's memory, so each sub-block copies its input and sidechain
// frames into local blocks before any output is written over them.
void stereoRoad (ProductHookContext& c, const juce::AudioBuffer<double>& input, const juce::AudioBuffer<double>* sidechain,
                 juce::AudioBuffer<double>& output, std::int32_t tap)
{
    const int samples = input.getNumSamples();
    dsp::AudioBlock2 main;
    dsp::AudioBlock2 side;
    for (int p = 0; p < samples; p += kEngineSubBlock)
    {
        const int n = std::min (kEngineSubBlock, samples - p);
        fillStereoBlock (main, input, p, n);
        // Without a sidechain bus the main signal serves as its own sidechain.
        const dsp::AudioBlock2* sc = &main;
        if (sidechain != nullptr)
        {
            // The count is cut to what the sidechain still holds: with 10 frames left it is 10,
            // and past its end 0.
            fillStereoBlock (side, *sidechain, p, std::max (0, std::min (kEngineSubBlock, sidechain->getNumSamples() - p)));
            sc = &side;
        }

        dsp::processStereoBlock (c.engine, main, *sc, c.state.hostBypassed, tap);

        double* left = output.getWritePointer (0, p);
        double* right = output.getNumChannels() >= 2 ? output.getWritePointer (1, p) : nullptr;
        for (int i = 0; i < n; ++i)
        {
            left[i] = main.samples[i].left;
            if (right != nullptr)
                right[i] = main.samples[i].right;
        }
        declick (c, left, right, n);
        // This sub-block is already written, so a change applied here is heard from the next one
        // at the earliest.
        c.processor.dispatchParameterChangesOnAudioThread (n);
    }
}

void monoRoad (ProductHookContext& c, const juce::AudioBuffer<double>& input, const juce::AudioBuffer<double>* sidechain,
               juce::AudioBuffer<double>& output, std::int32_t tap)
{
    const int samples = input.getNumSamples();
    dsp::AudioBlock main;
    dsp::AudioBlock side;
    for (int p = 0; p < samples; p += kEngineSubBlock)
    {
        const int n = std::min (kEngineSubBlock, samples - p);
        fillMonoBlock (main, input, p, n);
        const dsp::AudioBlock* sc = &main;
        if (sidechain != nullptr)
        {
            // Only channel 0 is read, so the right channel of a stereo sidechain has no effect on
            // a mono main bus.
            fillMonoBlock (side, *sidechain, p, std::max (0, std::min (kEngineSubBlock, sidechain->getNumSamples() - p)));
            sc = &side;
        }

        dsp::processChannelBlock (c.engine, main, *sc, c.state.hostBypassed, tap, c.engine.externalSidechain);

        std::copy (main.samples, main.samples + main.count, output.getWritePointer (0, p));
        declick (c, output.getWritePointer (0, p), nullptr, n);
        c.processor.dispatchParameterChangesOnAudioThread (n);
    }
}
} // namespace

std::int32_t analyzerTapFor (bool editorOpen, std::int32_t analyzerMode) noexcept
{
    if (! editorOpen || analyzerMode == kDisplayHidden)
        return dsp::analyzerOff;
    // The mode number doubles as the tap number: mode 2 gives tap 2.
    return analyzerMode;
}

void updateBusFlags (ProductHookContext& c)
{
    // Any layout other than mono clears the flag, including ones the block loop does not process.
    setMainBusMono (c, c.processor.getChannelLayoutOfBus (true, 0) == juce::AudioChannelSet::mono());
    c.state.sidechainPresent = hasSidechainBus (c.processor);
}

void processProductBlock (ProductHookContext& c, juce::AudioBuffer<double>& buffer, bool bypassed)
{
    const juce::ScopedNoDenormals noDenormals;
    auto& processor = c.processor;

    c.state.hostBypassed = bypassed;
    adoptAnalysisData (c);
    // Runs before analyzerMode is read below, so a mode change applied here already counts for
    // this block's tap.
    processor.dispatchParameterChanges();

    const std::int32_t tap = analyzerTapFor (processor.isEditorOpen(), c.state.analyzerMode);
    const bool displaysRead = processor.areDisplaysRead() || processor.hasPeer();
    c.engine.stereo.core.bank.displaysRead = displaysRead;
    c.engine.mono.core.bank.displaysRead = displaysRead;

    c.state.sidechainPresent = hasSidechainBus (processor);
    const auto input = processor.getBusBuffer (buffer, true, 0);
    auto output = processor.getBusBuffer (buffer, false, 0);
    // Declared outside the branch because sidechain points at it until the road has finished.
    juce::AudioBuffer<double> sidechainView;
    const juce::AudioBuffer<double>* sidechain = nullptr;
    if (c.state.sidechainPresent)
    {
        sidechainView = processor.getBusBuffer (buffer, true, 1);
        sidechain = &sidechainView;
    }
    // Both roads take channel 0 of each view without checking, so a bus with no channels must stop
    // here; the buffer stays as it came.
    if (input.getNumChannels() < 1 || output.getNumChannels() < 1)
        return;

    const auto layout = processor.getChannelLayoutOfBus (true, 0);
    if (layout == juce::AudioChannelSet::mono())
    {
        // The dispatch above has already run, so parameters flagged by a layout change wait for
        // the dispatch after the road's first sub-block.
        setMainBusMono (c, true);
        monoRoad (c, input, sidechain, output, tap);
    }
    else if (layout == juce::AudioChannelSet::stereo())
    {
        setMainBusMono (c, false);
        if (sidechain != nullptr)
        {
            const auto scLayout = processor.getChannelLayoutOfBus (true, 1);
            // Other sidechain layouts leave the buffer unprocessed. A mono one is accepted because
            // fillStereoBlock feeds its channel to both lanes.
            if (scLayout != juce::AudioChannelSet::mono() && scLayout != juce::AudioChannelSet::stereo())
                return;
        }
        stereoRoad (c, input, sidechain, output, tap);
    }
}
} // namespace vantrel
