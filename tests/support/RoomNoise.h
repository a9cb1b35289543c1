#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Pink noise, as a quiet room sounds, at an RMS level: white noise from a fixed generator through
// Paul Kellet's filter, the same samples on every machine.
inline std::vector<float> pinkNoise (size_t length, float levelDb, std::uint32_t seed = 1)
{
    std::vector<float> noise (length);
    auto state = seed;
    float b[7] {};
    double sum = 0.0;
    for (auto& x : noise)
    {
        state = state * 1664525u + 1013904223u;
        const auto white = (float) (state >> 8) / 8388608.0f - 1.0f;
        b[0] = 0.99886f * b[0] + white * 0.0555179f;
        b[1] = 0.99332f * b[1] + white * 0.0750759f;
        b[2] = 0.96900f * b[2] + white * 0.1538520f;
        b[3] = 0.86650f * b[3] + white * 0.3104856f;
        b[4] = 0.55000f * b[4] + white * 0.5329522f;
        b[5] = -0.7616f * b[5] - white * 0.0168980f;
        x = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362f;
        b[6] = white * 0.115926f;
        sum += (double) x * x;
    }
    const auto scale = (float) (std::pow (10.0, levelDb / 20.0) / std::sqrt (sum / (double) length));
    for (auto& x : noise)
        x *= scale;
    return noise;
}
