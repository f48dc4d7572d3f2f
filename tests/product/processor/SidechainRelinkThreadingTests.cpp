// A band's sidechain filter linked again while audio flows on a thread of its own: the block whose
// hook hands the band's moved Q and frequency to the sidechain filter neither waits for the state
// lock the message thread holds nor touches the heap, the band sounds as designed from those
// values, and the message thread's next look records the hand-over as part of the user's relink
// (one undo takes both back) and tells the host on the message thread.
#include "framework/processor/ParameterKinds.h"
#include "tests/product/processor/ProductTestProcessor.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel::test
{
namespace sidechain_relink_threading_tests
{
namespace
{
namespace P = ProductParams;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr std::int32_t kBand = 2;
std::int32_t k (std::int32_t offset)
{
    return P::bandIndex (kBand, offset);
}

// Never moves: audio never counts as stopped, so only the blocks run the hooks.
std::int64_t frozenMicroseconds()
{
    return 50000000;
}

// Blocks of noise, one after another, on a thread of their own; the heap calls of that thread are
// counted while `counting` is raised.
class AudioThread
{
public:
    explicit AudioThread (ProductTestProcessor& p) : processor (p), thread ([this] { run(); }) {}
    ~AudioThread() { stop(); }
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }
    // Waits until `count` more blocks have ended.
    bool waitForBlocks (long count)
    {
        const long target = blocks.load() + count;
        return waitUntil ([&] { return blocks.load() >= target; });
    }

    std::atomic<bool> counting { false };
    std::atomic<long> heapCalls { 0 };
    std::atomic<long> blocks { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> io (std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()),
                                     kBlock);
        juce::MidiBuffer midi;
        juce::Random random (3);
        while (running.load())
        {
            for (int ch = 0; ch < io.getNumChannels(); ++ch)
                for (int i = 0; i < kBlock; ++i)
                    io.setSample (ch, i, 0.25f * (random.nextFloat() - 0.5f));
            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                const bool watch = counting.load();
                const long before = heap::calls.load();
                heap::watchingThisThread = watch;
                processor.processBlock (io, midi);
                heap::watchingThisThread = false;
                if (watch)
                    heapCalls += heap::calls.load() - before;
            }
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    }

    ProductTestProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

// What the host is told about the band's sidechain Q and frequency, and on which thread.
struct HostNotes : juce::AudioProcessorListener
{
    HostNotes() { notes.reserve (1024); } // its own notes never count as the audio thread's heap calls
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        notes.push_back ({ index, value, juce::MessageManager::existsAndIsCurrentThread() });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    struct Note
    {
        int index;
        float value;
        bool onMessageThread;
    };
    // The last value told for host index, and whether every note of it came on the message thread.
    bool last (int index, float& value, bool& allOnMessageThread)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        bool found = false;
        allOnMessageThread = true;
        for (const auto& n : notes)
            if (n.index == index)
            {
                found = true;
                value = n.value;
                allOnMessageThread = allOnMessageThread && n.onMessageThread;
            }
        return found;
    }
    std::mutex mutex;
    std::vector<Note> notes;
};

struct RelinkCase
{
    const char* name;
    bool qMoved, frequencyMoved;
};

void PrintTo (const RelinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class SidechainRelinkThreadingTest : public AppDataTest, public ::testing::WithParamInterface<RelinkCase>
{
};

// The band dynamic and placed while unlinked; moved as the case says while linked; unlinked with
// sidechain settings of its own.
void place (ProductTestProcessor& p, const RelinkCase& c)
{
    p.set (k (P::bandActive), 1.0);
    p.set (k (P::bandDynActive), 1.0);
    p.set (k (P::bandSCType), 0.0);
    p.set (k (P::bandQ), 2.0);
    p.set (k (P::bandFreq), 100.0);
    p.set (k (P::bandSCType), 1.0);
    if (c.qMoved)
        p.set (k (P::bandQ), 3.0);
    if (c.frequencyMoved)
        p.set (k (P::bandFreq), 400.0);
    p.set (k (P::bandSCType), 0.0);
    p.set (k (P::bandSCQ), 0.5);
    p.set (k (P::bandSCFreq), 300.0);
}

// The band's detector as the engine holds it, which follows the sidechain settings or the band's.
std::vector<double> detector (ProductTestProcessor& p)
{
    const juce::ScopedLock lock (p.getCallbackLock()); // between blocks
    const auto& s = p.getEngine().stereo.core.bank.detectorSections[(size_t) kBand];
    return { s.b0, s.b1, s.b2, s.a0, s.a1, s.a2 };
}

// A processor given the same values at once on the message thread, without audio.
std::vector<double> referenceDetector (ProductTestProcessor& p)
{
    ProductTestProcessor reference;
    reference.setRateAndBufferSizeDetails (kRate, kBlock);
    reference.prepareToPlay (kRate, kBlock);
    for (const auto offset : { P::bandActive, P::bandDynActive, P::bandQ, P::bandFreq, P::bandSCQ, P::bandSCFreq, P::bandSCType })
        reference.set (k (offset), p.param (k (offset)).getValue());
    return detector (reference);
}

void expectSameDetector (const std::vector<double>& actual, const std::vector<double>& expected, const char* when)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1e-12) << when << ", coefficient " << i;
}

TEST_P (SidechainRelinkThreadingTest, RelinkInABlockNeitherWaitsNorAllocatesAndIsOneUndoStep)
{
    const auto& c = GetParam();
    FakeClock clock; // the history's clock: the relink and its hand-over fall into one step
    ProductTestProcessor p;
    auto& state = p.getStateManager();
    p.useTimeSource (&frozenMicroseconds);
    p.setRateAndBufferSizeDetails (kRate, kBlock);
    p.prepareToPlay (kRate, kBlock);
    place (p, c);
    const double bandQ = p.param (k (P::bandQ)).getValue(), bandFreq = p.param (k (P::bandFreq)).getValue();
    const double expectedScQ = c.qMoved ? bandQ : 0.5, expectedScFreq = c.frequencyMoved ? bandFreq : 300.0;

    p.flushParameterChanges(); // the host has heard the placing
    HostNotes host;
    p.addListener (&host);
    AudioThread audio (p);
    ASSERT_TRUE (audio.waitForBlocks (20));

    // The user links again while the message thread holds the state lock (as its other roads do).
    audio.counting = true;
    long blocksWhileHeld = 0;
    bool handedOverWhileHeld = false;
    {
        const juce::ScopedLock lock (state.getLock());
        p.setParameterFromEditor (k (P::bandSCType), p.param (k (P::bandSCType)).valueToNormalised (1.0));
        const long atRelink = audio.blocks.load();
        const auto handedOver = [&] {
            return std::abs (p.param (k (P::bandSCQ)).getValue() - expectedScQ) <= expectedScQ * 1e-3
                   && std::abs (p.param (k (P::bandSCFreq)).getValue() - expectedScFreq) <= expectedScFreq * 1e-3;
        };
        handedOverWhileHeld = waitUntil ([&] { return handedOver() && audio.blocks.load() >= atRelink + 10; }, 3000);
        blocksWhileHeld = audio.blocks.load() - atRelink;
    }
    ASSERT_TRUE (audio.waitForBlocks (10));
    audio.counting = false;
    RecordProperty ("blocksWhileHeld", std::to_string (blocksWhileHeld));
    RecordProperty ("audioThreadHeapCalls", std::to_string (audio.heapCalls.load()));
    EXPECT_TRUE (handedOverWhileHeld) << "blocks ended while the message thread held the state lock: " << blocksWhileHeld;
    EXPECT_GE (blocksWhileHeld, 10);
    EXPECT_EQ (audio.heapCalls.load(), 0) << "heap calls on the audio thread in the blocks of the relink";

    // Values, and the sound: the engine's detector as designed from them.
    EXPECT_NEAR (p.param (k (P::bandSCQ)).getValue(), expectedScQ, expectedScQ * 1e-3);
    EXPECT_NEAR (p.param (k (P::bandSCFreq)).getValue(), expectedScFreq, expectedScFreq * 1e-3);
    EXPECT_EQ (p.param (k (P::bandSCType)).getIntValue(), 1);
    expectSameDetector (detector (p), referenceDetector (p), "linked again");

    // The message thread's next look: the host hears the new values, on the message thread.
    p.flushParameterChanges();
    for (const auto offset : { P::bandSCQ, P::bandSCFreq })
    {
        const int hostIndex = state.hostPositionOf (k (offset));
        const bool moved = offset == P::bandSCQ ? c.qMoved : c.frequencyMoved;
        float told = -1.0f;
        bool onMessageThread = false;
        EXPECT_EQ (host.last (hostIndex, told, onMessageThread), moved) << "offset " << offset;
        if (moved)
        {
            EXPECT_EQ (told, p.param (k (offset)).getNormalisedValue()) << "offset " << offset;
            EXPECT_TRUE (onMessageThread) << "offset " << offset;
        }
        EXPECT_EQ (p.getParameters()[hostIndex]->getValue(), p.param (k (offset)).getNormalisedValue());
    }
    EXPECT_TRUE (state.presetModified.load());

    // One undo takes the relink and its hand-over back.
    ASSERT_TRUE (state.undo());
    p.flushParameterChanges();
    ASSERT_TRUE (audio.waitForBlocks (20));
    EXPECT_EQ (p.param (k (P::bandSCType)).getIntValue(), 0);
    EXPECT_NEAR (p.param (k (P::bandSCQ)).getValue(), 0.5, 0.5e-3);
    EXPECT_NEAR (p.param (k (P::bandSCFreq)).getValue(), 300.0, 300.0e-3);
    expectSameDetector (detector (p), referenceDetector (p), "after the undo");

    audio.stop();
    p.removeListener (&host);
}

INSTANTIATE_TEST_SUITE_P (Moves, SidechainRelinkThreadingTest,
                          ::testing::Values (RelinkCase { "qMoved", true, false },
                                             RelinkCase { "frequencyMoved", false, true },
                                             RelinkCase { "bothMoved", true, true }),
                          [] (const ::testing::TestParamInfo<RelinkCase>& info) { return std::string (info.param.name); });

// A band parameter that, once armed, lets a state be recalled as a hook reads its value (the read
// after `readsBefore` others): the recall lands at that very moment, as when the message thread
// applies a chunk while a block's hook is reading the band.
template <typename Base>
class RecallOnRead : public Base
{
public:
    using Base::Base;
    mutable std::function<void()> recall;
    mutable int readsBefore = 0;
    double getRoundedValue() const noexcept override
    {
        land();
        return Base::getRoundedValue();
    }
    std::int32_t getIntValue() const noexcept override
    {
        land();
        return Base::getIntValue();
    }

private:
    void land() const noexcept
    {
        if (recall && readsBefore-- == 0)
            std::exchange (recall, nullptr)();
    }
};

struct RecallMoment
{
    const char* name;
    std::int32_t offset; // the parameter whose read the recall interrupts
    int readsBefore;
    bool underWay; // the recall has set its first value when the block comes
};

void PrintTo (const RecallMoment& c, std::ostream* os)
{
    *os << c.name;
}

class SidechainRecallThreadingTest : public AppDataTest, public ::testing::WithParamInterface<RecallMoment>
{
};

// A state recalled while a block's hook reads the band, the band unlinked before and linked in the
// state: the recall's own values are no user's relink, whatever the hook has read so far, so the
// sidechain filter keeps the recalled Q and frequency.
TEST_P (SidechainRecallThreadingTest, ARecallThatLinksABandWhileAHookReadsItHandsNothingOver)
{
    const auto& moment = GetParam();
    ProductTestProcessor p;
    auto& state = p.getStateManager();
    p.setRateAndBufferSizeDetails (kRate, kBlock);
    p.prepareToPlay (kRate, kBlock);

    const auto& spec = productParameterTable()[(size_t) k (moment.offset)];
    std::function<void()>* armed = nullptr;
    const auto install = [&] (auto parameter) {
        armed = &parameter->recall;
        parameter->readsBefore = moment.readsBefore;
        state.paramManager->setParameter (k (moment.offset), std::move (parameter));
    };
    if (moment.offset == P::bandSCType)
        install (std::make_unique<RecallOnRead<DiscreteParameter>> (spec.id, spec.name, spec.unit, (std::int32_t) spec.minimum,
                                                                     (std::int32_t) spec.maximum, (std::int32_t) spec.defaultValue,
                                                                     spec.labels, spec.flags));
    else if (moment.offset == P::bandFreq)
        install (std::make_unique<RecallOnRead<FrequencyParameter>> (spec.id, spec.name, spec.labels, spec.minimum, spec.maximum,
                                                                      spec.defaultValue));
    else
        install (std::make_unique<RecallOnRead<LogParameter>> (spec.id, spec.name, spec.unit, spec.decimals, spec.labels,
                                                                spec.minimum, spec.maximum, spec.defaultValue, spec.flags));

    struct Session
    {
        double link, q, frequency, scQ, scFrequency;
    };
    const Session before { 0.0, 2.0, 100.0, 0.5, 300.0 }, recalled { 1.0, 3.0, 400.0, 0.7, 900.0 };
    // The host's order: the link after the values it governs.
    const auto valuesOf = [] (const Session& s) {
        return std::vector<std::pair<std::int32_t, double>> { { P::bandQ, s.q }, { P::bandFreq, s.frequency }, { P::bandSCQ, s.scQ },
                                                              { P::bandSCFreq, s.scFrequency }, { P::bandSCType, s.link } };
    };
    std::optional<StateManager::ScopedRecall> scope;
    const auto recall = [&] (const Session& s, size_t from, size_t to) {
        if (from == 0)
            scope.emplace (state);
        const auto values = valuesOf (s);
        for (auto i = from; i < to; ++i)
            p.param (k (values[i].first)).setValue (true, values[i].second);
        if (to == values.size())
            scope.reset();
    };
    recall (before, 0, 5);
    p.flushAll();

    // The user moves the band's gain; the block that takes it runs the band's hook, and the state
    // is recalled while that hook reads.
    const size_t setBeforeTheBlock = moment.underWay ? 1 : 0;
    if (setBeforeTheBlock > 0)
        recall (recalled, 0, setBeforeTheBlock);
    *armed = [&] { recall (recalled, setBeforeTheBlock, 5); };
    p.param (k (P::bandGain)).setValue (true, 3.0);
    {
        const juce::ScopedLock lock (p.getCallbackLock());
        p.dispatchParameterChanges();
    }
    EXPECT_FALSE (*armed) << "the hook never read the parameter";
    p.flushAll(); // the message thread's look after the recall

    EXPECT_NEAR (p.param (k (P::bandSCQ)).getValue(), recalled.scQ, 1e-6);
    EXPECT_NEAR (p.param (k (P::bandSCFreq)).getValue(), recalled.scFrequency, 1e-3);
    EXPECT_EQ (p.param (k (P::bandSCType)).getIntValue(), 1);
    EXPECT_NEAR (p.param (k (P::bandQ)).getValue(), recalled.q, 1e-6);
    EXPECT_NEAR (p.param (k (P::bandFreq)).getValue(), recalled.frequency, 1e-3);
}

INSTANTIATE_TEST_SUITE_P (Moments, SidechainRecallThreadingTest,
                          ::testing::Values (RecallMoment { "whileItReadsTheFrequency", P::bandFreq, 0, false },
                                             RecallMoment { "whileItReadsTheQ", P::bandQ, 0, false },
                                             RecallMoment { "whileItReadsTheLink", P::bandSCType, 0, false },
                                             // Begun before the block, the rest lands after the hook read the band once.
                                             RecallMoment { "underWayTheRestWhileItReadsTheFrequencyAgain", P::bandFreq, 1, true }),
                          [] (const ::testing::TestParamInfo<RecallMoment>& info) { return std::string (info.param.name); });
} // namespace
} // namespace sidechain_relink_threading_tests
} // namespace vantrel::test
