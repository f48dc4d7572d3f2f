// Short-of-memory tests: a child process (a death test) limits its own address space and runs the
// road under test there, so that an allocation fails as it would on a full machine.
#pragma once

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vantrel::test
{
// Sanitizers reserve terabytes of address space for their shadow memory: a limit on it means
// nothing there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceIsShadowed = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kAddressSpaceIsShadowed = true;
#else
constexpr bool kAddressSpaceIsShadowed = false;
#endif
#else
constexpr bool kAddressSpaceIsShadowed = false;
#endif

// The process's address space now, in bytes.
inline std::size_t addressSpaceInUse()
{
    long pages = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose (statm);
    }
    return (std::size_t) pages * (std::size_t) ::sysconf (_SC_PAGESIZE);
}

// Limits the process's address space to what it uses now plus headroom.
inline void limitAddressSpace (std::size_t headroom)
{
    rlimit limit {};
    limit.rlim_cur = limit.rlim_max = (rlim_t) (addressSpaceInUse() + headroom);
    ::setrlimit (RLIMIT_AS, &limit);
}

// With deny, every thread made from now on asks for a stack larger than any address space left,
// so none can be made (as where memory has run out) while other allocations still succeed; without,
// threads get the default stack again.
inline void denyNewThreads (bool deny)
{
    static pthread_attr_t normal;
    static const bool saved = pthread_getattr_default_np (&normal) == 0;
    if (! deny)
    {
        if (saved)
            pthread_setattr_default_np (&normal);
        return;
    }
    pthread_attr_t wide;
    pthread_attr_init (&wide);
    pthread_attr_setstacksize (&wide, std::size_t (16) << 30);
    pthread_setattr_default_np (&wide);
    pthread_attr_destroy (&wide);
}
// While it lives, the process has no free block of `size` bytes (more than 2 KB) or more: the address space is
// limited (the soft limit, so that it can be lifted again) to what the process holds, and the
// heap's free blocks of that size are taken. Small blocks, freed apart so that they cannot merge,
// stay for the texts on the way. For the main thread's heap (glibc).
class NoBlockOf
{
public:
    explicit NoBlockOf (std::size_t size)
    {
        for (auto& b : small)
            b = std::malloc (kSmallSize);
        ::getrlimit (RLIMIT_AS, &saved);
        rlimit limit = saved;
        limit.rlim_cur = (rlim_t) addressSpaceInUse();
        ::setrlimit (RLIMIT_AS, &limit);
        // The taken blocks form a list through their first bytes: keeping them allocates nothing.
        for (void* b; (b = std::malloc (std::max (size, sizeof (void*)))) != nullptr; taken = b)
            *static_cast<void**> (b) = taken;
        for (int i = 0; i < kSmallCount; i += 2)
            std::free (small[i]);
    }
    ~NoBlockOf()
    {
        while (taken != nullptr)
            std::free (std::exchange (taken, *static_cast<void**> (taken)));
        for (int i = 1; i < kSmallCount; i += 2)
            std::free (small[i]);
        ::setrlimit (RLIMIT_AS, &saved);
    }
    NoBlockOf (const NoBlockOf&) = delete;
    NoBlockOf& operator= (const NoBlockOf&) = delete;

private:
    static constexpr int kSmallCount = 256;
    static constexpr std::size_t kSmallSize = 2048;
    void* small[kSmallCount] {};
    void* taken = nullptr;
    rlimit saved {};
};
} // namespace vantrel::test
