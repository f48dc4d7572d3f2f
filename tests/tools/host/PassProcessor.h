// A stand-in processor for the window host's audio tests.
#pragma once

#include "tests/support/StubProcessor.h"

#include <limits>

namespace vantrel::host
{
// Stereo in and out; writes NaN into one sample of every block when asked, else passes through.
class PassProcessor final : public test::StubProcessor
{
public:
    PassProcessor()
        : test::StubProcessor (BusesProperties()
                                   .withInput ("In", juce::AudioChannelSet::stereo())
                                   .withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
    }
    bool poison = false;

    const juce::String getName() const override { return "pass"; }
    void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        if (poison)
            b.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
    }
};
} // namespace vantrel::host
