#include "gui/framework/AsyncUrl.h"

#include "gui/framework/ImageDecoding.h"

#include <cmath>
#include <cstring>
#include <new>

namespace vantrel
{
namespace
{
// A local file, read as a transport reads an answer: at most maxBytes (longer files are refused,
// not cut), status 0.
UrlResponse readLocalFile (const juce::File& file, size_t maxBytes)
{
    UrlResponse response;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return response;
    response.connected = true;
    // One byte more than allowed tells an over-long file, whatever size the file system claims.
    in.readIntoMemoryBlock (response.body, (ssize_t) maxBytes + 1);
    if (response.body.getSize() > maxBytes)
    {
        response.overLimit = true;
        response.body.reset();
    }
    return response;
}
} // namespace

// One request and everything its thread works with; the owner only through the link.
struct AsyncUrl::Job
{
    // Never started: its exit signal lets a wait for the message-manager lock give up at a stop.
    struct StopSignal final : juce::Thread
    {
        StopSignal() : juce::Thread ("url stop") {}
        void run() override {}
    };

    Job (AsyncUrl& o, std::shared_ptr<UrlTransport> t, Mode m, const juce::URL& u, int timeout)
        : owner (&o), transport (std::move (t)), mode (m), url (u), timeoutMs (timeout)
    {
        // Made here, not on the thread: a copy of a URL grows JUCE arrays, which write through the
        // null they get when memory is short.
        request.url = juce::URL (url);
        request.timeoutMs = timeoutMs;
        request.maxBytes = mode == Mode::text ? kMaxTextBytes : kMaxImageBytes;
        request.cancelled = &cancelled;
    }

    void run();
    void fetchAndReport();
    void reportProgress (float fraction);
    void reportOutcome (const juce::Image& image);

    WorkerThread::Link<AsyncUrl> owner;
    const std::shared_ptr<UrlTransport> transport;
    const Mode mode;
    const juce::URL url;
    const int timeoutMs;
    StopSignal stopSignal;
    std::atomic<bool> cancelled { false };
    UrlRequest request;
    std::atomic<bool> shortOfMemory { false }; // set by the thread, which then reports nothing
    bool shortOfMemoryHeard = false;           // on the message thread
    std::atomic<int> statusCode { -1 };
    juce::String resultText;
    bool textSucceeded = false;
    float lastReportedProgress = -2.0f;
};

AsyncUrl::AsyncUrl (std::unique_ptr<UrlTransport> t)
    : transport (t != nullptr ? std::move (t) : makeCurlUrlTransport())
{
}

AsyncUrl::~AsyncUrl()
{
    // The thread never reaches this object once stopped.
    stop();
}

bool AsyncUrl::stop()
{
    if (job == nullptr)
        return true;
    // A thread blocked on a server or a name lookup that never answers would miss a bare stop
    // request: wake its transport first.
    job->cancelled = true;
    job->stopSignal.signalThreadShouldExit();
    thread.signalExit();
    transport->abortCurrent();
    const bool ended = thread.stop (kStopTimeoutMs);
    // Waits only while the thread reports under the message-manager lock, which this thread holds
    // or the stop signal has made it give up.
    job->owner.cut();
    return ended;
}

void AsyncUrl::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void AsyncUrl::removeListener (Listener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

int AsyncUrl::getStatusCode() const noexcept
{
    return job != nullptr ? job->statusCode.load() : 0;
}

const juce::String& AsyncUrl::getResultText() const noexcept
{
    static const juce::String none;
    return job != nullptr ? job->resultText : none;
}

bool AsyncUrl::startRequest (Mode newMode, const juce::URL& newUrl)
{
    if (isThreadRunning())
        return false;

    mode = newMode;
    // Moved in from a copy: JUCE's copy assignment of the URL's empty post data passes a null
    // pointer to memcpy.
    url = juce::URL (newUrl);
    try
    {
        job = std::make_shared<Job> (*this, transport, mode, url, timeoutMs);
    }
    catch (const std::bad_alloc&)
    {
        job.reset();
        return false;
    }
    return thread.start ([shared = job] (WorkerThread::Control&) { shared->run(); }).wasOk();
}

void AsyncUrl::deliverShortOfMemory()
{
    if (job == nullptr || job->shortOfMemoryHeard || ! job->shortOfMemory.load() || job->cancelled.load())
        return;
    job->shortOfMemoryHeard = true;
    for (int i = listeners.size(); --i >= 0;)
    {
        listeners.getUnchecked (i)->urlShortOfMemory (this);
        i = juce::jmin (i, listeners.size());
    }
}

void AsyncUrl::Job::run()
{
    try
    {
        fetchAndReport();
    }
    catch (const std::bad_alloc&)
    {
        shortOfMemory = true;
    }
}

void AsyncUrl::Job::fetchAndReport()
{
    statusCode = 0;

    // Progress reaches listeners of text requests only; for images the callback only lets a cancel
    // abort the transfer.
    const auto keepGoing = [this] (float fraction) {
        if (mode == Mode::text)
            reportProgress (fraction);
        return ! cancelled.load();
    };
    const auto response = url.isLocalFile() ? readLocalFile (url.getLocalFile(), request.maxBytes)
                                            : transport->fetch (request, keepGoing);
    // A 3xx that reaches here was not followed (no place to go, or one refused): never the answer.
    const bool answered = response.connected && ! response.overLimit
                          && (response.statusCode == 0 || (response.statusCode >= 200 && response.statusCode <= 299));

    juce::Image image;
    if (mode == Mode::text)
    {
        statusCode = response.statusCode;
        if (response.connected && ! response.overLimit)
            resultText = textFromUrlAnswer (response.body);
        textSucceeded = answered && resultText.isNotEmpty();
    }
    else if (answered)
    {
        // Images carry no status: only a text request reports one.
        image = imageFromUrlAnswer (response.body);
    }

    if (cancelled.load())
        return;

    reportOutcome (image);
}

void AsyncUrl::Job::reportProgress (float fraction)
{
    // Listeners may touch components, so they hear of progress under the message-manager lock; only
    // whole-percent steps are worth that lock.
    if (fraction < 0.0f || std::abs (fraction - lastReportedProgress) < 0.01f)
        return;
    lastReportedProgress = fraction;

    const juce::MessageManagerLock mml (&stopSignal);
    if (! mml.lockWasGained() || cancelled.load())
        return;

    owner.with ([fraction] (AsyncUrl& source) {
        for (int i = source.listeners.size(); --i >= 0;)
        {
            source.listeners.getUnchecked (i)->urlProgress (&source, fraction);
            i = juce::jmin (i, source.listeners.size());
        }
    });
}

void AsyncUrl::Job::reportOutcome (const juce::Image& image)
{
    const juce::MessageManagerLock mml (&stopSignal);
    if (! mml.lockWasGained() || cancelled.load())
        return;

    // Latest listener first; a listener may remove listeners while it is called.
    owner.with ([this, &image] (AsyncUrl& source) {
        for (int i = source.listeners.size(); --i >= 0;)
        {
            auto* l = source.listeners.getUnchecked (i);
            if (mode == Mode::text)
            {
                if (textSucceeded)
                    l->urlTextReceived (&source, resultText);
                else
                    l->urlFailed (&source, juce::String (statusCode.load()));
            }
            else
            {
                l->urlImageReceived (&source, image);
            }
            i = juce::jmin (i, source.listeners.size());
        }
    });
}

juce::String textFromUrlAnswer (const juce::MemoryBlock& body)
{
    const auto* d = static_cast<const juce::uint8*> (body.getData());
    const auto n = body.getSize();
    if (n == 0 || n > AsyncUrl::kMaxTextBytes)
        return {};
    // The text ends where the answer ends: a NUL (a UTF-16 unit of 0) would cut it short and pass
    // what came before for the whole answer, and bytes that are not UTF-8 are no text.
    const bool utf16 = n >= 2 && ((d[0] == 0xff && d[1] == 0xfe) || (d[0] == 0xfe && d[1] == 0xff));
    if (utf16)
    {
        if (n % 2 != 0)
            return {};
        for (size_t i = 2; i < n; i += 2)
            if (d[i] == 0 && d[i + 1] == 0)
                return {};
    }
    else if (std::memchr (d, 0, n) != nullptr || ! juce::CharPointer_UTF8::isValidString ((const char*) d, (int) n))
    {
        return {};
    }
    return juce::String::createStringFromData (d, (int) n);
}

juce::Image imageFromUrlAnswer (const juce::MemoryBlock& body)
{
    const auto* d = static_cast<const juce::uint8*> (body.getData());
    const auto n = body.getSize();
    if (n < 5 || n > AsyncUrl::kMaxImageBytes)
        return {};

    static const juce::uint8 pngSignature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    if (n >= 8 && std::memcmp (d, pngSignature, 8) == 0)
        return decodePngSafely (d, n, kMaxImageSide);
    if (d[0] == 0xff && d[1] == 0xd8)
        return decodeJpegSafely (d, n, kMaxImageSide);
    // GIF is refused: JUCE's GIF reader writes out of bounds on corrupt files.
    return {};
}
} // namespace vantrel
