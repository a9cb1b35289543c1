#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

// A whole-sample delay for one or two channels. Each channel's ring is a power of two long and
// holds the delay plus one piece of input, so a piece goes in and comes out as plain copies.
// Sized in prepare(), never allocates afterwards.
//
// Glossary of the state:
//   rings          one ring of `mask + 1` samples per channel
//   mask           ring length minus one
//   delay          samples between a value going in and coming out
//   longest        the longest delay the ring has room for
//   pieceLength    the most samples moved in one go (the ring has room for delay + pieceLength)
//   writePosition  where the next value goes in, the same for both channels
class LookAheadDelay
{
public:
    // Room for delays up to `longestDelay` (at least the delay itself): setDelay() then changes
    // it without allocating.
    void prepare (int delayInSamples, int maximumPieceLength = 256, int longestDelay = 0)
    {
        delay = std::max (delayInSamples, 0);
        longest = std::max (longestDelay, delay);
        pieceLength = std::max (maximumPieceLength, 1);
        std::size_t length = 1;
        while (length < (std::size_t) longest + (std::size_t) pieceLength)
            length <<= 1;
        mask = length - 1;
        for (auto& ring : rings)
            ring.assign (length, 0.0f);
        writePosition = 0;
    }

    void reset() noexcept
    {
        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), 0.0f);
        writePosition = 0;
    }

    int getDelay() const noexcept { return delay; }

    // A new delay within what prepare() made room for. A longer one brings silence until the new
    // delay has passed, never what already came out; a shorter one skips ahead.
    void setDelay (int delayInSamples) noexcept
    {
        const auto newDelay = std::clamp (delayInSamples, 0, longest);
        for (auto back = (std::size_t) delay + 1; back <= (std::size_t) newDelay; ++back)
            for (auto& ring : rings)
                if (! ring.empty())
                    ring[(writePosition + mask + 1 - back) & mask] = 0.0f;
        delay = newDelay;
    }

    // Each sample is replaced by the one that went in `delay` samples earlier.
    void process (float* left, float* right, bool mono, int numSamples) noexcept
    {
        for (int start = 0; start < numSamples; start += pieceLength)
        {
            const auto n = (std::size_t) std::min (pieceLength, numSamples - start);
            const auto readPosition = (writePosition + mask + 1 - (std::size_t) delay) & mask;
            copyIn (rings[0], left + start, n);
            copyOut (rings[0], readPosition, left + start, n);
            if (! mono)
            {
                copyIn (rings[1], right + start, n);
                copyOut (rings[1], readPosition, right + start, n);
            }
            writePosition = (writePosition + n) & mask;
        }
    }

    // Takes a piece in without handing anything out: afterwards the ring holds what process()
    // would have, so delayed output can start from here at any time. Of a piece longer than the
    // ring only the newest samples are kept, as process() would.
    void write (const float* left, const float* right, bool mono, int numSamples) noexcept
    {
        const auto length = mask + 1;
        auto n = (std::size_t) std::max (numSamples, 0);
        if (n > length)
        {
            const auto skipped = n - length;
            left += skipped;
            right += skipped;
            writePosition = (writePosition + skipped) & mask;
            n = length;
        }
        copyIn (rings[0], left, n);
        if (! mono)
            copyIn (rings[1], right, n);
        writePosition = (writePosition + n) & mask;
    }

private:
    void copyIn (std::vector<float>& ring, const float* samples, std::size_t n) noexcept
    {
        const auto first = std::min (n, ring.size() - writePosition);
        std::copy (samples, samples + first, ring.data() + writePosition);
        std::copy (samples + first, samples + n, ring.data());
    }

    static void copyOut (const std::vector<float>& ring, std::size_t from, float* samples,
                         std::size_t n) noexcept
    {
        const auto first = std::min (n, ring.size() - from);
        std::copy (ring.data() + from, ring.data() + from + first, samples);
        std::copy (ring.data(), ring.data() + (n - first), samples + first);
    }

    std::vector<float> rings[2];
    std::size_t mask = 0;
    std::size_t writePosition = 0;
    int delay = 0;
    int longest = 0;
    int pieceLength = 1;
};
