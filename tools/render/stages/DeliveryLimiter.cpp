#include "DeliveryLimiter.h"

#include <algorithm>
#include <cmath>

void DeliveryLimiter::prepare (double sampleRate, int numChannels, double ceilingDb)
{
    channels = numChannels == 1 ? 1 : 2;
    const auto factor = Upsampler::factorFor (sampleRate);
    const auto aimedDb = sampleRate < 48000.0 ? ceilingDb - lowRateMarginDb : ceilingDb;
    limiter.prepare (sampleRate * factor, channels, aimedDb);
    upsampler.reset();
    if (factor == 1)
        return;
    upsampler.emplace (channels, factor);

    // The limiter's output at interpolated frame m is its input at m - its latency, times its
    // gain then; the interpolated frame factor * n + delay * factor is input frame n. So input
    // frame n's gain is the limiter's right after interpolated frame factor * n + gainOffset,
    // which is known once input frame n + latency has come in.
    gainOffset = (std::int64_t) Upsampler::delayFrames * factor + limiter.latencySamples();
    latency = (int) ((gainOffset + factor) / factor) - 1; // ceil ((gainOffset + 1) / factor) - 1
    for (auto& h : held)
        h.assign ((size_t) latency + 1, 0.0f);
    gains.assign ((size_t) latency + 1, 1.0f);
    for (auto& p : planar)
        p.assign ((size_t) factor, 0.0f);
    interpolated.assign ((size_t) (factor * channels), 0.0f);
    // Below this, nothing the interpolation reaches comes to where the limiter works.
    quiet = (float) std::pow (10.0, (aimedDb - TruePeakLimiter::marginDb) / 20.0)
            / (upsampler->reach() * TruePeakDetector::reach());
    sinceLoud = 0;
    fed = 0;
    nextGainAt = gainOffset;
    framesIn = 0;
}

void DeliveryLimiter::process (float* left, float* right, int numSamples) noexcept
{
    if (! upsampler)
    {
        limiter.process (left, right, numSamples);
        return;
    }
    const auto factor = upsampler->factor();
    const auto size = (std::int64_t) gains.size();
    float* io[2] = { left, right };
    for (int i = 0; i < numSamples; ++i)
    {
        const float frame[2] = { left[i], right[i] };
        const auto slot = (size_t) (framesIn % size);
        for (int c = 0; c < channels; ++c)
            held[(size_t) c][slot] = frame[c];

        // Where the input is too quiet for the limiter to act, it is given silence rather than
        // the interpolated frames, which it would not act on either (so the gains are the same):
        // from a whole interpolation's length after the last loud frame, and again from a
        // whole interpolation's length before the next.
        sinceLoud = std::max (std::abs (frame[0]), std::abs (frame[1])) >= quiet ? 0 : sinceLoud + 1;
        if (sinceLoud >= 2 * Upsampler::length)
        {
            upsampler->skip (frame);
            for (auto& p : planar)
                std::fill (p.begin(), p.end(), 0.0f);
        }
        else
        {
            upsampler->push (frame, interpolated.data());
            for (int p = 0; p < factor; ++p)
                for (int c = 0; c < channels; ++c)
                    planar[(size_t) c][(size_t) p] = interpolated[(size_t) (p * channels + c)];
        }

        // The interpolated frames go through the limiter, which stops after the one whose gain
        // is wanted, so that its gain there is read.
        auto* l = planar[0].data();
        auto* r = channels > 1 ? planar[1].data() : l;
        for (int from = 0; from < factor;)
        {
            const auto wanted = nextGainAt - fed;
            const auto to = wanted < factor - from ? from + (int) wanted + 1 : factor;
            limiter.process (l + from, r + from, to - from);
            fed += to - from;
            from = to;
            if (fed == nextGainAt + 1)
            {
                const auto n = (nextGainAt - gainOffset) / factor;
                gains[(size_t) (n % size)] = limiter.currentGain();
                nextGainAt += factor;
            }
        }

        const auto out = framesIn - latency;
        ++framesIn;
        for (int c = 0; c < channels; ++c)
            io[c][i] =
                out < 0 ? 0.0f : held[(size_t) c][(size_t) (out % size)] * gains[(size_t) (out % size)];
    }
}
