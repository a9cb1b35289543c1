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
        };

        juce::String body;
        Style style = Style::whole;
        int trickleIntervalMs = 100;
        int status = 200;
    };

    using Handler = std::function<Response (const juce::String& requestLine)>;

    explicit LoopbackServer (Handler handlerToUse, int port = 0);
    ~LoopbackServer();

    bool isListening() const noexcept { return listening; }
    int getPort() const noexcept { return port; }
    juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String (port); }

    // The first line of every request so far, such as "GET /api/announcements?... HTTP/1.1".
    juce::StringArray requestLines() const;

private:
    void serve();
    void answer (juce::StreamingSocket& connection);

    Handler handler;
    juce::StreamingSocket listener;
    int port = 0;
    bool listening = false;
    std::atomic<bool> stopping { false };
    mutable std::mutex lock;
    juce::StringArray lines;
    std::thread thread;
};
