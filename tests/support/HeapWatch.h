// Counts the heap calls (allocations and frees) of a test program while they are watched, to prove
// that a road never touches the heap. The global allocation functions that count are replaced in
// HeapWatchOperators.cpp, which the test build links into every program whose files include this.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace vantrel::test::heap
{
inline std::atomic<bool> watchingEveryThread { false };
inline thread_local bool watchingThisThread = false; // trivially initialised: safe inside operator new
inline std::atomic<long> calls { 0 };

inline void count() noexcept
{
    if (watchingEveryThread.load (std::memory_order_relaxed) || watchingThisThread)
        calls.fetch_add (1, std::memory_order_relaxed);
}

inline void* allocate (std::size_t size, std::size_t alignment = 0)
{
    count();
    const auto a = std::max (alignment, sizeof (void*));
    void* p = alignment == 0 ? std::malloc (std::max<std::size_t> (size, 1))
                             : std::aligned_alloc (a, (std::max<std::size_t> (size, 1) + a - 1) / a * a);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

inline void release (void* p) noexcept
{
    if (p != nullptr)
        count();
    std::free (p);
}

// Counts the calls of every thread from construction until stop().
class Watch
{
public:
    Watch() noexcept
    {
        calls = 0;
        watchingEveryThread = true;
    }
    ~Watch() { watchingEveryThread = false; }
    long stop() noexcept
    {
        watchingEveryThread = false;
        return calls.load();
    }
};
} // namespace vantrel::test::heap
