#pragma once

#include "dsp/RideZone.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// What the rider did over a file: the time it spent in each zone state, its largest boost and
// cut, and its gain at the end of every window of the level trace.
class RideStatistics
{
public:
    explicit RideStatistics (int traceWindowFrames)
        : traceWindow (juce::jmax (1, traceWindowFrames))
    {
    }

    void addBlock (int frames, RideZoneState state, float gainDb)
    {
        zoneFrames[(size_t) state] += frames;
        largestBoostDb = juce::jmax (largestBoostDb, gainDb);
        largestCutDb = juce::jmin (largestCutDb, gainDb);
        const auto windowsBefore = framesSeen / traceWindow;
        framesSeen += frames;
        for (auto w = windowsBefore; w < framesSeen / traceWindow; ++w)
            gainsDb.push_back (gainDb);
    }

    std::array<juce::int64, numRideZoneStates> zoneFrames {};
    float largestBoostDb = 0, largestCutDb = 0;
    std::vector<float> gainsDb;

private:
    const int traceWindow;
    juce::int64 framesSeen = 0;
};
