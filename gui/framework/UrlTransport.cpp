#include "gui/framework/UrlTransport.h"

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
class JuceUrlTransport final : public UrlTransport
{
public:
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

        auto stream = std::make_shared<juce::WebInputStream> (request.url, false);
        stream->withConnectionTimeout (juce::jmax (1, request.timeoutMs));
        {
            const juce::ScopedLock sl (lock);
            current = stream;
        }

        const bool abandoned = request.cancelled != nullptr && request.cancelled->load();
        if (! abandoned && stream->connect (nullptr))
        {
            response.statusCode = stream->getStatusCode();
            response.connected = response.statusCode > 0;
            if (response.connected && ! readBounded (*stream, stream->getTotalLength(), request.maxBytes, response, progress))
                response.connected = false;
        }

        const juce::ScopedLock sl (lock);
        current.reset();
        return response;
    }

    void abortCurrent() override
    {
        const juce::ScopedLock sl (lock);
        if (current != nullptr)
            current->cancel();
    }

private:
    juce::CriticalSection lock;
    std::shared_ptr<juce::WebInputStream> current;
};
} // namespace

std::unique_ptr<UrlTransport> makeJuceUrlTransport()
{
    return std::make_unique<JuceUrlTransport>();
}
} // namespace vantrel
