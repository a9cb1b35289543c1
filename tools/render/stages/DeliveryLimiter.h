#pragma once

#include "Upsampler.h"
#include "dsp/TruePeakLimiter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The true-peak limiter of a delivery, looking at the signal about as closely as ffmpeg's meter
// does (at 192 kHz, whatever the rate). From 44.1 kHz on it is TruePeakLimiter itself, whose 4x
// reconstruction looks at 176.4 kHz or more. Below, it finds its gain on the signal interpolated
// to 44.1 kHz or more (Upsampler), where that reconstruction covers the whole band of the signal,
// and applies the gain, taken at the input's own frames, to the input delayed to meet it: the
// delivered frames are the ridden ones times a gain that moves along straight lines, as at
// 48 kHz. (At 8 kHz the limiter alone let the peaks of speech, whose band reaches the rate's
// Nyquist frequency, through up to 1 dB over the ceiling as ffmpeg reads them.) Sized in
// prepare(), no allocation while processing.
//
// Glossary of the state (below 44.1 kHz):
//   held        per channel, the input delayed by latencySamples() (a ring)
//   gains       the gain found for each held frame (a ring beside it)
//   planar      the interpolated frames of the newest input frame, per channel (silence where
//               the input is too quiet for the limiter to act)
//   fed         interpolated frames given to the limiter so far
//   nextGainAt  the interpolated frame after which the limiter's gain is the next held frame's
//   framesIn    input frames so far
class DeliveryLimiter
{
public:
    // Below 48 kHz the limiter aims this much lower still, for the meters that look at 192 kHz
    // (ffmpeg's): at 44.1 kHz the points of its reconstruction (176.4 kHz) are not theirs, and a
    // peak between them reads up to 0.09 dB higher there for a sibilant at 8 kHz; lower, the gain,
    // found between the input's frames and taken at them, moves a little between them as the
    // limiter's did not, and the top of a band that reaches the rate's Nyquist frequency is
    // reconstructed by every meter with filters of its own (ffmpeg read up to 0.08 dB more than
    // the limiter saw at 8 kHz under heavy limiting).
    static constexpr double lowRateMarginDb = 0.1;

    void prepare (double sampleRate, int numChannels, double ceilingDb);

    // Input to output, in frames: process() returns each frame this much later.
    int latencySamples() const noexcept { return upsampler ? latency : limiter.latencySamples(); }

    // Limits a block in place; `right` may be `left` for one channel (as prepared).
    void process (float* left, float* right, int numSamples) noexcept;

    // Frames so far whose gain was held below unity.
    std::int64_t samplesLimited() const noexcept
    {
        return upsampler ? limiter.samplesLimited() / upsampler->factor() : limiter.samplesLimited();
    }

private:
    TruePeakLimiter limiter;
    std::optional<Upsampler> upsampler;
    int channels = 2;
    int latency = 0;
    std::int64_t gainOffset = 0; // the interpolated frame whose gain is input frame 0's
    std::array<std::vector<float>, 2> held;
    std::vector<float> gains;
    std::array<std::vector<float>, 2> planar;
    std::vector<float> interpolated;
    float quiet = 0.0f; // input under this the limiter cannot act on
    int sinceLoud = 0;  // input frames since the last that was not quiet
    std::int64_t fed = 0, nextGainAt = 0, framesIn = 0;
};
