#pragma once

#include "Upsampler.h"
#include "dsp/TruePeakDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

// A signal's true peak by the limiter's own reconstruction (the usual meters' 4x), looked for
// about as closely as ffmpeg's meter does: below 44.1 kHz on the signal interpolated to 44.1 kHz
// or more first (Upsampler), as the delivery's limiter looks for it. Only where it can exceed what
// was found so far is it worked out.
class TruePeak
{
public:
    TruePeak (int numChannels, double sampleRate)
        : channels (numChannels == 1 ? 1 : 2)
    {
        detector.prepare (channels, 0.0f);
        if (const auto factor = Upsampler::factorFor (sampleRate); factor > 1)
        {
            upsampler.emplace (channels, factor);
            interpolated.resize ((size_t) (factor * channels));
            reach = upsampler->reach() * TruePeakDetector::reach();
        }
    }

    // One frame (`right` is ignored for one channel).
    void add (float left, float right)
    {
        if (! upsampler)
        {
            look (left, right);
            return;
        }
        // Where no frame the interpolation reaches could come to what was found so far, nothing
        // is interpolated. The detector sees nothing then: what it holds, from a whole
        // interpolation's length after the last loud frame, could not come to it either, and
        // it is given the frames again from a whole interpolation's length before a loud one.
        const float frame[2] = { left, right };
        const auto loudest = std::max (std::abs (left), std::abs (right));
        sinceLoud = loudest * reach >= highest ? 0 : sinceLoud + 1;
        if (sinceLoud >= 2 * Upsampler::length)
        {
            upsampler->skip (frame);
            return;
        }
        upsampler->push (frame, interpolated.data());
        for (int p = 0; p < upsampler->factor(); ++p)
            look (interpolated[(size_t) (p * channels)],
                  interpolated[(size_t) (p * channels + channels - 1)]);
    }

    double finishDb()
    {
        // The last frames are still in the interpolation and the reconstruction: silence
        // completes them.
        for (int i = 0; i < (upsampler ? Upsampler::delayFrames : 0) + TruePeakDetector::lag + 1; ++i)
            add (0.0f, 0.0f);
        return highest > 0.0f ? 20.0 * std::log10 ((double) highest)
                              : -std::numeric_limits<double>::infinity();
    }

private:
    void look (float left, float right)
    {
        if (const auto peak = detector.push (left, right); peak > highest)
        {
            highest = peak;
            detector.setFloor (peak);
        }
    }

    const int channels;
    TruePeakDetector detector;
    std::optional<Upsampler> upsampler;
    std::vector<float> interpolated;
    float reach = 1.0f; // how far past a frame's loudest sample the reconstruction can reach
    int sinceLoud = 0;  // frames since the last that could reach `highest`
    float highest = 0.0f;
};
