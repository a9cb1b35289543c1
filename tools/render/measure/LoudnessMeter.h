#pragma once

#include "Upsampler.h"
#include "dsp/R128Meter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// EBU R 128 measurement of one signal (a mono file as one channel, as libebur128 and ffmpeg
// read it by default): integrated loudness and loudness range by our own meter
// (R128Meter, which forms its blocks from 100 ms sums and so looks at every sample once; it
// agrees with libebur128 within 0.05 LU) and, when asked for, true peak through libebur128,
// from interleaved frames. A meter does only the measures it is asked for; one asked for none
// does nothing.
//
// Below 44.1 kHz, the true peak is looked for on the signal interpolated to 44.1 kHz or more
// (Upsampler), about as closely as ffmpeg's meter looks (libebur128's 4x alone reads the peaks
// of a band that reaches the rate's Nyquist frequency low). The loudness is measured at the rate a
// listener gets: the signal's own, or 48 kHz for a decoded Opus file (`heardRate`), since every
// Opus decoder gives 48 kHz and K-weighting at 8 kHz weighs the same speech some 0.2 LU louder.
class LoudnessMeter
{
public:
    struct Measures
    {
        bool integrated = true, range = true, truePeak = false;
    };

    // `heardRate`: the signal's own rate, or the one Upsampler::factorFor brings it to.
    LoudnessMeter (int channelsToUse, double sampleRate, Measures measures, double heardRate = 0.0)
        : channels (channelsToUse)
        , factor (Upsampler::factorFor (sampleRate))
        , loudnessInterpolated (heardRate > sampleRate && factor > 1)
        , state (measures.truePeak ? ebur128_init (
                     (unsigned) channelsToUse, (unsigned long) (sampleRate * factor), EBUR128_MODE_TRUE_PEAK)
                                   : nullptr)
        , truePeak (measures.truePeak)
        , loudness (measures.integrated || measures.range ? std::make_unique<R128Meter> (
                        channelsToUse, loudnessInterpolated ? sampleRate * factor : sampleRate)
                                                          : nullptr)
        , range (measures.range)
    {
        if (factor > 1 && (state != nullptr || loudnessInterpolated))
        {
            upsampler = std::make_unique<Upsampler> (channels, factor);
            interpolated.resize ((size_t) (factor * channels * piece));
        }
    }

    bool isValid() const { return ! truePeak || state != nullptr; }

    void addInterleaved (const float* frames, int numFrames)
    {
        if (loudness != nullptr && ! loudnessInterpolated)
            loudness->addInterleaved (frames, numFrames);
        if (upsampler == nullptr)
        {
            if (state != nullptr)
                ebur128_add_frames_float (state.get(), frames, (size_t) numFrames);
            return;
        }
        for (int done = 0; done < numFrames; done += piece)
        {
            const auto n = std::min (piece, numFrames - done);
            for (int i = 0; i < n; ++i)
                upsampler->push (frames + (size_t) (done + i) * (size_t) channels,
                                 interpolated.data() + (size_t) (i * factor * channels));
            if (loudnessInterpolated)
                loudness->addInterleaved (interpolated.data(), n * factor);
            if (state != nullptr)
                ebur128_add_frames_float (state.get(), interpolated.data(), (size_t) (n * factor));
        }
    }

    double integratedLufs() const { return loudness != nullptr ? loudness->integratedLufs() : nan(); }
    double loudnessRangeLu() const
    {
        return loudness != nullptr && range ? loudness->loudnessRangeLu() : nan();
    }

    // Once every frame is in (the interpolation's last frames are still in it: silence
    // completes them, at a loudness that a 400 ms block cannot notice).
    double truePeakDb()
    {
        if (upsampler != nullptr && state != nullptr && ! flushed)
        {
            flushed = true;
            const std::vector<float> silence ((size_t) (channels * Upsampler::delayFrames), 0.0f);
            for (int i = 0; i < Upsampler::delayFrames; ++i)
                upsampler->push (silence.data(), interpolated.data() + (size_t) (i * factor * channels));
            ebur128_add_frames_float (state.get(), interpolated.data(),
                                      (size_t) (Upsampler::delayFrames * factor));
        }
        return truePeak && state != nullptr ? peakDb (&ebur128_true_peak) : nan();
    }

private:
    struct Destroy
    {
        void operator() (ebur128_state* s) const { ebur128_destroy (&s); }
    };

    static double nan() { return std::numeric_limits<double>::quiet_NaN(); }

    double peakDb (int (*measure) (ebur128_state*, unsigned, double*)) const
    {
        double highest = 0;
        for (int c = 0; c < channels; ++c)
        {
            double value = 0;
            if (measure (state.get(), (unsigned) c, &value) != EBUR128_SUCCESS)
                return nan();
            highest = std::max (highest, value);
        }
        return highest > 0 ? 20.0 * std::log10 (highest) : -std::numeric_limits<double>::infinity();
    }

    static constexpr int piece = 1024; // input frames interpolated at a time

    int channels;
    const int factor;
    const bool loudnessInterpolated;
    std::unique_ptr<ebur128_state, Destroy> state;
    bool truePeak;
    std::unique_ptr<R128Meter> loudness;
    bool range;
    std::unique_ptr<Upsampler> upsampler;
    std::vector<float> interpolated;
    bool flushed = false;
};
