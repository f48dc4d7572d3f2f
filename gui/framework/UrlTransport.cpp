#include "gui/framework/UrlTransport.h"

#include "gui/framework/HttpResponse.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel
{
bool readBounded (juce::InputStream& stream, juce::int64 totalLength, size_t maxBytes, UrlResponse& response,
                  const UrlTransport::Progress& progress)
{
    {
        // Scoped: the stream sets the block's size once more when it goes, so it must be gone
        // before an over-long body is dropped.
        juce::MemoryOutputStream out (response.body, false);
        char buffer[8192];

        for (;;)
        {
            const auto got = stream.read (buffer, (int) sizeof (buffer));
            if (got <= 0)
                break;

            if (out.getDataSize() + (size_t) got > maxBytes)
            {
                response.overLimit = true;
                break;
            }
            out.write (buffer, (size_t) got);

            const auto fraction = totalLength > 0 ? (float) out.getDataSize() / (float) totalLength : -1.0f;
            if (progress != nullptr && ! progress (fraction))
                return false;
        }
    }

    if (response.overLimit)
        response.body.reset();
    return true;
}

namespace
{
#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer cannot follow the C library's own lookup threads (they crash its allocator): in
// such a build a lookup blocks its caller, as a plain getaddrinfo() does.
const HostLookupCalls kSystemLookup {
    [] (gaicb* request) {
        if (::getaddrinfo (request->ar_name, request->ar_service, request->ar_request, &request->ar_result) != 0)
            request->ar_result = nullptr;
        return 0;
    },
    [] (gaicb* request) { return request->ar_result != nullptr ? 0 : EAI_NONAME; },
    [] (gaicb*) { return EAI_ALLDONE; },
};
#else
const HostLookupCalls kSystemLookup {
    [] (gaicb* request) {
        gaicb* list[] { request };
        return ::getaddrinfo_a (GAI_NOWAIT, list, 1, nullptr);
    },
    [] (gaicb* request) { return ::gai_error (request); },
    [] (gaicb* request) { return ::gai_cancel (request); },
};
#endif

// A name lookup waits on the name servers for seconds when the network is down, and a plain
// getaddrinfo() cannot be woken: an editor closed meanwhile would have its fetcher killed. The lookup
// runs in the C library's own threads instead; one given up on while it still works is kept here
// until it has finished with the request, then freed.
struct PendingLookup
{
    const HostLookupCalls* calls = nullptr;
    std::string host, port;
    addrinfo hints {};
    gaicb request {};
};

class AbandonedLookups
{
public:
    // Never destroyed: a lookup may still write into its request while the process exits.
    static AbandonedLookups& get()
    {
        static auto* instance = new AbandonedLookups;
        return *instance;
    }

    void keep (std::unique_ptr<PendingLookup> lookup)
    {
        const std::lock_guard<std::mutex> guard (lock);
        pending.push_back (std::move (lookup));
    }

    void freeFinished()
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto it = pending.begin(); it != pending.end();)
        {
            auto& lookup = **it;
            if (lookup.calls->status (&lookup.request) == EAI_INPROGRESS)
            {
                ++it;
                continue;
            }
            if (lookup.request.ar_result != nullptr)
                ::freeaddrinfo (lookup.request.ar_result);
            it = pending.erase (it);
        }
    }

private:
    std::mutex lock;
    std::vector<std::unique_ptr<PendingLookup>> pending;
};

// The addresses of host (freed by the caller), or nullptr when the lookup failed, ran past the
// time-out or was woken through wakeFd.
addrinfo* lookUpHost (const HostLookupCalls& calls, const juce::String& host, int port, int wakeFd, int timeoutMs)
{
    // An address written in numbers needs no name server: taken at once.
    addrinfo numeric {};
    numeric.ai_family = AF_UNSPEC;
    numeric.ai_socktype = SOCK_STREAM;
    numeric.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    addrinfo* literal = nullptr;
    if (::getaddrinfo (host.toRawUTF8(), std::to_string (port).c_str(), &numeric, &literal) == 0 && literal != nullptr)
        return literal;

    AbandonedLookups::get().freeFinished();
    auto lookup = std::make_unique<PendingLookup>();
    lookup->calls = &calls;
    lookup->host = host.toStdString();
    lookup->port = std::to_string (port);
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->hints.ai_flags = AI_NUMERICSERV;
    lookup->request.ar_name = lookup->host.c_str();
    lookup->request.ar_service = lookup->port.c_str();
    lookup->request.ar_request = &lookup->hints;
    if (calls.start (&lookup->request) != 0)
        return nullptr;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        const int state = calls.status (&lookup->request);
        if (state != EAI_INPROGRESS)
        {
            auto* found = lookup->request.ar_result;
            if (state == 0)
                return found;
            if (found != nullptr)
                ::freeaddrinfo (found);
            return nullptr;
        }
        // The library signals nothing we could wait on together with the wake-up pipe: look again
        // every few milliseconds, which a lookup costs only while it lasts.
        pollfd wake { wakeFd, POLLIN, 0 };
        if (::poll (&wake, 1, 5) > 0 || std::chrono::steady_clock::now() >= deadline)
            break;
    }
    if (calls.cancel (&lookup->request) == EAI_NOTCANCELED)
        AbandonedLookups::get().keep (std::move (lookup));
    else if (lookup->request.ar_result != nullptr)
        ::freeaddrinfo (lookup->request.ar_result);
    return nullptr;
}

// Plain HTTP/1.1 GET over a socket of our own. JUCE's web stream cannot be cancelled from another
// thread without racing its reader (cancel closes and clears the socket the reader is polling), so
// this transport waits on its socket and a wake-up pipe together: abortCurrent() only writes a byte
// into the pipe, which no reader state is shared by.
class SocketUrlTransport final : public UrlTransport
{
public:
    explicit SocketUrlTransport (const HostLookupCalls& calls) : lookup (calls)
    {
        if (::pipe2 (wake, O_CLOEXEC | O_NONBLOCK) != 0)
            wake[0] = wake[1] = -1;
    }

    ~SocketUrlTransport() override
    {
        for (int fd : wake)
            if (fd >= 0)
                ::close (fd);
    }

    UrlResponse fetch (const UrlRequest& request, const Progress& progress) override
    {
        UrlResponse response;

        if (request.url.isLocalFile())
        {
            juce::FileInputStream in (request.url.getLocalFile());
            if (in.openedOk())
            {
                response.connected = true;
                readBounded (in, in.getTotalLength(), request.maxBytes, response, progress);
            }
            return response;
        }

        // An abort meant for an earlier fetch must not end this one; one meant for this fetch that
        // came before it started is seen through the request's own flag.
        drainWake();
        if (wake[0] < 0 || (request.cancelled != nullptr && request.cancelled->load()))
            return response;

        auto address = request.url.toString (true);
        for (int redirects = 0;; ++redirects)
        {
            HttpConnection connection (lookup, wake[0], juce::jmax (1, request.timeoutMs));
            const HttpByteSource source = [&connection] (void* buffer, int size) { return connection.read (buffer, size); };
            HttpHead head;
            if (! connection.open (address) || ! readHttpHead (source, head))
                return response;

            if (head.status >= 300 && head.status < 400 && head.location.isNotEmpty() && redirects < kMaxHttpRedirects)
            {
                const auto next = resolveHttpLocation (address, head.location);
                if (next != address)
                {
                    address = next;
                    continue;
                }
            }

            response.statusCode = head.status;
            response.connected = true;
            // Aborted or cut short: no answer.
            if (! readHttpBody (source, head, request.maxBytes, response, progress))
                response.connected = false;
            return response;
        }
    }

    void abortCurrent() override
    {
        if (wake[1] >= 0)
        {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write (wake[1], &byte, 1);
        }
    }

private:
    // One connection; every wait ends early when the wake-up pipe becomes readable.
    class HttpConnection
    {
    public:
        HttpConnection (const HostLookupCalls& calls, int wakeFd, int timeoutMs)
            : lookup (calls), wakeFd (wakeFd), timeoutMs (timeoutMs)
        {
        }
        ~HttpConnection()
        {
            if (fd >= 0)
                ::close (fd);
        }

        bool open (const juce::String& address)
        {
            const juce::URL url (address);
            if (! address.startsWithIgnoreCase ("http://") || url.getDomain().isEmpty())
                return false;
            const auto host = url.getDomain();
            const int port = url.getPort() > 0 ? url.getPort() : 80;
            auto path = address.fromFirstOccurrenceOf ("://", false, false).fromFirstOccurrenceOf ("/", true, false);
            if (path.isEmpty())
                path = "/";

            // As JUCE's own web stream does: a proxy named in http_proxy carries the request, which
            // then names the whole address.
            auto connectHost = host;
            auto connectPort = port;
            const juce::URL proxy (juce::SystemStats::getEnvironmentVariable ("http_proxy", {}));
            if (proxy.toString (false).startsWithIgnoreCase ("http://") && proxy.getDomain().isNotEmpty())
            {
                connectHost = proxy.getDomain();
                connectPort = proxy.getPort() > 0 ? proxy.getPort() : 80;
                path = address.upToFirstOccurrenceOf ("#", false, false);
            }

            auto* found = lookUpHost (lookup, connectHost, connectPort, wakeFd, timeoutMs);
            if (found == nullptr)
                return false;
            // A name often has an IPv6 address first that this network cannot reach: each address is
            // tried in turn, until one connects or the request is woken.
            bool connected = false;
            for (auto* a = found; a != nullptr && ! connected && ! woken(); a = a->ai_next)
            {
                if (fd >= 0)
                    ::close (fd);
                fd = ::socket (a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                if (fd < 0 || (::connect (fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) || ! wait (POLLOUT))
                    continue;
                int error = 0;
                socklen_t length = sizeof (error);
                connected = ::getsockopt (fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
            }
            ::freeaddrinfo (found);
            if (! connected)
                return false;

            juce::String text;
            text << "GET " << path << " HTTP/1.1\r\nHost: " << host;
            if (port != 80)
                text << ':' << port;
            text << "\r\nUser-Agent: JUCE/" << JUCE_MAJOR_VERSION << '.' << JUCE_MINOR_VERSION << '.' << JUCE_BUILDNUMBER
                 << "\r\nConnection: close\r\n\r\n";
            const auto* data = text.toRawUTF8();
            size_t left = text.getNumBytesAsUTF8();
            while (left > 0)
            {
                if (! wait (POLLOUT))
                    return false;
                const auto sent = ::send (fd, data, left, MSG_NOSIGNAL);
                if (sent <= 0)
                    return false;
                data += sent;
                left -= (size_t) sent;
            }
            return true;
        }

        // Bytes read (0 at the end of the answer), or -1 after a time-out, an abort or an error.
        int read (void* buffer, int size)
        {
            if (! wait (POLLIN))
                return -1;
            const auto got = ::recv (fd, buffer, (size_t) size, 0);
            return got < 0 ? -1 : (int) got;
        }

    private:
        bool woken() const
        {
            pollfd wake { wakeFd, POLLIN, 0 };
            return ::poll (&wake, 1, 0) > 0;
        }

        bool wait (short events)
        {
            pollfd fds[] = { { fd, events, 0 }, { wakeFd, POLLIN, 0 } };
            for (;;)
            {
                const int n = ::poll (fds, 2, timeoutMs);
                if (n < 0 && errno == EINTR)
                    continue;
                return n > 0 && fds[1].revents == 0 && fds[0].revents != 0;
            }
        }

        int fd = -1;
        const HostLookupCalls& lookup;
        const int wakeFd;
        const int timeoutMs;
    };

    void drainWake()
    {
        char buffer[64];
        while (wake[0] >= 0 && ::read (wake[0], buffer, sizeof (buffer)) > 0)
        {
        }
    }

    const HostLookupCalls& lookup;
    int wake[2] { -1, -1 };
};
} // namespace

std::unique_ptr<UrlTransport> makeSocketUrlTransport (const HostLookupCalls* lookup)
{
    return std::make_unique<SocketUrlTransport> (lookup != nullptr ? *lookup : kSystemLookup);
}
} // namespace vantrel
