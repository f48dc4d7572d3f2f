/*
 * Parses an HTTP answer that arrives through a byte callback. readHttpHead() has to run first: it
 * takes bytes up to the blank line and no further, so that readHttpBody(), given the same source
 * and the filled head, starts at the body's first byte. The body is wrapped in a stream that hides
 * lengths and chunk sizes from readBounded(). That stream keeps a failure flag, because its read()
 * returns 0 both at a proper end and after an error.
 */
#include "gui/framework/HttpResponse.h"

#include "framework/processor/GuardedXml.h"

#include <cctype>
#include <string>
#include <vector>

namespace vantrel
{
namespace
{
std::string trimmed (const std::string& s)
{
    const auto first = s.find_first_not_of (" \t");
    if (first == std::string::npos)
        return {};
    return s.substr (first, s.find_last_not_of (" \t") - first + 1);
}

bool equalsIgnoringCase (const std::string& a, const char* b)
{
    const std::string other (b);
    if (a.size() != other.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower ((unsigned char) a[i]) != std::tolower ((unsigned char) other[i]))
            return false;
    return true;
}

bool onlyOf (const std::string& s, const char* allowed)
{
    // An empty string is refused, so text that passes has at least one digit and stoi or stoll
    // will not throw for want of one.
    return ! s.empty() && s.find_first_not_of (allowed) == std::string::npos;
}

bool parseHead (const std::string& text, HttpHead& head)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();)
    {
        auto end = text.find ('\n', start);
        if (end == std::string::npos)
            end = text.size();
        auto line = text.substr (start, end - start);
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        if (! line.empty())
            lines.push_back (std::move (line));
        start = end + 1;
    }
    // "HTTP/1.1 200 OK": three digits after the first blank.
    if (lines.empty() || lines[0].rfind ("HTTP/", 0) != 0)
        return false;
    const auto blank = lines[0].find (' ');
    const auto code = blank == std::string::npos ? std::string() : lines[0].substr (blank + 1, 3);
    if (code.size() != 3 || ! onlyOf (code, "0123456789"))
        return false;
    head.status = std::stoi (code);

    for (size_t i = 1; i < lines.size(); ++i)
    {
        const auto colon = lines[i].find (':');
        const auto name = trimmed (lines[i].substr (0, colon));
        const auto value = colon == std::string::npos ? std::string() : trimmed (lines[i].substr (colon + 1));
        // At most 15 digits, which fit 64 bits, so stoll cannot overflow. A value that is refused
        // leaves contentLength as it was.
        if (equalsIgnoringCase (name, "Content-Length") && onlyOf (value, "0123456789") && value.size() < 16)
            head.contentLength = std::stoll (value);
        else if (equalsIgnoringCase (name, "Transfer-Encoding"))
        {
            auto lower = value;
            for (auto& c : lower)
                c = (char) std::tolower ((unsigned char) c);
            head.chunked = lower.find ("chunked") != std::string::npos;
        }
        else if (equalsIgnoringCase (name, "Location") && ! stringFromUtf8 (value.data(), value.size(), head.location))
            head.location.clear();
    }
    // Chunk sizes decide where a chunked body ends, so a length is ignored. This waits until all
    // headers are read, since the two may come in either order.
    if (head.chunked)
        head.contentLength = -1;
    return true;
}

// The body of one answer as a stream: up to its length, its chunks, or the end of the connection.
class HttpBodyStream final : public juce::InputStream
{
public:
    // Keeps a reference to the source but a copy of the head, so the source must outlive the
    // stream.
    HttpBodyStream (const HttpByteSource& s, const HttpHead& h) : source (s), head (h) {}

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

        // One call never crosses a chunk border. With 10 bytes left in the chunk and a size of
        // 4096, wanted is 10; once those have come, chunkLeft is 0 and the next call reads a new
        // size line first.
        juce::int64 wanted = size;
        if (head.chunked)
            wanted = juce::jmin (wanted, chunkLeft);
        else if (head.contentLength >= 0)
            wanted = juce::jmin (wanted, head.contentLength - position);
        // Reached when all announced bytes are delivered, or at once for a length of 0. The source
        // is not asked again, since a connection that stays open could block here.
        if (wanted <= 0)
        {
            finished = true;
            return 0;
        }

        const int got = source (buffer, (int) wanted);
        // A source that claims more bytes than it was asked for counts as failed too, since
        // position and chunkLeft would go wrong.
        if (got <= 0 || got > wanted)
        {
            // The end of the connection ends a body of unknown length; anything else cut it short.
            failed = got != 0 || head.chunked || head.contentLength >= 0;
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
    // Reads one line (without its CR LF); false when the source ends first or the line is too long.
    bool readLine (std::string& line)
    {
        line.clear();
        for (;;)
        {
            char c = 0;
            // The length test ends the loop for a source that never sends a line feed.
            if (source (&c, 1) != 1 || line.size() > (size_t) kMaxHttpChunkLineBytes)
                return false;
            if (c == '\n')
                break;
            line += c;
        }
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }

    bool nextChunk()
    {
        std::string line;
        // Every chunk's data ends with an empty line before the next size line.
        const bool ok = (firstChunk || (readLine (line) && line.empty())) && readLine (line);
        // Only the first size line follows the head directly. For 5, hello, 0 on separate lines,
        // the second call first reads the empty rest of the hello line and then the 0.
        firstChunk = false;
        // A size line may carry extensions after a semicolon: "1a;x=y" leaves "1a", a chunk of 26
        // bytes.
        const auto size = trimmed (line.substr (0, line.find (';')));
        // At most 12 hex digits: the size cannot overflow, and no real answer comes near it.
        if (! ok || ! onlyOf (size, "0123456789abcdefABCDEF") || size.size() > 12)
        {
            failed = finished = true;
            return false;
        }
        chunkLeft = (juce::int64) std::stoll (size, nullptr, 16);
        // Size 0 marks the last chunk. The method then returns false with failed still unset, so
        // read() reports a normal end; trailer lines are left unread.
        if (chunkLeft == 0)
            finished = true;
        return chunkLeft > 0;
    }

    const HttpByteSource& source;
    const HttpHead head;
    juce::int64 position = 0, chunkLeft = 0;
    bool finished = false, firstChunk = true;
};
} // namespace

bool readHttpHead (const HttpByteSource& source, HttpHead& head)
{
    std::string text;
    // Takes one byte per call, because reading ahead would swallow the start of the body.
    while (text.size() < 4 || text.compare (text.size() - 4, 4, "\r\n\r\n") != 0)
    {
        char c = 0;
        if (text.size() >= kMaxHttpHeadBytes || source (&c, 1) != 1)
            return false;
        text += c;
    }
    // Fields from an earlier answer must not survive into this one, since parseHead writes only
    // those whose headers it finds.
    head = {};
    return parseHead (text, head);
}

bool readHttpBody (const HttpByteSource& source, const HttpHead& head, size_t maxBytes, UrlResponse& response,
                   const UrlTransport::Progress& progress)
{
    response.body.reset();
    response.overLimit = false;
    HttpBodyStream body (source, head);
    // body.failed needs its own test, because a broken body ends with the same 0 as a complete
    // one. Dropping the bytes keeps a partial download from passing as a whole one.
    if (! readBounded (body, head.contentLength, maxBytes, response, progress) || body.failed)
    {
        response.body.reset();
        response.overLimit = false;
        return false;
    }
    return true;
}

juce::String resolveHttpLocation (const juce::String& address, const juce::String& location)
{
    if (location.startsWithIgnoreCase ("http://") || location.startsWithIgnoreCase ("https://"))
        return location;
    // The leading slash is cut because withNewSubPath puts its own between host and path. toString
    // (false) leaves out the old address's query parameters.
    if (location.startsWithChar ('/'))
        return juce::URL (address).withNewSubPath (location.substring (1)).toString (false);
    // Everything after the last slash is replaced: from a/b.png, the location c.png gives a/c.png.
    return address.upToLastOccurrenceOf ("/", true, false) + location;
}
} // namespace vantrel
