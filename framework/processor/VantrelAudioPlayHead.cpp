// The play head wrapper.
#include "framework/processor/VantrelAudioPlayHead.h"

#include "framework/processor/VantrelAudioProcessor.h"

namespace vantrel
{
// Answers position queries from the host's play head and passes transport commands to the REAPER
// extension. Without that extension canControlTransport is false and the commands do nothing.
juce::Optional<juce::AudioPlayHead::PositionInfo> VantrelAudioPlayHead::getPosition() const
{
    // One load serves both the null test and the call: a second could give null if setHostPlayHead
    // ran in between.
    auto* hostPlayHead = host.load();
    if (hostPlayHead == nullptr)
        return {};
    return hostPlayHead->getPosition();
}

bool VantrelAudioPlayHead::canControlTransport()
{
    return processor.getReaperExtension() != nullptr;
}

void VantrelAudioPlayHead::transportPlay (bool start)
{
    if (auto* reaper = processor.getReaperExtension())
        reaper->transportPlay (start);
}

void VantrelAudioPlayHead::transportRecord (bool start)
{
    if (auto* reaper = processor.getReaperExtension())
        reaper->transportRecord (start);
}

void VantrelAudioPlayHead::transportRewind()
{
    if (auto* reaper = processor.getReaperExtension())
        reaper->transportRewind();
}

void VantrelAudioPlayHead::setTransportPosition (double seconds)
{
    if (auto* reaper = processor.getReaperExtension())
        reaper->setTransportPosition (seconds);
}
} // namespace vantrel
