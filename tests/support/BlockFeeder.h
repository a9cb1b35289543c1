#pragma once

#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// One way for every test to push audio through the plug-in: block by block, in place, into a
// processor or straight into one of the stages.

// Something that processes one stereo block in place (right may equal left for one channel).
using BlockProcess = std::function<void (float* left, float* right, int numSamples)>;

struct StereoSignal
{
    std::vector<float> left, right;

    static StereoSignal dual (const std::vector<float>& mono) { return { mono, mono }; }
    size_t size() const { return left.size(); }

    float peak() const
    {
        float largest = 0.0f;
        for (const auto* channel : { &left, &right })
            for (auto x : *channel)
                largest = std::max (largest, std::abs (x));
        return largest;
    }
};

// Feeds `input` through in blocks of `blockSize` (the last one may be shorter) and returns the
// output. `afterBlock` sees the first sample index and the length of each block just processed.
inline StereoSignal feedBlocks (const BlockProcess& process, const StereoSignal& input, int blockSize,
                                const std::function<void (size_t start, int numSamples)>& afterBlock = {})
{
    auto output = input;
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
        process (output.left.data() + start, output.right.data() + start, n);
        if (afterBlock)
            afterBlock (start, n);
    }
    return output;
}

// processBlock on a buffer that refers to the two channels, as a host calls it.
inline BlockProcess through (TaviroAudioProcessor& processor)
{
    return [&processor] (float* left, float* right, int numSamples)
    {
        float* channels[] = { left, right };
        juce::AudioBuffer<float> buffer (channels, left == right ? 1 : 2, numSamples);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    };
}

inline void setParameter (TaviroAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline bool allFinite (const StereoSignal& signal)
{
    for (const auto* channel : { &signal.left, &signal.right })
        for (auto x : *channel)
            if (! std::isfinite (x))
                return false;
    return true;
}
