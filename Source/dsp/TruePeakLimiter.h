#pragma once

#include "SlidingMaximum.h"
#include "TruePeakDetector.h"

#include <array>
#include <cstdint>
#include <vector>

// Holds the true peak (the peak between samples, ITU-R BS.1770-4, found on a 4x oversampled
// reconstruction) of one or two linked channels at or under a ceiling. Framework-free, sized in
// prepare(), no allocation while processing.
//
// How: every interval between two samples is reconstructed at three points between them (see
// TruePeakDetector); its true peak is the largest of those and the two samples. A sample's gain must keep
// every interval its interpolation reaches under the ceiling, so the gain needed is found from the loudest
// interval among them and over a look-ahead window, recovers with a release, and is smoothed by a moving
// average as long as the window: the average of gains that are each low enough is low enough too, and it
// moves from one value to the next along a straight line, without steps. The audio is delayed by the whole
// detection, so the gain reaches each peak in time; the delay is the stage's latency.
//
// Glossary of the state (all written by process(), on the audio thread):
//   detector      the intervals' true peaks, from the input
//   delay         per channel, the input delayed by latencySamples() (a ring of that length)
//   delayIndex    where the next input sample goes in `delay`
//   peaks         loudest interval true peak over the look-ahead (values under the threshold
//                 count as the threshold)
//   releasedGain  gain after the release, never above what the peaks allow
//   gains         the newest `window` released gains, and their running sum `gainSum`
//   gain          the applied gain of the last sample
//   limited       samples so far whose gain was more than 0.001 dB below 1
class TruePeakLimiter
{
public:
    static constexpr double lookAheadSeconds = 0.0015;
    static constexpr double releaseSeconds = 0.08;
    // Aimed a little under the ceiling: the gain of neighbouring samples varies slightly along
    // its ramps, and measuring instruments interpolate with filters of their own.
    static constexpr double marginDb = 0.02;

    void prepare (double sampleRate, int numChannels, double ceilingDb);
    void reset() noexcept;

    // Input to output, in samples: process() returns each sample this much later.
    int latencySamples() const noexcept { return latency; }

    // Limits a block in place; `right` may be `left` for one channel (as prepared).
    void process (float* left, float* right, int numSamples) noexcept;

    std::int64_t samplesLimited() const noexcept { return limited; }
    float currentGain() const noexcept { return gain; }

private:
    int channels = 2;
    int window = 64;
    int latency = 0;
    float threshold = 1.0f; // linear ceiling minus the margin
    float releaseCoefficient = 0.0f;

    TruePeakDetector detector;
    std::array<std::vector<float>, 2> delay;
    int delayIndex = 0;
    SlidingMaximum peaks;
    float releasedGain = 1.0f;
    std::vector<float> gains;
    int gainsIndex = 0;
    double gainSum = 0.0;
    float gain = 1.0f;
    std::int64_t limited = 0;
};
