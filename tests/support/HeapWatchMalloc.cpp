// C's allocation functions in the programs that count them too (tirnel_heap_watch_malloc): the
// linker hands every call of the program's own code and its static libraries (JUCE's among them)
// to these, which count through HeapWatch.h and call the real ones.
#include "HeapWatch.h"

#include <cstddef>

extern "C"
{
void* __real_malloc (std::size_t size);
void* __real_calloc (std::size_t count, std::size_t size);
void* __real_realloc (void* p, std::size_t size);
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

void* __wrap_malloc (std::size_t size)
{
    countUnlessCounted();
    return __real_malloc (size);
}

void* __wrap_calloc (std::size_t count, std::size_t size)
{
    countUnlessCounted();
    return __real_calloc (count, size);
}

void* __wrap_realloc (void* p, std::size_t size)
{
    countUnlessCounted();
    return __real_realloc (p, size);
}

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
