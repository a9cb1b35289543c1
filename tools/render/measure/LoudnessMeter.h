#pragma once

#include "dsp/R128Meter.h"

#include <ebur128.h>

#include <cmath>
#include <limits>
#include <memory>

// EBU R 128 measurement of one signal (a mono file as one channel, as libebur128 and ffmpeg
// read it by default): integrated loudness and loudness range by our own meter
// (R128Meter, which forms its blocks from 100 ms sums and so looks at every sample once; it
// agrees with libebur128 within 0.05 LU) and, when asked for, true peak through libebur128,
// from interleaved frames. A meter does only the measures it is asked for; one asked for none
// does nothing.
class LoudnessMeter
{
public:
    struct Measures
    {
        bool integrated = true, range = true, truePeak = false;
    };

    LoudnessMeter (int channelsToUse, double sampleRate, Measures measures)
        : channels (channelsToUse)
        , state (measures.truePeak ? ebur128_init ((unsigned) channelsToUse, (unsigned long) sampleRate,
                                                   EBUR128_MODE_TRUE_PEAK)
                                   : nullptr)
        , truePeak (measures.truePeak)
        , loudness (measures.integrated || measures.range
                        ? std::make_unique<R128Meter> (channelsToUse, sampleRate)
                        : nullptr)
        , range (measures.range)
    {
    }

    bool isValid() const { return ! truePeak || state != nullptr; }

    void addInterleaved (const float* frames, int numFrames)
    {
        if (loudness != nullptr)
            loudness->addInterleaved (frames, numFrames);
        if (state != nullptr)
            ebur128_add_frames_float (state.get(), frames, (size_t) numFrames);
    }

    double integratedLufs() const { return loudness != nullptr ? loudness->integratedLufs() : nan(); }
    double loudnessRangeLu() const
    {
        return loudness != nullptr && range ? loudness->loudnessRangeLu() : nan();
    }

    double truePeakDb() const { return truePeak && state != nullptr ? peakDb (&ebur128_true_peak) : nan(); }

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

    int channels;
    std::unique_ptr<ebur128_state, Destroy> state;
    bool truePeak;
    std::unique_ptr<R128Meter> loudness;
    bool range;
};
