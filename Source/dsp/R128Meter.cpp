#include "R128Meter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double pi = 3.14159265358979323846;

double loudnessOf (double energy) { return -0.691 + 10.0 * std::log10 (energy); }
} // namespace

R128Meter::Histogram::Histogram()
{
    const auto bins = (size_t) std::lround ((highestDb - lowestDb) / binDb) + 1;
    counts.assign (bins, 0);
    energies.assign (bins, 0.0);
}

int R128Meter::Histogram::binOf (double loudness)
{
    const auto bin = (int) std::floor ((loudness - lowestDb) / binDb);
    return std::clamp (bin, 0, (int) std::lround ((highestDb - lowestDb) / binDb));
}

void R128Meter::Histogram::add (double energy)
{
    const auto bin = (size_t) binOf (loudnessOf (energy));
    ++counts[bin];
    energies[bin] += energy;
}

R128Meter::R128Meter (int numChannels, double sampleRate)
    : channels (numChannels == 1 ? 1 : 2)
    , channelWeight (1.0)
    , subBlockLength (std::max (1, (int) std::lround (sampleRate / 10.0)))
{
    // The K-weighting filter of BS.1770 for any rate: its 48 kHz coefficients come from a high
    // shelf and a high-pass of these parameters, through the bilinear transform.
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const auto k = std::tan (pi * f0 / sampleRate);
        const auto vh = std::pow (10.0, gainDb / 20.0), vb = std::pow (vh, 0.4996667741545416);
        const auto a0 = 1.0 + k / q + k * k;
        shelf = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                  2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const auto k = std::tan (pi * f0 / sampleRate);
        const auto a0 = 1.0 + k / q + k * k;
        highPass = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
}

void R128Meter::addInterleaved (const float* frames, int numFrames) noexcept
{
    addFrames (frames, channels, channels > 1 ? frames + 1 : frames, channels, numFrames);
}

void R128Meter::addPlanar (const float* left, const float* right, int numFrames) noexcept
{
    addFrames (left, 1, right, 1, numFrames);
}

namespace
{
struct KWeighting
{
    double s0, s1, s2, sa1, sa2, h1, h2, ha1, ha2; // coefficients (the high-pass's b0 is 1)
};

// One sample (or one pair of samples side by side) through both K-weighting biquads (direct
// form I); returns its weighted square.
template <typename Value>
inline Value weigh (const KWeighting& k, Value x, Value& x1, Value& x2, Value& y1, Value& y2, Value& z1,
                    Value& z2) noexcept
{
    // The last output enters last: the chain from one sample to the next is one multiply and
    // one subtraction long, and all else is worked out beside it.
    const auto y = (k.s0 * x + k.s1 * x1 + k.s2 * x2 - k.sa2 * y2) - k.sa1 * y1;
    const auto z = (y + k.h1 * y1 + k.h2 * y2 - k.ha2 * z2) - k.ha1 * z1;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    z2 = z1;
    z1 = z;
    return z * z;
}
} // namespace

// Two channels go through the filters side by side as the two lanes of one vector (each filter
// is a chain of dependent steps, so a second chain beside it is nearly free), their memories in
// registers for a whole piece.
void R128Meter::addFrames (const float* left, int leftStride, const float* right, int rightStride,
                           int numFrames) noexcept
{
    using Pair = double __attribute__ ((vector_size (16)));
    const KWeighting k { shelf.b0,    shelf.b1,    shelf.b2,    shelf.a1,   shelf.a2,
                         highPass.b1, highPass.b2, highPass.a1, highPass.a2 };
    auto& a = filters[0];
    auto& b = filters[1];
    int done = 0;
    while (done < numFrames)
    {
        const auto n = std::min (numFrames - done, subBlockLength - subBlockFill);
        const auto* l = left + (size_t) done * (size_t) leftStride;
        const auto* r = right + (size_t) done * (size_t) rightStride;
        auto energy = 0.0;
        if (channels > 1)
        {
            Pair x1 { a.x1, b.x1 }, x2 { a.x2, b.x2 }, y1 { a.y1, b.y1 }, y2 { a.y2, b.y2 },
                z1 { a.z1, b.z1 }, z2 { a.z2, b.z2 }, sum {};
            for (int i = 0; i < n; ++i)
            {
                const Pair x { (double) l[(size_t) i * (size_t) leftStride],
                               (double) r[(size_t) i * (size_t) rightStride] };
                sum += weigh (k, x, x1, x2, y1, y2, z1, z2);
            }
            a = { x1[0], x2[0], y1[0], y2[0], z1[0], z2[0] };
            b = { x1[1], x2[1], y1[1], y2[1], z1[1], z2[1] };
            energy = sum[0] + sum[1];
        }
        else
            for (int i = 0; i < n; ++i)
                energy += weigh (k, (double) l[(size_t) i * (size_t) leftStride], a.x1, a.x2, a.y1, a.y2,
                                 a.z1, a.z2);
        subBlockEnergy += energy * channelWeight;
        subBlockFill += n;
        done += n;
        if (subBlockFill == subBlockLength)
            finishSubBlock();
    }
}

void R128Meter::finishSubBlock() noexcept
{
    recent[(size_t) (subBlocks % 30)] = subBlockEnergy / subBlockLength;
    ++subBlocks;
    subBlockEnergy = 0;
    subBlockFill = 0;

    auto meanOfNewest = [this] (int count)
    {
        auto sum = 0.0;
        for (int i = 1; i <= count; ++i)
            sum += recent[(size_t) ((subBlocks - i) % 30)];
        return sum / count;
    };
    // A 400 ms gating block every 100 ms; a 3 s short-term block every second.
    if (subBlocks >= 4)
        if (const auto energy = meanOfNewest (4); loudnessOf (energy) > Histogram::lowestDb)
            gating.add (energy);
    if (subBlocks >= 30 && (subBlocks - 30) % 10 == 0)
        if (const auto energy = meanOfNewest (30); loudnessOf (energy) > Histogram::lowestDb)
            shortTerm.add (energy);
}

R128Meter::Histogram::Totals R128Meter::Histogram::totalsFrom (int firstBin) const
{
    Totals totals;
    for (auto b = (size_t) std::max (firstBin, 0); b < counts.size(); ++b)
    {
        totals.count += counts[b];
        totals.energy += energies[b];
    }
    return totals;
}

double R128Meter::integratedLufs() const
{
    // Absolute gate at -70 LUFS (the histogram holds only blocks above it), then relative at
    // 10 LU under the mean of those.
    const auto all = gating.totalsFrom (0);
    if (all.count == 0)
        return -std::numeric_limits<double>::infinity();
    const auto gated =
        gating.totalsFrom (Histogram::binOf (loudnessOf (all.energy / (double) all.count) - 10.0));
    return gated.count > 0 ? loudnessOf (gated.energy / (double) gated.count)
                           : -std::numeric_limits<double>::infinity();
}

double R128Meter::loudnessRangeLu() const
{
    const auto all = shortTerm.totalsFrom (0);
    if (all.count == 0)
        return 0.0;
    const auto first = Histogram::binOf (loudnessOf (all.energy / (double) all.count) - 20.0);
    const auto gated = shortTerm.totalsFrom (first).count;
    if (gated < 2)
        return 0.0;

    // The 10th and 95th percentiles, picked as the nearest ranks of the sorted blocks.
    auto loudnessAtRank = [&] (std::uint64_t rank)
    {
        std::uint64_t seen = 0;
        for (auto b = (size_t) first; b < shortTerm.counts.size(); ++b)
        {
            seen += shortTerm.counts[b];
            if (seen > rank)
                return loudnessOf (shortTerm.energies[b] / shortTerm.counts[b]);
        }
        return 0.0;
    };
    const auto low = loudnessAtRank ((std::uint64_t) ((double) (gated - 1) * 0.10 + 0.5));
    const auto high = loudnessAtRank ((std::uint64_t) ((double) (gated - 1) * 0.95 + 0.5));
    return high - low;
}
