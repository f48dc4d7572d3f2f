#include "gui/framework/UrlTransport.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace vantrel
{
namespace
{
std::mutex testAuthoritiesLock;
std::string testAuthorities;

std::string currentTestAuthorities()
{
    const std::lock_guard<std::mutex> guard (testAuthoritiesLock);
    return testAuthorities;
}

// libcurl's entry points, resolved when the first request starts, on its own thread: a program that
// links the editor (a plug-in in a host above all) loads neither libcurl nor its many dependencies
// at start-up or when an editor opens, for a check that runs at most once a day.
struct CurlApi
{
    decltype (&::curl_global_init) globalInit = nullptr;
    decltype (&::curl_easy_init) easyInit = nullptr;
    decltype (&::curl_easy_setopt) easySetopt = nullptr;
    decltype (&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype (&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype (&::curl_multi_init) multiInit = nullptr;
    decltype (&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype (&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype (&::curl_multi_perform) multiPerform = nullptr;
    decltype (&::curl_multi_poll) multiPoll = nullptr;
    decltype (&::curl_multi_wakeup) multiWakeup = nullptr;
    decltype (&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype (&::curl_multi_cleanup) multiCleanup = nullptr;
};

template <typename Function>
bool resolve (void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function> (::dlsym (library, name));
    return function != nullptr;
}

// The loaded and initialised library, or null when it or one of its functions is missing (every
// fetch then gets no answer). Once per process and never undone: a name lookup given up on may
// still be running in a thread of the library's own when the last transport goes.
const CurlApi* loadCurl()
{
    static const CurlApi* const api = []() -> const CurlApi* {
        void* const library = ::dlopen ("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return nullptr;
        static CurlApi c;
        const bool complete = resolve (library, "curl_global_init", c.globalInit)
                              && resolve (library, "curl_easy_init", c.easyInit)
                              && resolve (library, "curl_easy_setopt", c.easySetopt)
                              && resolve (library, "curl_easy_getinfo", c.easyGetinfo)
                              && resolve (library, "curl_easy_cleanup", c.easyCleanup)
                              && resolve (library, "curl_multi_init", c.multiInit)
                              && resolve (library, "curl_multi_add_handle", c.multiAddHandle)
                              && resolve (library, "curl_multi_remove_handle", c.multiRemoveHandle)
                              && resolve (library, "curl_multi_perform", c.multiPerform)
                              && resolve (library, "curl_multi_poll", c.multiPoll)
                              && resolve (library, "curl_multi_wakeup", c.multiWakeup)
                              && resolve (library, "curl_multi_info_read", c.multiInfoRead)
                              && resolve (library, "curl_multi_cleanup", c.multiCleanup);
        return complete && c.globalInit (CURL_GLOBAL_DEFAULT) == CURLE_OK ? &c : nullptr;
    }();
    return api;
}

// Bytes the kernel has received on a connected TCP socket, whatever they carried; 0 when unknown.
uint64_t bytesReceivedOn (curl_socket_t socket)
{
    tcp_info info {};
    socklen_t length = sizeof (info);
    if (socket == CURL_SOCKET_BAD || ::getsockopt (socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
        || length < offsetof (tcp_info, tcpi_bytes_received) + sizeof (info.tcpi_bytes_received))
        return 0;
    return info.tcpi_bytes_received;
}

// The sockets of a transport's transfers, opened and closed through libcurl's socket callbacks, and
// what the closed ones received: what a request received on the wire, whatever its connections
// carried (a proxy's reply, TLS, headers, chunk framing, trailers, body). A transport's member, as
// libcurl may close a connection when its multi handle goes.
struct SocketLedger
{
    std::vector<curl_socket_t> open;
    uint64_t closedBytes = 0;

    uint64_t received() const
    {
        auto total = closedBytes;
        for (const auto s : open)
            total += bytesReceivedOn (s);
        return total;
    }

    static curl_socket_t openSocket (void* context, curlsocktype, curl_sockaddr* address)
    {
        const auto s = ::socket (address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        try
        {
            if (s != CURL_SOCKET_BAD)
                static_cast<SocketLedger*> (context)->open.push_back (s);
        }
        catch (const std::bad_alloc&)
        {
            ::close (s);
            return CURL_SOCKET_BAD; // the connection fails: a socket not counted is not used
        }
        return s;
    }

    static int closeSocket (void* context, curl_socket_t s)
    {
        auto& ledger = *static_cast<SocketLedger*> (context);
        const auto it = std::find (ledger.open.begin(), ledger.open.end(), s);
        if (it != ledger.open.end())
        {
            ledger.closedBytes += bytesReceivedOn (s);
            ledger.open.erase (it);
        }
        return ::close (s);
    }
};

// One transfer's body and its limits, filled by libcurl's write, header and progress callbacks.
struct Transfer
{
    const CurlApi* api = nullptr;
    CURL* easy = nullptr;
    size_t maxBytes = 0;
    uint64_t maxWireBytes = 0;
    const SocketLedger* sockets = nullptr;
    const UrlTransport::Progress* progress = nullptr;
    std::function<bool()> cancelled;
    juce::MemoryBlock body;
    size_t headerBytes = 0;
    bool overLimit = false;
    bool headersOverLimit = false;
    bool progressAborted = false;

    // Called between reads however little an answer brings (chunk extensions, say, reach no other
    // callback): the abort and everything received on the wire, framing included, end it here.
    static int check (void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto& t = *static_cast<Transfer*> (context);
        if (t.cancelled())
            return 1;
        if (t.sockets->received() > t.maxWireBytes)
        {
            t.overLimit = true;
            return 1;
        }
        return 0;
    }

    // Status, header and trailer lines of every answer (redirects and a proxy's included): libcurl
    // keeps each line until the transfer ends.
    static size_t header (char*, size_t, size_t size, void* context)
    {
        auto& t = *static_cast<Transfer*> (context);
        t.headerBytes += size;
        if (t.headerBytes > kMaxUrlHeaderBytes)
        {
            t.headersOverLimit = true;
            return 0; // ends the transfer with a write error
        }
        return size;
    }

    static size_t write (char* data, size_t, size_t size, void* context)
    {
        auto& t = *static_cast<Transfer*> (context);
        if (t.body.getSize() + size > t.maxBytes)
        {
            t.overLimit = true;
            return 0; // ends the transfer with a write error
        }
        t.body.append (data, size);

        if (*t.progress != nullptr)
        {
            curl_off_t total = -1;
            t.api->easyGetinfo (t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
            const auto fraction = total > 0 ? (float) t.body.getSize() / (float) total : -1.0f;
            if (! (*t.progress) (fraction))
            {
                t.progressAborted = true;
                return 0;
            }
        }
        return size;
    }
};

// One GET at a time on a multi handle of its own, made by the first fetch on the fetching thread.
// That thread waits in curl_multi_poll, which abortCurrent() wakes from any thread with
// curl_multi_wakeup; the transfer is then removed on the fetching thread, so no other libcurl state
// is shared between the two.
class CurlUrlTransport final : public UrlTransport
{
public:
    ~CurlUrlTransport() override
    {
        if (auto* m = multi.load())
            api->multiCleanup (m);
    }

    UrlResponse fetch (const UrlRequest& request, const Progress& progress) override
    {
        UrlResponse response;
        // An abort meant for an earlier fetch must not end this one; one meant for this fetch that
        // came before it started is seen through the request's own flag, or through this one once
        // the multi handle below is there to wake.
        aborted = false;
        if (isCancelled (request))
            return response;
        if (multi.load() == nullptr)
        {
            api = loadCurl();
            if (api != nullptr)
                multi = api->multiInit();
        }
        auto* const m = multi.load();
        if (m == nullptr || isCancelled (request))
            return response;

        Transfer transfer;
        transfer.api = api;
        transfer.easy = api->easyInit();
        transfer.maxBytes = request.maxBytes;
        transfer.maxWireBytes = (uint64_t) request.maxBytes + kMaxUrlAnswerOverheadBytes;
        sockets = {};
        transfer.sockets = &sockets;
        transfer.progress = &progress;
        transfer.cancelled = [this, &request] { return isCancelled (request); };
        if (transfer.easy == nullptr)
            return response;

        const auto address = request.url.toString (true).toStdString();
        const auto authorities = currentTestAuthorities();
        const auto timeoutMs = (long) juce::jmax (1, request.timeoutMs);
        auto* e = transfer.easy;
        bool ok = api->easySetopt (e, CURLOPT_URL, address.c_str()) == CURLE_OK
                  && api->easySetopt (e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
                  // Never away from https: a redirect to plain http (a downgrade, or a local service
                  // reached from an answer) ends the request.
                  && api->easySetopt (e, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK
                  && api->easySetopt (e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK
                  && api->easySetopt (e, CURLOPT_MAXREDIRS, (long) kMaxUrlRedirects) == CURLE_OK
                  && api->easySetopt (e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs) == CURLE_OK
                  && api->easySetopt (e, CURLOPT_TIMEOUT_MS, timeoutMs) == CURLE_OK
                  && api->easySetopt (e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
                  // A name lookup that never answers is left to end in its own thread rather than
                  // waited for when the transfer is removed.
                  && api->easySetopt (e, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK
                  // One answer per connection: nothing stays open in an idle editor.
                  && api->easySetopt (e, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK
                  && api->easySetopt (e, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK
                  && api->easySetopt (e, CURLOPT_WRITEFUNCTION, &Transfer::write) == CURLE_OK
                  && api->easySetopt (e, CURLOPT_WRITEDATA, &transfer) == CURLE_OK
                  && api->easySetopt (e, CURLOPT_HEADERFUNCTION, &Transfer::header) == CURLE_OK
                  && api->easySetopt (e, CURLOPT_HEADERDATA, &transfer) == CURLE_OK
                  && api->easySetopt (e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK
                  && api->easySetopt (e, CURLOPT_XFERINFOFUNCTION, &Transfer::check) == CURLE_OK
                  && api->easySetopt (e, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK
                  && api->easySetopt (e, CURLOPT_OPENSOCKETFUNCTION, &SocketLedger::openSocket) == CURLE_OK
                  && api->easySetopt (e, CURLOPT_OPENSOCKETDATA, &sockets) == CURLE_OK
                  && api->easySetopt (e, CURLOPT_CLOSESOCKETFUNCTION, &SocketLedger::closeSocket) == CURLE_OK
                  && api->easySetopt (e, CURLOPT_CLOSESOCKETDATA, &sockets) == CURLE_OK
                  // HTTP/2 (offered to https servers by default) lets a server keep libcurl inside
                  // one call with frames that carry nothing, where neither the deadline, an abort
                  // nor any callback is seen; a few bytes of version need no more than HTTP/1.1.
                  && api->easySetopt (e, CURLOPT_HTTP_VERSION, (long) CURL_HTTP_VERSION_1_1) == CURLE_OK;
        if (ok && ! authorities.empty())
            ok = api->easySetopt (e, CURLOPT_CAINFO, authorities.c_str()) == CURLE_OK
                 && api->easySetopt (e, CURLOPT_CAPATH, nullptr) == CURLE_OK;

        auto result = CURLE_FAILED_INIT;
        if (ok && api->multiAddHandle (m, e) == CURLM_OK)
        {
            result = run (m, request);
            api->multiRemoveHandle (m, e);
        }

        long status = 0;
        api->easyGetinfo (e, CURLINFO_RESPONSE_CODE, &status);
        api->easyCleanup (e);

        // Headers without end are no answer, whatever status line began them.
        response.statusCode = transfer.headersOverLimit ? 0 : (int) status;
        if (result == CURLE_OK && status >= 100)
        {
            response.connected = true;
            response.body = std::move (transfer.body);
        }
        else if (transfer.overLimit)
        {
            response.connected = true;
            response.overLimit = true;
        }
        // Anything else (a time-out, an abort, a body cut short, the redirect limit reached) is no
        // answer: the body of a 3xx that was not followed never passes for a page.
        return response;
    }

    void abortCurrent() override
    {
        aborted = true;
        if (auto* m = multi.load())
            api->multiWakeup (m);
    }

private:
    static constexpr const char* kUserAgent = "JUCE/" JUCE_STRINGIFY (JUCE_MAJOR_VERSION) "." JUCE_STRINGIFY (
        JUCE_MINOR_VERSION) "." JUCE_STRINGIFY (JUCE_BUILDNUMBER);

    bool isCancelled (const UrlRequest& request) const
    {
        return aborted.load() || (request.cancelled != nullptr && request.cancelled->load());
    }

    // Drives the one transfer until it ends or is aborted; its result (CURLE_ABORTED_BY_CALLBACK
    // when aborted here).
    CURLcode run (CURLM* m, const UrlRequest& request)
    {
        for (;;)
        {
            int running = 0;
            if (api->multiPerform (m, &running) != CURLM_OK)
                return CURLE_FAILED_INIT;
            if (running == 0)
                break;
            // libcurl shortens the wait to its own next deadline (the time-outs included).
            if (isCancelled (request) || api->multiPoll (m, nullptr, 0, 1000, nullptr) != CURLM_OK
                || isCancelled (request))
                return CURLE_ABORTED_BY_CALLBACK;
        }

        int queued = 0;
        while (auto* message = api->multiInfoRead (m, &queued))
            if (message->msg == CURLMSG_DONE)
                return message->data.result;
        return CURLE_FAILED_INIT;
    }

    // Set once by the fetching thread; api is written before multi and read only after it.
    const CurlApi* api = nullptr;
    // The fetching thread's (and, for connections closed with the multi handle, the destructor's).
    SocketLedger sockets;
    std::atomic<CURLM*> multi { nullptr };
    std::atomic<bool> aborted { false };
};
} // namespace

std::unique_ptr<UrlTransport> makeCurlUrlTransport()
{
    return std::make_unique<CurlUrlTransport>();
}

void setTestCertificateAuthorities (const juce::String& pemFile)
{
    const std::lock_guard<std::mutex> guard (testAuthoritiesLock);
    testAuthorities = pemFile.toStdString();
}
} // namespace vantrel
