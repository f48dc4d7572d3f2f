#include "gui/framework/UrlTransport.h"

#include "gui/framework/HttpResponse.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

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
// Plain HTTP/1.1 GET over a socket of our own. JUCE's web stream cannot be cancelled from another
// thread without racing its reader (cancel closes and clears the socket the reader is polling), so
// this transport waits on its socket and a wake-up pipe together: abortCurrent() only writes a byte
// into the pipe, which no reader state is shared by.
class SocketUrlTransport final : public UrlTransport
{
public:
    SocketUrlTransport()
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
            HttpConnection connection (wake[0], juce::jmax (1, request.timeoutMs));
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
        HttpConnection (int wakeFd, int timeoutMs) : wakeFd (wakeFd), timeoutMs (timeoutMs) {}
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

            addrinfo hints {};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_flags = AI_NUMERICSERV;
            addrinfo* found = nullptr;
            if (::getaddrinfo (host.toRawUTF8(), juce::String (port).toRawUTF8(), &hints, &found) != 0 || found == nullptr)
                return false;
            fd = ::socket (found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            const bool started = fd >= 0
                                 && (::connect (fd, found->ai_addr, found->ai_addrlen) == 0 || errno == EINPROGRESS);
            ::freeaddrinfo (found);
            if (! started || ! wait (POLLOUT))
                return false;
            int error = 0;
            socklen_t length = sizeof (error);
            if (::getsockopt (fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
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

    int wake[2] { -1, -1 };
};
} // namespace

std::unique_ptr<UrlTransport> makeSocketUrlTransport()
{
    return std::make_unique<SocketUrlTransport>();
}
} // namespace vantrel
