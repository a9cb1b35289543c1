// The true-peak limiter on a table of signals, measured by an independent meter (libebur128's
// true peak, ITU-R BS.1770-4): at or under the ceiling, untouched where already under it, and
// aligned with its input to the sample.
#include "dsp/TruePeakLimiter.h"
#include "support/SpeechLikeSignal.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

struct Stereo
{
    std::vector<float> left, right;
};

Stereo make (size_t length, const std::function<float (size_t, int)>& sample)
{
    Stereo s { std::vector<float> (length), std::vector<float> (length) };
    for (size_t i = 0; i < length; ++i)
    {
        s.left[i] = sample (i, 0);
        s.right[i] = sample (i, 1);
    }
    return s;
}

// The limited signal, its latency taken out: as long as the input and aligned with it.
Stereo limit (const Stereo& input, double ceilingDb, std::int64_t* limited = nullptr, int blockSize = 512)
{
    TruePeakLimiter limiter;
    limiter.prepare (rate, 2, ceilingDb);
    const auto latency = (size_t) limiter.latencySamples();
    auto work = input;
    work.left.resize (input.left.size() + latency, 0.0f);
    work.right.resize (input.right.size() + latency, 0.0f);
    for (size_t start = 0; start < work.left.size(); start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, work.left.size() - start);
        limiter.process (work.left.data() + start, work.right.data() + start, n);
    }
    if (limited != nullptr)
        *limited = limiter.samplesLimited();
    work.left.erase (work.left.begin(), work.left.begin() + (long) latency);
    work.right.erase (work.right.begin(), work.right.begin() + (long) latency);
    return work;
}

double truePeakDb (const Stereo& s)
{
    auto* meter = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK);
    std::vector<float> interleaved (s.left.size() * 2);
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        interleaved[2 * i] = s.left[i];
        interleaved[2 * i + 1] = s.right[i];
    }
    ebur128_add_frames_float (meter, interleaved.data(), s.left.size());
    double peak = 0.0;
    for (unsigned c = 0; c < 2; ++c)
    {
        double value = 0.0;
        ebur128_true_peak (meter, c, &value);
        peak = std::max (peak, value);
    }
    ebur128_destroy (&meter);
    return 20.0 * std::log10 (peak);
}

float sine (size_t i, double frequency, double phase)
{
    return (float) std::sin (2 * pi * frequency * (double) i / rate + phase);
}
} // namespace

TEST (TruePeakLimiter, HoldsTheCeilingOnATableOfSignals)
{
    constexpr size_t length = 96000;
    SpeechLikeSignal voice (rate, 21, -8.0f);
    std::vector<float> speech (length);
    for (auto& x : speech)
        x = voice.next() * 3.98f; // +12 dB hot: peaks far over full scale

    const struct
    {
        const char* name;
        Stereo signal;
        double ceilingDb;
    } cases[] = {
        { "full-scale sine near a quarter of the rate",
          make (length, [] (size_t i, int c) { return sine (i, 12011.0, 0.4 + c); }), -1.0 },
        { "full-scale sine near a third of the rate",
          make (length, [] (size_t i, int c) { return sine (i, 16007.0, 0.7 * c); }), -1.0 },
        { "full-scale sine near half the rate",
          make (length, [] (size_t i, int) { return sine (i, 23500.0, 0.3); }), -1.0 },
        { "full-scale square wave",
          make (length, [] (size_t i, int) { return (i / 24) % 2 == 0 ? 1.0f : -1.0f; }), -1.0 },
        { "clicks after silence",
          make (length, [] (size_t i, int c) { return i % 9600 == 4800 + (size_t) c ? 1.5f : 0.0f; }), -1.0 },
        { "speech 12 dB hot", Stereo { speech, speech }, -1.0 },
        { "speech 12 dB hot, ceiling -3", Stereo { speech, speech }, -3.0 },
        { "intersample peak at fs/4 and 45 degrees",
          make (length, [] (size_t i, int) { return 0.99f * sine (i, 12000.0, pi / 4); }), -1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::int64_t limited = 0;
        const auto out = limit (c.signal, c.ceilingDb, &limited);
        EXPECT_GT (truePeakDb (c.signal), c.ceilingDb); // the case needs limiting
        EXPECT_LE (truePeakDb (out), c.ceilingDb);
        EXPECT_GT (limited, 0);

        // Aligned: every output sample is its own input sample times a gain in (0, 1].
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            const auto in = c.signal.left[i];
            if (in == 0.0f)
                ASSERT_EQ (out.left[i], 0.0f) << i;
            else
            {
                const auto ratio = out.left[i] / in;
                ASSERT_GT (ratio, 0.0f) << i;
                ASSERT_LE (ratio, 1.0f + 1.0e-6f) << i;
            }
        }
    }
}

// A signal already under the ceiling comes out exactly as it went in, one latency later; the
// gain moves without steps where it acts.
TEST (TruePeakLimiter, LeavesWhatIsUnderTheCeilingAndMovesSmoothly)
{
    const auto quiet =
        make (48000, [] (size_t i, int c) { return 0.7f * sine (i, 997.0, c) + (i == 20000 ? 0.1f : 0.0f); });
    std::int64_t limited = -1;
    for (const int block : { 1, 64, 4096 })
    {
        const auto out = limit (quiet, -1.0, &limited, block);
        EXPECT_EQ (limited, 0);
        EXPECT_EQ (out.left, quiet.left);
        EXPECT_EQ (out.right, quiet.right);
    }

    // A 1 kHz tone jumping from -20 to +6 dBFS: the gain ramps down over the look-ahead
    // (never more than 1/window of the way per sample) and recovers with the release.
    const auto burst = make (48000, [] (size_t i, int)
                             { return (i >= 24000 && i < 30000 ? 2.0f : 0.1f) * sine (i, 1000.0, 0.0); });
    TruePeakLimiter limiter;
    limiter.prepare (rate, 2, -1.0);
    auto l = burst.left, r = burst.right;
    float previous = 1.0f, largestStep = 0.0f, lowest = 1.0f;
    for (size_t i = 0; i < l.size(); ++i)
    {
        limiter.process (&l[i], &r[i], 1);
        largestStep = std::max (largestStep, std::abs (limiter.currentGain() - previous));
        lowest = std::min (lowest, limiter.currentGain());
        previous = limiter.currentGain();
    }
    EXPECT_LT (lowest, 0.5f);
    EXPECT_LE (largestStep, 1.0f / 72.0f + 1.0e-5f); // 1.5 ms at 48 kHz
}
