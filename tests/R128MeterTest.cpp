// The renderer's loudness meter against libebur128: integrated loudness and loudness range
// within 0.05 LU on a table of signals, rates and channel counts.
#include "dsp/R128Meter.h"
#include "support/SpeechLikeSignal.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

TEST (R128Meter, AgreesWithLibebur128)
{
    constexpr double pi = 3.14159265358979323846;
    const struct
    {
        const char* name;
        double rate;
        int channels;
        double seconds;
        // A null sample function means speech, the same on every channel.
        std::function<float (size_t frame, int channel, double rate)> sample;
    } cases[] = {
        { "speech with level jumps, stereo 48 kHz", 48000.0, 2, 40.0, nullptr },
        { "speech, mono 44.1 kHz", 44100.0, 1, 30.0, nullptr },
        { "1 kHz tone at -20 dBFS", 48000.0, 2, 10.0,
          [] (size_t i, int, double r)
          { return 0.1f * (float) std::sin (2 * pi * 1000.0 * (double) i / r); } },
        { "60 Hz and 10 kHz tones, 96 kHz", 96000.0, 2, 10.0,
          [] (size_t i, int c, double r)
          {
              const auto t = (double) i / r;
              // The 10 kHz tone sits 1 Hz higher on each further channel, so the channels are not
              // identical.
              return (float) (0.2 * std::sin (2 * pi * 60.0 * t)
                              + 0.05 * std::sin (2 * pi * (10000.0 + c) * t));
          } },
        { "bursts and silence", 48000.0, 2, 30.0,
          [] (size_t i, int, double r)
          {
              const auto t = (double) i / r;
              // A 6 s cycle of 2 s at 0.3, 2 s at 0.03 (20 dB lower) and 2 s of silence; at t =
              // 7.5 s, fmod gives 1.5, so the loud level plays.
              const auto level = std::fmod (t, 6.0) < 2.0 ? 0.3 : std::fmod (t, 6.0) < 4.0 ? 0.03 : 0.0;
              return (float) (level * std::sin (2 * pi * 440.0 * t));
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto frames = (size_t) (c.seconds * c.rate);
        std::vector<float> interleaved (frames * (size_t) c.channels);
        SpeechLikeSignal voice (c.rate, 31, -24.0f);
        for (size_t i = 0; i < frames; ++i)
        {
            // The speech sample is drawn once per frame and copied to all channels, keeping the
            // voice identical across them.
            const auto speech = c.sample ? 0.0f : voice.next();
            for (int ch = 0; ch < c.channels; ++ch)
                interleaved[i * (size_t) c.channels + (size_t) ch] =
                    c.sample ? c.sample (i, ch, c.rate) : speech;
        }

        R128Meter ours (c.channels, c.rate);
        // libebur128 as it reads by default: a mono file as one channel.
        auto* reference =
            ebur128_init ((unsigned) c.channels, (unsigned long) c.rate, EBUR128_MODE_I | EBUR128_MODE_LRA);
        // Pieces of odd lengths, as the renderer hands them over.
        for (size_t start = 0; start < frames;)
        {
            // Piece lengths vary with the start: the first is 3001 frames, the next starts at
            // 3001, where 3001 % 777 = 670 gives 3671; the last piece is cut to what remains.
            const auto n = std::min<size_t> (frames - start, 3001 + start % 777);
            ours.addInterleaved (interleaved.data() + start * (size_t) c.channels, (int) n);
            // Both meters get exactly the same pieces in the same order.
            ebur128_add_frames_float (reference, interleaved.data() + start * (size_t) c.channels, n);
            start += n;
        }
        double integrated = 0, range = 0;
        ebur128_loudness_global (reference, &integrated);
        ebur128_loudness_range (reference, &range);
        ebur128_destroy (&reference);

        EXPECT_NEAR (ours.integratedLufs(), integrated, 0.05);
        EXPECT_NEAR (ours.loudnessRangeLu(), range, 0.05);
    }

    // Five seconds of digital silence: integrated loudness must come out infinite rather than a
    // finite number, and the range must be 0.
    R128Meter silent (2, 48000.0);
    std::vector<float> zeros (48000 * 2 * 5, 0.0f);
    silent.addInterleaved (zeros.data(), 48000 * 5);
    EXPECT_TRUE (std::isinf (silent.integratedLufs()));
    EXPECT_EQ (silent.loudnessRangeLu(), 0.0);
}
