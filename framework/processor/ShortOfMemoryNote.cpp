// The process's one short-of-memory note.
#include "framework/processor/ShortOfMemoryNote.h"

#include <atomic>

namespace vantrel
{
namespace
{
// Keeps the note as one atomic pointer: noting overwrites it, taking swaps in null, so no note is
// handed out twice.
std::atomic<const char*>& note() noexcept
{
    static std::atomic<const char*> what { nullptr };
    return what;
}
} // namespace

void noteShortOfMemory (const char* what) noexcept
{
    note().store (what);
}

const char* takeShortOfMemoryNote() noexcept
{
    return note().exchange (nullptr);
}
} // namespace vantrel
