#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Short stretches of a signal spread evenly over it, kept so that a delivery can be tried on them
// after the pass (what the limiter takes off at another drive, what the encoder does to loudness
// and true peak) without going over the whole file again. They are joined with short fades, so
// that the joins add no edges of their own.
//
// Glossary of the state (written by add(), on the measuring thread):
//   starts     where each excerpt begins in the signal, in frames
//   length     frames in each excerpt
//   kept       per channel, the excerpts one after another
//   position   frames of the signal seen so far
class Excerpts
{
public:
    static constexpr int count = 20;
    static constexpr double secondsEach = 1.0;
    static constexpr int mostFrames = 1 << 20; // in all, whatever the rate: 20 s at 48 kHz
    static constexpr double fadeSeconds = 0.005;

    // `expectedFrames`: about how long the signal will be (an estimate will do).
    Excerpts (int channelsToKeep, double rate, juce::int64 expectedFrames)
        : channels (channelsToKeep)
        , sampleRate (rate)
    {
        const auto total = (juce::int64) std::max<juce::int64> (0, expectedFrames);
        length = (int) std::min<juce::int64> ({ (juce::int64) std::lround (rate * secondsEach),
                                                (juce::int64) mostFrames / count,
                                                std::max<juce::int64> (1, total) });
        if (total <= (juce::int64) count * length)
        {
            // A short signal is kept whole.
            length = (int) std::min<juce::int64> (total, mostFrames);
            starts.push_back (0);
        }
        else
            for (int k = 0; k < count; ++k)
                starts.push_back ((juce::int64) ((double) total * (k + 0.5) / count) - length / 2);
        for (int c = 0; c < channels; ++c)
            kept[c].reserve ((size_t) length * starts.size());
    }

    // The signal, in order (`right` may be `left`).
    void add (const float* left, const float* right, int frames)
    {
        for (const auto start : starts)
        {
            const auto from = std::max (start, position), to = std::min (start + length, position + frames);
            if (from >= to)
                continue;
            kept[0].insert (kept[0].end(), left + (from - position), left + (to - position));
            if (channels > 1)
                kept[1].insert (kept[1].end(), right + (from - position), right + (to - position));
        }
        position += frames;
    }

    // The kept frames, planar, with the fades at each excerpt's edges; as many frames as were seen.
    void finish()
    {
        const auto fade = std::min ((int) std::lround (sampleRate * fadeSeconds), length / 2);
        for (int c = 0; c < channels; ++c)
        {
            auto& channel = kept[c];
            for (size_t start = 0; start < channel.size(); start += (size_t) length)
            {
                const auto end = std::min (channel.size(), start + (size_t) length);
                for (int i = 0; i < fade && start + (size_t) i < end; ++i)
                {
                    const auto g =
                        (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (i + 0.5) / fade));
                    channel[start + (size_t) i] *= g;
                    channel[end - 1 - (size_t) i] *= g;
                }
            }
        }
    }

    int frames() const noexcept { return (int) kept[0].size(); }
    // Frames in each excerpt (the last may have fewer).
    int framesEach() const noexcept { return length; }
    // Whether they are the whole signal (a short one is kept whole).
    bool whole() const noexcept { return starts.size() == 1 && position <= (juce::int64) length; }
    int channelCount() const noexcept { return channels; }
    double rate() const noexcept { return sampleRate; }
    const float* channel (int c) const noexcept { return kept[(size_t) std::min (c, channels - 1)].data(); }

private:
    const int channels;
    const double sampleRate;
    int length = 0;
    std::vector<juce::int64> starts;
    std::vector<float> kept[2];
    juce::int64 position = 0;
};
