// The block path allocates nothing once prepared: global operator new and delete are replaced in
// this test program by counting versions, and blocks are run with pending parameter changes, both
// precisions, bypass and a block longer than announced.
#include "tests/framework/processor/TestProcessor.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };

void* countedAllocate (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void countedFree (void* p) noexcept
{
    if (p != nullptr && counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    std::free (p);
}
} // namespace

void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { countedFree (p); }
void operator delete[] (void* p) noexcept { countedFree (p); }
void operator delete (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t) noexcept { countedFree (p); }

namespace vantrel::test
{
namespace
{
class ProcessorAllocationTest : public AppDataTest
{
protected:
    // Counts heap calls (allocations and frees) made by body.
    template <typename Body>
    long heapCallsDuring (Body&& body)
    {
        allocations = 0;
        counting = true;
        body();
        counting = false;
        return allocations.load();
    }
};

TEST_F (ProcessorAllocationTest, ProcessBlockAllocatesNothingAfterPrepare)
{
    TestProcessor processor;
    processor.prepare (48000.0, 512);
    auto& state = processor.getStateManager();
    juce::AudioBuffer<float> floats (2, 512);
    juce::AudioBuffer<float> longFloats (2, 1500);
    juce::AudioBuffer<double> doubles (2, 512);
    floats.clear();
    longFloats.clear();
    doubles.clear();
    juce::MidiBuffer midi;

    const auto calls = heapCallsDuring ([&] {
        const juce::ScopedLock lock (processor.getCallbackLock());
        for (int round = 0; round < 4; ++round)
        {
            for (int i = 0; i < TestParams::count; ++i)
                state.getParameter (i).setChangedBits (ParameterChangedBits::allOrdinary);
            processor.processBlock (floats, midi);
            processor.processBlock (doubles, midi);
            processor.processBlockBypassed (floats, midi);
            processor.processBlock (longFloats, midi);
        }
    });
    EXPECT_EQ (calls, 0);
    EXPECT_GT (processor.recordedCount.load(), 0);

    // The counter does see allocations.
    EXPECT_GT (heapCallsDuring ([] { delete new int (1); }), 0);
}
} // namespace
} // namespace vantrel::test
