// DataInterface under real threads: an audio thread that processes under the processing lock and
// serves waiting clients between sub-blocks, an editor tick and a learn thread reading items, and
// a thread sending commands. Run under ThreadSanitizer; every value read must belong to its item
// and no item may travel back in time.
#include "framework/processor/DataInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vantrel::test
{
namespace
{
// The "DSP": a block counter and a gain written while processing and by commands, both under the
// processing lock, and served as items. Item i answers blockCount * 100 + i, item 9 an array.
class ThreadedProduct : public DataInterface
{
public:
    explicit ThreadedProduct (const juce::CriticalSection& lock) : DataInterface (lock)
    {
        spectrum.ensureStorageAllocated (8);
        for (int k = 0; k < 8; ++k)
            spectrum.add (0.0);
    }

    juce::var getData (int item) override
    {
        if (std::this_thread::get_id() == audioThreadId)
            ++servedByAudioThread;
        else
            ++servedByClients;
        if (item == 9)
            return juce::Array<juce::var> (spectrum); // a copy for the client, made outside the audio path
        if (item == 10)
            return juce::var(); // never any data
        return (juce::int64) blockCount * 100 + item;
    }

    void setData (int command, const juce::var& value) override
    {
        if (command == 0)
            gain = (double) value;
    }

    void processSubBlock()
    {
        ++blockCount;
        for (int k = 0; k < spectrum.size(); ++k)
            spectrum.getReference (k) = (double) blockCount + gain * 0.0;
    }

    std::thread::id audioThreadId;
    std::atomic<int> servedByAudioThread { 0 }, servedByClients { 0 };

private:
    std::int64_t blockCount = 0; // guarded by the processing lock
    double gain = 1.0;
    juce::Array<juce::var> spectrum;
};

// Simulates the host: the processing lock is held for a whole block of sub-blocks.
class AudioThread
{
public:
    AudioThread (ThreadedProduct& p, juce::CriticalSection& l) : product (p), lock (l)
    {
        thread = std::thread ([this] {
            product.audioThreadId = std::this_thread::get_id();
            started = true;
            while (! stop)
            {
                {
                    const juce::ScopedLock processing (lock);
                    for (int subBlock = 0; subBlock < 16; ++subBlock)
                    {
                        product.processSubBlock();
                        product.serveRequestsOnAudioThread();
                        std::this_thread::sleep_for (std::chrono::microseconds (20));
                    }
                }
                std::this_thread::sleep_for (std::chrono::microseconds (50)); // between host callbacks
            }
        });
        while (! started)
            std::this_thread::yield();
    }
    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

private:
    ThreadedProduct& product;
    juce::CriticalSection& lock;
    std::atomic<bool> started { false }, stop { false };
    std::thread thread;
};
} // namespace

// A round may end without an item only when neither the audio thread's service nor a free lock
// came within the client's window: a test thread is not real-time, and on a loaded machine this
// "audio thread" can be put off past the window while it holds the lock. Such a round is counted
// as missed, never as a wrong value, and the item must come in a later round.
TEST (DataInterfaceThreading, ClientsAudioThreadAndCommandsTogether)
{
    constexpr int kTicks = 300, kFetches = 200;
    juce::CriticalSection processingLock;
    ThreadedProduct product (processingLock);
    std::atomic<int> failures { 0 }, ticks { 0 }, missedTicks { 0 }, missedFetches { 0 };
    std::atomic<bool> done { false };

    {
        AudioThread audio (product, processingLock);

        // Editor tick: a new round, several items requested, collected, checked.
        std::thread editor ([&] {
            juce::int64 last[DataInterface::kNumItems] = {};
            // Ticks go on until the audio thread has served a waiting client at least once: on a
            // loaded machine the clients may find the lock free every time for a while.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
            for (int tick = 0; tick < kTicks
                               || (product.servedByAudioThread.load() == 0 && std::chrono::steady_clock::now() < giveUp);
                 ++tick)
            {
                ++ticks;
                product.sendValueRequests();
                for (int item : { 0, 3, 9, 10, 25 })
                    product.requestValue (item);
                if (! product.receiveRemoteValues())
                    ++failures;

                bool missed = false;
                for (int item : { 0, 3, 25 })
                {
                    if (! product.isValid (item))
                    {
                        missed = true;
                        continue;
                    }
                    const auto value = (juce::int64) product.getCachedValue (item);
                    if (value % 100 != item || value < last[item])
                        ++failures;
                    last[item] = value;
                }
                if (product.isValid (10))
                    ++failures;

                std::vector<double> spectrum (8, -1.0);
                if (! product.isValid (9))
                    missed = true;
                else if (! product.readCachedVector (9, spectrum) || spectrum[0] <= 0.0 || spectrum[0] != spectrum[7])
                    ++failures;
                if (missed)
                    ++missedTicks;
            }
        });

        // Learn thread: direct fetches, served by the audio thread or in a moment the lock is free.
        std::thread learner ([&] {
            for (int k = 0; k < kFetches; ++k)
            {
                if (! product.fetchRemoteValue (17))
                    ++missedFetches;
                else if ((juce::int64) product.getCachedValue (17) % 100 != 17)
                    ++failures;
                std::vector<double> unused (4);
                product.readCachedVector (9, unused); // reading while the editor fills the cache
            }
        });

        // Commands from the GUI.
        std::thread commander ([&] {
            for (int k = 0; ! done && k < 2000; ++k)
                product.sendData (0, 1.0 + k * 1.0e-3);
        });

        editor.join();
        learner.join();
        done = true;
        commander.join();
    }

    EXPECT_EQ (failures.load(), 0);
    // A road that gave up early would miss most rounds; a starved test thread misses a few.
    EXPECT_LT (missedTicks.load(), ticks.load() / 2);
    EXPECT_LT (missedFetches.load(), kFetches / 2);
    // With the audio thread gone, a missed item comes in the next round.
    product.sendValueRequests();
    for (int item : { 0, 3, 9, 25 })
        product.requestValue (item);
    EXPECT_TRUE (product.receiveRemoteValues());
    for (int item : { 0, 3, 9, 25 })
        EXPECT_TRUE (product.isValid (item)) << item;
    EXPECT_TRUE (product.fetchRemoteValue (17));
    EXPECT_GT (product.servedByAudioThread.load(), 0); // waiting clients were served between sub-blocks
    // Clients serve themselves only when they find the lock free, which this busy audio thread
    // leaves to chance (ClientTakesTheLockOnlyInAMomentItIsFree shows that road).
}

// A block that never reaches the service: the client takes the lock in a moment it is free within
// its window; a lock held past that window leaves the item for the next round and the client
// returns without waiting for it (the holder here lets go only once the client has returned).
TEST (DataInterfaceThreading, ClientTakesTheLockOnlyInAMomentItIsFree)
{
    struct Case
    {
        int heldMs; // how long the block holds the lock after the client began; 0: until it returns
        bool servedInTheRound;
    };
    for (const auto c : { Case { 15, true }, Case { 0, false } })
    {
        SCOPED_TRACE (c.heldMs);
        juce::CriticalSection processingLock;
        ThreadedProduct product (processingLock);
        std::atomic<bool> holding { false }, receiving { false }, returned { false }, heldOut { false };
        std::thread stuck ([&] {
            const juce::ScopedLock lock (processingLock);
            holding = true;
            while (! receiving)
                std::this_thread::yield();
            if (c.heldMs > 0)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (c.heldMs));
                return;
            }
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
            while (! returned && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            heldOut = ! returned;
        });
        while (! holding)
            std::this_thread::yield();

        product.requestValue (5);
        const auto began = std::chrono::steady_clock::now();
        receiving = true;
        EXPECT_TRUE (product.receiveRemoteValues());
        const auto waited = std::chrono::steady_clock::now() - began;
        returned = true;
        if (c.servedInTheRound) // a loaded machine may wake the holder past the window
            EXPECT_TRUE (product.isValid (5) || waited >= std::chrono::milliseconds (100))
                << "the lock was free within the window and the client gave up";
        else
            EXPECT_FALSE (product.isValid (5)) << "an item while the lock was held";
        stuck.join();
        EXPECT_FALSE (heldOut.load()) << "the client waited for the lock";
        if (! product.isValid (5))
        {
            EXPECT_TRUE (product.receiveRemoteValues()); // the next round, the lock free
        }
        EXPECT_TRUE (product.isValid (5));
        EXPECT_EQ (product.servedByClients.load(), 1);
        EXPECT_FALSE (product.isRequestWaiting());
    }
}
} // namespace vantrel::test
