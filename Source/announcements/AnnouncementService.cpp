#include "AnnouncementService.h"

#include "TextEncoding.h"

#include <juce_cryptography/juce_cryptography.h>

#ifndef TAVIRO_ANNOUNCEMENTS_URL
#define TAVIRO_ANNOUNCEMENTS_URL "https://announcements.haldenaudio.com"
#endif

namespace AnnouncementService
{
// A web stream known to a canceller for as long as it lives.
class CancellableStream
{
public:
    CancellableStream (const juce::String& address, int connectionTimeoutMs, RequestCanceller& c)
        : stream (juce::URL (address), false)
        , canceller (c)
    {
        stream.withConnectionTimeout (connectionTimeoutMs);
        const juce::ScopedLock sl (canceller.lock);
        canceller.stream = &stream;
    }

    ~CancellableStream()
    {
        const juce::ScopedLock sl (canceller.lock);
        canceller.stream = nullptr;
    }

    // Connects unless cancelled; a cancel during the attempt ends it.
    bool connect()
    {
        return ! canceller.isCancelled() && stream.connect (nullptr) && ! canceller.isCancelled();
    }

    juce::WebInputStream stream;

private:
    RequestCanceller& canceller;
};

void RequestCanceller::cancel()
{
    const juce::ScopedLock sl (lock);
    cancelled = true;
    if (stream != nullptr)
        stream->cancel();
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
    CancellableStream request (address, feedConnectionTimeoutMs, canceller);
    if (! request.connect())
        return std::nullopt;
    auto& stream = request.stream;

    // The framework's stream waits until a read is complete, so it is read in small pieces and
    // the clock is looked at between them.
    const auto start = juce::Time::getMillisecondCounter();
    juce::MemoryOutputStream reply;
    char piece[64];
    for (;;)
    {
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) maximumReplyMilliseconds
            || canceller.isCancelled())
            return std::nullopt;
        const auto read = stream.read (piece, (int) sizeof (piece));
        if (read <= 0)
            break;
        reply.write (piece, (size_t) read);
        if (reply.getDataSize() > (size_t) maximumReplyBytes)
            return std::nullopt;
    }

    // A transfer cut off by the server or by the framework's low-speed limit is no reply.
    if (stream.isError() || canceller.isCancelled())
        return std::nullopt;
    return TextEncoding::stringFromUtf8 (reply.getData(), reply.getDataSize());
}

void sendReport (const juce::String& address, RequestCanceller& canceller)
{
    CancellableStream request (address, reportConnectionTimeoutMs, canceller);
    request.connect();
}
} // namespace AnnouncementService
