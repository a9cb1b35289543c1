/*
 * Applies a delivery's static gain and, when there is a ceiling, the true-peak limiter to ridden
 * frames. It also runs a trial of that chain that measures how much loudness a limited delivery
 * leaves. Delivery::process takes the blocks in order, drops the limiter's first latencySamples
 * output frames and hands the rest to the sink. Delivery::finish must come once, after the last
 * block, to push silence through the look-ahead so the output has exactly as many frames as the
 * input. DeliveryTrial::add is fed every ridden block with the ride's loudness so far, and point
 * is read at the end.
 */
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
        // The limiter's first latencySamples output frames come from before the input began;
        // dropping them keeps output frame k aligned with input frame k.
        toSkip = limiter->latencySamples();
        // At least one frame each, so every pass of finish's loop moves the limiter on.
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
    // With a latency of 64 and blocks of 48 frames, the first block is all skipped (count 0,
    // toSkip 16), and the second gives its last 32 frames.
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
        // framesIn does not grow with silence, so count stops at the input's length, and the loop
        // ends once every input frame is out.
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
    , ceiling (ceilingDb)
    , unlimited (channelsToUse, sampleRate)
    , limited (channelsToUse, sampleRate)
{
    limiter.prepare (sampleRate, channels, ceilingDb);
    for (auto& p : planar)
        p.resize ((size_t) std::max (1, maximumFrames));
}

void DeliveryTrial::add (const float* left, const float* right, int frames, double riddenLufsSoFar)
{
    // With a target of -16 LUFS and the ride at -20 so far, the gain is +4 dB (about 1.585); while
    // the ride's loudness is not finite, the gain is unity.
    const auto gain =
        (float) std::pow (10.0, (std::isfinite (riddenLufsSoFar) ? target - riddenLufsSoFar : 0.0) / 20.0);
    auto* tl = planar[0].data();
    auto* tr = channels > 1 ? planar[1].data() : tl;
    for (int i = 0; i < frames; ++i)
    {
        tl[i] = left[i] * gain;
        tr[i] = right[i] * gain;
    }
    unlimited.addPlanar (tl, tr, frames);
    // The limiter's latency does not matter here: only loudness is measured.
    limiter.process (tl, tr, frames);
    limited.addPlanar (tl, tr, frames);
}

std::optional<DeliveryTrial::Point> DeliveryTrial::point (double riddenLufs) const
{
    const auto level = unlimited.integratedLufs();
    if (! std::isfinite (riddenLufs) || ! std::isfinite (level))
        return std::nullopt;
    // The gain the trial applied, as the loudness weighs it; the drive is that gain over the ceiling.
    return Point { level - riddenLufs - ceiling, limited.integratedLufs() - ceiling };
}
