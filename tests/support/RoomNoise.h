#pragma once

#include "PinkFilter.h"

#include <cmath>
#include <cstdint>
#include <vector>

// Pink noise, as a quiet room sounds, at an RMS level: white noise from a fixed generator through
// the pink filter, the same samples on every machine.
inline std::vector<float> pinkNoise (size_t length, float levelDb, std::uint32_t seed = 1)
{
    std::vector<float> noise (length);
    auto state = seed;
    PinkFilter pink;
    double sum = 0.0;
    for (auto& x : noise)
    {
        state = state * 1664525u + 1013904223u;
        x = pink ((float) (state >> 8) / 8388608.0f - 1.0f);
        sum += (double) x * x;
    }
    const auto scale = (float) (std::pow (10.0, levelDb / 20.0) / std::sqrt (sum / (double) length));
    for (auto& x : noise)
        x *= scale;
    return noise;
}
