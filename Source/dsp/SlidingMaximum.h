#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Maximum of the newest `length` values of a stream, in amortised O(1) per value and without
// allocating after prepare(). The limiter keeps the loudest peak still inside its look-ahead
// with it, so that its gain has already reached what that peak needs when the peak leaves.
//
// Values at or below `floor` (given to prepare) count as `floor` and are never stored: most of
// a limiter's peaks lie below where it acts, and such a value then costs a comparison or two.
// When no stored value is left in the window, the window holds nothing above `floor`.
//
// Glossary of the state:
//   entries   ring buffer of candidates (value, time), all above `floor`; values fall from
//             front to back, and every entry is the maximum of the window from its own time on
//   front     index of the oldest candidate: the current maximum
//   count     number of candidates held; 0 when nothing above `floor` is in the window
//   now       time stamp of the newest value pushed
//   length    number of newest values the maximum covers
//   floor     values at or below it are not told apart
class SlidingMaximum
{
    struct Entry
    {
        float value = 0.0f;
        std::int64_t time = 0;
    };

public:
    // Everything that changes with a value, beside the entries it points into. A sample loop
    // copies it into a local (see start() and finish()) so that it stays in registers.
    class Run
    {
    public:
        // Adds a value and returns the maximum of the newest `length` values, this one included,
        // or `floor` when none of them is above it.
        float push (float value) noexcept
        {
            if (count == 0 && value <= floor)
                return floor;

            ++now;
            if (count > 0 && entries[front].time <= now - length)
            {
                front = front + 1 == capacity ? 0 : front + 1;
                --count;
            }

            if (value > floor)
            {
                while (count > 0 && entries[indexOf (count - 1)].value <= value)
                    --count;
                entries[indexOf (count)] = { value, now };
                ++count;
            }

            return count > 0 ? entries[front].value : floor;
        }

        // Nothing in the window is above `floor`.
        bool holdsOnlyFloor() const noexcept { return count == 0; }

    private:
        friend class SlidingMaximum;

        void restart() noexcept
        {
            front = 0;
            count = 0;
            now = 0;
        }

        std::size_t indexOf (std::size_t offset) const noexcept
        {
            const auto index = front + offset;
            return index >= capacity ? index - capacity : index;
        }

        Entry* entries = nullptr;
        std::size_t capacity = 0;
        std::size_t front = 0;
        std::size_t count = 0;
        std::int64_t now = 0;
        std::int64_t length = 1;
        float floor = 0.0f;
    };

    void prepare (int windowLength, float floorValue)
    {
        run.length = windowLength < 1 ? 1 : windowLength;
        run.floor = floorValue;
        entries.assign (static_cast<std::size_t> (run.length) + 1, Entry {});
        run.entries = entries.data();
        run.capacity = entries.size();
        reset();
    }

    void reset() noexcept { run.restart(); }

    float push (float value) noexcept { return run.push (value); }
    bool holdsOnlyFloor() const noexcept { return run.holdsOnlyFloor(); }

    Run start() const noexcept { return run; }
    void finish (const Run& finished) noexcept { run = finished; }

private:
    std::vector<Entry> entries;
    Run run;
};
