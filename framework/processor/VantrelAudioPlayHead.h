// The play head the processor hands to JUCE: the host's answers about the position, and, under
// REAPER, transport control through REAPER's functions.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace vantrel
{
class VantrelAudioProcessor;

class VantrelAudioPlayHead : public juce::AudioPlayHead
{
public:
    VantrelAudioPlayHead (VantrelAudioProcessor& owner, juce::AudioPlayHead* hostPlayHead) noexcept
        : processor (owner), host (hostPlayHead)
    {
    }

    juce::AudioPlayHead* getHostPlayHead() const noexcept { return host.load(); }
    // The audio thread may be asking the old one meanwhile.
    void setHostPlayHead (juce::AudioPlayHead* hostPlayHead) noexcept { host.store (hostPlayHead); }

    // The host play head's answer; nothing without one.
    juce::Optional<PositionInfo> getPosition() const override;
    bool canControlTransport() override;
    void transportPlay (bool shouldStartPlaying) override;
    void transportRecord (bool shouldStartRecording) override;
    void transportRewind() override;
    // Moves REAPER's edit cursor (view and playback follow).
    void setTransportPosition (double seconds);

private:
    VantrelAudioProcessor& processor;
    std::atomic<juce::AudioPlayHead*> host;
};
} // namespace vantrel
