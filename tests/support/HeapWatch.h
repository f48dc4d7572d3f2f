// Counts the heap calls (allocations and frees) of a test program while they are watched, to prove
// that a road never touches the heap. The global allocation functions that count are replaced in
// HeapWatchOperators.cpp, which the test build links into every program whose files include this.
// Outside the sanitizer trees C's allocation functions count as well (JUCE's own blocks come from
// malloc): malloc, calloc and realloc are replaced there too, the rest wrapped (HeapWatchMalloc.cpp).
#pragma once

#include "tests/support/Sanitizers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace vantrel::test::heap
{
// Whether C's malloc, calloc and realloc are counted and refused here too (not under the sanitizers,
// whose runtimes own them): JUCE's arrays take their blocks from them.
constexpr bool cAllocatorWatched = ! underAddressSanitizer && ! underThreadSanitizer;
inline std::atomic<bool> watchingEveryThread { false };
inline thread_local bool watchingThisThread = false; // trivially initialised: safe inside operator new
inline std::atomic<long> calls { 0 };
// Threads whose first allocation comes while this is set get no memory at all: that allocation and
// every later one fails, as a thread started short of memory finds none of its own. Outside the
// sanitizers (whose runtimes own malloc) the thread's malloc, calloc and realloc fail too, as they
// do in a process out of memory: JUCE's containers and message queue allocate through them.
inline std::atomic<bool> starveNewThreads { false };
inline thread_local int threadFed = 0; // 0: not allocated yet, 1: fed, 2: starved
// Allocations refused to starved threads, so that a test knows memory really ran short.
inline std::atomic<long> refusedToStarved { 0 };
// Set while the functions below call C's: that call is the same heap call, counted once. Volatile:
// the compiler knows malloc and free read none of the program's memory and would drop the stores.
inline thread_local volatile bool insideCounted = false;

inline void count() noexcept
{
    if (watchingEveryThread.load (std::memory_order_relaxed) || watchingThisThread)
        calls.fetch_add (1, std::memory_order_relaxed);
}

// Allocations of this thread still to come before the one refused (0: none armed): one heap call
// refused, as an allocator under pressure refuses it (RefusedInTurn arms it).
inline thread_local long refuseCountdown = 0;
inline thread_local bool refusedByCountdown = false;

// Whether this thread gets no memory (deciding it at the thread's first allocation); counts a refusal.
// Called once per heap call (C's functions called from the operators do not ask again).
inline bool refusedHere() noexcept
{
    if (refuseCountdown > 0 && --refuseCountdown == 0)
    {
        refusedByCountdown = true;
        return true;
    }
    if (threadFed == 0)
        threadFed = starveNewThreads.load() ? 2 : 1;
    if (threadFed != 2)
        return false;
    refusedToStarved.fetch_add (1, std::memory_order_relaxed);
    return true;
}

inline void* allocate (std::size_t size, std::size_t alignment = 0)
{
    count();
    if (refusedHere())
        throw std::bad_alloc();
    const auto a = std::max (alignment, sizeof (void*));
    insideCounted = true;
    void* p = alignment == 0 ? std::malloc (std::max<std::size_t> (size, 1))
                             : std::aligned_alloc (a, (std::max<std::size_t> (size, 1) + a - 1) / a * a);
    insideCounted = false;
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

inline void release (void* p) noexcept
{
    if (p != nullptr)
        count();
    insideCounted = true;
    std::free (p);
    insideCounted = false;
}

// Runs `call` again and again with one of this thread's heap calls refused in turn (the first, the
// second, ...) until a run completes without meeting its refusal; `check (threwBadAlloc)` judges each
// run that met it. Returns the number of runs that met their refusal. A call that writes through the
// null a refused malloc gives ends the test program by a signal.
template <typename Call, typename Check>
int refuseEachInTurn (Call&& call, Check&& check, long limit = 100000)
{
    for (long n = 1; n <= limit; ++n)
    {
        bool threw = false;
        refusedByCountdown = false;
        refuseCountdown = n;
        try
        {
            call();
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
        refuseCountdown = 0;
        if (! refusedByCountdown)
            return int (n - 1);
        check (threw);
    }
    return int (limit);
}

// Starves the threads that first allocate while it lives (see starveNewThreads).
struct StarvedNewThreads
{
    StarvedNewThreads() noexcept { starveNewThreads = true; }
    ~StarvedNewThreads() { starveNewThreads = false; }
};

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
