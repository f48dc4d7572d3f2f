#include "gui/framework/AsyncUrl.h"

#include <cmath>
#include <cstring>

namespace vantrel
{
AsyncUrl::AsyncUrl (std::unique_ptr<UrlTransport> t)
    : juce::Thread ("url"), transport (t != nullptr ? std::move (t) : makeJuceUrlTransport())
{
}

AsyncUrl::~AsyncUrl()
{
    // The thread reads the members below: it must be gone before they are.
    cancelled = true;
    signalThreadShouldExit();
    transport->abortCurrent();
    stopThread (kStopTimeoutMs);
}

void AsyncUrl::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void AsyncUrl::removeListener (Listener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

bool AsyncUrl::startRequest (Mode newMode, const juce::URL& newUrl)
{
    if (isThreadRunning())
        return false;

    mode = newMode;
    // Moved in from a copy: JUCE's copy assignment of the URL's empty post data passes a null
    // pointer to memcpy.
    url = juce::URL (newUrl);
    statusCode = -1;
    cancelled = false;
    return startThread();
}

void AsyncUrl::run()
{
    statusCode = 0;
    // A fresh request never reports an earlier answer.
    resultText.clear();
    textSucceeded = false;
    lastReportedProgress = -2.0f;

    UrlRequest request;
    request.url = juce::URL (url);
    request.timeoutMs = timeoutMs;
    request.maxBytes = mode == Mode::text ? kMaxTextBytes : kMaxImageBytes;
    request.cancelled = &cancelled;

    juce::Image image;
    if (mode == Mode::text)
    {
        const auto response = transport->fetch (request, [this] (float f) {
            reportProgress (f);
            return ! cancelled.load() && ! threadShouldExit();
        });
        statusCode = response.statusCode;
        if (response.connected && ! response.overLimit)
            resultText = textFromUrlAnswer (response.body);

        const int status = response.statusCode;
        textSucceeded = response.connected && ! response.overLimit && resultText.isNotEmpty()
                        && (status == 0 || (status >= 200 && status <= 399));
    }
    else
    {
        UrlResponse response;
        if (url.isLocalFile())
        {
            juce::FileInputStream in (url.getLocalFile());
            if (in.openedOk())
            {
                response.connected = true;
                readBounded (in, in.getTotalLength(), request.maxBytes, response, nullptr);
            }
        }
        else
        {
            // Image requests report no progress; the callback only lets a cancel abort them.
            response = transport->fetch (request, [this] (float) { return ! cancelled.load() && ! threadShouldExit(); });
        }
        // Images carry no status: only a text request reports one.
        if (response.connected && ! response.overLimit
            && (response.statusCode == 0 || (response.statusCode >= 200 && response.statusCode <= 399)))
            image = imageFromUrlAnswer (response.body);
    }

    if (cancelled.load() || threadShouldExit())
        return;

    reportOutcome (image);
}

void AsyncUrl::reportProgress (float fraction)
{
    // Listeners may touch components, so they hear of progress under the message-manager lock; only
    // whole-percent steps are worth that lock.
    if (fraction < 0.0f || std::abs (fraction - lastReportedProgress) < 0.01f)
        return;
    lastReportedProgress = fraction;

    const juce::MessageManagerLock mml (this);
    if (! mml.lockWasGained() || cancelled.load())
        return;

    for (int i = listeners.size(); --i >= 0;)
    {
        listeners.getUnchecked (i)->urlProgress (this, fraction);
        i = juce::jmin (i, listeners.size());
    }
}

void AsyncUrl::reportOutcome (const juce::Image& image)
{
    const juce::MessageManagerLock mml (this);
    if (! mml.lockWasGained())
        return;

    // Latest listener first; a listener may remove listeners while it is called.
    for (int i = listeners.size(); --i >= 0;)
    {
        auto* l = listeners.getUnchecked (i);
        if (mode == Mode::text)
        {
            if (textSucceeded)
                l->urlTextReceived (this, resultText);
            else
                l->urlFailed (this, juce::String (statusCode.load()));
        }
        else
        {
            l->urlImageReceived (this, image);
        }
        i = juce::jmin (i, listeners.size());
    }
}

juce::String textFromUrlAnswer (const juce::MemoryBlock& body)
{
    if (body.getSize() > AsyncUrl::kMaxTextBytes)
        return {};
    return juce::String::createStringFromData (body.getData(), (int) body.getSize());
}

namespace
{
int be16 (const juce::uint8* p) { return (p[0] << 8) | p[1]; }

// Width and height from the header, without decoding; false when the header cannot be read.
bool imageSize (const juce::uint8* d, size_t n, int& w, int& h)
{
    static const juce::uint8 png[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    if (n >= 24 && std::memcmp (d, png, 8) == 0 && std::memcmp (d + 12, "IHDR", 4) == 0)
    {
        const auto w32 = juce::ByteOrder::bigEndianInt (d + 16), h32 = juce::ByteOrder::bigEndianInt (d + 20);
        w = w32 > 0x7fffffffu ? -1 : (int) w32;
        h = h32 > 0x7fffffffu ? -1 : (int) h32;
        return true;
    }
    if (n >= 10 && std::memcmp (d, "GIF8", 4) == 0)
    {
        w = d[6] | (d[7] << 8);
        h = d[8] | (d[9] << 8);
        return true;
    }
    if (n >= 4 && d[0] == 0xff && d[1] == 0xd8)
    {
        // Walk the segments up to the first start-of-frame marker.
        size_t i = 2;
        while (i + 9 < n)
        {
            if (d[i] != 0xff)
                return false;
            const int marker = d[i + 1];
            if (marker == 0xff)
            {
                ++i;
                continue;
            }
            const bool sof = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (sof)
            {
                h = be16 (d + i + 5);
                w = be16 (d + i + 7);
                return true;
            }
            if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            {
                i += 2;
                continue;
            }
            i += 2 + (size_t) be16 (d + i + 2);
        }
    }
    return false;
}
} // namespace

juce::Image imageFromUrlAnswer (const juce::MemoryBlock& body)
{
    const auto* d = static_cast<const juce::uint8*> (body.getData());
    const auto n = body.getSize();
    int w = 0, h = 0;
    if (n < 5 || n > AsyncUrl::kMaxImageBytes || ! imageSize (d, n, w, h))
        return {};
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide)
        return {};
    return juce::ImageFileFormat::loadFrom (body.getData(), n);
}
} // namespace vantrel
