#pragma once

#include "dsp/R128Meter.h"
#include "dsp/TruePeakLimiter.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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

// A trial of a delivery to a loudness target, run beside the pass that measures the ride: the
// static gain as the loudness so far asks for it, and 1 dB more, each through a limiter. What the
// limiter takes off, and how much more it takes for one more dB, tell the real delivery how much
// gain to add so that it lands on its target in one pass.
class DeliveryTrial
{
public:
    DeliveryTrial (int channels, double sampleRate, double targetLufs, double ceilingDb, int maximumFrames);

    // The ridden frames, aligned (`right` may be `left`).
    void add (const float* left, const float* right, int frames);

    // The loudness the limiter will take off the delivery, in LU.
    double limiterLossLu() const;

private:
    const int channels;
    const double target;
    R128Meter ridden, unlimited, limited, limitedHotter;
    TruePeakLimiter limiter, hotter;
    std::vector<float> planar[4];
};
