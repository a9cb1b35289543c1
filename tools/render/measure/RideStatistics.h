#pragma once

#include "dsp/RideZone.h"

#include <juce_core/juce_core.h>

#include <array>
#include <limits>
#include <vector>

// What the rider did over a file: the time it spent in each zone state, how much of the voiced
// time the ridden voice sat in the zone, its largest boost and cut, and its gain at the end of
// every window of the level trace.
class RideStatistics
{
public:
    explicit RideStatistics (int traceWindowFrames)
        : traceWindow (juce::jmax (1, traceWindowFrames))
    {
    }

    // `outputInZone`: whether the ridden voice sits in the zone at the block's end.
    void addBlock (int frames, RideZoneState state, float gainDb, bool outputInZone)
    {
        zoneFrames[(size_t) state] += frames;
        if (state != RideZoneState::Gated)
        {
            voicedFrames += frames;
            voicedInZoneFrames += outputInZone ? frames : 0;
        }
        largestBoostDb = juce::jmax (largestBoostDb, gainDb);
        largestCutDb = juce::jmin (largestCutDb, gainDb);
        const auto windowsBefore = framesSeen / traceWindow;
        framesSeen += frames;
        for (auto w = windowsBefore; w < framesSeen / traceWindow; ++w)
            gainsDb.push_back (gainDb);
    }

    // With a music bed, after addBlock: the bed's level (when heard) and how far the target
    // moved with it, at the block's end.
    void addMusic (bool heard, float levelDb, float targetMoveDb)
    {
        if (heard)
        {
            musicLowestDb = juce::jmin (musicLowestDb, levelDb);
            musicHighestDb = juce::jmax (musicHighestDb, levelDb);
        }
        lowestMoveDb = juce::jmin (lowestMoveDb, targetMoveDb);
        highestMoveDb = juce::jmax (highestMoveDb, targetMoveDb);
        while (musicDb.size() < gainsDb.size())
        {
            musicDb.push_back (levelDb);
            targetMovesDb.push_back (targetMoveDb);
        }
    }

    std::array<juce::int64, numRideZoneStates> zoneFrames {};
    float musicLowestDb = std::numeric_limits<float>::infinity(),
          musicHighestDb = -std::numeric_limits<float>::infinity();
    float lowestMoveDb = 0, highestMoveDb = 0;
    std::vector<float> musicDb, targetMovesDb; // at the end of every window of the level trace
    juce::int64 voicedFrames = 0, voicedInZoneFrames = 0;
    float largestBoostDb = 0, largestCutDb = 0;
    std::vector<float> gainsDb;

private:
    const int traceWindow;
    juce::int64 framesSeen = 0;
};
