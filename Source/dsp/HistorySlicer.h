#pragma once

#include "Levels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// One point of the ride's history: what the editor's history strip draws for one slice of time.
struct RideHistoryPoint
{
    enum Flag : std::uint8_t
    {
        gated = 1,       // the rider's level was below the gate somewhere in the slice
        holding = 2,     // the ride held its gain somewhere in the slice
        reading = 4,     // the gain was the host's "rideGain" lane (Read)
        writing = 8,     // a write pass was under way (Write, transport playing)
        musicHeard = 16, // a music bed was heard
        afterPause = 32  // the first slice after the transport stopped or the plug-in was prepared
    };

    std::uint32_t slice = 0;            // the slice's number: one more than the slice before it
    float inputDb = Levels::silenceDb;  // the voice as the rider measures it (30 ms RMS)
    float outputDb = Levels::silenceDb; // that level with the applied gain: the voice as ridden
    float gainDb = 0.0f;                // the applied ride gain
    float targetDb = 0.0f;              // the zone's centre: the target, moved by the music
    float zoneWidthDb = 0.0f;           // the zone's full width
    float musicDb = Levels::silenceDb;  // the music bed's level; silence when none is heard
    std::uint8_t flags = 0;

    bool has (Flag flag) const noexcept { return (flags & flag) != 0; }
};

// Cuts the ride into slices of a fixed length of time, whatever the host's block size: blocks
// shorter than a slice are accumulated, a block longer than one completes several. A slice's
// levels and gain are the means of its blocks, weighted by their samples (levels as mean
// squares); gated and holding count if any of its samples had them; the rest is its last
// block's. Everything is summed linearly and turned into decibels once per slice.
//
// Glossary of the state (all written by add() and pause(), on the audio thread):
//   sliceLength          samples a slice, set by prepare()
//   filled               samples of the slice being filled so far
//   inputSquares         sum over its samples of the rider's level squared (linear)
//   outputSquares        the same for the level times the applied gain
//   gainSum              sum over its samples of the applied gain (linear)
//   flagsSoFar           gated and holding as seen in it so far
//   nextSlice            the number the next finished slice gets
//   pausedSince          the transport stopped (or the slicer was prepared) since the last slice
class HistorySlicer
{
public:
    static constexpr double sliceSeconds = 0.01;

    // What the ride did in one block; levels and gains are linear.
    struct Block
    {
        float riderLevel = 0.0f; // LevelRider::fastLevelLinear()
        float gain = 1.0f;       // LevelRider::gain()
        float targetDb = 0.0f;
        float zoneWidthDb = 0.0f;
        float musicDb = Levels::silenceDb;
        std::uint8_t flags = 0; // RideHistoryPoint flags
    };

    HistorySlicer() { prepare (48000.0); }

    void prepare (double sampleRate) noexcept
    {
        sliceLength =
            std::max (1, (int) std::lround (sliceSeconds * (sampleRate > 0.0 ? sampleRate : 48000.0)));
        pause();
    }

    int samplesPerSlice() const noexcept { return sliceLength; }

    // The transport stopped: the slice being filled is dropped, and the next one is marked.
    void pause() noexcept
    {
        filled = 0;
        inputSquares = outputSquares = gainSum = 0.0;
        flagsSoFar = 0;
        pausedSince = true;
    }

    // Adds a block of `numSamples` samples; `emit` receives each slice it completes.
    template <typename Emit>
    void add (const Block& block, int numSamples, Emit&& emit) noexcept
    {
        const auto inputSquare = (double) block.riderLevel * block.riderLevel;
        const auto outputSquare = inputSquare * block.gain * block.gain;
        const auto accumulated = block.flags & (RideHistoryPoint::gated | RideHistoryPoint::holding);
        while (numSamples > 0)
        {
            const auto n = std::min (numSamples, sliceLength - filled);
            inputSquares += n * inputSquare;
            outputSquares += n * outputSquare;
            gainSum += n * (double) block.gain;
            flagsSoFar |= (std::uint8_t) accumulated;
            filled += n;
            numSamples -= n;
            if (filled == sliceLength)
                emit (finishSlice (block));
        }
    }

private:
    RideHistoryPoint finishSlice (const Block& last) noexcept
    {
        const auto meanDb = [this] (double squares)
        { return Levels::meterDb ((float) std::sqrt (squares / sliceLength)); };
        const auto meanGain = (float) (gainSum / sliceLength);

        RideHistoryPoint point;
        point.slice = nextSlice++;
        point.inputDb = meanDb (inputSquares);
        point.outputDb = meanDb (outputSquares);
        point.gainDb = meanGain > 0.0f ? (float) Levels::rideDbFromGain (meanGain) : Levels::floorDb;
        point.targetDb = last.targetDb;
        point.zoneWidthDb = last.zoneWidthDb;
        point.musicDb = last.musicDb;
        point.flags = (std::uint8_t) ((last.flags & ~(RideHistoryPoint::gated | RideHistoryPoint::holding))
                                      | flagsSoFar | (pausedSince ? RideHistoryPoint::afterPause : 0));

        filled = 0;
        inputSquares = outputSquares = gainSum = 0.0;
        flagsSoFar = 0;
        pausedSince = false;
        return point;
    }

    int sliceLength = 480;
    int filled = 0;
    double inputSquares = 0.0, outputSquares = 0.0, gainSum = 0.0;
    std::uint8_t flagsSoFar = 0;
    std::uint32_t nextSlice = 0;
    bool pausedSince = true;
};
