// How AsyncUrl reaches the network: a small interface, so that tests serve answers from a fake or a
// local server, and the real transport over a socket of its own, which another thread can abort.
// A transport only fetches bytes; the judgement of an answer (success, failure, decoding) stays
// with AsyncUrl.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

struct gaicb;

namespace vantrel
{
// What one request brought back.
struct UrlResponse
{
    bool connected = false; // an answer (any status) or a local file was read
    int statusCode = 0;     // HTTP status; 0 when no HTTP answer arrived
    bool overLimit = false; // the body was longer than the request allowed; body holds no data then
    juce::MemoryBlock body;
};

struct UrlRequest
{
    juce::URL url;
    int timeoutMs = 10000;      // connection and per-read time-out
    size_t maxBytes = 64 * 1024; // bodies longer than this are refused, not cut
    // Set by the caller to abandon the request; the transport tests it once its stream can be
    // aborted, so a cancel that came before abortCurrent() had anything to abort is not lost.
    const std::atomic<bool>* cancelled = nullptr;
};

class UrlTransport
{
public:
    // Fraction of the body read so far (0..1; negative when the length is unknown). Returning false
    // aborts the request.
    using Progress = std::function<bool (float fraction)>;

    virtual ~UrlTransport() = default;

    // Runs one GET request on the calling thread and blocks until it ends.
    virtual UrlResponse fetch (const UrlRequest& request, const Progress& progress) = 0;

    // May be called from any thread: makes a running fetch return soon (a later fetch is not
    // affected: callers check their own cancel flag before fetching).
    virtual void abortCurrent() = 0;
};

// The C library's asynchronous name lookup, as the socket transport calls it; tests put in one whose
// servers never answer. start begins a lookup, status answers EAI_INPROGRESS until it has ended,
// cancel may refuse (EAI_NOTCANCELED) while the lookup still works on the request.
struct HostLookupCalls
{
    int (*start) (::gaicb*);
    int (*status) (::gaicb*);
    int (*cancel) (::gaicb*);
};

// The real transport: HTTP/1.1 GET over a socket for http (redirects followed), a file stream for file
// URLs. Its abortCurrent() wakes a blocked fetch, name lookups included, without touching the
// fetching thread's state.
std::unique_ptr<UrlTransport> makeSocketUrlTransport (const HostLookupCalls* lookup = nullptr);

// Reads at most maxBytes + 1 bytes of stream into response.body (overLimit when there were more),
// reporting progress against totalLength (<= 0: unknown). Returns false when progress aborted.
bool readBounded (juce::InputStream& stream, juce::int64 totalLength, size_t maxBytes, UrlResponse& response,
                  const UrlTransport::Progress& progress);
} // namespace vantrel
