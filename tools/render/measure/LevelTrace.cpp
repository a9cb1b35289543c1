/*
 * When wanted, splits an interleaved signal into windows of a fixed frame count, records each
 * window's mean-square level in dB, and keeps one sample peak over everything added. add() may
 * close several windows in one call and carries a partial window across calls; finish() closes the
 * last partial one.
 */
#include "LevelTrace.h"

#include <algorithm>
#include <cmath>
#include <limits>

LevelTrace::LevelTrace (int channelsToUse, int framesPerWindow, bool isWanted)
    : channels (channelsToUse)
    , window (std::max (1, framesPerWindow))
    , wanted (isWanted)
{
}

void LevelTrace::add (const float* interleaved, int frames)
{
    if (! wanted)
        return;
    for (int start = 0; start < frames;)
    {
        // Stops at the window's edge: with window 100, 30 frames held and 90 added, it takes 70,
        // closes the window, then takes 20.
        const auto n = std::min (frames - start, window - windowFrames);
        const auto* x = interleaved + (size_t) start * (size_t) channels;
        const auto count = n * channels;

        // Four running sums and peaks, so that neither waits for the one before.
        double sums[4] = {};
        float peaks[4] = {};
        int i = 0;
        for (; i + 4 <= count; i += 4)
            for (int k = 0; k < 4; ++k)
            {
                sums[k] += (double) x[i + k] * (double) x[i + k];
                peaks[k] = std::max (peaks[k], std::abs (x[i + k]));
            }
        for (; i < count; ++i)
        {
            sums[0] += (double) x[i] * (double) x[i];
            peaks[0] = std::max (peaks[0], std::abs (x[i]));
        }
        windowPower += (sums[0] + sums[1]) + (sums[2] + sums[3]);
        peak = std::max ({ peak, peaks[0], peaks[1], peaks[2], peaks[3] });

        windowFrames += n;
        start += n;
        if (windowFrames == window)
            closeWindow();
    }
}

void LevelTrace::finish()
{
    if (windowFrames > 0)
        closeWindow();
}

double LevelTrace::samplePeakDb() const
{
    return peak > 0.0f ? 20.0 * std::log10 ((double) peak) : -std::numeric_limits<double>::infinity();
}

void LevelTrace::closeWindow()
{
    // Averages over frames times channels; a power at or below 1e-14 (-140 dB) is floored to -140.
    const auto meanSquare = windowPower / ((double) windowFrames * channels);
    levels.push_back (meanSquare > 1.0e-14 ? (float) (10.0 * std::log10 (meanSquare)) : -140.0f);
    windowPower = 0;
    windowFrames = 0;
}
