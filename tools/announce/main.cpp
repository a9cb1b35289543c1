// taviro-announce: serves a file of announcements on 127.0.0.1, as the maker's service would,
// and prints every request it receives, reports included. For previewing the banner:
//   build/tools/taviro-announce feed.json --port 8765 &
//   TAVIRO_ANNOUNCEMENTS_URL=http://127.0.0.1:8765 build/Taviro_artefacts/Release/Standalone/TAVIRO
#include "LoopbackServer.h"

#include <csignal>
#include <iostream>
#include <thread>

namespace
{
// Set from the signal handler and polled by `main`; being atomic, it is seen across that boundary.
std::atomic<bool> stopRequested { false };
extern "C" void requestStop (int) { stopRequested = true; }
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    // This port is used unless `--port` gives another. A non-numeric value reads as 0, which lets
    // the system choose, and the printed URL then shows the port actually bound.
    auto port = 8765;
    juce::File feed;
    for (int i = 0; i < arguments.size(); ++i)
    {
        // `--port` consumes the next argument. The first argument without a dash becomes the feed,
        // resolved against the working directory. A second feed, any other dash option, or
        // `--port` with nothing after it ends with the usage text.
        if (arguments[i] == "--port" && i + 1 < arguments.size())
            port = arguments[++i].getIntValue();
        else if (! arguments[i].startsWith ("-") && feed == juce::File())
            feed = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[i]);
        else
        {
            std::cerr << "usage: taviro-announce FEED.json [--port N]\n";
            return 2;
        }
    }
    if (! feed.existsAsFile())
    {
        std::cerr << "taviro-announce: give a JSON file of announcements, such as\n"
                     "  {\"announcements\":[{\"id\":\"1\",\"title\":\"Hello\",\"message\":\"A message\","
                     "\"linkText\":\"More\",\"linkUrl\":\"https://www.haldenaudio.com\"}]}\n";
        return 2;
    }

    LoopbackServer server (
        [feed] (const juce::String& requestLine)
        {
            std::cout << requestLine << std::endl;
            LoopbackServer::Response response;
            // Only announcement queries get the file as their body. Every other request gets an
            // empty 200 reply, but its line is still printed.
            if (requestLine.contains ("/api/announcements?"))
                response.body = feed.loadFileAsString(); // read again for every request, so edits show
            return response;
        },
        port);
    if (! server.isListening())
    {
        std::cerr << "taviro-announce: cannot listen on 127.0.0.1:" << port << std::endl;
        return 1;
    }

    // The handlers are installed only after the server is listening. Returning from `main` then
    // destroys `server`, whose destructor stops and joins its thread.
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);
    std::cout << "serving " << feed.getFullPathName() << " at " << server.baseUrl() << " (Ctrl-C stops)"
              << std::endl;
    // The main thread only polls the flag; all serving happens on the server's own thread.
    while (! stopRequested)
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    return 0;
}
