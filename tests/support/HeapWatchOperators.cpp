// The global allocation functions of the test programs that watch the heap: they count through
// HeapWatch.h and otherwise allocate as usual. Linked only into those programs, so the others keep the
// sanitizers' own checks of new and delete.
#include "HeapWatch.h"

#include <cerrno>

// The C allocator of a starved thread fails as well (see starveNewThreads), and these count as heap
// calls (JUCE allocates its own blocks with malloc). glibc lets a program replace these and keeps
// its own under these names; a sanitizer's runtime replaces them itself. The rest of C's allocation
// functions count through HeapWatchMalloc.cpp.
#define TIRNEL_OWN_C_ALLOCATOR 1
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#undef TIRNEL_OWN_C_ALLOCATOR
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#undef TIRNEL_OWN_C_ALLOCATOR
#endif
#endif

#ifdef TIRNEL_OWN_C_ALLOCATOR
extern "C"
{
void* __libc_malloc (std::size_t) noexcept;
void* __libc_calloc (std::size_t, std::size_t) noexcept;
void* __libc_realloc (void*, std::size_t) noexcept;

void* malloc (std::size_t size) noexcept
{
    if (! vantrel::test::heap::insideCounted)
        vantrel::test::heap::count();
    if (! vantrel::test::heap::insideCounted && vantrel::test::heap::refusedHere())
    {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size) noexcept
{
    if (! vantrel::test::heap::insideCounted)
        vantrel::test::heap::count();
    if (! vantrel::test::heap::insideCounted && vantrel::test::heap::refusedHere())
    {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size) noexcept
{
    if (! vantrel::test::heap::insideCounted)
        vantrel::test::heap::count();
    if (! vantrel::test::heap::insideCounted && vantrel::test::heap::refusedHere())
    {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc (p, size);
}
}
#endif

void* operator new (std::size_t size) { return vantrel::test::heap::allocate (size); }
void* operator new[] (std::size_t size) { return vantrel::test::heap::allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return vantrel::test::heap::allocate (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return vantrel::test::heap::allocate (size, (std::size_t) a); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return vantrel::test::heap::allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return vantrel::test::heap::allocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { vantrel::test::heap::release (p); }
void operator delete[] (void* p) noexcept { vantrel::test::heap::release (p); }
void operator delete (void* p, std::size_t) noexcept { vantrel::test::heap::release (p); }
void operator delete[] (void* p, std::size_t) noexcept { vantrel::test::heap::release (p); }
void operator delete (void* p, std::align_val_t) noexcept { vantrel::test::heap::release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { vantrel::test::heap::release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { vantrel::test::heap::release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { vantrel::test::heap::release (p); }
