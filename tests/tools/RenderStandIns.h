// Small processors the render host's tests load in place of the product: a plain JUCE processor
// (gain and a delay it reports as latency, two programs) and one built on the framework's
// processor base with the test parameter set, serving a response curve through DataInterface.
#pragma once

#include "framework/processor/VantrelAudioProcessor.h"
#include "tests/support/TestProduct.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <vector>

namespace vantrel::test
{
// Delays every main channel by `delay` samples and applies a gain; adds the sidechain's first
// channel into the output when one is connected, so the sidechain's road is visible.
template <typename Sample>
void delayAndGain (juce::AudioBuffer<Sample>& buffer, int mainChannels, int sidechainChannel,
                   std::vector<std::vector<double>>& lines, size_t& index, double gain)
{
    const size_t length = lines.empty() ? 0 : lines[0].size();
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double side = sidechainChannel >= 0 ? (double) buffer.getSample (sidechainChannel, i) : 0.0;
        for (int ch = 0; ch < mainChannels; ++ch)
        {
            const double in = (double) buffer.getSample (ch, i);
            double out = in;
            if (length > 0)
            {
                out = lines[(size_t) ch][index];
                lines[(size_t) ch][index] = in;
            }
            buffer.setSample (ch, i, (Sample) (gain * out + side));
        }
        if (length > 0)
            index = (index + 1) % length;
    }
}

class GainDelayStandIn final : public juce::AudioProcessor
{
public:
    explicit GainDelayStandIn (int latency = 37)
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo())
                                    .withOutput ("Output", juce::AudioChannelSet::stereo())
                                    .withInput ("Sidechain", juce::AudioChannelSet::mono())),
          delay (latency)
    {
        addParameter (gain = new juce::AudioParameterFloat ("gain", "Gain", juce::NormalisableRange<float> (-24.0f, 24.0f),
                                                            0.0f, juce::AudioParameterFloatAttributes().withLabel ("dB")));
        addParameter (mode = new juce::AudioParameterChoice ("mode", "Mode", juce::StringArray { "Clean", "Warm" }, 0));
    }

    const juce::String getName() const override { return "Gain Delay"; }
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        const auto main = layout.getMainInputChannelSet();
        if (main != layout.getMainOutputChannelSet() || main.size() < 1 || main.size() > 2)
            return false;
        return layout.inputBuses.size() < 2 || layout.inputBuses[1].size() <= 1;
    }
    void prepareToPlay (double, int) override
    {
        lines.assign ((size_t) getMainBusNumInputChannels(), std::vector<double> ((size_t) delay, 0.0));
        index = 0;
        setLatencySamples (delay);
    }
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const int side = getBus (true, 1) != nullptr && getBus (true, 1)->isEnabled() ? getChannelIndexInProcessBlockBuffer (true, 1, 0) : -1;
        delayAndGain (buffer, getMainBusNumInputChannels(), side, lines, index,
                      juce::Decibels::decibelsToGain ((double) gain->get(), -1000.0));
        if (afterBlock)
            afterBlock (buffer);
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 2; }
    int getCurrentProgram() override { return program; }
    void setCurrentProgram (int p) override
    {
        program = p;
        *gain = p == 1 ? -6.0f : 0.0f;
    }
    const juce::String getProgramName (int p) override { return p == 1 ? "Quiet" : "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterChoice* mode = nullptr;
    std::function<void (juce::AudioBuffer<float>&)> afterBlock; // tests change the output here

private:
    int delay;
    int program = 0;
    std::vector<std::vector<double>> lines;
    size_t index = 0;
};

// The framework's processor base with the test parameter set: "gain" (dB) scales the output,
// a fixed delay is its latency, and the curve items give the gain at every display frequency
// (static) and half of it (dynamic, only while the gain is not 0 dB).
class FrameworkStandIn final : public VantrelAudioProcessor
{
public:
    static constexpr int kLatency = 23;
    static constexpr int kStaticCurve = 15, kDynamicCurve = 17, kRefreshCurve = 2, kDisplayGrid = 5;

    FrameworkStandIn()
        : VantrelAudioProcessor (BusesProperties()
                                     .withInput ("Input", juce::AudioChannelSet::stereo())
                                     .withOutput ("Output", juce::AudioChannelSet::stereo())
                                     .withInput ("Sidechain", juce::AudioChannelSet::mono()),
                                 createTestParamManager(), {})
    {
    }

    void prepareToPlay (double rate, int block) override
    {
        VantrelAudioProcessor::prepareToPlay (rate, block);
        lines.assign ((size_t) getMainBusNumInputChannels(), std::vector<double> ((size_t) kLatency, 0.0));
        index = 0;
        gainDb = getStateManager().getParameter (TestParams::gain).getValue();
        setLatencySamples (kLatency);
    }
    void processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&, bool) override
    {
        dispatchParameterChanges();
        delayAndGain (buffer, getMainBusNumInputChannels(), -1, lines, index, std::exp (gainDb * 0.1151292546497023));
    }
    void parameterChanged (std::int32_t i) override
    {
        if (i == TestParams::gain)
            gainDb = getStateManager().getParameter (i).getValue();
    }
    juce::var getData (int item) override
    {
        if (item == kStaticCurve && refresh)
        {
            refresh = false;
            if (onCurveServed)
                onCurveServed();
            return curve (gainDb);
        }
        if (item == kDynamicCurve && gainDb != 0.0)
            return curve (gainDb / 2.0);
        return {};
    }
    void setData (int command, const juce::var& value) override
    {
        if (command == kDisplayGrid && value.isArray())
            gridSize = value.size();
        if (command == kRefreshCurve)
            refresh = true;
    }

    double gainDb = 0.0;
    std::function<void()> onCurveServed; // called as the plot reads the response curve

private:
    juce::var curve (double db) const
    {
        juce::Array<juce::var> values;
        for (int i = 0; i < gridSize; ++i)
            values.add (db);
        return values;
    }

    std::vector<std::vector<double>> lines;
    size_t index = 0;
    int gridSize = 0;
    bool refresh = false;
};
} // namespace vantrel::test
