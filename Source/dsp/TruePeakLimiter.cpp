/*
 * Keeps one or two linked channels at the threshold. Each frame's interval peak from the detector
 * feeds a sliding maximum, which sets an allowed gain. That gain recovers through a one-pole
 * release and is averaged over the look-ahead window. The input, delayed by the latency in one
 * ring per channel, is then scaled by the average. prepare() sizes every buffer and must come
 * before process().
 */
#include "TruePeakLimiter.h"

#include "SampleRate.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float audibleGain = 0.99988f; // -0.001 dB: less is not counted as limiting
} // namespace

void TruePeakLimiter::prepare (double sampleRate, int numChannels, double ceilingDb)
{
    const auto rate = SampleRate::usable (sampleRate);
    channels = numChannels == 1 ? 1 : 2;
    // At 48 kHz this is 0.0015 · 48000 = 72 samples; rates that would give fewer still get 8.
    window = std::max (8, (int) std::lround (lookAheadSeconds * rate));
    // The interval of sample m is known once sample m + lag has arrived; a sample's gain
    // depends on the intervals from lag before it to lag - 1 after it, over the window.
    constexpr int lag = TruePeakDetector::lag;
    // With lag 6 and a window of 72, this is 11 + 71 = 82 samples of delay.
    latency = (lag + lag - 1) + window - 1;
    threshold = (float) std::pow (10.0, (ceilingDb - marginDb) / 20.0);
    releaseCoefficient = (float) std::exp (-1.0 / (releaseSeconds * rate));

    detector.prepare (channels, threshold);
    for (auto& d : delay)
        d.assign ((size_t) std::max (latency, 1), 0.0f);
    // Covers the window plus the 11 intervals around each sample: 72 + 11 = 83 at 48 kHz.
    peaks.prepare (window + 2 * lag - 1, threshold);
    gains.assign ((size_t) window, 1.0f);
    reset();
}

void TruePeakLimiter::reset() noexcept
{
    detector.reset();
    for (auto& d : delay)
        std::fill (d.begin(), d.end(), 0.0f);
    delayIndex = gainsIndex = 0;
    peaks.reset();
    releasedGain = 1.0f;
    std::fill (gains.begin(), gains.end(), 1.0f);
    gainSum = (double) window;
    gain = 1.0f;
    limited = 0;
}

void TruePeakLimiter::process (float* left, float* right, int numSamples) noexcept
{
    float* io[2] = { left, right };
    auto* delayLeft = delay[0].data();
    // For one channel, both pointers share the first ring.
    auto* delayRight = delay[channels - 1].data();
    const auto delayLength = (int) delay[0].size();

    for (int n = 0; n < numSamples; ++n)
    {
        const auto x0 = left[n], x1 = right[n];
        const auto loudestPeak = peaks.push (detector.push (x0, x1));

        // Quiet and settled: unity gain, nothing to work out.
        if (loudestPeak <= threshold && releasedGain == 1.0f && gain == 1.0f)
        {
            const auto d0 = delayLeft[delayIndex], d1 = delayRight[delayIndex];
            delayLeft[delayIndex] = x0;
            delayRight[delayIndex] = x1;
            left[n] = d0;
            if (channels > 1)
                right[n] = d1;
            gains[(size_t) gainsIndex] = 1.0f;
            gainsIndex = gainsIndex + 1 == window ? 0 : gainsIndex + 1;
            delayIndex = delayIndex + 1 == delayLength ? 0 : delayIndex + 1;
            continue;
        }

        const auto allowed = loudestPeak > threshold ? threshold / loudestPeak : 1.0f;
        // The gap to 1 shrinks by releaseCoefficient each sample, but the gain never rises past
        // what the peaks allow: a loudest peak of 1.2 against a threshold of 0.889 caps it at
        // 0.741.
        releasedGain = std::min (allowed, 1.0f - (1.0f - releasedGain) * releaseCoefficient);

        // Adds the new gain and drops the one it overwrites, which is the oldest in the window.
        gainSum += (double) releasedGain - (double) gains[(size_t) gainsIndex];
        gains[(size_t) gainsIndex] = releasedGain;
        gainsIndex = gainsIndex + 1 == window ? 0 : gainsIndex + 1;
        // The running sum of a window of ones is exact; it only drifts while limiting.
        gain = releasedGain == 1.0f && gainSum >= (double) window - 1.0e-9
                   ? 1.0f
                   : (float) (gainSum / (double) window);
        gain = std::min (gain, 1.0f);
        // Snaps the sum back to exact, so drift from limiting cannot carry into quiet stretches.
        if (gain == 1.0f)
            gainSum = (double) window;
        limited += gain < audibleGain ? 1 : 0;

        for (int c = 0; c < channels; ++c)
        {
            auto& d = delay[(size_t) c];
            const auto delayed = d[(size_t) delayIndex];
            d[(size_t) delayIndex] = io[c][n];
            io[c][n] = delayed * gain;
        }
        delayIndex = delayIndex + 1 == delayLength ? 0 : delayIndex + 1;
    }
}
