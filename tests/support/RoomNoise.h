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

// A breath: the room's kind of noise in the band of a breath (0.5 to 3 kHz), swelling and dying
// over 0.45 s, at an RMS level.
inline std::vector<float> breathNoise (float breathDb, double sampleRate = 48000.0, std::uint32_t seed = 77)
{
    auto noise = pinkNoise ((size_t) (0.45 * sampleRate), 0.0f, seed);
    float low = 0.0f, lower = 0.0f;
    double sum = 0.0;
    for (size_t i = 0; i < noise.size(); ++i)
    {
        low += 0.33f * (noise[i] - low);      // under about 3 kHz
        lower += 0.065f * (noise[i] - lower); // under about 500 Hz
        noise[i] = (low - lower) * std::sin (3.14159265f * (float) i / (float) noise.size());
        sum += (double) noise[i] * noise[i];
    }
    const auto scale = (float) (std::pow (10.0, breathDb / 20.0) / std::sqrt (sum / (double) noise.size()));
    for (auto& x : noise)
        x *= scale;
    return noise;
}
