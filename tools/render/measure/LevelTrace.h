#pragma once

#include <vector>

// A signal's level over fixed windows of its frames (mean power of all channels), for the plot,
// and its sample peak.
class LevelTrace
{
public:
    // One that is not `wanted` takes frames and keeps nothing (a pass whose report is not kept).
    LevelTrace (int channels, int framesPerWindow, bool wanted = true);

    void add (const float* interleaved, int frames);

    // Closes the last, shorter window.
    void finish();

    const std::vector<float>& levelsDb() const { return levels; }

    // The largest sample magnitude in dBFS; minus infinity for silence.
    double samplePeakDb() const;

private:
    void closeWindow();

    const int channels;
    const int window;
    const bool wanted;
    double windowPower = 0;
    int windowFrames = 0;
    float peak = 0.0f;
    std::vector<float> levels;
};
