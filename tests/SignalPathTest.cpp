#include "dsp/GainLaws.h"
#include "dsp/LevelRider.h"
#include "support/BlockFeeder.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A processor that takes any bus layout, so the block stage can be driven with one input
// channel or none, as a host with another layout would.
class AnyLayoutProcessor : public TaviroAudioProcessor
{
public:
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

    void useLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
    {
        BusesLayout layout;
        layout.inputBuses.add (input);
        layout.inputBuses.add (juce::AudioChannelSet::disabled()); // no music
        layout.outputBuses.add (output);
        setBusesLayout (layout);
    }
};

BlockProcess through (LevelRider& rider, LevelRider::Settings settings)
{
    return [&rider, settings] (float* left, float* right, int n)
    { rider.process (left, right, n, settings); };
}

constexpr LevelRider::Settings defaultZone { -31.0f, 4.0f };

StereoSignal constant (float value, size_t length)
{
    return StereoSignal::dual (std::vector<float> (length, value));
}

// Runs a constant level through until every smoother has settled on it.
void settle (const BlockProcess& process, float value, int blockSize, int blocks)
{
    feedBlocks (process, constant (value, (size_t) (blockSize * blocks)), blockSize);
}
} // namespace

TEST (LevelRiderCoefficients, GainSmoothingFollowsZoneWidth)
{
    // 10 ms at width 2 and 20 ms at width 30, counted in blocks of the current length.
    const struct
    {
        float width;
        double rate;
        int block;
        float expected;
    } cases[] = {
        { 2.0f, 44100.0, 512, 0.313f },
        { 30.0f, 44100.0, 512, 0.560f },
        { 16.0f, 44100.0, 512, std::exp (-1.0f / (44100.0f / 512.0f * 0.015f)) },
        { 2.0f, 48000.0, 64, std::exp (-1.0f / (750.0f * 0.01f)) },
    };

    for (const auto& c : cases)
    {
        LevelRider rider;
        rider.prepare (c.rate);
        settle (through (rider, { -31.0f, c.width }), 0.0f, c.block, 1);
        EXPECT_NEAR (rider.gainSmoothingCoefficient(), c.expected, 0.0005f)
            << "width " << c.width << " rate " << c.rate << " block " << c.block;
    }
}

TEST (LevelRiderCoefficients, LevelSmoothersCountInBlocksOfTheLengthProcessed)
{
    const struct
    {
        double rate;
        int block;
        float fast, slow;
    } cases[] = {
        { 44100.0, 512, 0.6791f, 0.9620f },
        { 48000.0, 512, 0.7008f, 0.9651f },
        { 48000.0, 64, 0.9565f, 0.9956f },
        // Below one block per 30 ms the fast smoother is held at one block.
        { 44100.0, 4096, 0.3679f, 0.7340f },
    };

    for (const auto& c : cases)
    {
        LevelRider rider;
        rider.prepare (c.rate);
        settle (through (rider, defaultZone), 0.0f, c.block, 1);
        EXPECT_NEAR (rider.levelCoefficients().fast, c.fast, 0.0005f) << c.rate << "/" << c.block;
        EXPECT_NEAR (rider.levelCoefficients().slow, c.slow, 0.0005f) << c.rate << "/" << c.block;
    }
}

// The level smoothers mean 30 ms and 300 ms whatever the block length. For a constant input
// every block has the same RMS r, so at the end of every block the slow level is exactly
// r (1 - e^(-t / 0.3 s)) and the fast one r (1 - e^(-t / 0.03 s)), block size or not.
TEST (LevelRiderTimeConstants, FollowTheClockNotTheBlockLength)
{
    constexpr double rate = 48000.0;
    constexpr float amplitude = 0.1f;
    for (int blockSize : { 7, 64, 480, 512, 4096 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        LevelRider rider;
        rider.prepare (rate);
        double worstSlow = 0, worstFast = 0;
        feedBlocks (through (rider, defaultZone), constant (amplitude, (size_t) rate), blockSize,
                    [&] (size_t start, int n)
                    {
                        const auto t = (double) (start + (size_t) n) / rate;
                        const auto slow = 20.0 * std::log10 (amplitude * (1.0 - std::exp (-t / 0.3)));
                        worstSlow = std::max (worstSlow, std::abs (rider.results().inputLevelDb - slow));
                        const auto fast = 20.0 * std::log10 (amplitude * (1.0 - std::exp (-t / 0.03)));
                        if (t > 0.01) // the first few samples sit far down the logarithm
                            worstFast = std::max (worstFast, std::abs (rider.results().riderLevelDb - fast));
                    });
        EXPECT_LT (worstSlow, 0.01);
        // A block longer than 30 ms cannot be smoothed over 30 ms: the fast level then takes
        // one block as its time constant.
        if (blockSize * 1000 / (int) rate < 30)
        {
            EXPECT_LT (worstFast, 0.01);
        }
    }
}

// Speech in blocks of very different lengths: the block statistics differ, the time constants
// must not. The published levels are compared every 50 ms with those of 512-sample blocks.
// Shorter blocks read a steady amount lower (the mean of short-block RMS values lies below the
// RMS of long blocks when a block holds less than a pitch period): that offset is the median
// difference. What is left after removing it shows the dynamics: with the time constants
// counted in announced 512-sample blocks, as before, 7-sample blocks smoothed over 4 ms and
// followed every syllable.
TEST (LevelRiderTimeConstants, SpeechLevelsFollowTheSameTrajectoryForAnyBlockSize)
{
    constexpr double rate = 48000.0;
    constexpr size_t pointSpacing = 2400;
    const auto speech = StereoSignal::dual (SpeechLikeSignal (rate, 31, -24.0f).take ((size_t) rate * 8));

    struct Trajectory
    {
        std::vector<float> slow, fast; // inputLevelDb and the rider's level at each point
    };
    auto trajectory = [&] (int blockSize)
    {
        TaviroAudioProcessor processor;
        processor.prepareToPlay (rate, 512);
        Trajectory t;
        size_t nextPoint = pointSpacing;
        feedBlocks (through (processor), speech, blockSize,
                    [&] (size_t start, int n)
                    {
                        for (; nextPoint <= start + (size_t) n; nextPoint += pointSpacing)
                        {
                            t.slow.push_back (processor.inputLevelDb.load());
                            t.fast.push_back (processor.riderLevelDb.load());
                        }
                    });
        return t;
    };

    struct Difference
    {
        double offset, spread; // median of the differences; 90th percentile of |difference - offset|
    };
    auto compare = [] (const std::vector<float>& a, const std::vector<float>& reference, bool voiceOnly)
    {
        std::vector<double> differences;
        for (size_t i = 4; i < a.size(); ++i) // from 200 ms on
            if (! voiceOnly || reference[i] > -45.0f)
                differences.push_back (a[i] - reference[i]);
        std::sort (differences.begin(), differences.end());
        const auto offset = differences[differences.size() / 2];
        for (auto& d : differences)
            d = std::abs (d - offset);
        std::sort (differences.begin(), differences.end());
        return Difference { offset, differences[differences.size() * 9 / 10] };
    };

    const struct
    {
        int blockSize;
        double offsetDb, slowSpreadDb, fastSpreadDb; // limits; a negative fast limit: not compared
    } cases[] = {
        { 7, 2.5, 0.5, 2.5 },
        { 64, 1.0, 0.5, 2.5 },
        { 480, 0.25, 0.5, 2.5 },
        // 85 ms blocks: each point sees a value up to one block old, and the rider's level is
        // smoothed over one block, not 30 ms.
        { 4096, 1.0, 2.5, -1.0 },
    };

    const auto reference = trajectory (512);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << c.blockSize << " after announcing 512");
        const auto t = trajectory (c.blockSize);
        ASSERT_EQ (t.slow.size(), reference.slow.size());
        const auto slow = compare (t.slow, reference.slow, false);
        EXPECT_LT (std::abs (slow.offset), c.offsetDb);
        EXPECT_LT (slow.spread, c.slowSpreadDb);
        if (c.fastSpreadDb > 0)
        {
            EXPECT_LT (compare (t.fast, reference.fast, true).spread, c.fastSpreadDb);
        }
    }
}

// A host that announces a larger maximum than it sends must get the same sound as one that
// announces what it sends.
TEST (SignalPath, SoundDoesNotDependOnTheAnnouncedBlockSize)
{
    const auto speech = StereoSignal { SpeechLikeSignal (48000.0, 5, -24.0f).take (48000 * 6),
                                       SpeechLikeSignal (48000.0, 6, -27.0f).take (48000 * 6) };
    std::vector<StereoSignal> outputs;
    for (int announced : { 1024, 8192 })
    {
        TaviroAudioProcessor processor;
        processor.prepareToPlay (48000.0, announced);
        outputs.push_back (feedBlocks (through (processor), speech, 1024));
    }
    EXPECT_EQ (outputs[0].left, outputs[1].left);
    EXPECT_EQ (outputs[0].right, outputs[1].right);
}

TEST (SignalPath, ReportsTheTrueLookAheadAsLatency)
{
    const std::pair<double, int> cases[] = {
        { 44100.0, 220 }, { 48000.0, 240 }, { 88200.0, 441 }, { 96000.0, 480 }, { 192000.0, 960 }
    };
    for (const auto& [rate, latency] : cases)
    {
        TaviroAudioProcessor processor;
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), latency) << rate;
        EXPECT_EQ (processor.getOutputStage().latencySamples(), latency) << rate;
    }
}

TEST (BlockStage, RampStartsAtThePreviousGain)
{
    constexpr int blockSize = 512;
    LevelRider rider;
    rider.prepare (48000.0);
    settle (through (rider, defaultZone), 0.01f, blockSize, 200); // -40 dB, ridden up towards the zone

    // Now the rider has to cut.
    StereoSignal block;
    for (int i = 0; i < blockSize; ++i)
        block.left.push_back (0.01f * (1.0f + 0.1f * std::sin (0.01f * (float) i)));
    block.right = block.left;

    const auto previous = rider.gain();
    const auto out = feedBlocks (through (rider, { -45.0f, 4.0f }), block, blockSize);
    const auto reached = rider.gain();
    ASSERT_LT (reached, previous - 0.01f);

    for (int i = 0; i < blockSize; ++i)
    {
        const auto ramp = previous + (float) i * (reached - previous) / (float) blockSize;
        ASSERT_EQ (out.left[(size_t) i], block.left[(size_t) i] * ramp) << "sample " << i;
        ASSERT_EQ (out.right[(size_t) i], block.right[(size_t) i] * ramp) << "sample " << i;
    }
}

// A played ride (Read) stands where the format puts it: at the block's end (VST3: the ramp spans
// the block and reaches the value there), or from its start (LV2: reached 2.5 ms in and held).
TEST (BlockStage, PlayedGainStandsWhereTheFormatPutsIt)
{
    const struct
    {
        bool fromStart;
        int blockSize;
        int reachedAt; // the first sample at the new gain
    } cases[] = {
        { false, 64, 64 }, { false, 512, 512 }, { false, 4096, 4096 },
        { true, 64, 64 },  { true, 512, 120 },  { true, 4096, 120 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << (c.fromStart ? "from the start, " : "at the end, ") << c.blockSize);
        LevelRider rider;
        rider.prepare (48000.0);
        LevelRider::Settings settings { -31.0f, 4.0f, 1.0f, c.fromStart };
        StereoSignal ones { std::vector<float> ((size_t) c.blockSize, 1.0f),
                            std::vector<float> ((size_t) c.blockSize, 1.0f) };
        auto first = ones;
        rider.process (first.left.data(), first.right.data(), c.blockSize, settings);
        settings.playedGain = 2.0f;
        auto second = ones;
        rider.process (second.left.data(), second.right.data(), c.blockSize, settings);
        EXPECT_EQ (rider.gain(), 2.0f);
        for (int i = 0; i < c.blockSize; ++i)
        {
            const auto expected = i >= c.reachedAt ? 2.0f : 1.0f + (float) i / (float) c.reachedAt;
            ASSERT_FLOAT_EQ (second.left[(size_t) i], expected) << "sample " << i;
            ASSERT_EQ (second.right[(size_t) i], second.left[(size_t) i]);
        }
    }
}

TEST (SignalPath, OutputIsTheRiddenInputDelayedByTheLookAhead)
{
    constexpr int blockSize = 512;
    TaviroAudioProcessor processor;
    setParameter (processor, Parameters::push.id, 0.0f);
    processor.prepareToPlay (48000.0, blockSize);
    // A quiet sine: no transient, far below the ceiling.
    std::vector<float> sine (48000);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.01f * std::sin (0.01f * (float) i);
    const auto input = StereoSignal::dual (sine);

    LevelRider rider; // the same block stage alone
    rider.prepare (48000.0);
    const auto ridden = feedBlocks (through (rider, defaultZone), input, blockSize);
    const auto out = feedBlocks (through (processor), input, blockSize);

    const auto delay = (size_t) processor.getLatencySamples();
    for (size_t i = 24000; i + delay < out.size(); ++i) // after the push glide and the first rise
        ASSERT_EQ (out.left[i + delay], ridden.left[i]) << "sample " << i;
}

TEST (BlockStage, PublishesLevelsZoneAndSignalFlag)
{
    TaviroAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    settle (through (processor), 0.0f, 512, 1);
    EXPECT_FLOAT_EQ (processor.inputLevelDb.load(), Levels::silenceDb);
    EXPECT_FLOAT_EQ (processor.outputLevelDb.load(), Levels::silenceDb);
    EXPECT_EQ (processor.zoneState.load(), (int) RideZoneState::Gated);
    EXPECT_FALSE (processor.signalPresent.load());

    settle (through (processor), 0.1f, 512, 300); // -20 dB: above the zone
    EXPECT_NEAR (processor.inputLevelDb.load(), -20.0f, 0.01f);
    EXPECT_EQ (processor.zoneState.load(), (int) RideZoneState::Outside);
    EXPECT_TRUE (processor.signalPresent.load());
    // The output meter reads the ridden level: 9 dB cut towards the zone's upper edge.
    EXPECT_NEAR (processor.outputLevelDb.load(), -29.0f, 0.05f);
}

TEST (BlockStage, PrepareRestartsFromUnityAndSilence)
{
    TaviroAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    settle (through (processor), 0.3f, 512, 100);
    ASSERT_LT (processor.getRider().gain(), 0.5f);

    processor.prepareToPlay (44100.0, 256);
    EXPECT_FLOAT_EQ (processor.getRider().gain(), 1.0f);
    EXPECT_FLOAT_EQ (processor.getRider().fastLevelLinear(), 0.0f);
    EXPECT_FLOAT_EQ (processor.getOutputStage().limiterGainValue(), 1.0f);

    const auto out = feedBlocks (through (processor), constant (0.0f, 256), 256);
    EXPECT_FLOAT_EQ (processor.inputLevelDb.load(), Levels::silenceDb);
    EXPECT_FLOAT_EQ (processor.outputLevelDb.load(), Levels::silenceDb);
    for (auto x : out.left)
        ASSERT_EQ (x, 0.0f); // no leftovers in the delay line
}

TEST (BlockStage, OneInputChannelRidesChannelZeroOnly)
{
    AnyLayoutProcessor processor;
    processor.useLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    ASSERT_EQ (processor.getTotalNumInputChannels(), 1);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 300; ++b)
    {
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.1f, 512);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.9f, 512); // not an input
        processor.processBlock (buffer, midi);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (1, i), 0.0f);
    }
    // Only channel 0 was measured: -20 dB, not the 0.9 on the output-only channel.
    EXPECT_NEAR (processor.inputLevelDb.load(), -20.0f, 0.05f);
    EXPECT_GT (buffer.getSample (0, 511), 0.0f);
}

TEST (BlockStage, NoInputChannelsLeavesEverythingAlone)
{
    AnyLayoutProcessor processor;
    processor.useLayout (juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo());
    ASSERT_EQ (processor.getTotalNumInputChannels(), 0);
    processor.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), 0.5f);
    EXPECT_FLOAT_EQ (processor.inputLevelDb.load(), Levels::unmeasuredDb);
    EXPECT_FLOAT_EQ (processor.outputLevelDb.load(), Levels::unmeasuredDb);
    EXPECT_EQ (processor.zoneState.load(), (int) RideZoneState::Inside);
}

TEST (BlockStage, EmptyBlocksChangeNothing)
{
    TaviroAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    settle (through (processor), 0.02f, 512, 50);
    const auto& rider = processor.getRider();
    const auto gain = rider.gain();
    const auto fast = rider.fastLevelLinear(), slow = rider.slowInputLevelLinear();
    const auto output = processor.getOutputStage().slowOutputLevelLinear();

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    for (int i = 0; i < 10; ++i)
        processor.processBlock (empty, midi);

    EXPECT_EQ (rider.gain(), gain);
    EXPECT_EQ (rider.gainSmoothingCoefficient(), 1.0f);
    EXPECT_EQ (rider.fastLevelLinear(), fast);
    EXPECT_EQ (rider.slowInputLevelLinear(), slow);
    EXPECT_EQ (processor.getOutputStage().slowOutputLevelLinear(), output);
}
