// How AsyncUrl reaches the network: a small interface, so that tests serve answers from a fake or a
// local server, and the real transport over libcurl, which another thread can abort at once.
// A transport only fetches bytes; the judgement of an answer (success, failure, decoding) stays
// with AsyncUrl, and so do local files.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vantrel
{
// What one request brought back.
struct UrlResponse
{
    bool connected = false; // a whole answer (any status) or a local file was read
    int statusCode = 0;     // HTTP status of the last answer; 0 when no HTTP answer arrived
    bool overLimit = false; // the body was longer than the request allowed; body holds no data then
    juce::MemoryBlock body;
};

struct UrlRequest
{
    juce::URL url;
    int timeoutMs = 30000;       // the whole request's deadline, the connection's included
    size_t maxBytes = 64 * 1024; // bodies longer than this are refused, not cut
    // Set by the caller to abandon the request; the transport tests it once its transfer can be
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

    // May be called from any thread: makes a running fetch return at once (a later fetch is not
    // affected: callers check their own cancel flag before fetching).
    virtual void abortCurrent() = 0;
};

// Redirects a request follows; one more 3xx answer ends it as a failure.
inline constexpr int kMaxUrlRedirects = 5;
// Header and trailer lines of all the answers of one request, beyond which it fails with no answer:
// a server that never stops sending them cannot grow memory until the deadline.
inline constexpr size_t kMaxUrlHeaderBytes = 32 * 1024;

// What one request's connections may receive beyond its body's limit (TLS, status, header and
// trailer lines, chunk framing and extensions) before it fails as over its limit: a server that sends
// bytes without end that no other limit counts ends long before the deadline.
inline constexpr size_t kMaxUrlAnswerOverheadBytes = 128 * 1024;

// The real transport: http and https through libcurl, with the system's certificates, redirects to
// https only (never to plain http, whatever the first address), at most kMaxUrlHeaderBytes of header
// and trailer lines in all and kMaxUrlAnswerOverheadBytes received beyond the body's limit, over
// HTTP/1.1 only, and the proxies named in http_proxy, https_proxy and no_proxy. libcurl is
// loaded by the first fetch, on its thread.
std::unique_ptr<UrlTransport> makeCurlUrlTransport();

// For tests against a local server only: https answers are trusted when their certificate comes
// from an authority in this PEM file, instead of the system's authorities. An empty path goes back
// to the system's. Read by every request that starts afterwards, in any transport.
void setTestCertificateAuthorities (const juce::String& pemFile);
} // namespace vantrel
