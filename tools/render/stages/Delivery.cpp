#include "Delivery.h"

#include <algorithm>
#include <cmath>

Delivery::Delivery (int channelsToUse, double sampleRate, double gainDb, std::optional<double> ceilingDb,
                    int maximumFrames)
    : channels (channelsToUse)
    , gain ((float) std::pow (10.0, gainDb / 20.0))
{
    if (ceilingDb)
    {
        limiter.emplace();
        limiter->prepare (sampleRate, channels, *ceilingDb);
        toSkip = limiter->latencySamples();
        for (auto& s : silence)
            s.assign ((size_t) std::max (1, maximumFrames), 0.0f);
    }
}

void Delivery::process (float* left, float* right, int frames, const Sink& sink)
{
    if (frames <= 0)
        return;
    framesIn += frames;
    if (gain != 1.0f)
    {
        for (int i = 0; i < frames; ++i)
            left[i] *= gain;
        if (right != left)
            for (int i = 0; i < frames; ++i)
                right[i] *= gain;
    }
    if (! limiter)
    {
        framesOut += frames;
        sink (left, right, frames);
        return;
    }

    limiter->process (left, right, frames);
    const auto skip = std::min (frames, toSkip);
    toSkip -= skip;
    const auto count = (int) std::min ((std::int64_t) (frames - skip), framesIn - framesOut);
    if (count <= 0)
        return;
    framesOut += count;
    sink (left + skip, right + skip, count);
}

void Delivery::finish (const Sink& sink)
{
    if (! limiter)
        return;
    // Silence pushes the last frames through the look-ahead; the delivery ends with the input.
    while (framesOut < framesIn)
    {
        auto* l = silence[0].data();
        auto* r = channels > 1 ? silence[1].data() : l;
        const auto n = (int) silence[0].size();
        std::fill (l, l + n, 0.0f);
        std::fill (r, r + n, 0.0f);
        const auto before = framesIn;
        limiter->process (l, r, n);
        const auto skip = std::min (n, toSkip);
        toSkip -= skip;
        const auto count = (int) std::min ((std::int64_t) (n - skip), before - framesOut);
        if (count > 0)
        {
            framesOut += count;
            sink (l + skip, r + skip, count);
        }
    }
}

DeliveryTrial::DeliveryTrial (int channelsToUse, double sampleRate, double targetLufs, double ceilingDb,
                              int maximumFrames)
    : channels (channelsToUse)
    , target (targetLufs)
    , ridden (channelsToUse, sampleRate)
    , unlimited (channelsToUse, sampleRate)
    , limited (channelsToUse, sampleRate)
    , limitedHotter (channelsToUse, sampleRate)
{
    limiter.prepare (sampleRate, channels, ceilingDb);
    hotter.prepare (sampleRate, channels, ceilingDb);
    for (auto& p : planar)
        p.resize ((size_t) std::max (1, maximumFrames));
}

void DeliveryTrial::add (const float* left, const float* right, int frames)
{
    ridden.addPlanar (left, right, frames);
    const auto soFar = ridden.integratedLufs();
    const auto gain = (float) std::pow (10.0, (std::isfinite (soFar) ? target - soFar : 0.0) / 20.0);
    constexpr float oneDb = 1.1220185f;
    auto* tl = planar[0].data();
    auto* tr = channels > 1 ? planar[1].data() : tl;
    auto* hl = planar[2].data();
    auto* hr = channels > 1 ? planar[3].data() : hl;
    for (int i = 0; i < frames; ++i)
    {
        tl[i] = left[i] * gain;
        tr[i] = right[i] * gain;
        hl[i] = tl[i] * oneDb;
        hr[i] = tr[i] * oneDb;
    }
    unlimited.addPlanar (tl, tr, frames);
    // The limiters' latency does not matter here: only loudness is measured.
    limiter.process (tl, tr, frames);
    limited.addPlanar (tl, tr, frames);
    hotter.process (hl, hr, frames);
    limitedHotter.addPlanar (hl, hr, frames);
}

double DeliveryTrial::limiterLossLu() const
{
    // The loss x at the gain needed solves x = loss (x) ≈ loss + slope * x.
    const auto level = unlimited.integratedLufs();
    const auto loss = level - limited.integratedLufs();
    const auto slope = (level + 1.0 - limitedHotter.integratedLufs()) - loss;
    return slope < 0.9 ? loss / (1.0 - std::max (0.0, slope)) : loss;
}
