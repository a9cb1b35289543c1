#include "dsp/SlidingMaximum.h"
#include "dsp/GainLaws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

// Checked against the obvious definition over long pseudo-random streams, including the
// patterns that stress the candidate list: rising and falling runs, repeated values, and long
// stretches at or below the floor between a few peaks.
TEST (SlidingMaximum, MatchesABruteForceWindow)
{
    constexpr float floor = 0.25f;
    for (int length : { 1, 2, 3, 17, 241, 961 })
    {
        SlidingMaximum window;
        window.prepare (length, floor);
        std::deque<float> recent;
        unsigned state = 12345u + (unsigned) length;

        for (int i = 0; i < 25000; ++i)
        {
            state = state * 1664525u + 1013904223u;
            float value;
            switch ((i / 500) % 5)
            {
            case 0:
                value = (float) (state >> 8) / 16777216.0f;
                break; // noise
            case 1:
                value = (float) (i % 700) / 700.0f;
                break; // rising runs
            case 2:
                value = 1.0f - (float) (i % 300) / 300.0f;
                break; // falling runs
            case 3:
                value = (state >> 30) == 0 ? 0.75f : floor;
                break; // repeats
            default:
                value = i % 1100 < 3 ? 0.5f + (float) (i % 1100) * 0.1f : 0.1f;
                break; // a few peaks, then long stretches below the floor
            }

            recent.push_back (value);
            if ((int) recent.size() > length)
                recent.pop_front();

            const auto expected = std::max (floor, *std::max_element (recent.begin(), recent.end()));
            ASSERT_EQ (window.push (value), expected) << "length " << length << " at " << i;
            ASSERT_EQ (window.holdsOnlyFloor(), expected == floor) << "length " << length << " at " << i;
        }
    }
}

TEST (SlidingMaximum, ResetForgetsEverything)
{
    SlidingMaximum window;
    window.prepare (10, 0.0f);
    window.push (0.9f);
    window.reset();
    EXPECT_TRUE (window.holdsOnlyFloor());
    EXPECT_EQ (window.push (0.3f), 0.3f);
}

// The limiter takes the ceiling gain of the window's loudest peak as the lowest gain any peak in
// the window asks for. That holds because the ceiling gain never rises as the peak rises: checked
// here on a dense sweep of peaks from where it starts acting to far over full scale.
TEST (SlidingMaximum, CeilingGainNeverRisesWithThePeak)
{
    auto previous = ceilingGain (0.0f);
    for (auto peak = 0.5f; peak < 1.0e6f; peak = std::nextafter (peak, 2.0e6f) + peak * 4.0e-6f)
    {
        const auto gain = ceilingGain (peak);
        ASSERT_LE (gain, previous) << "at a peak of " << peak;
        previous = gain;
    }
}
