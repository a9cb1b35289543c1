// How long deleting a plug-in takes while its announcement request hangs: on a server that holds
// its answer, and in a name lookup that a DNS server never answers. The tests show that neither
// waits for the network; these are the figures.
#include "LoopbackServer.h"
#include "PluginProcessor.h"
#include "support/HeldNameLookup.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace
{
// Starts a feed request on a new processor, waits until `started` says it hangs, then times the
// deletion alone.
template <typename Started>
void timeDeletions (benchmark::State& state, Started started)
{
    int requests = 0;
    for (auto _ : state)
    {
        auto processor = std::make_unique<TaviroAudioProcessor>();
        processor->checkForAnnouncements();
        ++requests;
        if (! started (requests))
        {
            state.SkipWithError ("the request never started");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        processor.reset();
        state.SetIterationTime (
            std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
}

void deletionDuringAHeldAnswer (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    LoopbackServer server (
        [] (const juce::String&)
        {
            LoopbackServer::Response response;
            response.style = LoopbackServer::Response::Style::held;
            response.holdMs = 20000;
            return response;
        });
    setenv ("TAVIRO_ANNOUNCEMENTS_URL", server.baseUrl().toRawUTF8(), 1);
    timeDeletions (state,
                   [&] (int requests)
                   {
                       for (int i = 0; i < 4000 && server.requestLines().size() < requests; ++i)
                           juce::Thread::sleep (1);
                       return server.requestLines().size() >= requests;
                   });
    setenv ("TAVIRO_ANNOUNCEMENTS_URL", "off", 1);
}

void deletionDuringAHeldNameLookup (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    HeldNameLookup lookup;
    setenv ("TAVIRO_ANNOUNCEMENTS_URL", ("http://" + juce::String (HeldNameLookup::host)).toRawUTF8(), 1);
    timeDeletions (state, [&] (int requests) { return lookup.waitUntilHeld (requests); });
    setenv ("TAVIRO_ANNOUNCEMENTS_URL", "off", 1);
}
} // namespace

BENCHMARK (deletionDuringAHeldAnswer)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (30);
BENCHMARK (deletionDuringAHeldNameLookup)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (30);

BENCHMARK_MAIN();
