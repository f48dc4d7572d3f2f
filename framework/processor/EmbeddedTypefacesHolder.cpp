// The embedded typeface holder.
#include "framework/processor/EmbeddedTypefacesHolder.h"

#include <memory>

namespace vantrel
{
namespace
{
// A function-local static is built on first use, so a factory can be registered even during
// another unit's static initialisation.
std::function<EmbeddedTypefaces()>& factory()
{
    static std::function<EmbeddedTypefaces()> f;
    return f;
}
} // namespace

SharedEmbeddedTypefaces& sharedEmbeddedTypefaces()
{
    static SharedEmbeddedTypefaces holder;
    return holder;
}

// The copy to return is made before the lock is released, so a concurrent release cannot free the
// object under it.
EmbeddedTypefaces getEmbeddedTypefaces()
{
    auto& holder = sharedEmbeddedTypefaces();
    const juce::ScopedLock lock (holder.mutex);
    if (holder.typefaces == nullptr)
    {
        // The recursive mutex does not stop a factory that calls back in here; without this test
        // it would start itself again without end.
        if (holder.creating)
            return {};
        holder.creating = true;
        auto created = std::make_unique<EmbeddedTypefaces>();
        try
        {
            if (factory())
                *created = factory()();
        }
        catch (...)
        {
            // The half-built object goes with `created`; the next request tries again.
            holder.creating = false;
            throw;
        }
        holder.creating = false;
        // Stored even when no factory was set, so null typefaces stay until a release.
        holder.typefaces = created.release();
    }
    return *holder.typefaces;
}

void releaseEmbeddedTypefaces()
{
    auto& holder = sharedEmbeddedTypefaces();
    const juce::ScopedLock lock (holder.mutex);
    // Declared after the lock, so the object is destroyed while the mutex is still held.
    std::unique_ptr<EmbeddedTypefaces> taken (holder.typefaces);
    holder.typefaces = nullptr;
    if (taken != nullptr)
    {
        taken->regular = nullptr;
        taken->semibold = nullptr;
    }
}

bool hasEmbeddedTypefaces()
{
    auto& holder = sharedEmbeddedTypefaces();
    const juce::ScopedLock lock (holder.mutex);
    return holder.typefaces != nullptr;
}

void setEmbeddedTypefaceFactory (std::function<EmbeddedTypefaces()> f)
{
    const juce::ScopedLock lock (sharedEmbeddedTypefaces().mutex);
    factory() = std::move (f);
}
} // namespace vantrel
