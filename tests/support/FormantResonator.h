#pragma once

#include <cmath>

// A two-pole resonance at a formant's centre and bandwidth: what makes a pulse train or noise
// sound like a vowel in the tests' made voices, spoken or sung.
struct FormantResonator
{
    void set (double centre, double bandwidth, double rate)
    {
        const auto r = std::exp (-3.14159265358979 * bandwidth / rate);
        a1 = (float) (-2.0 * r * std::cos (6.28318530717959 * centre / rate));
        a2 = (float) (r * r);
        gain = (float) (1.0 - r);
    }

    float process (float x)
    {
        const auto y = gain * x - a1 * y1 - a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }

    float a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;
};
