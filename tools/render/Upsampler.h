#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// Band-limited interpolation of one or two channels by a whole factor: a windowed sinc (Kaiser,
// 24 input samples either side) in its phases, cut off at the input's Nyquist frequency and flat
// to about 0.9 of it; phase 0 is the input itself, delayed. Framework-free, sized in the
// constructor, no allocation while it works.
//
// What it is for: a true peak looked for after it with the usual 4x reconstruction is looked for
// about as closely as ffmpeg's meter does (at 192 kHz), and on a band that ends at most halfway up
// the reconstruction's, where that reconstruction is exact. At 8 kHz the 4x reconstruction alone
// reads the peaks of speech, whose band reaches the rate's Nyquist frequency, up to 1 dB low.
//
// Glossary of the state:
//   taps       per phase, the weights of the newest 2 * halfLength + 1 input samples, oldest first
//              (and zeros after them, to a multiple of four)
//   history    per channel, those samples twice over (a ring written at i and i + length), so that
//              they always lie side by side, and zeros after them
//   position   where the next input sample goes in `history`
class Upsampler
{
public:
    // Input samples either side of an interpolated point.
    static constexpr int halfLength = 24;
    // The interpolated frame factor * n + p lies at the input's frame n - delayFrames + p / factor.
    static constexpr int delayFrames = halfLength;
    // The input frames the interpolated frames of one push depend on.
    static constexpr int length = 2 * halfLength + 1;

    // The factor that brings a rate to 44.1 kHz or more: 6 at 8 kHz, 3 at 16 kHz, 1 from 44.1 kHz
    // on (where 4x already looks about as closely as ffmpeg, at 176.4 kHz, and speech leaves the
    // top of the band nearly empty).
    static int factorFor (double sampleRate)
    {
        return std::max (1, (int) std::ceil (44100.0 / sampleRate - 1.0e-9));
    }

    Upsampler (int numChannels, int factorToUse)
        : channels (numChannels == 1 ? 1 : 2)
        , phases (std::max (1, factorToUse))
    {
        // The prototype: sinc cut off at the input's Nyquist frequency, 2 * halfLength * factor + 1
        // long, under a Kaiser window (beta 8: some 80 dB of stopband).
        constexpr double pi = 3.14159265358979323846, beta = 8.0;
        const auto centre = halfLength * phases;
        auto prototype = [&] (int i)
        {
            const auto x = (double) (i - centre) / phases;
            const auto sinc = i == centre ? 1.0 : std::sin (pi * x) / (pi * x);
            const auto r = (double) (i - centre) / centre;
            const auto window = std::cyl_bessel_i (0.0, beta * std::sqrt (std::max (0.0, 1.0 - r * r)))
                                / std::cyl_bessel_i (0.0, beta);
            return sinc * window;
        };
        taps.assign ((size_t) (phases * padded), 0.0f);
        for (int p = 0; p < phases; ++p)
        {
            // Phase p weighs input sample n - t by prototype (p + t * factor); each phase is scaled
            // to pass a constant unchanged.
            double sum = 0.0;
            for (int t = 0; t < length; ++t)
                if (const auto i = p + t * phases; i <= 2 * centre)
                    sum += prototype (i);
            for (int t = 0; t < length; ++t)
                if (const auto i = p + t * phases; i <= 2 * centre)
                    taps[(size_t) (p * padded + length - 1 - t)] = (float) (prototype (i) / sum);
        }
        for (int p = 0; p < phases; ++p)
        {
            auto sum = 0.0f;
            for (int i = 0; i < padded; ++i)
                sum += std::abs (taps[(size_t) (p * padded + i)]);
            largestReach = std::max (largestReach, sum);
        }
        for (auto& h : history)
            h.assign ((size_t) (length + padded), 0.0f);
    }

    int factor() const noexcept { return phases; }

    // How far past the loudest input sample among the last 2 * halfLength + 1 an interpolated
    // one can reach (a little over 1).
    float reach() const noexcept { return largestReach; }

    // One input frame (`channels` values) in, `factor` frames out, interleaved.
    void push (const float* frame, float* out) noexcept
    {
        skip (frame);
        for (int c = 0; c < channels; ++c)
        {
            const auto* x = history[(size_t) c].data() + position; // oldest first
            out[c] = x[length - 1 - halfLength];                   // phase 0: the input, delayed
            for (int p = 1; p < phases; ++p)
            {
                // Four sums side by side, which the compiler keeps in one vector register.
                const auto* w = taps.data() + (size_t) (p * padded);
                float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
                for (int i = 0; i < padded; i += 4)
                {
                    s0 += w[i] * x[i];
                    s1 += w[i + 1] * x[i + 1];
                    s2 += w[i + 2] * x[i + 2];
                    s3 += w[i + 3] * x[i + 3];
                }
                out[p * channels + c] = (s0 + s1) + (s2 + s3);
            }
        }
    }

    // One input frame in, nothing out: where nothing interpolated could matter, the frames in
    // between need not be worked out (the history stays whole for the next push).
    void skip (const float* frame) noexcept
    {
        for (int c = 0; c < channels; ++c)
        {
            auto& h = history[(size_t) c];
            h[(size_t) position] = h[(size_t) (position + length)] = frame[c];
        }
        position = position + 1 == length ? 0 : position + 1;
    }

private:
    static constexpr int padded = (length + 3) / 4 * 4; // taps past `length` weigh nothing
    const int channels;
    const int phases;
    float largestReach = 1.0f;
    std::vector<float> taps;
    std::vector<float> history[2];
    int position = 0;
};
