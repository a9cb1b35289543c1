#pragma once

#include "DeliveryLimiter.h"
#include "dsp/R128Meter.h"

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
    std::optional<DeliveryLimiter> limiter;
    std::int64_t framesIn = 0, framesOut = 0;
    int toSkip = 0;
    std::vector<float> silence[2];
};

// A trial of a delivery to a loudness target, run beside the pass that measures the ride: the
// static gain as the ride's loudness so far asks for it, through a limiter. A true-peak limiter
// scales (limiting a signal twice as loud under a ceiling twice as high gives twice the output),
// so what it leaves of the loudness depends only on the drive, the gain over the ceiling: the
// trial finds one point of that curve over the whole file, near the delivery.
class DeliveryTrial
{
public:
    DeliveryTrial (int channels, double sampleRate, double targetLufs, double ceilingDb, int maximumFrames);

    // The ridden frames, aligned (`right` may be `left`), and the ride's loudness up to and with them.
    void add (const float* left, const float* right, int frames, double riddenLufsSoFar);

    // The delivered loudness over the ceiling at the drive the trial had (dB of gain over the
    // ceiling), given the ride's whole loudness; nothing when the ride is silent.
    struct Point
    {
        double driveDb, loudnessDb;
    };
    std::optional<Point> point (double riddenLufs) const;

private:
    const int channels;
    const double target, ceiling;
    R128Meter unlimited, limited;
    DeliveryLimiter limiter;
    std::vector<float> planar[2];
};
