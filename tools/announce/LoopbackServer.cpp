/*
 * Runs a loopback HTTP server on one background thread that answers each connection in turn. The
 * constructor binds the listener and starts the thread only if binding worked. `serve` takes
 * connections one at a time and passes each to `answer`, which reads the request head, records the
 * request line, asks the handler for a `Response` and sends it in the chosen style. `lines` and
 * `held` are written on the server thread and read from others, so both are guarded by `lock`. The
 * destructor sets `stopping` before closing the listener so the thread leaves its loop.
 */
#include "LoopbackServer.h"

#include <csignal>

LoopbackServer::LoopbackServer (Handler handlerToUse, int portToUse)
    : handler (std::move (handlerToUse))
{
    // A client that stops reading (as the plug-in does with an overlong reply) must not end the
    // whole process through SIGPIPE when the server writes on.
    std::signal (SIGPIPE, SIG_IGN);
    // With a port of 0 the system picks a free port, and `getBoundPort` reports the one actually
    // bound.
    listening = listener.createListener (portToUse, "127.0.0.1");
    port = listener.getBoundPort();
    // The thread starts only when binding worked; the destructor's `joinable` check covers the
    // case where it never started.
    if (listening)
        thread = std::thread ([this] { serve(); });
}

LoopbackServer::~LoopbackServer()
{
    // This is set before the listener closes, so the woken thread finds `stopping` true and leaves
    // `serve` instead of waiting again.
    stopping = true;
    listener.close(); // wakes the thread waiting for a connection
    if (thread.joinable())
        thread.join();
}

juce::StringArray LoopbackServer::requestLines() const
{
    std::lock_guard<std::mutex> guard (lock);
    return lines;
}

LoopbackServer::HeldRequests LoopbackServer::heldRequests() const
{
    std::lock_guard<std::mutex> guard (lock);
    return held;
}

bool LoopbackServer::waitForClientToLeave (juce::StreamingSocket& connection, int milliseconds)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    char byte = 0;
    // Each byte the client sends is read and dropped; a ready socket whose read returns 0 or less
    // means the client closed, which counts as leaving.
    while (! stopping && connection.isConnected()
           && (milliseconds < 0 || juce::Time::getMillisecondCounterHiRes() < until))
        if (connection.waitUntilReady (true, 20) > 0 && connection.read (&byte, 1, false) <= 0)
            return true;
    return ! connection.isConnected();
}

void LoopbackServer::serve()
{
    while (! stopping)
    {
        // The `unique_ptr` closes each connection at the end of its iteration, which fits the
        // `Connection: close` header. A null result comes from the listener closing or a failed
        // accept, and the loop then re-checks `stopping`.
        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
        if (connection == nullptr)
            continue;
        answer (*connection);
    }
}

void LoopbackServer::answer (juce::StreamingSocket& connection)
{
    // The request's head, up to the empty line.
    juce::MemoryOutputStream head;
    char byte = 0;
    // The head is read one byte at a time up to the blank line, capped at 16384 bytes. The 100 ms
    // wait lets a shutdown be noticed while the client is silent.
    while (! stopping && head.getDataSize() < 16384)
    {
        if (connection.waitUntilReady (true, 100) <= 0)
            continue;
        if (connection.read (&byte, 1, false) <= 0)
            return;
        head.writeByte (byte);
        if (head.toString().endsWith ("\r\n\r\n"))
            break;
    }
    const auto requestLine = head.toString().upToFirstOccurrenceOf ("\r\n", false, false);
    {
        std::lock_guard<std::mutex> guard (lock);
        lines.add (requestLine);
    }

    const auto response = handler (requestLine);
    if (response.style == Response::Style::silence)
    {
        // Hold the connection open without a word until the client gives up.
        waitForClientToLeave (connection, -1);
        return;
    }
    if (response.style == Response::Style::held)
    {
        const auto left = waitForClientToLeave (connection, response.holdMs);
        {
            std::lock_guard<std::mutex> guard (lock);
            // The conditional yields a reference to one of the two counters, so exactly one of
            // them is incremented for each held request.
            ++(left ? held.clientLeft : held.answeredAfterHold);
        }
        if (left || stopping)
            return;
    }

    const auto body = response.body.toStdString();
    // Any status other than 200 gets the reason phrase "Error". Content-Length is the body's size
    // in UTF-8 bytes.
    const auto headers =
        "HTTP/1.1 " + juce::String (response.status) + (response.status == 200 ? " OK" : " Error")
        + "\r\nContent-Type: application/json\r\nContent-Length: " + juce::String ((juce::int64) body.size())
        + "\r\nConnection: close\r\n\r\n";
    if (connection.write (headers.toRawUTF8(), (int) headers.getNumBytesAsUTF8()) < 0)
        return;

    if (response.style != Response::Style::trickle)
    {
        // A write may send less than asked, so `sent` moves by what was actually written. For
        // example, a 150000-byte body goes out as 65536, 65536 and 18928 bytes.
        for (size_t sent = 0; sent < body.size() && ! stopping;)
        {
            const auto n =
                connection.write (body.data() + sent, (int) std::min ((size_t) 65536, body.size() - sent));
            if (n <= 0)
                return;
            sent += (size_t) n;
        }
        return;
    }

    // Each byte is followed by a pause, so a 10-byte body at the default 100 ms takes about one
    // second.
    for (size_t sent = 0; sent < body.size() && ! stopping; ++sent)
    {
        if (connection.write (body.data() + sent, 1) <= 0)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (response.trickleIntervalMs));
    }
}
