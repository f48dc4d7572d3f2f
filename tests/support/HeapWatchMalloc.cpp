// C's allocation functions that HeapWatchOperators.cpp does not replace, in the programs that count
// them (tirnel_heap_watch_malloc): the linker hands every call of the program's own code and its
// static libraries (JUCE's among them) to these, which count through HeapWatch.h and call the real
// ones. Wrapped rather than replaced: glibc keeps no other name for them to call.
#include "HeapWatch.h"

#include <cstddef>

extern "C"
{
void* __real_aligned_alloc (std::size_t alignment, std::size_t size);
int __real_posix_memalign (void** out, std::size_t alignment, std::size_t size);
void __real_free (void* p);

namespace
{
void countUnlessCounted() noexcept
{
    if (! vantrel::test::heap::insideCounted)
        vantrel::test::heap::count();
}
} // namespace

void* __wrap_aligned_alloc (std::size_t alignment, std::size_t size)
{
    countUnlessCounted();
    return __real_aligned_alloc (alignment, size);
}

int __wrap_posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    countUnlessCounted();
    return __real_posix_memalign (out, alignment, size);
}

void __wrap_free (void* p)
{
    if (p != nullptr)
        countUnlessCounted();
    __real_free (p);
}
}
