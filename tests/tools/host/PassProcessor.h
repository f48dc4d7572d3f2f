// A stand-in processor for the window host's audio tests.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <limits>

namespace vantrel::host
{
// Stereo in and out; writes NaN into one sample of every block when asked, else passes through.
class PassProcessor final : public juce::AudioProcessor
{
public:
    PassProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("In", juce::AudioChannelSet::stereo())
                                    .withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
    }
    bool poison = false;

    const juce::String getName() const override { return "pass"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        if (poison)
            b.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
    }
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
} // namespace vantrel::host
