#pragma once

#include "LookAheadDelay.h"

#include <algorithm>
#include <vector>

// The plug-in's own bypass. A bypassed plug-in still reports its latency, so hosts keep
// compensating for it: the dry signal has to come out exactly that late, or a bypassed vocal
// plays ahead of the mix. Switching either way crossfades linearly over about 10 ms between the
// processed and the delayed dry signal; both are aligned, so the sum neither jumps nor clicks.
// The processed path keeps running while bypassed, so its meters go on and switching back
// finds it settled.
//
// Glossary of the state (written by process(), on the audio thread, unless said otherwise):
//   dryDelay       the input delayed by the processed path's latency; sized by prepare()
//   dryLeft/Right  scratch for one piece of delayed input, pieceLength samples (prepare())
//   pieceLength    the most samples mixed in one go: the announced block size, within bounds
//   dryAmount      share of the dry signal in the output, 0 (processed) … 1 (bypassed)
//   fadeStep       how far dryAmount moves per sample: 1 / fade length (prepare())
//   started        a block has been processed since prepare() or reset()
class BypassPath
{
public:
    static constexpr double fadeSeconds = 0.01;
    static constexpr int defaultPieceLength = 512; // when a host announces no usable block size

    // Room is made for latencies up to `longestLatency`, so that setLatency() needs no allocation.
    void prepare (double sampleRate, int latencySamples, int maximumBlockSize, int longestLatency = 0)
    {
        pieceLength = std::clamp (maximumBlockSize > 0 ? maximumBlockSize : defaultPieceLength, 64, 1 << 16);
        dryDelay.prepare (latencySamples, pieceLength, longestLatency);
        dryLeft.assign ((std::size_t) pieceLength, 0.0f);
        dryRight.assign ((std::size_t) pieceLength, 0.0f);
        fadeStep = 1.0f / (float) std::max (1.0, sampleRate * fadeSeconds);
        dryAmount = 0.0f;
        started = false;
    }

    // Silence in the dry delay; the first block after it starts in its state without a fade.
    void reset() noexcept
    {
        dryDelay.reset();
        dryAmount = 0.0f;
        started = false;
    }

    int latencySamples() const noexcept { return dryDelay.getDelay(); }
    // The processed path's latency changed (audio thread, within what prepare() made room for).
    void setLatency (int latencySamples) noexcept { dryDelay.setDelay (latencySamples); }
    float dryShare() const noexcept { return dryAmount; }

    // Runs `processed (left, right, numSamples)` over the block in place, then leaves the mix the
    // bypass state asks for. `right` may be `left` for one channel. While the processed signal
    // alone is heard (the usual case) the block reaches `processed` whole; otherwise blocks
    // longer than the announced size are handed over in pieces of that size.
    template <typename ProcessedPath>
    void process (float* left, float* right, int numSamples, bool bypassed,
                  ProcessedPath&& processed) noexcept
    {
        const auto mono = left == right;
        if (! started)
        {
            started = true; // nothing was heard yet: nothing to fade from
            dryAmount = bypassed ? 1.0f : 0.0f;
        }
        if (! bypassed && dryAmount == 0.0f)
        {
            dryDelay.write (left, right, mono, numSamples);
            processed (left, right, numSamples);
            return;
        }

        const auto target = bypassed ? 1.0f : 0.0f;
        for (int start = 0; start < numSamples; start += pieceLength)
        {
            const auto n = std::min (pieceLength, numSamples - start);
            auto* l = left + start;
            auto* r = right + start;
            std::copy (l, l + n, dryLeft.data());
            if (! mono)
                std::copy (r, r + n, dryRight.data());
            dryDelay.process (dryLeft.data(), dryRight.data(), mono, n);
            processed (l, r, n);
            const auto from = dryAmount;
            dryAmount = mixChannel (l, dryLeft.data(), n, target, from);
            if (! mono)
                mixChannel (r, dryRight.data(), n, target, from);
        }
    }

private:
    // Moves `amount` one step a sample towards `target`, mixing as it goes; both channels start
    // from the same amount, so they fade together.
    float mixChannel (float* out, const float* dry, int n, float target, float amount) const noexcept
    {
        if (amount == target)
        {
            if (target == 1.0f)
                std::copy (dry, dry + n, out);
            return amount;
        }
        for (int i = 0; i < n; ++i)
        {
            amount =
                target > amount ? std::min (target, amount + fadeStep) : std::max (target, amount - fadeStep);
            out[i] = out[i] * (1.0f - amount) + dry[i] * amount; // exact at both ends
        }
        return amount;
    }

    LookAheadDelay dryDelay;
    std::vector<float> dryLeft, dryRight;
    int pieceLength = defaultPieceLength;
    float dryAmount = 0.0f;
    bool started = false;
    float fadeStep = 1.0f;
};
