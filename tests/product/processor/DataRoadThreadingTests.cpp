// The display data road of the product while audio flows: what the audio thread serves between
// sub-blocks touches no heap and leaves the curves (real work) to the client, computed from a copy
// the audio thread made; at large blocks a client round finds the lock free and has every item it
// asked for.
#include "product/processor/ProductData.h"
#include "tests/product/processor/ProductTestProcessor.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel::test
{
namespace
{
namespace P = ProductParams;
using namespace ProductDataId;
using Clock = std::chrono::steady_clock;

void prepareWithDisplay (ProductTestProcessor& p, double rate, int frames)
{
    p.setRateAndBufferSizeDetails (rate, frames);
    p.prepareToPlay (rate, frames);
    p.set (P::bandIndex (0, P::bandSelected), 1.0);
    p.set (P::bandIndex (1, P::bandDynActive), 1.0); // dynamics: meters, dynamic and threshold curves
    p.makeAnalysisData();
    std::vector<double> grid (512);
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = 10.0 * std::pow (2000.0, double (i) / double (grid.size() - 1));
    p.sendArray (ProductCommandId::DisplayFrequencies, grid.data(), (int) grid.size());
}

void fillNoise (juce::AudioBuffer<float>& io, juce::Random& random)
{
    for (int ch = 0; ch < io.getNumChannels(); ++ch)
        for (int i = 0; i < io.getNumSamples(); ++i)
            io.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
}

// Blocks back to back, the callback lock held between them, until the client is done or gives up:
// the heap calls the audio thread made meanwhile.
long runBlocksWhileClientWorks (ProductTestProcessor& p, juce::AudioBuffer<float>& io, juce::Random& random,
                                const std::atomic<bool>& done, std::chrono::seconds giveUpAfter, int* blocks = nullptr)
{
    juce::MidiBuffer midi;
    long audioHeapCalls = 0;
    const auto giveUp = Clock::now() + giveUpAfter;
    while (! done.load() && Clock::now() < giveUp)
    {
        fillNoise (io, random);
        const long before = heap::calls.load();
        heap::watchingThisThread = true;
        p.processBlock (io, midi);
        heap::watchingThisThread = false;
        audioHeapCalls += heap::calls.load() - before;
        if (blocks != nullptr)
            ++*blocks;
    }
    return audioHeapCalls;
}
} // namespace

class DataRoadThreadingTest : public AppDataTest
{
};

// The lock never free (blocks back to back): the audio thread serves the client between sub-blocks
// without a heap call, for the curves and the learned spectrum only the copy they are computed
// from; the client computes them. The next round that has the lock brings them again.
TEST_F (DataRoadThreadingTest, TheAudioThreadServesWithoutTheHeapAndLeavesTheCurvesToTheClient)
{
    ProductTestProcessor p;
    prepareWithDisplay (p, 48000.0, 64);
    juce::AudioBuffer<float> io (2, 64);
    juce::MidiBuffer midi;
    juce::Random random (3);
    for (int block = 0; block < 200; ++block) // the analyser and the meters have data
    {
        fillNoise (io, random);
        const juce::ScopedLock lock (p.getCallbackLock());
        p.processBlock (io, midi);
    }

    std::atomic<bool> done { false };
    int blocks = 0;
    auto& lock = p.getCallbackLock();
    lock.enter();
    std::thread client ([&] {
        p.sendValueRequests();
        for (int item = 0; item < DataInterface::kNumItems; ++item)
            p.requestValue (item);
        p.receiveRemoteValues();
        done = true;
    });
    const long audioHeapCalls = runBlocksWhileClientWorks (p, io, random, done, std::chrono::seconds (20), &blocks);
    lock.exit();
    client.join();
    EXPECT_EQ (audioHeapCalls, 0) << "over " << blocks << " blocks";
    for (const int item : { SpectrumFrequencies, SpectrumDb, BandLevelsDb, BandGainChangesDb, LoudnessRatioDb, AnalyzerMode })
        EXPECT_TRUE (p.isValid (item)) << "item " << item << " was not served by the audio thread";
    for (const int item : { EqCurveDisplay, ThresholdCurve, DynamicCurveDisplay })
    {
        ASSERT_TRUE (p.isValid (item)) << "item " << item << " was not served from the audio thread's copy";
        EXPECT_EQ (p.getCachedValue (item).size(), 512);
    }
    ASSERT_TRUE (p.isValid (SoloSpectrumDb));
    EXPECT_EQ (p.getCachedValue (SoloSpectrumDb).size(), kSpectrumValues);
    ASSERT_TRUE (p.isValid (LearnSpectrum));
    EXPECT_GT (p.getCachedValue (LearnSpectrum).size(), 0);

    // The lock free: the curves come, computed by the client.
    p.requestValue (EqCurveDisplay);
    p.requestValue (ThresholdCurve);
    p.requestValue (DynamicCurveDisplay);
    p.sendData (ProductCommandId::RefreshEqCurveDisplay, {});
    p.sendData (ProductCommandId::RefreshThresholdCurve, {});
    p.receiveRemoteValues();
    for (const int item : { EqCurveDisplay, ThresholdCurve, DynamicCurveDisplay })
    {
        ASSERT_TRUE (p.isValid (item)) << "item " << item;
        EXPECT_EQ (p.getCachedValue (item).size(), 512);
    }
}

// The lock never free (blocks back to back): the analyser's reset, learning switched on, the learn
// grid and solo are notes the audio thread carries out between sub-blocks without a heap call, and
// it serves what is read after them; each returns to its sender while the lock stays busy, and what
// is read has them. Short blocks, and long ones (where a client also tries the lock at once).
TEST_F (DataRoadThreadingTest, TheAudioThreadCarriesOutCommandsWithoutTheHeap)
{
    for (const int blockSize : { 64, 1024 })
    {
        SCOPED_TRACE (blockSize);
        ProductTestProcessor p;
        prepareWithDisplay (p, 48000.0, blockSize);
        juce::AudioBuffer<float> io (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (5);
        for (int block = 0; block < 20; ++block)
        {
            fillNoise (io, random);
            const juce::ScopedLock lock (p.getCallbackLock());
            p.processBlock (io, midi);
        }
        std::vector<double> learnGrid (kLearnPoints);
        for (size_t i = 0; i < learnGrid.size(); ++i)
            learnGrid[i] = 20.0 * std::pow (1000.0, double (i) / double (learnGrid.size() - 1));

        std::atomic<bool> done { false };
        bool learningOn = false, solo = false;
        auto& lock = p.getCallbackLock();
        lock.enter();
        std::thread client ([&] {
            p.sendData (ProductCommandId::ResetAnalyzer, {});
            p.sendData (ProductCommandId::Learning, true);
            p.sendArray (ProductCommandId::LearnGridFrequencies, learnGrid.data(), (int) learnGrid.size());
            p.sendData (ProductCommandId::BandSolo, true);
            learningOn = p.fetchRemoteValue (LearningOn) && (bool) p.getCachedValue (LearningOn);
            solo = p.fetchRemoteValue (SoloSwitch) && (bool) p.getCachedValue (SoloSwitch);
            done = true;
        });
        const long audioHeapCalls = runBlocksWhileClientWorks (p, io, random, done, std::chrono::seconds (5));
        const bool doneWhileHeld = done.load();
        lock.exit();
        client.join();
        EXPECT_TRUE (doneWhileHeld) << "a command waited for the lock";
        EXPECT_EQ (audioHeapCalls, 0);
        EXPECT_TRUE (learningOn);
        EXPECT_TRUE (solo);
    }
}

// Blocks of 4096 frames at 44.1 kHz paced as a host paces them: each of the editor's rounds has
// every item it asked for, the curves included, though it only ever tries the lock. Where blocks
// take about their whole period (ThreadSanitizer, a loaded machine) a round may miss its curves,
// but only after waiting out its 100 ms window during which the lock was never free for 20 ms; at
// least one round must have them all.
TEST_F (DataRoadThreadingTest, AtLargeBlocksEveryRoundHasItsItems)
{
    ProductTestProcessor p;
    constexpr int frames = 4096;
    constexpr double rate = 44100.0;
    prepareWithDisplay (p, rate, frames);
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    // When the lock was free: the audio thread notes each stretch between two blocks.
    std::mutex freeMutex;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> freeStretches;
    freeStretches.reserve (4096);
    bool lockFree = false;
    Clock::time_point freeSince;
    std::thread audio ([&] {
        juce::AudioBuffer<float> io (2, frames);
        juce::MidiBuffer midi;
        juce::Random random (4);
        const auto period = std::chrono::nanoseconds (std::int64_t (frames * 1.0e9 / rate));
        auto next = Clock::now();
        while (running.load())
        {
            next += period;
            std::this_thread::sleep_until (next);
            fillNoise (io, random);
            const VantrelAudioProcessor::BlockEntry entry (p);
            const juce::ScopedLock lock (p.getCallbackLock());
            {
                const std::lock_guard<std::mutex> notes (freeMutex);
                if (lockFree)
                    freeStretches.emplace_back (freeSince, Clock::now());
                lockFree = false;
            }
            p.processBlock (io, midi);
            ++blocks;
            const std::lock_guard<std::mutex> notes (freeMutex);
            lockFree = true;
            freeSince = Clock::now();
        }
    });
    // How long the lock was free between two moments.
    const auto freeBetween = [&] (Clock::time_point from, Clock::time_point to) {
        const std::lock_guard<std::mutex> notes (freeMutex);
        Clock::duration total {};
        const auto add = [&] (Clock::time_point a, Clock::time_point b) {
            a = std::max (a, from);
            b = std::min (b, to);
            if (b > a)
                total += b - a;
        };
        for (const auto& stretch : freeStretches)
            add (stretch.first, stretch.second);
        if (lockFree)
            add (freeSince, to);
        return total;
    };
    while (blocks.load() < 2)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    int roundsWithEverything = 0;
    for (int round = 0; round < 30; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_TRUE (p.isAudioFlowing());
        const auto roundStart = Clock::now();
        p.sendData (ProductCommandId::RefreshEqCurveDisplay, {});
        p.sendData (ProductCommandId::RefreshThresholdCurve, {});
        p.sendValueRequests();
        for (const int item : { SpectrumDb, EqCurveDisplay, DynamicCurveDisplay, ThresholdCurve, BandLevelsDb })
            p.requestValue (item);
        p.receiveRemoteValues();
        const auto roundEnd = Clock::now();
        const bool mayMiss = roundEnd - roundStart >= std::chrono::milliseconds (100)
                             && freeBetween (roundStart, roundEnd) < std::chrono::milliseconds (20);
        bool everything = true;
        for (const int item : { SpectrumDb, EqCurveDisplay, DynamicCurveDisplay, ThresholdCurve, BandLevelsDb })
        {
            everything = everything && p.isValid (item);
            if (! mayMiss)
            {
                EXPECT_TRUE (p.isValid (item)) << "item " << item;
            }
        }
        roundsWithEverything += everything ? 1 : 0;
        std::this_thread::sleep_for (std::chrono::milliseconds (33)); // the editor's tick
    }
    running = false;
    audio.join();
    EXPECT_GT (roundsWithEverything, 0);
}
} // namespace vantrel::test
