#include "gui/framework/UrlTransport.h"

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

    out.flush();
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
            HttpHead head;
            if (! connection.open (address) || ! connection.readHead (head))
                return response;

            if (head.status >= 300 && head.status < 400 && head.location.isNotEmpty() && redirects < kMaxRedirects)
            {
                const auto next = resolveLocation (address, head.location);
                if (next != address)
                {
                    address = next;
                    continue;
                }
            }

            response.statusCode = head.status;
            response.connected = true;
            HttpBodyStream body (connection, head);
            if (! readBounded (body, head.contentLength, request.maxBytes, response, progress) || body.failed)
            {
                // Aborted or cut short: no answer.
                response.connected = false;
                response.body.reset();
            }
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
    static constexpr int kMaxRedirects = 5;
    static constexpr size_t kMaxHeadBytes = 32 * 1024;

    struct HttpHead
    {
        int status = 0;
        juce::int64 contentLength = -1;
        bool chunked = false;
        juce::String location;
    };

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

        bool readHead (HttpHead& head)
        {
            juce::MemoryOutputStream text;
            while (! text.toString().endsWith ("\r\n\r\n"))
            {
                char c = 0;
                if (text.getDataSize() >= kMaxHeadBytes || read (&c, 1) != 1)
                    return false;
                text.writeByte (c);
            }
            return parseHttpHead (text.toString(), head);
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

    // The body of one answer: up to its length, its chunks, or the end of the connection.
    class HttpBodyStream final : public juce::InputStream
    {
    public:
        HttpBodyStream (HttpConnection& c, const HttpHead& h) : connection (c), head (h) {}

        juce::int64 getTotalLength() override { return head.contentLength; }
        bool isExhausted() override { return finished; }
        juce::int64 getPosition() override { return position; }
        bool setPosition (juce::int64) override { return false; }

        int read (void* buffer, int size) override
        {
            if (finished || size <= 0)
                return 0;
            if (head.chunked && chunkLeft == 0 && ! nextChunk())
                return 0;

            juce::int64 wanted = size;
            if (head.chunked)
                wanted = juce::jmin (wanted, chunkLeft);
            else if (head.contentLength >= 0)
                wanted = juce::jmin (wanted, head.contentLength - position);
            if (wanted <= 0)
            {
                finished = true;
                return 0;
            }

            const int got = connection.read (buffer, (int) wanted);
            if (got <= 0)
            {
                // The end of the connection ends a body of unknown length; anything else cut it short.
                failed = got < 0 || head.chunked || head.contentLength >= 0;
                finished = true;
                return 0;
            }
            position += got;
            if (head.chunked)
                chunkLeft -= got;
            return got;
        }

        bool failed = false;

    private:
        bool nextChunk()
        {
            juce::String line;
            // The line ending the previous chunk comes first, except before the first chunk.
            for (int lines = position > 0 ? 2 : 1; lines > 0;)
            {
                char c = 0;
                if (connection.read (&c, 1) != 1 || line.length() > 64)
                {
                    failed = finished = true;
                    return false;
                }
                if (c == '\n')
                {
                    if (--lines > 0)
                        line.clear();
                }
                else if (c != '\r')
                    line += juce::String::charToString ((juce::juce_wchar) (juce::uint8) c);
            }
            const auto size = line.upToFirstOccurrenceOf (";", false, false).trim();
            if (size.isEmpty() || ! size.containsOnly ("0123456789abcdefABCDEF") || size.length() > 12)
            {
                failed = finished = true;
                return false;
            }
            chunkLeft = size.getHexValue64();
            if (chunkLeft == 0)
                finished = true;
            return chunkLeft > 0;
        }

        HttpConnection& connection;
        const HttpHead head;
        juce::int64 position = 0, chunkLeft = 0;
        bool finished = false;
    };

    static bool parseHttpHead (const juce::String& text, HttpHead& head)
    {
        const auto lines = juce::StringArray::fromLines (text.trimEnd());
        if (lines.isEmpty() || ! lines[0].startsWith ("HTTP/"))
            return false;
        const auto code = lines[0].fromFirstOccurrenceOf (" ", false, false).substring (0, 3);
        if (code.length() != 3 || ! code.containsOnly ("0123456789"))
            return false;
        head.status = code.getIntValue();
        for (int i = 1; i < lines.size(); ++i)
        {
            const auto name = lines[i].upToFirstOccurrenceOf (":", false, false).trim();
            const auto value = lines[i].fromFirstOccurrenceOf (":", false, false).trim();
            if (name.equalsIgnoreCase ("Content-Length") && value.containsOnly ("0123456789") && value.length() < 16)
                head.contentLength = value.getLargeIntValue();
            else if (name.equalsIgnoreCase ("Transfer-Encoding"))
                head.chunked = value.containsIgnoreCase ("chunked");
            else if (name.equalsIgnoreCase ("Location"))
                head.location = value;
        }
        if (head.chunked)
            head.contentLength = -1;
        return true;
    }

    static juce::String resolveLocation (const juce::String& address, const juce::String& location)
    {
        if (location.startsWithIgnoreCase ("http://") || location.startsWithIgnoreCase ("https://"))
            return location;
        if (location.startsWithChar ('/'))
            return juce::URL (address).withNewSubPath (location.substring (1)).toString (false);
        return address.upToLastOccurrenceOf ("/", true, false) + location;
    }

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
