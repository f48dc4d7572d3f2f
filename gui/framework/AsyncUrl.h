// One-shot fetch of a URL off the message thread: the whole answer as text (with its HTTP status) or
// a decoded image (from a URL or a local file; local files are read here, without the transport).
// Each request runs on the object's own thread "url", one at a time; the outcome reaches the
// listeners on that thread while it holds the message-manager lock, so listeners may touch
// components. The editor owns one for its update check. The thread is a WorkerThread: its start short
// of memory fails instead of ending the process, and it is never killed; a request's state is shared
// with its thread, which after a stop that timed out reports nothing and ends by itself.
#pragma once

#include "framework/processor/WorkerThread.h"
#include "gui/framework/UrlTransport.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>

namespace vantrel
{
class AsyncUrl : public juce::ChangeBroadcaster
{
public:
    enum class Mode
    {
        text = 0,
        image = 1
    };

    // Answers larger than these are refused (reported as failures or invalid images).
    static constexpr size_t kMaxTextBytes = 64 * 1024;
    static constexpr size_t kMaxImageBytes = 8 * 1024 * 1024;
    // The whole request's deadline: JUCE's default for a web stream.
    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr int kStopTimeoutMs = 2000;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        // A text answer arrived: status 200..299 (or a local file) with a non-empty body.
        virtual void urlTextReceived (AsyncUrl* source, const juce::String& text) = 0;
        virtual void urlReserved() {}
        // An image request finished; the image is invalid when it could not be read or decoded.
        virtual void urlImageReceived (AsyncUrl* source, const juce::Image& image) {}
        // A text request failed; statusText is the HTTP status in decimal ("0": no answer at all).
        virtual void urlFailed (AsyncUrl* source, const juce::String& statusText) = 0;
        // A request's thread ran out of memory (see deliverShortOfMemory); without an override it is
        // a failure with no answer.
        virtual void urlShortOfMemory (AsyncUrl* source) { urlFailed (source, "0"); }
        virtual void urlProgress (AsyncUrl* source, float fraction) {}
    };

    // Without a transport, the real one (libcurl).
    explicit AsyncUrl (std::unique_ptr<UrlTransport> transport = nullptr);
    // Stops the thread (stop()) before any member goes.
    ~AsyncUrl() override;

    // Message thread. Cancels a running request, aborts its transport and waits for the thread up to
    // kStopTimeoutMs; the request reports nothing. False when the thread had not ended by then: it
    // is never killed, and ends by itself.
    bool stop();

    // Message thread. Callers add themselves once.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // Starts a request unless one is running; returns false (and drops the request) when one is, or
    // when its thread cannot be started.
    bool startRequest (Mode mode, const juce::URL& url);
    // Message thread, from its owner's periodic tick. A request whose thread ran out of memory
    // reports nothing itself (a report takes the message-manager lock, which posts a message, and a
    // post allocates); its listeners hear urlShortOfMemory here, once.
    void deliverShortOfMemory();
    // From a start until the request's thread has ended.
    bool isThreadRunning() const noexcept { return thread.isRunning(); }

    // Message thread, while idle; tests shorten the deadline with it.
    void setTimeoutMs (int milliseconds) noexcept { timeoutMs = milliseconds; }

    // Results of the last request; read them from the listener callbacks or while idle.
    int getStatusCode() const noexcept;
    const juce::String& getResultText() const noexcept;
    const juce::URL& getUrl() const noexcept { return url; }
    Mode getMode() const noexcept { return mode; }

private:
    struct Job;

    std::shared_ptr<UrlTransport> transport;
    std::shared_ptr<Job> job; // the last request, shared with its thread
    WorkerThread thread { "url" };
    juce::Array<Listener*> listeners;
    Mode mode = Mode::text;
    juce::URL url;
    int timeoutMs = kDefaultTimeoutMs;
};

// The two readers of fetched answers (outside data): every answer passes through one of them.
// Text: UTF-8 (or UTF-16 with a byte-order mark) within kMaxTextBytes; anything larger, holding a
// NUL or not UTF-8 gives "".
juce::String textFromUrlAnswer (const juce::MemoryBlock& body);
// Image: PNG or JPEG within kMaxImageBytes of at most kMaxImageSide pixels a side (checked before
// the pixels are allocated); anything else (GIF too), or a file that does not decode, gives an
// invalid image.
inline constexpr int kMaxImageSide = 4096;
juce::Image imageFromUrlAnswer (const juce::MemoryBlock& body);
} // namespace vantrel
