// Short-of-memory tests: a child process (a death test) limits its own address space and runs the
// road under test there, so that an allocation fails as it would on a full machine.
#pragma once

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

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
} // namespace vantrel::test
