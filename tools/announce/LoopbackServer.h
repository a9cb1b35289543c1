#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// A small HTTP server on 127.0.0.1 for the announcement feature: it answers each request as its
// handler says, one connection at a time, and keeps the request lines it received. The tests
// start one per fixture; taviro-announce serves a feed file with one for previews.
class LoopbackServer
{
public:
    struct Response
    {
        enum class Style
        {
            whole,   // headers and body at once
            trickle, // headers, then the body one byte at a time
            silence, // accept the request and never answer
            held,    // say nothing until the client leaves or holdMs passed, then answer whole
        };

        juce::String body;
        Style style = Style::whole;
        int trickleIntervalMs = 100;
        int status = 200;
        // Far longer than a client that goes away at once takes to go, and shorter than the
        // client's own time limits: a client that only leaves by its time limit gets the answer.
        int holdMs = 3000;
    };

    // How the held requests ended: the client left while the server still held the answer, or
    // the answer went out once the hold was over.
    struct HeldRequests
    {
        int clientLeft = 0;
        int answeredAfterHold = 0;
    };

    using Handler = std::function<Response (const juce::String& requestLine)>;

    explicit LoopbackServer (Handler handlerToUse, int port = 0);
    ~LoopbackServer();

    bool isListening() const noexcept { return listening; }
    int getPort() const noexcept { return port; }
    juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String (port); }

    // The first line of every request so far, such as "GET /api/announcements?... HTTP/1.1".
    juce::StringArray requestLines() const;
    HeldRequests heldRequests() const;

private:
    void serve();
    void answer (juce::StreamingSocket& connection);
    // Waits while the client stays connected, for at most `milliseconds` (forever when negative);
    // true when the client left.
    bool waitForClientToLeave (juce::StreamingSocket& connection, int milliseconds);

    Handler handler;
    juce::StreamingSocket listener;
    int port = 0;
    bool listening = false;
    std::atomic<bool> stopping { false };
    mutable std::mutex lock;
    juce::StringArray lines;
    HeldRequests held;
    std::thread thread;
};
