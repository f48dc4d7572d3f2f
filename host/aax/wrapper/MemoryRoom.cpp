#include "host/aax/wrapper/MemoryRoom.h"

#include <sys/mman.h>

#include <new>

namespace vantrel::aax
{
bool roomFor (std::size_t bytes) noexcept
{
    // Not through malloc: freeing a block this large would move its thresholds for the whole
    // process, the host's own allocations included.
    void* room = ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED)
        return false;
    ::munmap (room, bytes);
    return true;
}

void requireRoom (std::size_t bytes)
{
    if (! roomFor (bytes))
        throw std::bad_alloc();
}
} // namespace vantrel::aax
