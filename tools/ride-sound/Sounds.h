#pragma once

#include "Takes.h"

// The sounds the takes are put together from, and the programs that make some of them: shared by
// the spoken and the sung takes.
namespace RideSound
{
float gainOf (float decibels);
float decibelsOf (double meanSquare);
double meanSquare (const float* x, size_t n);

// Runs a program to its end (two minutes at most); true if it exited with 0.
bool run (const juce::StringArray& command, juce::String* output = nullptr);

// A WAV file at 48 kHz, its channels averaged; empty if it cannot be read or has another rate.
std::vector<float> readMono (const juce::File& file);

// The level of speech while it speaks: the mean square of the frames within 30 dB of the loudest.
float speakingLevelDb (const std::vector<float>& speech);

// A second-order section (RBJ), enough to colour noise.
struct Biquad
{
    static Biquad bandPass (double centre, double q);

    float process (float x)
    {
        const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return (float) y;
    }

    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

enum class Noise
{
    pink,
    brown
};

// Room noise at an RMS level: pink (the pink filter) or brown (white noise integrated, with a
// leak that keeps it off DC).
std::vector<float> roomNoise (size_t length, Noise kind, float levelDb, unsigned seed);

// A breath: noise shaped by the mouth (two broad bands around 1.2 and 2.8 kHz), swelling over
// 150 ms and dying away over the rest, at an RMS level over its length.
std::vector<float> breath (size_t length, float levelDb, unsigned seed);
} // namespace RideSound
