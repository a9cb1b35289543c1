#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <optional>

// The maker's announcement service, as the plug-in reaches it: the addresses of its two
// requests, the bounded reading of the feed, and the anonymous identifier sent with both.
namespace AnnouncementService
{
// The service's base address (scheme and host, no trailing slash): the build's default, or the
// http or https address in the environment variable TAVIRO_ANNOUNCEMENTS_URL (for previews and
// tests). Nothing when that variable says "off": the feature is then off entirely.
std::optional<juce::String> baseUrl();

// The feed request's address; the identifier is escaped.
juce::String feedAddress (const juce::String& base, const juce::String& deviceIdentifier);

// A report's address; the id, the action and the identifier are escaped.
juce::String reportAddress (const juce::String& base, const juce::String& announcementId,
                            const juce::String& action, const juce::String& deviceIdentifier);

// Stable for one machine and anonymous: a SHA-256 digest of the framework's device identifier
// together with the product's own salt, as hexadecimal text.
juce::String deviceIdentifier();

// Whether a text is an absolute http or https address, the only kind handed to the browser.
bool isWebAddress (const juce::String& text);

// The most of a reply that is read, and for how long after the connection's time: a longer or
// slower reply counts as no reply, so a broken or hostile server cannot hold the worker for long.
constexpr int maximumReplyBytes = 64 * 1024;
constexpr int maximumReplyMilliseconds = 3000;
constexpr int feedConnectionTimeoutMs = 2000;
constexpr int reportConnectionTimeoutMs = 1000;

// Lets another thread stop a request at once: cancel() wakes the request in flight, which then
// ends within microseconds whatever the network does, and a request that starts afterwards ends
// before connecting.
class RequestCanceller
{
public:
    void cancel();
    bool isCancelled() const noexcept { return cancelled.load(); }

private:
    friend class Transfer;
    std::mutex lock;          // guards `transfer` between the requesting and the cancelling thread
    void* transfer = nullptr; // the running request's multi handle
    std::atomic<bool> cancelled { false };
};

// Fetches the feed: its reply text, or nothing when there was no connection, the transfer
// failed or was answered with an HTTP error, the reply was too long or too slow, or the request
// was cancelled. Blocks: never on the message thread.
std::optional<juce::String> fetchFeed (const juce::String& address, RequestCanceller&);

// Sends one report and returns once it was answered, failed or was cancelled; the reply is
// dropped. Blocks: never on the message thread.
void sendReport (const juce::String& address, RequestCanceller&);
} // namespace AnnouncementService
