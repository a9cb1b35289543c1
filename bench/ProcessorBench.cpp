// Cost of processBlock per stereo frame at 48 kHz (1e9 / items_per_second gives ns per
// frame). Every iteration first restores its block from a clean copy; the plain gain ramp over
// the same buffers, with the same copy, is the floor: what any plug-in pays to touch the audio.
#include "PluginProcessor.h"
#include "RideHistory.h"
#include "dsp/LookAheadDelay.h"
#include "dsp/MusicLevel.h"
#include "dsp/VoiceDetector.h"
#include "support/SpeechLikeSignal.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr size_t sourceFrames = 48000 * 4;

enum Material
{
    speechLike, // keeps the transient detector and the limiter busy
    nearSilence // a decaying tail around -100 dBFS: the denormal trap
};

const std::vector<float>& source (Material material)
{
    static const auto speech = []
    {
        // Pushed hard into a high target so the limiter works on many peaks.
        return SpeechLikeSignal (sampleRate, 4, -8.0f).take (sourceFrames);
    }();
    static const auto silence = []
    {
        std::vector<float> samples (sourceFrames);
        float level = 1.0e-5f;
        for (size_t i = 0; i < samples.size(); ++i, level *= 0.99999f)
            samples[i] = level * ((i & 1) ? 1.0f : -1.0f);
        return samples;
    }();
    return material == speechLike ? speech : silence;
}

// Pre-cut blocks of the source, so the measured loop copies in memory and nothing else.
struct Blocks
{
    Blocks (Material material, int blockSize)
    {
        const auto& samples = source (material);
        for (size_t start = 0; start + (size_t) blockSize <= samples.size(); start += (size_t) blockSize)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            for (int channel = 0; channel < 2; ++channel)
                std::copy_n (samples.begin() + (long) start, blockSize, block.getWritePointer (channel));
            block.applyGain (1, 0, blockSize, 0.8f); // a little stereo difference
            blocks.push_back (std::move (block));
        }
    }
    std::vector<juce::AudioBuffer<float>> blocks;
};

// items_per_second counts stereo frames; 1e9 / items_per_second is the cost in ns per frame.
void reportPerFrame (benchmark::State& state, int blockSize)
{
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

void processBlock (benchmark::State& state, Material material, Parameters::RideStyle style,
                   float lookAheadSeconds = 0.0f)
{
    const auto blockSize = (int) state.range (0);
    const Blocks source (material, blockSize);
    auto work = source.blocks;

    TaviroAudioProcessor processor;
    processor.referenceDb = -12.0f;
    auto* styleParameter = processor.parameters.getParameter (Parameters::rideStyle::id);
    styleParameter->setValueNotifyingHost (styleParameter->convertTo0to1 ((float) style));
    auto* lookAhead = processor.parameters.getParameter (Parameters::rideLookAhead.id);
    lookAhead->setValueNotifyingHost (lookAhead->convertTo0to1 (lookAheadSeconds));
    processor.prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;
    size_t next = 0;

    for (auto _ : state)
    {
        work[next].makeCopyOf (source.blocks[next], true);
        processor.processBlock (work[next], midi);
        benchmark::ClobberMemory();
        next = next + 1 == work.size() ? 0 : next + 1;
    }
    reportPerFrame (state, blockSize);
}

// The music stage alone over a stereo bed, as processBlock runs it once a block with the zone
// following: what the music input adds to processBlock.
void musicLevel (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const Blocks bed (speechLike, blockSize);
    MusicLevel music;
    music.prepare (sampleRate);
    const MusicLevel::Follow follow { -31.0f, 1.0f, 0.0f, -60.0f, -6.0f };
    size_t next = 0;
    for (auto _ : state)
    {
        const auto& block = bed.blocks[next];
        benchmark::DoNotOptimize (
            music.process (block.getReadPointer (0), block.getReadPointer (1), blockSize, follow));
        next = next + 1 == bed.blocks.size() ? 0 : next + 1;
    }
    reportPerFrame (state, blockSize);
}

// What processBlock adds to post the ride's history: a block's values into the slicer, and a
// point onto the tape every 10 ms. The tape is read as an editor reads it, every 33 ms of audio
// (that reading is counted here too, so this is an upper bound of the audio thread's part).
void historyPosting (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    auto history = std::make_unique<RideHistory>();
    history->prepare (sampleRate);
    std::array<RideHistoryPoint, 64> batch;
    std::uint64_t readFrom = 0;
    const auto blocksPerTick = std::max (1, (int) (0.033 * sampleRate) / blockSize);
    HistorySlicer::Block block { 0.05f, 1.2f, -31.0f, 6.0f, -70.0f, 0 };
    int blocks = 0;
    for (auto _ : state)
    {
        block.riderLevel = block.riderLevel > 0.09f ? 0.05f : block.riderLevel + 0.001f;
        history->add (block, blockSize);
        if (++blocks % blocksPerTick == 0)
            for (const auto end = history->pointsWritten(); readFrom < end;)
                readFrom = history->read (readFrom, batch.data(), (int) batch.size()).next;
        benchmark::ClobberMemory();
    }
    reportPerFrame (state, blockSize);
}

// The Phrase ride's detector alone, as it hears every block in either style: frame levels, the
// pitch signal and the period search.
void voiceDetector (benchmark::State& state, Material material)
{
    const auto blockSize = (int) state.range (0);
    const Blocks source (material, blockSize);
    VoiceDetector detector;
    detector.prepare (sampleRate);
    size_t next = 0;
    int frames = 0;
    for (auto _ : state)
    {
        const auto& block = source.blocks[next];
        benchmark::DoNotOptimize (detector.analyse (block.getReadPointer (0), block.getReadPointer (1), false,
                                                    blockSize, -58.0f, {},
                                                    [&] (const VoiceDetector::Frame&) { ++frames; }));
        next = next + 1 == source.blocks.size() ? 0 : next + 1;
    }
    benchmark::DoNotOptimize (frames);
    reportPerFrame (state, blockSize);
}

void gainRampFloor (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const Blocks source (speechLike, blockSize);
    auto work = source.blocks;
    size_t next = 0;
    float gain = 1.0f;

    for (auto _ : state)
    {
        work[next].makeCopyOf (source.blocks[next], true);
        const auto target = gain > 0.9f ? 0.5f : 1.0f;
        work[next].applyGainRamp (0, blockSize, gain, target);
        gain = target;
        benchmark::ClobberMemory();
        next = next + 1 == work.size() ? 0 : next + 1;
    }
    reportPerFrame (state, blockSize);
}
} // namespace

using Parameters::RideStyle;
BENCHMARK_CAPTURE (processBlock, speech_like, speechLike, RideStyle::syllable)
    ->Arg (32)
    ->Arg (128)
    ->Arg (512)
    ->Arg (2048);
BENCHMARK_CAPTURE (processBlock, near_silence, nearSilence, RideStyle::syllable)
    ->Arg (32)
    ->Arg (128)
    ->Arg (512)
    ->Arg (2048);
// The Phrase ride: its detector hears every frame, and looks for a period in each that is over
// the gate (most of them, in this speech).
BENCHMARK_CAPTURE (processBlock, speech_like_phrase, speechLike, RideStyle::phrase)
    ->Arg (32)
    ->Arg (128)
    ->Arg (512)
    ->Arg (2048);
BENCHMARK_CAPTURE (processBlock, near_silence_phrase, nearSilence, RideStyle::phrase)->Arg (512);
// With a half-second look-ahead: the detector runs ahead of the law, the audio through a longer
// delay.
BENCHMARK_CAPTURE (processBlock, speech_like_phrase_look_ahead, speechLike, RideStyle::phrase, 0.5f)
    ->Arg (512);
BENCHMARK_CAPTURE (voiceDetector, speech_like, speechLike)->Arg (512);
BENCHMARK_CAPTURE (voiceDetector, near_silence, nearSilence)->Arg (512);
BENCHMARK (gainRampFloor)->Arg (32)->Arg (128)->Arg (512)->Arg (2048);
BENCHMARK (musicLevel)->Arg (32)->Arg (128)->Arg (512)->Arg (2048);
BENCHMARK (historyPosting)->Arg (32)->Arg (128)->Arg (512)->Arg (2048);

// The look-ahead delay on its own, as the limiter runs it over a block.
static void lookAheadDelayAlone (benchmark::State& state)
{
    LookAheadDelay line;
    line.prepare (240);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    for (auto _ : state)
    {
        line.process (buffer.getWritePointer (0), buffer.getWritePointer (1), false, 512);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * 512);
}
BENCHMARK (lookAheadDelayAlone);

BENCHMARK_MAIN();
