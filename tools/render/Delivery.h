#pragma once

#include "dsp/TruePeakLimiter.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

// What follows the ride when a file is delivered: one static gain, then the true-peak limiter,
// whose latency is taken out so that the delivered frames stay aligned with the input.
class Delivery
{
public:
    using Sink = std::function<void (float* left, float* right, int frames)>;

    // No gain and no ceiling: frames pass through untouched.
    Delivery (int channels, double sampleRate, double gainDb, std::optional<double> ceilingDb,
              int maximumFrames);

    // Takes aligned frames (planar; `right` may be `left`), works on them in place and hands
    // the delivered frames, aligned, to `sink`, as many as have come in less the limiter's
    // latency.
    void process (float* left, float* right, int frames, const Sink& sink);

    // Pushes the last frames out of the limiter: once, after the last frames.
    void finish (const Sink& sink);

    // How long the limiter held the gain below unity, in frames of the input.
    std::int64_t framesLimited() const noexcept
    {
        return limiter ? std::min (limiter->samplesLimited(), framesIn) : 0;
    }

private:
    const int channels;
    const float gain;
    std::optional<TruePeakLimiter> limiter;
    std::int64_t framesIn = 0, framesOut = 0;
    int toSkip = 0;
    std::vector<float> silence[2];
};
