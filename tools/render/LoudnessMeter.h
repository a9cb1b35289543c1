/*
 * Wraps a libebur128 state created with only the measurement modes asked for, and feeds it
 * interleaved float frames. Integrated loudness, loudness range and the highest true peak over the
 * channels are read back from that state. Each is NaN where there is no state or the library
 * reports a failure.
 */
#pragma once

#include <ebur128.h>

#include <cmath>
#include <limits>
#include <memory>

// EBU R 128 measurement of one signal through libebur128: integrated loudness, loudness
// range and, when asked for, true peak, from interleaved frames. Each measure costs time on
// every frame, so a meter does only those it is asked for; one asked for none does nothing.
class LoudnessMeter
{
public:
    struct Measures
    {
        bool integrated = true, range = true, truePeak = false;
    };

    // With no measure asked for, no state is made and `off` is set; otherwise a null state means
    // ebur128_init failed, which isValid tells apart.
    LoudnessMeter (int channelsToUse, double sampleRate, Measures measures)
        : channels (channelsToUse)
        , state (measures.integrated || measures.range || measures.truePeak
                     ? ebur128_init ((unsigned) channelsToUse, (unsigned long) sampleRate,
                                     (measures.integrated ? EBUR128_MODE_I : 0)
                                         | (measures.range ? EBUR128_MODE_LRA : 0)
                                         | (measures.truePeak ? EBUR128_MODE_TRUE_PEAK : 0))
                     : nullptr)
        , truePeak (measures.truePeak)
        , off (! (measures.integrated || measures.range || measures.truePeak))
    {
        // A single channel is weighted as dual mono, as if it were heard on two speakers.
        if (channels == 1 && state != nullptr)
            ebur128_set_channel (state.get(), 0, EBUR128_DUAL_MONO);
    }

    bool isValid() const { return off || state != nullptr; }

    void addInterleaved (const float* frames, int numFrames)
    {
        if (state != nullptr)
            ebur128_add_frames_float (state.get(), frames, (size_t) numFrames);
    }

    double integratedLufs() const
    {
        if (state == nullptr)
            return nan();
        double value = 0;
        return ebur128_loudness_global (state.get(), &value) == EBUR128_SUCCESS ? value : nan();
    }

    double loudnessRangeLu() const
    {
        if (state == nullptr)
            return nan();
        double value = 0;
        return ebur128_loudness_range (state.get(), &value) == EBUR128_SUCCESS ? value : nan();
    }

    // NaN unless true peak was asked for at construction.
    double truePeakDb() const { return truePeak && state != nullptr ? peakDb (&ebur128_true_peak) : nan(); }

private:
    struct Destroy
    {
        // ebur128_destroy takes the pointer's address and frees the state.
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
        // The loudest channel's linear peak in dB: 0.5 gives about -6.02, and a peak of zero gives
        // minus infinity.
        return highest > 0 ? 20.0 * std::log10 (highest) : -std::numeric_limits<double>::infinity();
    }

    int channels;
    std::unique_ptr<ebur128_state, Destroy> state;
    bool truePeak;
    bool off;
};
