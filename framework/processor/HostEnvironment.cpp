// Host detection behind a seam.
#include "framework/processor/HostEnvironment.h"

#include <atomic>

namespace vantrel
{
namespace
{
// Owns the override. Lookups use only the atomic pointer below, since a shared_ptr cannot be read
// while another thread assigns it.
std::shared_ptr<HostEnvironment> overrideHolder;
std::atomic<HostEnvironment*> overrideEnvironment { nullptr };
} // namespace

HostEnvironment::HostEnvironment()
{
    const juce::PluginHostType host;
    reaper = host.isReaper();
    logic = host.isLogic();
}

juce::AudioProcessor::WrapperType HostEnvironment::getWrapperType (const juce::AudioProcessor& processor) const
{
    return processor.wrapperType;
}

bool HostEnvironment::isReaper() const { return reaper; }
bool HostEnvironment::isLogic() const { return logic; }

bool HostEnvironment::isRenderingOffline (const juce::AudioProcessor& processor) const
{
    return processor.isNonRealtime();
}

juce::ReaperExtensions::ApiTable& HostEnvironment::getReaperApiTable() const
{
    return juce::ReaperExtensions::ApiTable::process();
}

HostEnvironment& hostEnvironment()
{
    // Pairs with the release store in setHostEnvironmentOverride, so a thread that sees the
    // pointer also sees the object fully built.
    if (auto* e = overrideEnvironment.load (std::memory_order_acquire))
        return *e;
    static HostEnvironment system;
    return system;
}

void setHostEnvironmentOverride (std::shared_ptr<HostEnvironment> environment)
{
    // Must come before the move, which empties environment and drops the previous override: in the
    // other order null would be stored, and the old pointer could be loaded after its object was
    // released.
    overrideEnvironment.store (environment.get(), std::memory_order_release);
    overrideHolder = std::move (environment);
}
} // namespace vantrel
