// DataInterface: value cache, request serving (local, audio thread, peer) and message handling.
#include "framework/processor/DataInterface.h"

#include "framework/processor/NumberText.h"
#include "framework/processor/VarArrays.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

namespace vantrel
{
namespace
{
constexpr int kPeerAttempts = 100;
constexpr int kServeWaitMs = 1000;
// How long a client waits while audio flows for the audio thread's service or a moment the
// processing lock is free: a block holds the lock for a part of its period only, so even at large
// blocks one of them comes well within this.
constexpr int kClientWaitMs = 100;

constexpr std::uint32_t bitOf (int item) noexcept { return std::uint32_t (1) << item; }

bool isIntVar (const juce::var& v) noexcept { return v.isInt() || v.isInt64(); }

// Polls until done() or the time is up; the audio thread only flips atomics, so a client spins
// briefly, then sleeps in short steps.
template <typename Done>
bool waitFor (Done done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (int round = 0;; ++round)
    {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        if (round < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
}

void sleepOneMillisecond() { std::this_thread::sleep_for (std::chrono::milliseconds (1)); }

// Whether the client may take the processing lock itself while audio flows: where blocks are long
// (one that comes meanwhile waits far less than its period), or where none has begun for a while
// (the host stops, or has fallen silent): short blocks that keep coming are never made to wait.
class LockWindow
{
public:
    explicit LockWindow (const DataInterface& d) : data (d), blocksSeen (d.blocksSoFar()), quietSince (Clock::now()) {}

    bool isOpen()
    {
        if (data.lastBlockMicroseconds() >= DataInterface::kLongBlockMicroseconds)
            return true;
        const auto now = Clock::now();
        if (const auto blocks = data.blocksSoFar(); blocks != blocksSeen)
        {
            blocksSeen = blocks;
            quietSince = now;
            return false;
        }
        return now - quietSince >= std::chrono::milliseconds (DataInterface::kNoBlockMilliseconds);
    }

private:
    using Clock = std::chrono::steady_clock;
    const DataInterface& data;
    std::uint64_t blocksSeen;
    Clock::time_point quietSince;
};
} // namespace

DataInterface::DataInterface (const juce::CriticalSection& lock) : processingLock (lock)
{
    for (auto& p : pendingRequests)
        p.store (0);
    for (auto& r : stagedReady)
        r.store (0);
}

DataInterface::~DataInterface() = default;

bool DataInterface::textToValue (const juce::String& text, float& value) const
{
    double number = 0.0;
    if (! readLeadingNumber (text, number) || std::abs (number) > (double) std::numeric_limits<float>::max())
        return false;
    value = (float) number;
    return true;
}

bool DataInterface::handleRemoteRequest (juce::int32& code, juce::var& payload)
{
    if (code == kRequestCode && payload.isArray())
    {
        // Items outside the table have no cache slot on the client side; skip them like elements
        // that are no numbers. The answer's room is made first (see varArrayWithRoom).
        const auto asked = [] (const juce::var& element) { return isIntVar (element) && isValidItem ((int) element); };
        int count = 0;
        for (const auto& element : *payload.getArray())
            count += asked (element) ? 1 : 0;
        auto answer = varArrayWithRoom (2 * count);
        for (const auto& element : *payload.getArray())
        {
            if (! asked (element))
                continue;
            const int item = (int) element;
            answer.add (item);
            answer.add (getData (item));
        }
        code = kReplyCode;
        payload = juce::var (std::move (answer));
        return true;
    }

    if (code == kCommandCode && payload.isArray() && payload.size() == 2 && isIntVar (payload[0]))
    {
        setData ((int) payload[0], payload[1]);
        code = 0;
        payload = juce::var();
        return true;
    }
    return false;
}

void DataInterface::sendData (int command, const juce::var& value)
{
    auto* remote = peer.load();
    if (remote == nullptr)
    {
        if (setDataWithoutLock (command, value))
            return;
        const juce::ScopedLock sender (senderLock);
        prepareForCommand (command, value);
        // Blocks never wait for a command: the audio thread carries it out between sub-blocks, or,
        // where blocks are long or none began for a while, it is given in a moment the lock is
        // free. A lock that stays busy for a whole second has no blocks coming between: then it
        // is waited for.
        const auto start = std::chrono::steady_clock::now();
        // Where blocks are long the lock is tried at once, but the note is left all the same:
        // blocks that follow each other back to back (offline) seldom leave the lock free.
        const bool noted = isAudioFlowing() && isCommandForAudioThread (command, value);
        const auto ticket = noted ? noteCommand (command, value) : 0;
        const auto giveUpAt = start + std::chrono::milliseconds (kServeWaitMs);
        // Where short blocks keep coming the note is left to them (the lock's holder may be put off
        // by the scheduler for longer than a period).
        LockWindow window (*this);
        for (int round = 0;; ++round)
        {
            if (ticket != 0 && commandDone.load (std::memory_order_acquire) == ticket)
            {
                notedValue = juce::var();
                return;
            }
            if (ticket != 0)
                audioThreadAsked.store (true, std::memory_order_release); // a reader's withdrawal may have lowered it
            const auto now = std::chrono::steady_clock::now();
            if (! isAudioFlowing() || now >= giveUpAt)
            {
                const juce::ScopedLock lock (processingLock);
                runUnlessCarriedOut (ticket, command, value);
                return;
            }
            if ((! noted || window.isOpen()) && processingLock.tryEnter())
            {
                runUnlessCarriedOut (ticket, command, value);
                processingLock.exit();
                return;
            }
            if (round < 64)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    }

    auto pair = varArrayWithRoom (2);
    pair.add (juce::var (command), value);
    juce::var payload { std::move (pair) };
    for (int attempt = 0; attempt < kPeerAttempts; ++attempt)
    {
        if (remote->send (kCommandCode, payload))
            return;
        sleepOneMillisecond();
        receiveRemoteValues();
    }
}

std::uint32_t DataInterface::noteCommand (int command, const juce::var& value)
{
    if (++lastCommandTicket == 0)
        ++lastCommandTicket;
    notedCommand = command;
    notedValue = value; // shares the value's storage: the audio thread only reads it
    commandTicket.store (lastCommandTicket, std::memory_order_release);
    audioThreadAsked.store (true, std::memory_order_release);
    return lastCommandTicket;
}

void DataInterface::runUnlessCarriedOut (std::uint32_t ticket, int command, const juce::var& value)
{
    // Caller holds the processing lock, under which alone the audio thread takes a note: a note
    // still there is withdrawn and never taken; one already taken was carried out in full.
    auto expected = ticket;
    if (ticket == 0 || commandTicket.compare_exchange_strong (expected, 0, std::memory_order_acq_rel))
        setData (command, value);
    notedValue = juce::var();
}

void DataInterface::carryOutCommandOnAudioThread() noexcept
{
    auto ticket = commandTicket.load (std::memory_order_acquire);
    if (ticket == 0 || ! commandTicket.compare_exchange_strong (ticket, 0, std::memory_order_acq_rel))
        return;
    setData (notedCommand, notedValue);
    commandDone.store (ticket, std::memory_order_release);
}

void DataInterface::sendArray (int command, const double* values, int count)
{
    auto array = varArrayWithRoom (values != nullptr ? count : 0);
    if (values != nullptr)
        for (int k = 0; k < count; ++k)
            array.add (values[k]);
    sendData (command, juce::var (std::move (array)));
}

bool DataInterface::fetchRemoteValue (int item)
{
    if (! isValidItem (item))
        return false;

    if (peer.load() == nullptr)
    {
        const juce::ScopedLock client (clientLock);
        const bool wasPending = pendingRequests[(size_t) item].exchange (1) == 1;
        const bool stored = (serveLocally (bitOf (item)) & bitOf (item)) != 0;
        if (! stored && ! wasPending)
        {
            int expected = 1;
            pendingRequests[(size_t) item].compare_exchange_strong (expected, 0);
        }
        return stored;
    }

    validBits.fetch_and (~bitOf (item));
    pendingRequests[(size_t) item].store (1);

    bool sent = false;
    for (int attempt = 0; attempt < kPeerAttempts && ! sent; ++attempt)
    {
        sent = sendValueRequests();
        if (! sent)
        {
            sleepOneMillisecond();
            receiveRemoteValues();
        }
    }
    if (! sent)
        return false;

    for (int round = 0; round < kPeerAttempts; ++round)
    {
        if (receiveRemoteValues())
            return true;
        sendValueRequests();
        sleepOneMillisecond();
    }
    return false;
}

bool DataInterface::requestValue (int item)
{
    if (! isValidItem (item))
        return false;
    validBits.fetch_and (~bitOf (item));
    pendingRequests[(size_t) item].store (1);
    return true;
}

bool DataInterface::sendValueRequests()
{
    validBits.store (0);

    auto* remote = peer.load();
    if (remote == nullptr || ! anyPending())
        return true;

    auto items = varArrayWithRoom (kNumItems);
    for (int i = 0; i < kNumItems; ++i)
        if (pendingRequests[(size_t) i].load() == 1)
            items.add (i);

    juce::var payload (std::move (items));
    return remote->send (kRequestCode, payload);
}

bool DataInterface::receiveRemoteValues()
{
    if (auto* remote = peer.load())
    {
        juce::int32 code = 0;
        juce::var payload;
        if (! remote->receive (code, payload))
            return false;

        if (code == kReplyCode && payload.isArray())
        {
            const juce::ScopedLock lock (dataLock);
            const auto& pairs = *payload.getArray();
            for (int k = 0; k + 1 < pairs.size(); k += 2)
            {
                if (! isIntVar (pairs.getReference (k)))
                    continue;
                const int item = (int) pairs.getReference (k);
                if (! isValidItem (item))
                    continue;
                int expected = 1;
                if (pendingRequests[(size_t) item].compare_exchange_strong (expected, 0)
                    && ! pairs.getReference (k + 1).isVoid())
                    storeValue (item, pairs.getReference (k + 1));
            }
        }
        return true;
    }

    if (! anyPending())
        return true;

    const juce::ScopedLock client (clientLock);
    serveLocally (~std::uint32_t (0));
    return true;
}

std::uint32_t DataInterface::serveLocally (std::uint32_t mask)
{
    // Caller holds clientLock.
    std::uint32_t stored = collectStagedValues (mask);
    std::uint32_t captured = 0;
    for (int i = 0; i < kNumItems; ++i)
        if (isComputedFromCapture (i))
            captured |= bitOf (i);
    if (pendingIn (mask & captured))
        prepareCapture (mask & captured);
    if (! isAudioFlowing())
    {
        processingLock.enter();
        return stored | serveUnderLockAndExit (mask);
    }

    // While audio flows the audio thread serves between sub-blocks, the captured items as a copy
    // the client computes them from: while short blocks keep coming the client never takes the
    // lock (its holder may be put off by the scheduler for longer than a period). Where blocks are
    // long, or none began for a while, it also tries the lock, in a moment it is free, to serve
    // itself. What none of these brings within the window stays pending.
    LockWindow window (*this);
    std::uint32_t ticket = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (kClientWaitMs);
    for (int round = 0;; ++round)
    {
        if (ticket != 0 && acknowledgedTicket.load() == ticket)
        {
            // The audio thread took it and serves within its sub-block (once: it never takes a
            // ticket twice), and is told to stop waiting (first: what is computed may throw).
            withdraw();
            stored |= collectServed (std::exchange (ticket, 0), mask);
        }
        // Done: a ticket still out is withdrawn below, and what it brought meanwhile collected.
        if (! pendingIn (mask))
            break;
        // Asked even where the client may serve itself: blocks that follow each other back to back
        // under the lock (offline) seldom leave it free for a try, and the audio thread serves
        // between them.
        if (ticket == 0)
        {
            if (++lastTicket == 0)
                ++lastTicket;
            ticket = lastTicket;
            requestTicket.store (ticket, std::memory_order_release);
        }
        audioThreadAsked.store (true, std::memory_order_release); // again each round: see withdraw()
        if (window.isOpen() && processingLock.tryEnter())
        {
            // The audio thread acknowledges only under the lock: it is either done or never will.
            // Done, what it served is collected above first (its copy is the one captureData
            // would write again).
            if (acknowledgedTicket.load() == ticket)
            {
                processingLock.exit();
                continue;
            }
            withdraw();
            return stored | serveUnderLockAndExit (mask);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        if (round < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for (std::chrono::microseconds (50));
    }
    // A withdrawn ticket the audio thread took all the same is served at once, or left at once
    // (see serveRequestsOnAudioThread): what it served is collected here, never left for the
    // requests of a later round, which it would clear unseen.
    withdraw();
    if (ticket != 0 && acknowledgedTicket.load() == ticket)
        stored |= collectServed (ticket, mask);
    return stored;
}

void DataInterface::withdraw() noexcept
{
    requestTicket.store (0, std::memory_order_release);
    // Lowered unless a command waits: a sender that notes one meanwhile raises it again each round
    // it waits, so the audio thread is asked again within a round.
    if (commandTicket.load (std::memory_order_acquire) == 0)
        audioThreadAsked.store (false, std::memory_order_release);
}

std::uint32_t DataInterface::collectServed (std::uint32_t ticket, std::uint32_t mask)
{
    if (! waitFor ([&] { return servedTicket.load (std::memory_order_acquire) == ticket; }, kServeWaitMs))
        return 0;
    return collectStagedValues (mask) | computeCaptured (capturedByAudioThread.exchange (0, std::memory_order_acquire));
}

std::uint32_t DataInterface::computeCaptured (std::uint32_t captured)
{
    // The real work of the captured items, off the lock.
    std::uint32_t stored = 0;
    for (int i = 0; i < kNumItems; ++i)
    {
        if ((captured & bitOf (i)) == 0)
            continue;
        auto value = getCapturedData (i);
        if (value.isVoid())
            continue;
        storeValue (i, std::move (value));
        stored |= bitOf (i);
    }
    return stored;
}

std::uint32_t DataInterface::serveUnderLockAndExit (std::uint32_t mask)
{
    std::uint32_t captured = 0;
    std::uint32_t stored = serveDirectly (mask, captured);
    processingLock.exit();
    // What the audio thread staged is taken off the lock (the old values freed there): a slot it
    // fills meanwhile is taken whole or left for the next round. Every slot taken is told, as the
    // audio thread may have served the caller's ticket for more than mask.
    stored |= collectStagedValues();
    return stored | computeCaptured (captured);
}

bool DataInterface::pendingIn (std::uint32_t mask) const noexcept
{
    for (int i = 0; i < kNumItems; ++i)
        if ((mask & bitOf (i)) != 0 && pendingRequests[(size_t) i].load() == 1)
            return true;
    return false;
}

void DataInterface::serveRequestsOnAudioThread() noexcept
{
    // Lowered before the tickets are looked at: a client that asks meanwhile raises it again.
    if (! audioThreadAsked.exchange (false, std::memory_order_acq_rel))
        return;
    // A command first: a client reads after its command returned.
    carryOutCommandOnAudioThread();
    const auto ticket = requestTicket.load();
    if (ticket == 0 || acknowledgedTicket.load (std::memory_order_relaxed) == ticket)
        return;

    // Taken, then looked at again: a client that withdrew meanwhile either sees the acknowledgement
    // (and waits for servedTicket) or is seen here, and then nothing is served for it.
    acknowledgedTicket.store (ticket);
    if (requestTicket.load() != ticket)
    {
        servedTicket.store (ticket, std::memory_order_release);
        return;
    }

    std::uint32_t captured = 0;
    for (int i = 0; i < kNumItems; ++i)
    {
        // A slot the client has not collected yet stays as it is; its item waits for the next round.
        const bool copy = isComputedFromCapture (i);
        if (! copy && stagedReady[(size_t) i].load (std::memory_order_acquire) != 0)
            continue;
        int expected = 1;
        if (! pendingRequests[(size_t) i].compare_exchange_strong (expected, 0))
            continue;
        if (copy)
        {
            captured |= bitOf (i);
            continue;
        }

        auto value = getData (i);
        if (value.isVoid())
            continue;
        stagedValues[(size_t) i] = std::move (value); // the slot is empty: nothing is freed here
        stagedReady[(size_t) i].store (1, std::memory_order_release);
    }
    // Only the copy here; the client computes the items from it once served (it waits meanwhile,
    // so nothing else writes the copy).
    if (captured != 0)
        captureData (captured);
    capturedByAudioThread.store (captured, std::memory_order_relaxed);

    servedTicket.store (ticket, std::memory_order_release);
}

std::uint32_t DataInterface::collectStagedValues (std::uint32_t mask)
{
    // Every staged slot is collected; the mask of those of mask that held a value.
    std::uint32_t stored = 0;
    for (int i = 0; i < kNumItems; ++i)
    {
        if (stagedReady[(size_t) i].load (std::memory_order_acquire) == 0)
            continue;
        storeValue (i, std::move (stagedValues[(size_t) i]));
        stagedValues[(size_t) i] = juce::var();
        stagedReady[(size_t) i].store (0, std::memory_order_release);
        stored |= bitOf (i) & mask;
    }
    return stored;
}

std::uint32_t DataInterface::serveDirectly (std::uint32_t mask, std::uint32_t& captured)
{
    // Caller holds the processing lock: the captured items are copied, the others served.
    std::uint32_t stored = 0;
    captured = 0;
    for (int i = 0; i < kNumItems; ++i)
    {
        if ((mask & bitOf (i)) == 0)
            continue;
        int expected = 1;
        if (! pendingRequests[(size_t) i].compare_exchange_strong (expected, 0))
            continue;
        if (isComputedFromCapture (i))
        {
            captured |= bitOf (i);
            continue;
        }
        auto value = getData (i);
        if (value.isVoid())
            continue;
        storeValue (i, std::move (value));
        stored |= bitOf (i);
    }
    if (captured != 0)
        captureData (captured);
    return stored;
}

void DataInterface::storeValue (int item, juce::var value)
{
    const juce::ScopedLock lock (dataLock);
    valueCache[(size_t) item] = std::move (value);
    validBits.fetch_or (bitOf (item));
}

bool DataInterface::anyPending() const noexcept
{
    for (const auto& p : pendingRequests)
        if (p.load() == 1)
            return true;
    return false;
}

bool DataInterface::readCachedArray (int item, double* out, int capacity) const
{
    if (! isValidItem (item) || capacity < 0 || (out == nullptr && capacity > 0))
        return false;

    const juce::ScopedLock lock (dataLock);
    const auto* array = valueCache[(size_t) item].getArray();
    if (array == nullptr)
        return false;

    const int count = juce::jmin (capacity, array->size());
    for (int k = 0; k < count; ++k)
        out[k] = (double) array->getReference (k);
    return true;
}

bool DataInterface::readCachedVector (int item, std::vector<double>& out) const
{
    return readCachedArray (item, out.data(), (int) juce::jmin (out.size(), (size_t) std::numeric_limits<int>::max()));
}

juce::var DataInterface::getCachedValue (int item) const
{
    if (! isValidItem (item))
        return {};
    const juce::ScopedLock lock (dataLock);
    return valueCache[(size_t) item];
}

bool DataInterface::isValid (int item) const noexcept
{
    return isValidItem (item) && (validBits.load() & bitOf (item)) != 0;
}
} // namespace vantrel
