// The update check's HTTP answers, read through the very functions the socket transport uses. The
// first byte picks how: an answer as the server sent it (its bytes arriving in pieces of a size the
// byte also picks), or the rest of the input as a body wrapped sized, chunked or close-ended, which
// must come back byte for byte (and be refused, not cut, one byte under the limit).
#include "gui/framework/HttpResponse.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
using vantrel::fuzz::require;

struct Answer
{
    bool headRead = false, bodyRead = false;
    vantrel::HttpHead head;
    vantrel::UrlResponse response;
};

Answer read (const std::string& bytes, size_t piece, size_t maxBytes)
{
    size_t at = 0;
    const vantrel::HttpByteSource source = [&] (void* buffer, int size) {
        require (size > 0, "the reader asks for at least one byte");
        const auto n = std::min ({ (size_t) size, piece, bytes.size() - at });
        std::memcpy (buffer, bytes.data() + at, n);
        at += n;
        return (int) n;
    };
    Answer answer;
    answer.headRead = vantrel::readHttpHead (source, answer.head);
    if (answer.headRead)
        answer.bodyRead = vantrel::readHttpBody (source, answer.head, maxBytes, answer.response,
                                                 [] (float fraction) { return fraction <= 1.0f; });
    return answer;
}

// Empty blocks hold no pointer: memcmp must not see them.
bool sameBytes (const juce::MemoryBlock& block, const void* data, size_t size)
{
    return block.getSize() == size && (size == 0 || std::memcmp (block.getData(), data, size) == 0);
}

std::string hex (size_t n)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%zX", n);
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    vantrel::fuzz::setUpOnce();
    if (size == 0)
        return 0;
    const auto mode = data[0] & 3;
    const size_t piece = (data[0] >> 2) == 0 ? size : (size_t) (data[0] >> 2);

    if (mode == 0)
    {
        constexpr size_t maxBytes = 1024;
        const std::string bytes (reinterpret_cast<const char*> (data), size);
        const auto answer = read (bytes, piece, maxBytes);
        if (! answer.headRead)
            return 0;
        const auto& head = answer.head;
        const auto& response = answer.response;
        require (head.status >= 0 && head.status <= 999, "statuses have three digits");
        require (! head.chunked || head.contentLength == -1, "a chunked body has no length");
        require (head.contentLength >= -1, "lengths are never negative");
        require (response.body.getSize() <= maxBytes, "bodies stay within the limit");
        require (! response.overLimit || response.body.getSize() == 0, "a refused body holds no data");
        require (answer.bodyRead || (response.body.getSize() == 0 && ! response.overLimit),
                 "a failed body holds no data");
        if (answer.bodyRead && ! response.overLimit && head.contentLength >= 0)
            require ((juce::int64) response.body.getSize() == head.contentLength, "a sized body has its size");
        // The same bytes in other pieces read the same.
        const auto whole = read (bytes, bytes.size(), maxBytes);
        require (whole.headRead && whole.bodyRead == answer.bodyRead && whole.head.status == head.status
                     && whole.response.overLimit == response.overLimit
                     && sameBytes (whole.response.body, response.body.getData(), response.body.getSize()),
                 "how the bytes arrive does not change the answer");
        return 0;
    }

    // Round trips: the body, then wrapped.
    const std::string body (reinterpret_cast<const char*> (data) + 1, size - 1);
    std::string bytes = "HTTP/1.1 200 OK\r\n";
    if (mode == 1)
        bytes += "Content-Length: " + std::to_string (body.size()) + "\r\n\r\n" + body;
    else if (mode == 2)
    {
        bytes += "Transfer-Encoding: chunked\r\n\r\n";
        // Chunk sizes from the body's own bytes, so every split is tried.
        for (size_t at = 0; at < body.size();)
        {
            const auto n = std::min (body.size() - at, (size_t) (std::uint8_t) body[at] % 61 + 1);
            bytes += hex (n) + ((n & 1) != 0 ? ";ext=1" : "") + "\r\n" + body.substr (at, n) + "\r\n";
            at += n;
        }
        bytes += "0\r\n\r\n";
    }
    else
        bytes += "\r\n" + body;

    const auto answer = read (bytes, piece, body.size());
    require (answer.headRead && answer.bodyRead && answer.head.status == 200 && ! answer.response.overLimit,
             "a well-formed answer reads");
    require (sameBytes (answer.response.body, body.data(), body.size()), "the body comes back byte for byte");
    if (! body.empty())
    {
        const auto under = read (bytes, piece, body.size() - 1);
        require (under.bodyRead && under.response.overLimit && under.response.body.getSize() == 0,
                 "a body one byte over the limit is refused");
    }
    return 0;
}
