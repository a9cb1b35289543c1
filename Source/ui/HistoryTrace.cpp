/*
 * Holds the recent ride points in a 4096-slot ring keyed by slice number. add stores each point in
 * slot slice modulo capacity and advances newest; find takes a slice only within the 4096 ending
 * at newest, and only if its slot still carries that number; column sums a range of slices through
 * find. The constructor runs clear first, which fills the ring with numbers no lookup matches.
 */
#include "HistoryTrace.h"

#include <cmath>

namespace
{
double power (float decibels) { return std::pow (10.0, decibels / 10.0); }
float powerDb (double sum, int count) { return (float) (10.0 * std::log10 (sum / count)); }
} // namespace

HistoryTrace::HistoryTrace() { clear(); }

void HistoryTrace::clear()
{
    // Every slot marked empty: a number that never maps to it.
    points.assign ((size_t) capacity, {});
    // Slot i holds i + 1, which belongs to the next slot: slot 0 holds 1, so find(0) refuses it.
    for (size_t i = 0; i < points.size(); ++i)
        points[i].slice = (std::uint32_t) i + 1;
    newest.reset();
}

void HistoryTrace::add (const RideHistoryPoint& point)
{
    if (newest && point.slice <= *newest)
    {
        // With newest 5000, slice 4000 is 1000 back and is dropped, as is 5000 again; slice 3 is
        // 4997 back, so the trace restarts.
        if (*newest - point.slice < (std::uint32_t) capacity)
            return; // already held, or older than what is held
        clear();    // numbering started again
    }
    points[point.slice % (std::uint32_t) capacity] = point;
    newest = point.slice;
}

const RideHistoryPoint* HistoryTrace::find (std::int64_t slice) const noexcept
{
    if (! newest || slice < 0 || slice > (std::int64_t) *newest || (std::int64_t) *newest - slice >= capacity)
        return nullptr;
    const auto& point = points[(size_t) (slice % capacity)];
    return (std::int64_t) point.slice == slice ? &point : nullptr;
}

HistoryTrace::Column HistoryTrace::column (std::int64_t first, std::int64_t end) const noexcept
{
    using Flag = RideHistoryPoint::Flag;
    double input = 0.0, output = 0.0, gain = 0.0, music = 0.0;
    int count = 0, heard = 0, gated = 0, holding = 0;
    Column column;
    for (auto slice = first; slice < end; ++slice)
    {
        const auto* point = find (slice);
        if (point == nullptr)
            continue;
        ++count;
        // Levels average as powers: -6 and -12 dB give 0.251 and 0.063, mean 0.157, so -8.0 dB,
        // not -9.
        input += power (point->inputDb);
        output += power (point->outputDb);
        gain += point->gainDb;
        if (point->has (Flag::musicHeard))
        {
            ++heard;
            music += power (point->musicDb);
        }
        gated += point->has (Flag::gated) ? 1 : 0;
        holding += point->has (Flag::holding) ? 1 : 0;
        column.targetDb = point->targetDb;
        column.zoneWidthDb = point->zoneWidthDb;
        column.flags |= point->flags & (Flag::reading | Flag::writing | Flag::afterPause);
    }
    if (count == 0)
        return column;

    column.present = true;
    column.inputDb = powerDb (input, count);
    column.outputDb = powerDb (output, count);
    column.gainDb = (float) (gain / count);
    if (heard > 0)
        column.musicDb = powerDb (music, heard);
    // Strictly more than half of the present points: 2 gated of 4 is not gated, 3 of 4 is.
    column.flags |= (2 * gated > count ? Flag::gated : 0) | (2 * holding > count ? Flag::holding : 0);
    return column;
}
