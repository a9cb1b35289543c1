/*
 * Builds, once, three phase filters from a Hann-windowed 49-point sinc at 4x and uses them to find
 * an interval's true peak. intervalPeak takes the larger of the interval's two samples and the
 * three points between them, each point a 12-tap dot product of the newest samples. reach()
 * reports the largest absolute coefficient sum over the phases.
 */
#include "TruePeakDetector.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int phases = TruePeakDetector::oversampling - 1; // the points between two samples
constexpr int taps = TruePeakDetector::taps;
constexpr int half = taps / 2;

// coefficients[k][i] weighs sample (m - half + 1 + i) for the point m + (k + 1) / 4.
struct Interpolator
{
    std::array<std::array<float, taps>, phases> coefficients {};
    float reach = 0.0f;

    Interpolator()
    {
        constexpr double pi = 3.14159265358979323846;
        constexpr int length = 49, centre = length / 2, factor = TruePeakDetector::oversampling;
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
                // Tap i is 4·(half − offset) + k + 1 oversampled steps into the prototype; with
                // half 6, i = 0 reads j = 45 + k and i = 11 reads j = 1 + k, so every index stays
                // within 0…48.
                const auto c = prototype (factor * (half - offset) + k + 1);
                coefficients[(size_t) k][(size_t) i] = (float) c;
                absolute += std::abs (c);
            }
            // A phase's absolute sum bounds what it can output from samples of at most 1.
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

float TruePeakDetector::reach() noexcept { return interpolator().reach; }

float TruePeakDetector::intervalPeak (const float* x) noexcept
{
    const auto& c = interpolator().coefficients;
    auto peak = std::max (std::abs (x[half - 1]), std::abs (x[half]));
    for (int k = 0; k < phases; ++k)
    {
        auto sum = 0.0f;
        for (int i = 0; i < taps; ++i)
            sum += c[(size_t) k][(size_t) i] * x[i];
        peak = std::max (peak, std::abs (sum));
    }
    return peak;
}
