#pragma once

#include "dsp/HistorySlicer.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

// What the ride did, on its way from the audio thread to the editor's history strip: the audio
// thread cuts the ride into slices (HistorySlicer) and posts one point per slice into a single-
// producer single-consumer ring; the editor's timer reads them out. Posting never waits,
// allocates or locks: when the ring is full (no editor reading, or one that stalled) a point is
// dropped, and its number is missing from those that follow, so the reader sees the gap.
//
// Glossary of the state:
//   slicer    audio thread: the slice being filled (set up by prepare(), before processing)
//   fifo      the ring's read and write positions; the audio thread writes, one reader reads
//   points    the ring's storage, allocated with the processor
class RideHistory
{
public:
    // 20 s of slices: room for an editor whose message thread stalls that long.
    static constexpr int capacity = 2048;

    // Before processing: slices of HistorySlicer::sliceSeconds at this rate.
    void prepare (double sampleRate) noexcept { slicer.prepare (sampleRate); }

    // Audio thread, once per block while the transport plays.
    void add (const HistorySlicer::Block& block, int numSamples) noexcept
    {
        slicer.add (block, numSamples, [this] (const RideHistoryPoint& point) noexcept { post (point); });
    }

    // Audio thread, once per block while the transport is stopped.
    void pause() noexcept { slicer.pause(); }

    // The reader's side (one thread): copies up to `maximum` of the oldest points waiting into
    // `destination` and returns how many.
    int read (RideHistoryPoint* destination, int maximum) noexcept
    {
        const auto scope = fifo.read (juce::jmax (0, maximum));
        std::copy_n (points.begin() + scope.startIndex1, scope.blockSize1, destination);
        std::copy_n (points.begin() + scope.startIndex2, scope.blockSize2, destination + scope.blockSize1);
        return scope.blockSize1 + scope.blockSize2;
    }

    int pointsWaiting() const noexcept { return fifo.getNumReady(); }
    int roomLeft() const noexcept { return fifo.getFreeSpace(); }
    int samplesPerSlice() const noexcept { return slicer.samplesPerSlice(); }

private:
    void post (const RideHistoryPoint& point) noexcept
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 > 0)
            points[(size_t) scope.startIndex1] = point;
        else if (scope.blockSize2 > 0)
            points[(size_t) scope.startIndex2] = point;
    }

    HistorySlicer slicer;
    juce::AbstractFifo fifo { capacity };
    std::array<RideHistoryPoint, capacity> points {};
};
