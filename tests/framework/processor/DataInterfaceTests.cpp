// DataInterface on one thread at a time: message handling, the local and peer fetch paths, the
// cache with its valid bits and the bounds it checks, and an audio-thread service that neither
// allocates nor frees.
#include "framework/processor/DataInterface.h"
#include "framework/processor/VarArrays.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <new>
#include <thread>
#include <vector>

namespace vantrel::test
{
namespace
{
// A product side whose items are set by the test; void means "no data now".
class FakeProduct : public DataInterface
{
public:
    explicit FakeProduct (const juce::CriticalSection& lock) : DataInterface (lock) {}

    juce::var getData (int item) override
    {
        ++getDataCalls;
        return items[(size_t) item];
    }
    void setData (int command, const juce::var& value) override { commands.push_back ({ command, value }); }

    std::array<juce::var, kNumItems> items;
    std::vector<std::pair<int, juce::var>> commands;
    int getDataCalls = 0;
};

// Carries messages to a serving DataInterface and queues its answers; may refuse everything.
class LoopbackPeer : public RemoteDSPPeer
{
public:
    explicit LoopbackPeer (DataInterface* serverSide) : server (serverSide) {}

    bool send (juce::int32 code, juce::var& payload) override
    {
        ++sends;
        if (refuse)
            return false;
        sent.push_back ({ code, payload });
        auto answerCode = code;
        auto answer = payload;
        if (server->handleRemoteRequest (answerCode, answer) && answerCode != 0)
            answers.push_back ({ answerCode, answer });
        return true;
    }
    bool receive (juce::int32& code, juce::var& payload) override
    {
        if (answers.empty())
            return false;
        std::tie (code, payload) = answers.front();
        answers.pop_front();
        return true;
    }

    DataInterface* server;
    bool refuse = false;
    int sends = 0;
    std::vector<std::pair<juce::int32, juce::var>> sent;
    std::deque<std::pair<juce::int32, juce::var>> answers;
};

juce::var arrayOf (std::initializer_list<juce::var> values) { return juce::Array<juce::var> (values); }

class DataInterfaceTest : public ::testing::Test
{
protected:
    juce::CriticalSection processingLock;
    FakeProduct product { processingLock };
};
} // namespace

TEST_F (DataInterfaceTest, RequestsAreAnsweredItemByItem)
{
    product.items[3] = 1.5;
    product.items[5] = arrayOf ({ 1, 2 });

    juce::int32 code = DataInterface::kRequestCode;
    juce::var payload = arrayOf ({ 3, "x", 5, 26, -1 }); // text and items outside the table are skipped
    ASSERT_TRUE (product.handleRemoteRequest (code, payload));
    EXPECT_EQ (code, DataInterface::kReplyCode);
    ASSERT_EQ (payload.size(), 4);
    EXPECT_EQ ((int) payload[0], 3);
    EXPECT_EQ ((double) payload[1], 1.5);
    EXPECT_EQ ((int) payload[2], 5);
    EXPECT_EQ (payload[3].size(), 2);
}

TEST_F (DataInterfaceTest, CommandMessagesNeedExactlyCommandAndValue)
{
    struct Case
    {
        const char* name;
        juce::int32 code;
        juce::var payload;
        bool handled;
    };
    const Case cases[] = {
        { "command", DataInterface::kCommandCode, arrayOf ({ 2, 7.5 }), true },
        { "three elements", DataInterface::kCommandCode, arrayOf ({ 2, 7.5, 1 }), false },
        { "text command", DataInterface::kCommandCode, arrayOf ({ "2", 7.5 }), false },
        { "no array", DataInterface::kCommandCode, 2, false },
        { "request without array", DataInterface::kRequestCode, 3, false },
        { "unknown code", 0x41424344, arrayOf ({ 2, 7.5 }), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        product.commands.clear();
        auto code = c.code;
        auto payload = c.payload;
        EXPECT_EQ (product.handleRemoteRequest (code, payload), c.handled);
        if (c.handled)
        {
            EXPECT_EQ (code, 0);
            EXPECT_TRUE (payload.isVoid());
            ASSERT_EQ (product.commands.size(), 1u);
            EXPECT_EQ (product.commands[0].first, 2);
            EXPECT_EQ ((double) product.commands[0].second, 7.5);
        }
        else
        {
            EXPECT_EQ (code, c.code); // untouched
            EXPECT_TRUE (payload.equalsWithSameType (c.payload));
            EXPECT_TRUE (product.commands.empty());
        }
    }
}

TEST_F (DataInterfaceTest, LocalFetchKeepsTheOldValueWhenTheProductHasNone)
{
    product.items[4] = 10.0;
    ASSERT_TRUE (product.fetchRemoteValue (4));
    EXPECT_TRUE (product.isValid (4));

    product.items[4] = juce::var();
    EXPECT_FALSE (product.fetchRemoteValue (4));
    EXPECT_TRUE (product.isValid (4));
    EXPECT_EQ ((double) product.getCachedValue (4), 10.0);

    const int calls = product.getDataCalls;
    for (int item : { -1, DataInterface::kNumItems, 1000 })
        EXPECT_FALSE (product.fetchRemoteValue (item));
    EXPECT_EQ (product.getDataCalls, calls); // the product never sees an item outside the table

    EXPECT_TRUE (product.sendValueRequests()); // no peer: a new round, every bit cleared
    EXPECT_EQ (product.getValidBits(), 0u);
    EXPECT_EQ ((double) product.getCachedValue (4), 10.0);
}

TEST_F (DataInterfaceTest, LocalReceiveWithNothingPendingTakesNoLock)
{
    // The lock stays held until the receive has returned (or, were it waiting for the lock, for ten
    // seconds): a receive that took the lock could only return after the holder gave up.
    std::atomic<bool> held { false }, received { false }, gaveUp { false };
    std::thread holder ([&] {
        const juce::ScopedLock lock (processingLock);
        held = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (! received && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        gaveUp = ! received;
    });
    while (! held)
        std::this_thread::yield();

    EXPECT_TRUE (product.receiveRemoteValues());
    received = true;
    holder.join();
    EXPECT_FALSE (gaveUp) << "the receive waited for the processing lock";
}

TEST_F (DataInterfaceTest, LocalReceiveServesPendingItemsWhenTheLockIsFree)
{
    product.items[1] = 1.0;
    product.items[2] = juce::var(); // no data: stays invalid, request is used up
    EXPECT_TRUE (product.requestValue (1));
    EXPECT_TRUE (product.requestValue (2));
    EXPECT_FALSE (product.requestValue (26));
    EXPECT_TRUE (product.receiveRemoteValues());
    EXPECT_EQ (product.getValidBits(), 1u << 1);
    EXPECT_EQ ((double) product.getCachedValue (1), 1.0);

    const int calls = product.getDataCalls;
    EXPECT_TRUE (product.receiveRemoteValues()); // each request is served once
    EXPECT_EQ (product.getDataCalls, calls);
}

TEST_F (DataInterfaceTest, CachedArraysAreCopiedUpToTheSmallerLength)
{
    product.items[7] = arrayOf ({ 1.0, 2.0, 3.0 });
    product.items[8] = 4.0;
    ASSERT_TRUE (product.fetchRemoteValue (7));
    ASSERT_TRUE (product.fetchRemoteValue (8));

    struct Case
    {
        int item;
        int capacity;
        bool result;
        std::vector<double> expected;
    };
    const Case cases[] = {
        { 7, 5, true, { 1, 2, 3, -1, -1 } }, // shorter array: the rest untouched
        { 7, 2, true, { 1, 2, -1, -1, -1 } }, // shorter buffer: no overrun
        { 7, 0, true, { -1, -1, -1, -1, -1 } },
        { 8, 5, false, { -1, -1, -1, -1, -1 } }, // no array
        { 9, 5, false, { -1, -1, -1, -1, -1 } }, // never fetched
        { -1, 5, false, { -1, -1, -1, -1, -1 } },
        { 26, 5, false, { -1, -1, -1, -1, -1 } },
    };
    for (const auto& c : cases)
    {
        std::vector<double> out (5, -1.0);
        EXPECT_EQ (product.readCachedArray (c.item, out.data(), c.capacity), c.result) << c.item << "/" << c.capacity;
        EXPECT_EQ (out, c.expected) << c.item << "/" << c.capacity;
    }

    std::vector<double> small (2, 0.0), empty;
    EXPECT_TRUE (product.readCachedVector (7, small));
    EXPECT_EQ (small, (std::vector<double> { 1, 2 }));
    EXPECT_TRUE (product.readCachedVector (7, empty));
}

TEST_F (DataInterfaceTest, LocalCommandsRunUnderTheProcessingLock)
{
    const double values[] = { 0.25, 0.5 };
    product.sendArray (3, values, 2);
    product.sendData (1, true);
    product.sendArray (4, nullptr, 5);
    ASSERT_EQ (product.commands.size(), 3u);
    EXPECT_EQ (product.commands[0].first, 3);
    EXPECT_EQ (product.commands[0].second.size(), 2);
    EXPECT_EQ ((double) product.commands[0].second[1], 0.5);
    EXPECT_TRUE ((bool) product.commands[1].second);
    EXPECT_EQ (product.commands[2].second.size(), 0);
}

// Short of memory, an array of values that does not fit is refused with bad_alloc and nothing is
// sent: JUCE's array storage gives a null block instead, which filling it wrote through. Exit 0: so
// it went (in a child process whose address space is limited).
namespace
{
bool refusedWithBadAlloc (const std::function<void()>& road)
{
    try
    {
        road();
    }
    catch (const std::bad_alloc&)
    {
        return true;
    }
    return false;
}

int sendArraysShortOfMemory (FakeProduct& product)
{
    constexpr int count = 8 << 20; // 64 MB of values, twice that as vars
    std::vector<double> values ((size_t) count, 0.5);
    limitAddressSpace (std::size_t (16) << 20);
    const bool sendRefused = refusedWithBadAlloc ([&] { product.sendArray (3, values.data(), count); });
    const bool roomRefused = refusedWithBadAlloc ([] { (void) varArrayWithRoom (count); });
    const bool nothingSent = product.commands.empty();
    const double small[] = { 0.25, 0.5 };
    product.sendArray (4, small, 2); // what fits still goes
    const bool smallSent = product.commands.size() == 1 && product.commands[0].second.size() == 2;
    return sendRefused && roomRefused && nothingSent && smallSent ? 0 : 1;
}
} // namespace

TEST_F (DataInterfaceTest, AnArrayThatDoesNotFitTheMemoryIsRefusedWithBadAlloc)
{
    if (kAddressSpaceIsShadowed)
        GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (std::_Exit (sendArraysShortOfMemory (product)), ::testing::ExitedWithCode (0), "");
}

TEST_F (DataInterfaceTest, PeerCarriesRequestsAnswersAndCommands)
{
    juce::CriticalSection dspLock;
    FakeProduct dsp (dspLock);
    dsp.items[2] = 0.5;
    dsp.items[6] = arrayOf ({ 1, 2 });
    LoopbackPeer peer (&dsp);
    product.setPeer (&peer);
    ASSERT_TRUE (product.hasPeer());

    EXPECT_TRUE (product.fetchRemoteValue (6));
    EXPECT_TRUE (product.isValid (6));
    EXPECT_EQ (product.getCachedValue (6).size(), 2);
    EXPECT_EQ (peer.sent[0].first, DataInterface::kRequestCode);
    EXPECT_EQ (product.getDataCalls, 0); // the client side computes nothing itself

    // Requests go out in ascending order.
    peer.sent.clear();
    product.requestValue (6);
    product.requestValue (2);
    EXPECT_TRUE (product.sendValueRequests());
    ASSERT_EQ (peer.sent.size(), 1u);
    EXPECT_EQ (peer.sent[0].second.size(), 2);
    EXPECT_EQ ((int) peer.sent[0].second[0], 2);
    EXPECT_EQ ((int) peer.sent[0].second[1], 6);
    EXPECT_TRUE (product.receiveRemoteValues());
    EXPECT_EQ (product.getValidBits(), (1u << 2) | (1u << 6));

    product.sendData (5, 1.0);
    ASSERT_EQ (dsp.commands.size(), 1u);
    EXPECT_EQ (dsp.commands[0].first, 5);
    product.setPeer (nullptr);
}

TEST_F (DataInterfaceTest, MalformedAnswersOnlyFillWhatWasAskedFor)
{
    struct ScriptedPeer : RemoteDSPPeer
    {
        bool send (juce::int32, juce::var&) override { return true; }
        bool receive (juce::int32& code, juce::var& payload) override
        {
            code = DataInterface::kReplyCode;
            // Unasked item 1, item outside the table, a void answer for 3, and a dangling item.
            payload = arrayOf ({ 1, 10.0, 40, 1.0, -3, 1.0, 3, juce::var(), 4, 4.0, 5 });
            return true;
        }
    } peer;
    product.setPeer (&peer);
    product.requestValue (3);
    product.requestValue (4);
    product.requestValue (5);
    EXPECT_TRUE (product.receiveRemoteValues());
    EXPECT_EQ (product.getValidBits(), 1u << 4);
    EXPECT_EQ ((double) product.getCachedValue (4), 4.0);
    EXPECT_TRUE (product.getCachedValue (1).isVoid());
    product.setPeer (nullptr);
}

TEST_F (DataInterfaceTest, RefusingPeerMakesFetchAndCommandGiveUp)
{
    LoopbackPeer peer (&product);
    peer.refuse = true;
    product.setPeer (&peer);
    EXPECT_FALSE (product.fetchRemoteValue (1));
    EXPECT_EQ (peer.sends, 100);
    peer.sends = 0;
    product.sendData (1, 1.0); // dropped without notice
    EXPECT_EQ (peer.sends, 100);
    EXPECT_TRUE (product.commands.empty());
    product.setPeer (nullptr);
}

TEST_F (DataInterfaceTest, AudioThreadServiceNeitherAllocatesNorFrees)
{
    // The product serves from storage made beforehand: plain numbers, and an array it shares.
    const juce::var spectrum = arrayOf ({ 1.0, 2.0, 3.0 });
    product.items[0] = 0.5;
    product.items[1] = spectrum;
    product.items[2] = 7;

    std::atomic<bool> running { true };
    std::atomic<int> audioHeapUses { -1 };
    std::atomic<int> servedOnAudioThread { 0 };
    std::atomic<bool> started { false };
    std::thread audio ([&] {
        int uses = 0;
        while (running)
        {
            const juce::ScopedLock lock (processingLock);
            started = true;
            for (int subBlock = 0; subBlock < 16; ++subBlock)
            {
                const int before = product.getDataCalls;
                // Only this thread's heap calls count: the client threads may allocate.
                const long callsBefore = heap::calls.load();
                heap::watchingThisThread = true;
                product.serveRequestsOnAudioThread();
                heap::watchingThisThread = false;
                uses += heap::calls.load() - callsBefore;
                servedOnAudioThread += product.getDataCalls - before;
                std::this_thread::yield();
            }
        }
        audioHeapUses = uses;
    });
    while (! started)
        std::this_thread::yield();

    // The client may find the lock free and serve itself: it goes on until the audio thread has
    // served it (a loaded machine may let the audio thread in only rarely), within a bound.
    // A round may also end short when this "audio thread", not real-time, is put off past the
    // client's window while it holds the lock: counted, never more than a few.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    int rounds = 0, shortRounds = 0;
    for (; rounds < 50 || (servedOnAudioThread.load() == 0 && std::chrono::steady_clock::now() < giveUp); ++rounds)
    {
        product.sendValueRequests();
        for (int item : { 0, 1, 2 })
            product.requestValue (item);
        ASSERT_TRUE (product.receiveRemoteValues());
        const auto valid = product.getValidBits();
        EXPECT_EQ (valid & ~7u, 0u);
        if (valid != 7u)
            ++shortRounds;
    }
    running = false;
    audio.join();
    EXPECT_LT (shortRounds, rounds / 2);
    EXPECT_EQ (audioHeapUses.load(), 0);
    EXPECT_GT (servedOnAudioThread.load(), 0); // the service was really exercised
    EXPECT_EQ (product.getCachedValue (1).size(), 3);
}
} // namespace vantrel::test
