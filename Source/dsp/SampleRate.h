#pragma once

#include <cmath>

namespace SampleRate
{
// What the stages are prepared for before a host says anything, and what they fall back to
// when a host announces nonsense.
constexpr double fallback = 44100.0;

// Far above any converter; keeps the look-ahead's size and every time constant sane.
constexpr double maximum = 1.0e6;

// A sample rate the stages can work with: not finite, not positive or absurdly high gives the
// fallback.
inline double usable (double sampleRate) noexcept
{
    return std::isfinite (sampleRate) && sampleRate > 0.0 && sampleRate <= maximum ? sampleRate : fallback;
}
} // namespace SampleRate
