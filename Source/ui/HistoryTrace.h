#pragma once

#include "dsp/HistorySlicer.h"

#include <cstdint>
#include <optional>
#include <vector>

// The editor's own copy of the ride's recent history: the newest points read from the processor,
// found by their slice number, and summed up per column of the strip. Message thread only.
//
// Glossary of the state:
//   points   a ring indexed by slice number modulo capacity; a slot holds a slice only if its
//            number matches (a dropped or never-posted slice leaves a gap)
//   newest   the highest slice number held, if any
class HistoryTrace
{
public:
    // More than the longest span's slices, so that a full strip always finds its points.
    static constexpr int capacity = 4096;

    // What one column of the strip draws, as the renderer's plot draws a step: levels as the RMS
    // over the column (the mean of their powers), the gain as its mean, the zone as it stood at
    // its end; flags that held for most of its slices, the modes and a pause for any of them.
    struct Column
    {
        bool present = false; // any point at all
        float inputDb = 0.0f, outputDb = 0.0f, gainDb = 0.0f;
        std::optional<float> musicDb; // over its slices with a bed heard
        float targetDb = 0.0f, zoneWidthDb = 0.0f;
        std::uint8_t flags = 0;
        bool has (RideHistoryPoint::Flag flag) const noexcept { return (flags & flag) != 0; }
    };

    HistoryTrace();

    // A point newer than any held; older ones are ignored, and one that goes back further than
    // the ring reaches starts the trace afresh.
    void add (const RideHistoryPoint&);
    void clear();

    std::optional<std::uint32_t> newestSlice() const noexcept { return newest; }
    const RideHistoryPoint* find (std::int64_t slice) const noexcept;

    // The slices from `first` up to, not including, `end`.
    Column column (std::int64_t first, std::int64_t end) const noexcept;

private:
    std::vector<RideHistoryPoint> points;
    std::optional<std::uint32_t> newest;
};
