// What the processor asks about the host it runs in: the plug-in format it is loaded as, whether
// the host is REAPER or Logic, whether it renders offline, and where REAPER's function table lives.
// Production answers from JUCE's host detection; tests install their own answers.
#pragma once

#include "framework/processor/ReaperExtensions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vantrel
{
class HostEnvironment
{
public:
    HostEnvironment();
    virtual ~HostEnvironment() = default;

    virtual juce::AudioProcessor::WrapperType getWrapperType (const juce::AudioProcessor& processor) const;
    virtual bool isReaper() const;
    virtual bool isLogic() const;
    virtual bool isRenderingOffline (const juce::AudioProcessor& processor) const;
    virtual juce::ReaperExtensions::ApiTable& getReaperApiTable() const;

private:
    // Host detection reads the host's path; done once here, so that later questions (some of them
    // on the audio thread) never allocate.
    bool reaper = false;
    bool logic = false;
};

// The environment in force: the override when one is set, otherwise the system's.
HostEnvironment& hostEnvironment();
// For tests: set before processors are built, cleared (null) after they are gone.
void setHostEnvironmentOverride (std::shared_ptr<HostEnvironment> environment);
} // namespace vantrel
