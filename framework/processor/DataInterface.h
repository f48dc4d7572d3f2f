// DataInterface: how GUI-side code (editor tick, product editor, learn controller) reads data items
// from the DSP side and sends it commands without touching DSP objects. Values arrive in a cache
// of vars with a valid bit per item. Locally the DSP lives in the same processor: items are
// served under the processing lock, or, while the audio thread holds that lock, by the audio
// thread between two sub-blocks while the client waits. With a peer the same happens by messages.
// The items that take real work (curves, responses) are computed on the client's thread from what
// captureData copied, after the lock is let go. While audio flows the audio thread serves the
// items between sub-blocks (for those, the copy), and commands are notes it carries out there: a
// client takes the lock itself, in a moment it is free, only where blocks are long (so that one
// arriving meanwhile waits far less than its period) or none began for a while; whichever of the
// two comes first does it. While short blocks keep coming a client never holds the lock: its
// holder may be put off by the scheduler (or a page fault) for longer than a period.
//
// The audio-thread side (`serveRequestsOnAudioThread`) never allocates, frees or waits: it hands
// the values it computed over in a staging slot that the waiting client collects. What the
// product's `getData` itself does on that thread is the product's to keep real-time safe.
#pragma once

#include "framework/processor/AudioProcessorRemoteDSP.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vantrel
{
class DataInterface : public AudioProcessorRemoteDSP
{
public:
    static constexpr int kNumItems = 26;
    static constexpr int kRemoteCapacity = 8192;

    // Message codes: four letters packed most significant first.
    static constexpr juce::int32 kRequestCode = 0x72657130; // "req0": [item, item, ...]
    static constexpr juce::int32 kReplyCode = 0x72657030;   // "rep0": [item, value, item, value, ...]
    static constexpr juce::int32 kCommandCode = 0x63747230; // "ctr0": [command, value]

    // processingLock is the lock the processor processes under (the processor's callback lock).
    explicit DataInterface (const juce::CriticalSection& processingLock);
    ~DataInterface() override;

    //==============================================================================
    int getRemoteCapacity() const override { return kRemoteCapacity; }
    void setPeer (RemoteDSPPeer* newPeer) override { peer.store (newPeer); }
    bool hasPeer() const noexcept { return peer.load() != nullptr; }

    int getNumEntries() const override { return namedEntries.size(); }
    juce::String getEntryName (int index) const override { return namedEntries[index]; }
    double getEntryValue (int) const override { return 0.0; }
    void setEntryValue (int, double) override {}

    bool handleRemoteRequest (juce::int32& code, juce::var& payload) override;

    juce::String valueToText (float value) const override { return juce::String (value); }
    bool textToValue (const juce::String& text, float& value) const override;
    int findEntry (const juce::String&) const override { return -1; }
    int getEntryFlags (int) const override { return 0; }

    // The product overrides these; they run with the processing lock held or on the audio thread.
    juce::var getData (int) override { return {}; }
    void setData (int, const juce::var&) override {}
    // Makes what a command will need that is too costly to make under the processing lock (the
    // sending thread, never the audio thread).
    virtual void prepareForCommand (int, const juce::var&) {}
    // A command that needs no processing lock (it only raises atomic flags): true when it was taken.
    virtual bool setDataWithoutLock (int, const juce::var&) { return false; }
    // Items computed on the client's thread, off the processing lock, from what captureData copied
    // of the DSP side under it (a mask of such items). captureData runs with the lock held, on a
    // client's thread or on the audio thread: it only copies (no allocation, no wait), into room
    // prepareCapture made beforehand on the client's thread. These two and getCapturedData run
    // under the client lock (the audio thread's copy while its client waits for it); a
    // std::bad_alloc from prepareCapture or getCapturedData reaches the reader.
    virtual bool isComputedFromCapture (int) const noexcept { return false; }
    virtual void prepareCapture (std::uint32_t) {}
    virtual void captureData (std::uint32_t) {}
    virtual juce::var getCapturedData (int) { return {}; }
    // Whether blocks may come now: while they do, a client never waits for the processing lock.
    virtual bool isAudioFlowing() const noexcept { return true; }
    // The length of the last block in microseconds (0: none yet). Where blocks come this far apart
    // or more, a client's work under the processing lock is short beside a period.
    virtual std::int64_t lastBlockMicroseconds() const noexcept { return 0; }
    static constexpr std::int64_t kLongBlockMicroseconds = 4000;
    // How many blocks have begun so far: a client that sees none begin for kNoBlockMilliseconds
    // takes the lock as where blocks are long (a block that comes then waits for the client).
    virtual std::uint64_t blocksSoFar() const noexcept { return 0; }
    static constexpr int kNoBlockMilliseconds = 5;
    // Whether setData(command, value) may run on the audio thread (it neither allocates, frees nor
    // waits there), after prepareForCommand: then, while audio flows, the audio thread carries the
    // command out between sub-blocks. Asked on the sending thread.
    virtual bool isCommandForAudioThread (int, const juce::var&) { return false; }

    //==============================================================================
    // Client operations (GUI-side threads).

    // Runs setData(command, value) under the processing lock, or sends it to the peer. Locally,
    // prepareForCommand runs first on this thread, before the lock is taken; while audio flows a
    // command for the audio thread is left to it as a note, which the client also runs itself in a
    // moment the lock is free where blocks are long or none began for a while; other commands
    // only try the lock, between blocks, until it is had. Returns once it was run, by either.
    void sendData (int command, const juce::var& value);
    void sendArray (int command, const double* values, int count);

    // Fetches one item into the cache. False for an item outside the table, when the product has
    // no data now (cache and valid bit unchanged), or when the peer does not answer.
    bool fetchRemoteValue (int item);

    // Marks item as wanted by the next receiveRemoteValues; clears its valid bit. False when
    // item is outside the table.
    bool requestValue (int item);

    // Starts a new round: clears every valid bit; with a peer, sends the pending requests.
    bool sendValueRequests();

    // Collects answers: from the peer, or locally by serving the pending requests on this thread
    // (once audio has stopped the processing lock is taken; while audio flows, with long blocks or
    // none for a while, only tried) or by the audio thread (asked to serve between sub-blocks;
    // waited for up to 100 ms). What is served by none of these stays pending for the next round.
    bool receiveRemoteValues();

    // Copies the cached array of item into out, at most capacity elements (the smaller length of
    // the two). False, out untouched, when item is outside the table or holds no array.
    bool readCachedArray (int item, double* out, int capacity) const;
    bool readCachedVector (int item, std::vector<double>& out) const;

    juce::var getCachedValue (int item) const;
    bool isValid (int item) const noexcept;
    std::uint32_t getValidBits() const noexcept { return validBits.load(); }

    //==============================================================================
    // Audio thread, after each sub-block with the processing lock held: carries out the command a
    // client handed to it, then serves the pending requests when a client waits for it. Never
    // blocks, allocates or frees.
    void serveRequestsOnAudioThread() noexcept;

    // A client waits for the audio thread to serve it or to carry out its command.
    bool isRequestWaiting() const noexcept { return audioThreadAsked.load (std::memory_order_acquire); }

    static bool isValidItem (int item) noexcept { return item >= 0 && item < kNumItems; }

protected:
    juce::StringArray namedEntries; // names of entries a derived class publishes; none here

private:
    void storeValue (int item, juce::var value);
    // Serves the pending items of mask on this thread; the mask of items stored.
    std::uint32_t serveLocally (std::uint32_t mask);
    std::uint32_t serveUnderLockAndExit (std::uint32_t mask);
    bool pendingIn (std::uint32_t mask) const noexcept;
    std::uint32_t collectStagedValues (std::uint32_t mask = ~std::uint32_t (0));
    std::uint32_t serveDirectly (std::uint32_t mask, std::uint32_t& captured);
    bool anyPending() const noexcept;
    // What the audio thread served for ticket (once it took it): the staged values and the items
    // computed from its copy; the mask of those of mask stored.
    std::uint32_t collectServed (std::uint32_t ticket, std::uint32_t mask);
    std::uint32_t computeCaptured (std::uint32_t captured);
    // The client's ticket withdrawn (client lock held).
    void withdraw() noexcept;
    // A note of a command for the audio thread (sender lock held); its ticket.
    std::uint32_t noteCommand (int command, const juce::var& value);
    // With the processing lock held: runs the command unless the audio thread took its note.
    void runUnlessCarriedOut (std::uint32_t ticket, int command, const juce::var& value);
    void carryOutCommandOnAudioThread() noexcept;

    const juce::CriticalSection& processingLock;
    std::array<juce::var, kNumItems> valueCache;
    std::array<std::atomic<int>, kNumItems> pendingRequests {};
    std::atomic<std::uint32_t> validBits { 0 };
    juce::CriticalSection dataLock;   // guards valueCache and validBits writers
    juce::CriticalSection clientLock; // one client at a time runs the serving handshake
    std::atomic<RemoteDSPPeer*> peer { nullptr };

    // Audio-thread hand-over: a slot is written by the audio thread only while its ready flag is 0
    // and read and emptied by the client only while it is 1.
    std::array<juce::var, kNumItems> stagedValues;
    std::array<std::atomic<int>, kNumItems> stagedReady {};

    // Handshake by numbered rounds, so a late answer to an old round is never taken for a new one.
    std::atomic<std::uint32_t> requestTicket { 0 }; // the round a client waits for; 0 = none
    std::atomic<std::uint32_t> acknowledgedTicket { 0 };
    std::atomic<std::uint32_t> servedTicket { 0 };
    std::atomic<std::uint32_t> capturedByAudioThread { 0 }; // the items its copy was made for
    // Raised by a client that leaves the audio thread a ticket or a note (one load a block tells
    // whether to look at them).
    std::atomic<bool> audioThreadAsked { false };
    std::uint32_t lastTicket = 0; // under clientLock

    // A command noted for the audio thread: written by the sender before it publishes the ticket,
    // taken by the audio thread by emptying the ticket (under the processing lock), or withdrawn so
    // by the sender holding that lock; the sender lets the value go once done or withdrawn.
    juce::CriticalSection senderLock; // one local command at a time
    int notedCommand = 0;
    juce::var notedValue;
    std::atomic<std::uint32_t> commandTicket { 0 };
    std::atomic<std::uint32_t> commandDone { 0 };
    std::uint32_t lastCommandTicket = 0; // under senderLock

    JUCE_DECLARE_NON_COPYABLE (DataInterface)
};
} // namespace vantrel
