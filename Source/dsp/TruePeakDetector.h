#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

// The true peak (ITU-R BS.1770-4) of each interval between two samples, frame by frame, for one
// or two channels: the interval's two samples and three points between them, reconstructed as
// the usual true-peak meters do (a 49-tap sinc at 4x under a Hann window, cut off at the
// original Nyquist frequency, in its phases: 12 taps a point). Matching them matters more than
// flatness: they read high notes a few tenths of a dB above the ideal, and a delivery is
// judged by their reading.
//
// Work is skipped where it cannot matter: an interval none of whose taps could reach `floor`
// through the interpolation's largest overshoot is reported as 0 without being reconstructed.
//
// Glossary of the state:
//   samples    per channel, the newest `taps` samples twice over (a ring written at i and
//              i + taps), so that they always lie side by side
//   position   where the next sample goes in `samples`
//   sinceLoud  frames since the last one that could reach `floor`
//   floor      below it, intervals need not be told apart
class TruePeakDetector
{
public:
    static constexpr int oversampling = 4;
    static constexpr int taps = 12;
    // The interval reported by push() begins this many frames before the newest one.
    static constexpr int lag = taps / 2;

    void prepare (int numChannels, float floorLevel) noexcept
    {
        channels = numChannels == 1 ? 1 : 2;
        reachLevel = reach();
        floor = floorLevel;
        reset();
    }

    void reset() noexcept
    {
        for (auto& s : samples)
            s.fill (0.0f);
        position = 0;
        sinceLoud = taps;
    }

    void setFloor (float floorLevel) noexcept { floor = floorLevel; }

    // Takes one frame (left, right; right is ignored for one channel) and returns the true peak
    // of the interval from `lag` frames before it, or 0 when that cannot reach the floor.
    float push (float left, float right) noexcept
    {
        const float frame[2] = { left, right };
        auto loudest = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            samples[(std::size_t) c][(std::size_t) position] = frame[c];
            samples[(std::size_t) c][(std::size_t) (position + taps)] = frame[c];
            loudest = std::max (loudest, frame[c] < 0.0f ? -frame[c] : frame[c]);
        }
        position = position + 1 == taps ? 0 : position + 1;
        sinceLoud = loudest * reachLevel >= floor ? 0 : sinceLoud + 1;
        if (sinceLoud >= taps)
            return 0.0f;

        auto peak = 0.0f;
        for (int c = 0; c < channels; ++c)
            peak = std::max (peak, intervalPeak (&samples[(std::size_t) c][(std::size_t) position]));
        return peak;
    }

    // The largest value the interpolation can reach from samples of at most 1.
    static float reach() noexcept;

private:
    // x holds the newest `taps` samples, oldest first.
    static float intervalPeak (const float* x) noexcept;

    int channels = 2;
    float floor = 0.0f;
    float reachLevel = 1.0f;
    std::array<std::array<float, 2 * taps>, 2> samples {};
    int position = 0;
    int sinceLoud = taps;
};
