// The HTTP answer reader on its own: what each answer yields when the server's bytes arrive whole or
// one at a time (lengths, chunks, close-ended bodies, cut-short and malformed answers, the limits),
// and where redirects lead. The socket transport over a real server: AsyncUrlTests.
#include "gui/framework/HttpResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace vantrel::test
{
namespace
{
// Serves bytes in pieces of at most piece bytes, then the end (0), or an error (-1) when failAtEnd.
HttpByteSource sourceOf (const std::string& bytes, size_t& at, int piece, bool failAtEnd = false)
{
    // bytes and at are captured by reference, so both must outlive the returned source. Since the
    // position lives with the caller, the head reader and the body reader can share one source and
    // continue where the other stopped.
    return [&bytes, &at, piece, failAtEnd] (void* buffer, int size) {
        if (at >= bytes.size())
            return failAtEnd ? -1 : 0;
        // The smallest of three bounds wins: with a 64 byte buffer, pieces of 7 and 3 bytes left,
        // 3 bytes are copied.
        const auto n = std::min ({ (size_t) size, (size_t) piece, bytes.size() - at });
        std::memcpy (buffer, bytes.data() + at, n);
        at += n;
        return (int) n;
    };
}

// The defaults are also the expected result of an answer whose head is refused: status 0, no body
// read, not over the limit.
struct Outcome
{
    bool headRead = false;
    int status = 0;
    bool bodyRead = false;
    bool overLimit = false;
    std::string body;
    juce::String location;
};

// Reads the head and then the body from one source, as the second read must start at the byte
// where the first one ended. If the head fails, the body is not tried. The limit of 64 bytes is
// what the rows with 64 and 65 bytes of body are built around.
Outcome readAnswer (const std::string& bytes, int piece, size_t maxBytes = 64)
{
    size_t at = 0;
    const auto source = sourceOf (bytes, at, piece);
    Outcome outcome;
    HttpHead head;
    outcome.headRead = readHttpHead (source, head);
    if (! outcome.headRead)
        return outcome;
    outcome.status = head.status;
    outcome.location = head.location;
    UrlResponse response;
    outcome.bodyRead = readHttpBody (source, head, maxBytes, response, nullptr);
    outcome.overLimit = response.overLimit;
    outcome.body.assign ((const char*) response.body.getData(), response.body.getSize());
    return outcome;
}
} // namespace

TEST (HttpResponse, EachKindOfAnswerReadsTheSameWholeOrByteByByte)
{
    // The value of X alone has kMaxHttpHeadBytes characters, so the status line and the header
    // name take the head past its limit.
    const std::string longHead = "HTTP/1.1 200 OK\r\nX: " + std::string (kMaxHttpHeadBytes, 'a') + "\r\n\r\nbody";
    // A body over the limit counts as read, but is empty and has overLimit set; a body cut short
    // counts as not read. In "chunked with extension" the sizes 3 and 2 give "2.1" and ".7", and
    // ";x=y" is ignored. Sizes are hexadecimal, so "A" announces ten bytes. Twelve F digits are
    // still a valid size, merely over the limit, while a longer number is malformed.
    const struct
    {
        const char* what;
        std::string bytes;
        bool headRead;
        int status;
        bool bodyRead;
        std::string body;
        bool overLimit = false;
    } cases[] = {
        { "sized", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n2.1.7", true, 200, true, "2.1.7" },
        { "sized, extra bytes ignored", "HTTP/1.1 200 OK\r\ncontent-length:3\r\n\r\n2.1.7", true, 200, true, "2.1" },
        { "close-ended", "HTTP/1.0 404 Not Found\r\n\r\nnope", true, 404, true, "nope" },
        { "empty body", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", true, 204, true, "" },
        { "chunked with extension", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\n2.1\r\n2;x=y\r\n.7\r\n0\r\n\r\n",
          true, 200, true, "2.1.7" },
        { "chunked wins over length",
          "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n", true, 200,
          true, "0123456789" },
        { "sized, cut short", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n2.1.7", true, 200, false, "" },
        { "chunk cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n2.1.7", true, 200, false, "" },
        { "no last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n2.1\r\n", true, 200, false, "" },
        { "bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n2.1.7\r\n0\r\n\r\n", true, 200, false, "" },
        { "chunk longer than its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n2.1.7\r\n0\r\n\r\n", true,
          200, false, "" },
        { "chunk size past 12 digits", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\nx\r\n", true,
          200, false, "" },
        { "chunk line too long",
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;" + std::string (100, 'x') + "\r\nabc\r\n0\r\n\r\n", true,
          200, false, "" },
        { "over the limit, sized", "HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n" + std::string (65, 'b'), true, 200,
          true, "", true },
        { "at the limit, close-ended", "HTTP/1.1 200 OK\r\n\r\n" + std::string (64, 'b'), true, 200, true,
          std::string (64, 'b') },
        { "over the limit, chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFF\r\n" + std::string (80, 'c'),
          true, 200, true, "", true },
        { "huge length, over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 999999999999999\r\n\r\n" + std::string (80, 'd'),
          true, 200, true, "", true },
        { "not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", false, 0, false, "" },
        { "no status code", "HTTP/1.1 OK\r\n\r\n", false, 0, false, "" },
        { "head never ends", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", false, 0, false, "" },
        { "head too long", longHead, false, 0, false, "" },
    };
    // Single bytes split every line end and every chunk size, and pieces of 7 split them at
    // shifting places. With 1 << 20 a short answer arrives in as large a part as the reader asks
    // for.
    for (const auto& c : cases)
        for (const int piece : { 1, 7, 1 << 20 })
        {
            SCOPED_TRACE (std::string (c.what) + ", pieces of " + std::to_string (piece));
            const auto outcome = readAnswer (c.bytes, piece);
            EXPECT_EQ (outcome.headRead, c.headRead);
            EXPECT_EQ (outcome.status, c.status);
            EXPECT_EQ (outcome.bodyRead, c.bodyRead);
            EXPECT_EQ (outcome.body, c.body);
            EXPECT_EQ (outcome.overLimit, c.overLimit);
        }
}

TEST (HttpResponse, AnErrorFromTheSourceCutsEvenACloseEndedBodyShort)
{
    // Without a length or chunks the body ends when the source ends. An end of 0 would make
    // "partial" a complete body, so only the -1 tells the reader that it was cut off.
    const std::string bytes = "HTTP/1.1 200 OK\r\n\r\npartial";
    size_t at = 0;
    const auto source = sourceOf (bytes, at, 4, true);
    HttpHead head;
    ASSERT_TRUE (readHttpHead (source, head));
    UrlResponse response;
    EXPECT_FALSE (readHttpBody (source, head, 64, response, nullptr));
    // The bytes that did arrive before the error must not be left in the response.
    EXPECT_EQ (response.body.getSize(), 0u);
}

TEST (HttpResponse, RedirectsNameTheirTarget)
{
    // The spaces around the value are not part of the target. Pieces of 3 bytes also split the
    // header line.
    EXPECT_EQ (readAnswer ("HTTP/1.1 301 Moved\r\nLocation:  /v/2 \r\nContent-Length: 0\r\n\r\n", 3).location, "/v/2");
    // A Location that is not strict UTF-8 is no target at all.
    EXPECT_EQ (readAnswer ("HTTP/1.1 302 Found\r\nLocation: /\xff\xfe\r\n\r\n", 3).location, "");

    // An absolute location is taken as it stands, even with another scheme. "/c/d.txt" keeps the
    // scheme, host and port of the address, and "d.txt" replaces only the last part of the path,
    // so /a/b.txt becomes /a/d.txt.
    const struct
    {
        const char *address, *location, *expected;
    } cases[] = {
        { "http://h:8080/a/b.txt", "http://o/x", "http://o/x" },
        { "http://h:8080/a/b.txt", "https://o/x", "https://o/x" },
        { "http://h:8080/a/b.txt", "/c/d.txt", "http://h:8080/c/d.txt" },
        { "http://h:8080/a/b.txt", "d.txt", "http://h:8080/a/d.txt" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (resolveHttpLocation (c.address, c.location), c.expected) << c.address << " + " << c.location;
}
} // namespace vantrel::test
