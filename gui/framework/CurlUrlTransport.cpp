#include "gui/framework/UrlTransport.h"

#include <curl/curl.h>

#include <mutex>
#include <string>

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

bool curlReady()
{
    // Once per process and never undone: a name lookup given up on may still be running in a
    // thread of the library's own when the last transport goes.
    static const bool ready = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// One transfer's body and its limits, filled by libcurl's write callback.
struct Transfer
{
    CURL* easy = nullptr;
    size_t maxBytes = 0;
    const UrlTransport::Progress* progress = nullptr;
    juce::MemoryBlock body;
    bool overLimit = false;
    bool progressAborted = false;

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
            curl_easy_getinfo (t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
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

// One GET at a time on a multi handle of its own. The fetching thread waits in curl_multi_poll,
// which abortCurrent() wakes from any thread with curl_multi_wakeup; the transfer is then removed
// on the fetching thread, so no libcurl state is shared between the two.
class CurlUrlTransport final : public UrlTransport
{
public:
    CurlUrlTransport() : multi (curlReady() ? curl_multi_init() : nullptr) {}

    ~CurlUrlTransport() override
    {
        if (multi != nullptr)
            curl_multi_cleanup (multi);
    }

    UrlResponse fetch (const UrlRequest& request, const Progress& progress) override
    {
        UrlResponse response;
        // An abort meant for an earlier fetch must not end this one; one meant for this fetch that
        // came before it started is seen through the request's own flag.
        aborted = false;
        if (multi == nullptr || isCancelled (request))
            return response;

        Transfer transfer;
        transfer.easy = curl_easy_init();
        transfer.maxBytes = request.maxBytes;
        transfer.progress = &progress;
        if (transfer.easy == nullptr)
            return response;

        const auto address = request.url.toString (true).toStdString();
        const auto authorities = currentTestAuthorities();
        const auto timeoutMs = (long) juce::jmax (1, request.timeoutMs);
        auto* e = transfer.easy;
        bool ok = curl_easy_setopt (e, CURLOPT_URL, address.c_str()) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_MAXREDIRS, (long) kMaxUrlRedirects) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_TIMEOUT_MS, timeoutMs) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
                  // A name lookup that never answers is left to end in its own thread rather than
                  // waited for when the transfer is removed.
                  && curl_easy_setopt (e, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK
                  // One answer per connection: nothing stays open in an idle editor.
                  && curl_easy_setopt (e, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, &Transfer::write) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
        if (ok && ! authorities.empty())
            ok = curl_easy_setopt (e, CURLOPT_CAINFO, authorities.c_str()) == CURLE_OK
                 && curl_easy_setopt (e, CURLOPT_CAPATH, nullptr) == CURLE_OK;

        auto result = CURLE_FAILED_INIT;
        if (ok && curl_multi_add_handle (multi, e) == CURLM_OK)
        {
            result = run (request);
            curl_multi_remove_handle (multi, e);
        }

        long status = 0;
        curl_easy_getinfo (e, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup (e);

        response.statusCode = (int) status;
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
        if (multi != nullptr)
            curl_multi_wakeup (multi);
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
    CURLcode run (const UrlRequest& request)
    {
        for (;;)
        {
            int running = 0;
            if (curl_multi_perform (multi, &running) != CURLM_OK)
                return CURLE_FAILED_INIT;
            if (running == 0)
                break;
            // libcurl shortens the wait to its own next deadline (the time-outs included).
            if (isCancelled (request) || curl_multi_poll (multi, nullptr, 0, 1000, nullptr) != CURLM_OK
                || isCancelled (request))
                return CURLE_ABORTED_BY_CALLBACK;
        }

        int queued = 0;
        while (auto* message = curl_multi_info_read (multi, &queued))
            if (message->msg == CURLMSG_DONE)
                return message->data.result;
        return CURLE_FAILED_INIT;
    }

    CURLM* const multi;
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
