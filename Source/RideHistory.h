#pragma once

#include "dsp/HistorySlicer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

// What the ride did, kept where the audio thread writes it: the audio thread cuts the ride into
// slices (HistorySlicer) and writes one point per slice onto a tape the processor owns, the last
// 40 s of the take. The tape is never emptied: an editor reads whatever part of it it wants at any
// time, so one opened at any moment, however long after the last one closed, finds the ride as it
// was. Writing never waits, allocates or locks, and nothing waits for a reader.
//
// The tape is a ring of slots, each guarded by its own stamp (a sequence lock): the writer clears
// the stamp, writes the point and then stamps the slot with its position on the tape; a reader
// takes the stamp, copies the point and reads the stamp again, and keeps the copy only if both
// readings name the position it wanted. A slot the writer overwrote or was writing meanwhile (it
// lapped the reader) fails that check and is left out: a reader gets whole points, in order, with
// a gap where it was lapped, never a point made of two. Every field is an atomic word, so that the
// copy races with nothing.
//
// Glossary of the state:
//   slicer    audio thread: the slice being filled (set up by prepare(), before processing)
//   slots     the tape: position p lives in slot p % capacity, stamped p + 1 once whole
//   written   how many points the audio thread has written (the next point's position)
class RideHistory
{
public:
    // 40.96 s of slices: the longest span (30 s) and room for the writer to go on while a reader
    // copies the oldest of them.
    static constexpr int capacity = 4096;

    // Before processing: slices of HistorySlicer::sliceSeconds at this rate. What the tape holds
    // stays: the slicer marks the next point as coming after a pause.
    void prepare (double sampleRate) noexcept { slicer.prepare (sampleRate); }

    // Audio thread, once per block while the transport plays.
    void add (const HistorySlicer::Block& block, int numSamples) noexcept
    {
        slicer.add (block, numSamples, [this] (const RideHistoryPoint& point) noexcept { write (point); });
    }

    // Audio thread, once per block while the transport is stopped.
    void pause() noexcept { slicer.pause(); }

    int samplesPerSlice() const noexcept { return slicer.samplesPerSlice(); }

    // Any thread: how many points were written so far, the position the next one takes.
    std::uint64_t pointsWritten() const noexcept { return written.load (std::memory_order_acquire); }

    // Any thread, any number of readers at once; the tape is left as it is. Copies into
    // `destination` up to `maximum` of the points from position `from` on (from the oldest the
    // tape still holds, if it has moved past `from`), leaving out any the writer overwrote while
    // they were copied. `next` is where the following read goes on.
    struct Read
    {
        int count = 0;
        std::uint64_t next = 0;
    };

    Read read (std::uint64_t from, RideHistoryPoint* destination, int maximum) const noexcept
    {
        const auto end = written.load (std::memory_order_acquire);
        Read result;
        result.next = std::max (from, end > (std::uint64_t) capacity ? end - (std::uint64_t) capacity : 0);
        for (; result.next < end && result.count < maximum; ++result.next)
            if (slotFor (result.next).copy (result.next, destination[result.count]))
                ++result.count;
        return result;
    }

private:
    class Slot
    {
    public:
        // The writer's side.
        void store (std::uint64_t position, const RideHistoryPoint& point) noexcept
        {
            stamp.store (0, std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_release); // the clear is seen before any word
            words[0].store (point.slice, std::memory_order_relaxed);
            words[1].store (bitsOf (point.inputDb), std::memory_order_relaxed);
            words[2].store (bitsOf (point.outputDb), std::memory_order_relaxed);
            words[3].store (bitsOf (point.gainDb), std::memory_order_relaxed);
            words[4].store (bitsOf (point.targetDb), std::memory_order_relaxed);
            words[5].store (bitsOf (point.zoneWidthDb), std::memory_order_relaxed);
            words[6].store (bitsOf (point.musicDb), std::memory_order_relaxed);
            words[7].store (point.flags, std::memory_order_relaxed);
            stamp.store (position + 1, std::memory_order_release);
        }

        // A reader's side: true if `point` holds the whole point at `position`.
        bool copy (std::uint64_t position, RideHistoryPoint& point) const noexcept
        {
            const auto before = stamp.load (std::memory_order_acquire);
            if (before != position + 1)
                return false; // overwritten already, or being written
            point.slice = words[0].load (std::memory_order_relaxed);
            point.inputDb = floatOf (words[1].load (std::memory_order_relaxed));
            point.outputDb = floatOf (words[2].load (std::memory_order_relaxed));
            point.gainDb = floatOf (words[3].load (std::memory_order_relaxed));
            point.targetDb = floatOf (words[4].load (std::memory_order_relaxed));
            point.zoneWidthDb = floatOf (words[5].load (std::memory_order_relaxed));
            point.musicDb = floatOf (words[6].load (std::memory_order_relaxed));
            point.flags = (std::uint8_t) words[7].load (std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_acquire); // the words are read before the check
            return stamp.load (std::memory_order_relaxed) == before;
        }

    private:
        static std::uint32_t bitsOf (float value) noexcept
        {
            std::uint32_t bits;
            std::memcpy (&bits, &value, sizeof bits);
            return bits;
        }

        static float floatOf (std::uint32_t bits) noexcept
        {
            float value;
            std::memcpy (&value, &bits, sizeof value);
            return value;
        }

        std::atomic<std::uint64_t> stamp { 0 };
        std::array<std::atomic<std::uint32_t>, 8> words {};
    };

    const Slot& slotFor (std::uint64_t position) const noexcept
    {
        return slots[(size_t) (position % (std::uint64_t) capacity)];
    }

    void write (const RideHistoryPoint& point) noexcept
    {
        const auto position = written.load (std::memory_order_relaxed); // only this thread writes it
        slots[(size_t) (position % (std::uint64_t) capacity)].store (position, point);
        written.store (position + 1, std::memory_order_release);
    }

    HistorySlicer slicer;
    std::array<Slot, capacity> slots;
    std::atomic<std::uint64_t> written { 0 };
};
