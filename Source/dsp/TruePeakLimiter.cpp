#include "TruePeakLimiter.h"

#include "SampleRate.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float audibleGain = 0.99988f;                   // -0.001 dB: less is not counted as limiting
constexpr int phases = TruePeakLimiter::oversampling - 1; // the points between two samples
constexpr int taps = TruePeakLimiter::taps;
constexpr int half = taps / 2;

// The reconstruction of the usual true-peak meters: a 49-tap sinc at the 4x rate, cut off at
// the original Nyquist frequency, under a Hann window, taken apart into its phases. Matching
// them matters more than flatness: their filter reads high notes a few tenths of a dB above
// the ideal, and a delivery is judged by their reading.
// coefficients[k][i] weighs sample (m - half + 1 + i) for the point m + (k + 1) / 4.
struct Interpolator
{
    std::array<std::array<float, taps>, phases> coefficients {};
    float reach = 0.0f;

    Interpolator()
    {
        constexpr double pi = 3.14159265358979323846;
        constexpr int length = 49, centre = length / 2, factor = TruePeakLimiter::oversampling;
        auto prototype = [&] (int j)
        {
            if (j < 0 || j >= length)
                return 0.0;
            const auto x = (double) (j - centre) / factor;
            const auto sinc = j == centre ? 1.0 : std::sin (pi * x) / (pi * x);
            return sinc * 0.5 * (1.0 - std::cos (2.0 * pi * j / (length - 1)));
        };
        for (int k = 0; k < phases; ++k)
        {
            double absolute = 0.0;
            for (int i = 0; i < taps; ++i)
            {
                const auto offset = i - half + 1; // from the interval's first sample
                const auto c = prototype (factor * (half - offset) + k + 1);
                coefficients[(size_t) k][(size_t) i] = (float) c;
                absolute += std::abs (c);
            }
            reach = std::max (reach, (float) absolute);
        }
    }
};

const Interpolator& interpolator()
{
    static const Interpolator instance;
    return instance;
}
} // namespace

float TruePeakLimiter::interpolationReach() noexcept { return interpolator().reach; }

void TruePeakLimiter::prepare (double sampleRate, int numChannels, double ceilingDb)
{
    const auto rate = SampleRate::usable (sampleRate);
    channels = numChannels == 1 ? 1 : 2;
    window = std::max (8, (int) std::lround (lookAheadSeconds * rate));
    // The interval of sample m is known once sample m + half has arrived; a sample's gain
    // depends on the intervals from half before it to half - 1 after it, over the window.
    latency = (half + half - 1) + window - 1;
    threshold = (float) std::pow (10.0, (ceilingDb - marginDb) / 20.0);
    releaseCoefficient = (float) std::exp (-1.0 / (releaseSeconds * rate));

    for (auto& h : history)
        h.assign ((size_t) historyLength, 0.0f);
    for (auto& d : delay)
        d.assign ((size_t) std::max (latency, 1), 0.0f);
    peaks.prepare (window + taps - 1, threshold);
    gains.assign ((size_t) window, 1.0f);
    reset();
}

void TruePeakLimiter::reset() noexcept
{
    for (auto& h : history)
        std::fill (h.begin(), h.end(), 0.0f);
    for (auto& d : delay)
        std::fill (d.begin(), d.end(), 0.0f);
    historyIndex = delayIndex = gainsIndex = 0;
    peaks.reset();
    releasedGain = 1.0f;
    std::fill (gains.begin(), gains.end(), 1.0f);
    gainSum = (double) window;
    gain = 1.0f;
    limited = 0;
}

// The true peak of the interval that starts `half - 1` samples before the newest sample: its
// two samples and the three points between them.
float TruePeakLimiter::intervalPeak (int channel) const noexcept
{
    const auto& h = history[(size_t) channel];
    const auto& c = interpolator().coefficients;
    // The newest `taps` samples, oldest first (historyIndex is where the next one goes).
    std::array<float, taps> x;
    for (int i = 0; i < taps; ++i)
        x[(size_t) i] = h[(size_t) ((historyIndex - taps + i) & (historyLength - 1))];

    auto peak = std::max (std::abs (x[half - 1]), std::abs (x[half]));
    for (int k = 0; k < phases; ++k)
    {
        auto sum = 0.0f;
        for (int i = 0; i < taps; ++i)
            sum += c[(size_t) k][(size_t) i] * x[(size_t) i];
        peak = std::max (peak, std::abs (sum));
    }
    return peak;
}

void TruePeakLimiter::process (float* left, float* right, int numSamples) noexcept
{
    static_assert ((historyLength & (historyLength - 1)) == 0 && historyLength >= taps,
                   "the history is a power-of-two ring holding the taps");
    const auto reach = interpolator().reach;
    float* io[2] = { left, right };

    for (int n = 0; n < numSamples; ++n)
    {
        // The newest sample into the interpolation history and the delay.
        auto loudest = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            const auto x = io[c][n];
            history[(size_t) c][(size_t) historyIndex] = x;
            loudest = std::max (loudest, std::abs (x));
        }
        historyIndex = (historyIndex + 1) & (historyLength - 1);

        // The interval's true peak; a stretch whose samples cannot reach the threshold even
        // through the interpolation's overshoot is not interpolated at all.
        auto intervalMax = 0.0f;
        auto neighbourhood = loudest;
        for (int c = 0; c < channels && neighbourhood * reach < threshold; ++c)
            for (auto v : history[(size_t) c])
                neighbourhood = std::max (neighbourhood, std::abs (v));
        if (neighbourhood * reach >= threshold)
            for (int c = 0; c < channels; ++c)
                intervalMax = std::max (intervalMax, intervalPeak (c));

        const auto loudestPeak = peaks.push (intervalMax);
        const auto allowed = loudestPeak > threshold ? threshold / loudestPeak : 1.0f;
        releasedGain = std::min (allowed, 1.0f - (1.0f - releasedGain) * releaseCoefficient);

        gainSum += (double) releasedGain - (double) gains[(size_t) gainsIndex];
        gains[(size_t) gainsIndex] = releasedGain;
        gainsIndex = gainsIndex + 1 == window ? 0 : gainsIndex + 1;
        // The running sum of a window of ones is exact; it only drifts while limiting.
        gain = releasedGain == 1.0f && gainSum >= (double) window - 1.0e-9
                   ? 1.0f
                   : (float) (gainSum / (double) window);
        gain = std::min (gain, 1.0f);
        limited += gain < audibleGain ? 1 : 0;

        for (int c = 0; c < channels; ++c)
        {
            auto& d = delay[(size_t) c];
            const auto delayed = d[(size_t) delayIndex];
            d[(size_t) delayIndex] = io[c][n];
            io[c][n] = delayed * gain;
        }
        delayIndex = delayIndex + 1 == (int) delay[0].size() ? 0 : delayIndex + 1;
    }
}
