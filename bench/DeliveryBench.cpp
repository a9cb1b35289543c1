// Cost per stereo frame at 48 kHz of the offline delivery's stages (1e9 / items_per_second
// gives ns per frame): the true-peak limiter on speech that it works on hard and on speech it
// leaves alone, and the loudness meter.
#include "dsp/R128Meter.h"
#include "dsp/TruePeakLimiter.h"
#include "support/SpeechLikeSignal.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockFrames = 4096;

std::vector<float> speech (float levelDb)
{
    return SpeechLikeSignal (sampleRate, 8, levelDb).take (blockFrames * 64);
}

void truePeakLimiter (benchmark::State& state)
{
    const auto source = speech ((float) state.range (0));
    TruePeakLimiter limiter;
    limiter.prepare (sampleRate, 2, -1.0);
    std::vector<float> left (blockFrames), right (blockFrames);
    size_t position = 0;
    for (auto _ : state)
    {
        std::copy_n (source.begin() + (long) position, blockFrames, left.begin());
        std::copy_n (source.begin() + (long) position, blockFrames, right.begin());
        limiter.process (left.data(), right.data(), blockFrames);
        benchmark::DoNotOptimize (left.data());
        position = (position + blockFrames) % (source.size() - blockFrames);
    }
    state.SetItemsProcessed (state.iterations() * blockFrames);
}
// -6 dBFS speech peaks far over the ceiling; -30 dBFS never reaches it.
BENCHMARK (truePeakLimiter)->Arg (-6)->Arg (-30);

void loudnessMeter (benchmark::State& state)
{
    const auto source = speech (-20.0f);
    std::vector<float> interleaved (source.size() * 2);
    for (size_t i = 0; i < source.size(); ++i)
        interleaved[2 * i] = interleaved[2 * i + 1] = source[i];
    R128Meter meter (2, sampleRate);
    size_t position = 0;
    for (auto _ : state)
    {
        meter.addInterleaved (interleaved.data() + position * 2, blockFrames);
        position = (position + blockFrames) % (source.size() - blockFrames);
    }
    state.SetItemsProcessed (state.iterations() * blockFrames);
}
BENCHMARK (loudnessMeter);
} // namespace

BENCHMARK_MAIN();
