// Reading one HTTP/1.1 answer from the bytes a server sent: the status line and headers, then the
// body by its length, by its chunks or up to the end of the connection. The socket transport reads
// every answer through these functions, so outside bytes meet one bounded reader (and its fuzz target).
#pragma once

#include "gui/framework/UrlTransport.h"

#include <functional>

namespace vantrel
{
// Fills buffer with up to size bytes: the number read, 0 at the end of the answer, -1 after an
// error, a time-out or an abort.
using HttpByteSource = std::function<int (void* buffer, int size)>;

struct HttpHead
{
    int status = 0;
    juce::int64 contentLength = -1; // -1: not given (or the body is chunked)
    bool chunked = false;
    juce::String location;          // empty when absent or not strict UTF-8
};

constexpr size_t kMaxHttpHeadBytes = 32 * 1024;
constexpr int kMaxHttpChunkLineBytes = 64;
constexpr int kMaxHttpRedirects = 5;

// Reads the status line and headers up to the blank line that ends them. False when the answer is
// not HTTP, its head is longer than kMaxHttpHeadBytes, or the source ended or failed first.
bool readHttpHead (const HttpByteSource& source, HttpHead& head);

// Reads the body that head announces into response.body (over maxBytes: refused, overLimit set).
// False when progress aborted or the body was cut short or malformed; response.body is empty then.
bool readHttpBody (const HttpByteSource& source, const HttpHead& head, size_t maxBytes, UrlResponse& response,
                   const UrlTransport::Progress& progress);

// The address a redirect's Location leads to from address (absolute, rooted or relative).
juce::String resolveHttpLocation (const juce::String& address, const juce::String& location);
} // namespace vantrel
