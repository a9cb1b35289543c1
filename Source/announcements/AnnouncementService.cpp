#include "AnnouncementService.h"

#include "TextEncoding.h"

#include <juce_cryptography/juce_cryptography.h>

#include <curl/curl.h>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include <mutex>

#ifndef TAVIRO_ANNOUNCEMENTS_URL
#define TAVIRO_ANNOUNCEMENTS_URL "https://announcements.haldenaudio.com"
#endif

namespace AnnouncementService
{
// One request on libcurl's multi interface, waiting in curl_multi_poll, which cancel() wakes: a
// request never holds up the thread that ends it for longer than it takes to notice.
class Transfer
{
public:
    Transfer (const juce::String& address, int connectionTimeoutMs, int totalTimeoutMs, size_t bodyLimit,
              RequestCanceller& c)
        : canceller (c)
        , limit (bodyLimit)
    {
        static std::once_flag initialised;
        std::call_once (initialised, initialiseLibrary);

        easy = curl_easy_init();
        multi = curl_multi_init();
        if (easy == nullptr || multi == nullptr)
            return;
        const auto url = address.toStdString();
        const auto configured =
            curl_easy_setopt (easy, CURLOPT_URL, url.c_str()) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
            // A name lookup still running when the request ends is left to finish on its own,
            // rather than waited for: a lookup can hang for as long as its DNS server is silent.
            && curl_easy_setopt (easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_MAXREDIRS, 5L) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) connectionTimeoutMs) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, (long) totalTimeoutMs) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_USERAGENT, "TAVIRO") == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &Transfer::received) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_WRITEDATA, this) == CURLE_OK
            && curl_multi_add_handle (multi, easy) == CURLM_OK;
        if (! configured)
            return;

        const std::lock_guard<std::mutex> guard (canceller.lock);
        if (canceller.isCancelled())
            return;
        canceller.transfer = multi;
        ready = true;
    }

    ~Transfer()
    {
        {
            const std::lock_guard<std::mutex> guard (canceller.lock);
            if (canceller.transfer == multi)
                canceller.transfer = nullptr;
        }
        if (multi != nullptr && easy != nullptr)
            curl_multi_remove_handle (multi, easy);
        if (easy != nullptr)
            curl_easy_cleanup (easy);
        if (multi != nullptr)
            curl_multi_cleanup (multi);
    }

    // Runs the request to its end: true when it completed with a successful HTTP status and no
    // more than the limit of body, false when it failed, timed out or was cancelled.
    bool run()
    {
        if (! ready)
            return false;
        for (;;)
        {
            int running = 0;
            if (curl_multi_perform (multi, &running) != CURLM_OK || canceller.isCancelled())
                return false;
            if (running == 0)
                break;
            // Until the request has something to do or its own time limits are due (libcurl
            // shortens the wait to them), or until cancel() wakes it.
            if (curl_multi_poll (multi, nullptr, 0, maximumPollMs, nullptr) != CURLM_OK)
                return false;
        }

        int queued = 0;
        const auto* message = curl_multi_info_read (multi, &queued);
        if (message == nullptr || message->msg != CURLMSG_DONE || message->data.result != CURLE_OK
            || overLimit)
            return false;
        long status = 0;
        curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
        return status >= 200 && status < 300;
    }

    juce::MemoryBlock body;

private:
    static constexpr int maximumPollMs = 60 * 1000;

    static void initialiseLibrary()
    {
        curl_global_init (CURL_GLOBAL_DEFAULT);
#if defined(__linux__)
        // A lookup left to finish on its own runs in libcurl after the plug-in is unloaded:
        // libcurl stays loaded for the life of the process.
        dlopen ("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
    }

    static size_t received (char* data, size_t size, size_t count, void* user)
    {
        auto& self = *static_cast<Transfer*> (user);
        const auto bytes = size * count;
        if (self.body.getSize() + bytes > self.limit)
        {
            self.overLimit = true;
            return 0; // ends the transfer
        }
        self.body.append (data, bytes);
        return bytes;
    }

    RequestCanceller& canceller;
    size_t limit;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    bool ready = false, overLimit = false;
};

void RequestCanceller::cancel()
{
    const std::lock_guard<std::mutex> guard (lock);
    cancelled = true;
    if (transfer != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (transfer));
}

namespace
{
juce::String escaped (const juce::String& text) { return juce::URL::addEscapeChars (text, false); }
} // namespace

bool isWebAddress (const juce::String& text)
{
    const auto lower = text.toLowerCase();
    const auto scheme = lower.startsWith ("https://") ? 8 : lower.startsWith ("http://") ? 7 : 0;
    if (scheme == 0)
        return false;
    for (const auto c : text)
        if (c <= ' ' || c == 0x7f)
            return false; // no white space or control characters anywhere
    const auto host = text.substring (scheme).upToFirstOccurrenceOf ("/", false, false);
    return host.isNotEmpty() && ! host.startsWith ("@") && ! host.startsWith (":");
}

std::optional<juce::String> baseUrl()
{
    const auto configured = juce::SystemStats::getEnvironmentVariable ("TAVIRO_ANNOUNCEMENTS_URL", {}).trim();
    if (configured.equalsIgnoreCase ("off"))
        return std::nullopt;
    const auto base = isWebAddress (configured) ? configured : juce::String (TAVIRO_ANNOUNCEMENTS_URL);
    return base.trimCharactersAtEnd ("/");
}

juce::String feedAddress (const juce::String& base, const juce::String& identifier)
{
    return base + "/api/announcements" + "?plugin_name=TAVIRO"
           + "&device_fingerprint=" + escaped (identifier);
}

juce::String reportAddress (const juce::String& base, const juce::String& announcementId,
                            const juce::String& action, const juce::String& identifier)
{
    return base + "/api/announcements/track" + "?announcement_id=" + escaped (announcementId) + "&action="
           + escaped (action) + "&device_fingerprint=" + escaped (identifier) + "&plugin_name=TAVIRO";
}

juce::String deviceIdentifier()
{
    static const auto identifier = []
    {
        const auto salted = "TAVIRO announcements/" + juce::SystemStats::getUniqueDeviceID();
        return juce::SHA256 (salted.toUTF8()).toHexString();
    }();
    return identifier;
}

std::optional<juce::String> fetchFeed (const juce::String& address, RequestCanceller& canceller)
{
    // A longer or slower reply counts as none, so a broken or hostile server cannot hold the
    // worker for long.
    Transfer request (address, feedConnectionTimeoutMs, feedConnectionTimeoutMs + maximumReplyMilliseconds,
                      (size_t) maximumReplyBytes, canceller);
    if (! request.run())
        return std::nullopt;
    return TextEncoding::stringFromUtf8 (request.body.getData(), request.body.getSize());
}

void sendReport (const juce::String& address, RequestCanceller& canceller)
{
    // The reply is not needed: a little of it is read and dropped.
    Transfer request (address, reportConnectionTimeoutMs,
                      reportConnectionTimeoutMs + maximumReplyMilliseconds, (size_t) maximumReplyBytes,
                      canceller);
    request.run();
}
} // namespace AnnouncementService
