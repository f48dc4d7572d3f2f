// A host's audio thread for the tests that prove learning touches no heap on it: renders a looped
// signal through a processor block after block under the callback lock, and counts the heap calls
// of its blocks after the first few (which may grow JUCE's own storage).
#pragma once

#include "tests/analysis/LearnTestSupport.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/TestEnvironment.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace vantrel::test
{
class WatchedAudioThread
{
public:
    // `signal` feeds the first `mainChannels` channels, the others get silence.
    WatchedAudioThread (VantrelTirnelXEAudioProcessor& p, std::vector<double> signal, int mainChannels, int warmUpBlocks)
        : processor (p), samples (std::move (signal)), feeds (mainChannels), warmUp (warmUpBlocks)
    {
        thread = std::thread ([this] { run(); });
    }
    ~WatchedAudioThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    // Waits until `count` more blocks have run; false after a generous time-out.
    bool waitForBlocks (int count)
    {
        const int target = blocks.load() + count;
        return waitUntil ([&] { return blocks.load() >= target; }, 60000);
    }

    int blocksRun() const { return blocks.load(); }
    long heapCalls() const { return audioCalls.load(); }

private:
    void run()
    {
        const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<double> io (channels, kLearnHostBlock);
        juce::MidiBuffer midi;
        size_t at = 0;
        while (! stopping)
        {
            io.clear();
            for (int i = 0; i < kLearnHostBlock; ++i, at = (at + 1) % samples.size())
                for (int ch = 0; ch < feeds && ch < channels; ++ch)
                    io.setSample (ch, i, samples[at]);
            const juce::ScopedLock lock (processor.getCallbackLock());
            const long before = heap::calls.load();
            heap::watchingThisThread = true;
            processor.processBlock (io, midi);
            heap::watchingThisThread = false;
            // Only this thread's calls count: the tick thread allocates freely.
            if (blocks++ >= warmUp)
                audioCalls += heap::calls.load() - before;
        }
    }

    VantrelTirnelXEAudioProcessor& processor;
    const std::vector<double> samples;
    const int feeds, warmUp;
    std::atomic<bool> stopping { false };
    std::atomic<long> audioCalls { 0 };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace vantrel::test
