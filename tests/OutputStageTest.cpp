#include "dsp/OutputStage.h"
#include "dsp/GainLaws.h"
#include "support/BlockFeeder.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
BlockProcess through (OutputStage& stage, float pushDb)
{
    return [&stage, pushDb] (float* left, float* right, int n) { stage.process (left, right, n, pushDb); };
}

std::vector<float> sine (double rate, double frequency, float amplitude, size_t count, size_t start = 0)
{
    std::vector<float> samples (start + count, 0.0f);
    for (size_t i = 0; i < count; ++i)
        samples[start + i] = amplitude * (float) std::sin (6.283185307179586 * frequency * (double) i / rate);
    return samples;
}
} // namespace

TEST (TransientControl, ReductionTable)
{
    const std::pair<float, float> cases[] = {
        { 0.0f, 0.0f },    { 8.0f, 0.0f },    { 8.0001f, 0.0f }, { 10.0f, 0.667f },
        { 12.0f, 2.668f }, { 16.0f, 5.336f }, { 20.0f, 8.004f }, { 25.99f, 11.9993f },
        { 26.0f, 12.0f },  { 40.0f, 12.0f },  { -30.0f, 0.0f },
    };
    for (const auto& [difference, reduction] : cases)
        EXPECT_NEAR (transientReductionDb (difference), reduction, 1e-3f) << difference << " dB";
}

TEST (TransientControl, TurnsASuddenRiseDownAndLeavesSteadyMaterialAlone)
{
    OutputStage stage;
    stage.prepare (48000.0);

    auto quietThenLoud = sine (48000.0, 220.0, 0.01f, 48000);
    const auto loud = sine (48000.0, 220.0, 0.2f, 9600);
    quietThenLoud.insert (quietThenLoud.end(), loud.begin(), loud.end());

    float lowest = 1.0f;
    feedBlocks (through (stage, 0.0f), StereoSignal::dual (quietThenLoud), 1,
                [&] (size_t i, int)
                {
                    if (i >= 24000 && i < 48000) // the onset from silence has long passed
                    {
                        ASSERT_EQ (stage.transientGainValue(), 1.0f) << "steady sine at sample " << i;
                    }
                    if (i >= 48000)
                        lowest = std::min (lowest, stage.transientGainValue());
                });
    // A 26 dB jump drives the fast envelope well past 8 dB above the slow one.
    EXPECT_LT (lowest, std::pow (10.0f, -1.0f / 20.0f));
    EXPECT_GE (lowest, std::pow (10.0f, -12.0f / 20.0f) - 1e-4f);
}

TEST (Limiter, CeilingGainTable)
{
    const std::pair<float, float> cases[] = {
        { 0.0f, 1.0f },      { 0.5f, 1.0f },      { 0.89f, 1.0f },       { 0.8912f, 1.0f },
        { 1.0f, 0.891251f }, { 2.0f, 0.445625f }, { 10.0f, 0.0891251f },
    };
    for (const auto& [peak, gain] : cases)
        EXPECT_NEAR (ceilingGain (peak), gain, 2e-6f) << peak;
}

TEST (Limiter, NeverMovesBelowTheCeiling)
{
    TaviroAudioProcessor processor;
    setParameter (processor, Parameters::push.id, 9.0f);
    processor.prepareToPlay (48000.0, 512);

    // The rider only ever cuts this sine (-13.5 dB RMS against the -31 dB target), so even
    // pushed by 9 dB its peaks stay at -1.5 dBFS or below.
    const auto out = feedBlocks (
        through (processor), StereoSignal::dual (sine (48000.0, 440.0, 0.3f, 96000)), 512,
        [&] (size_t start, int)
        { ASSERT_EQ (processor.getOutputStage().limiterGainValue(), 1.0f) << "block at " << start; });
    EXPECT_LE (out.peak(), outputCeiling);
}

// The promise of the output stage: nothing leaves above -1 dBFS. Before the look-ahead took the
// minimum over the whole delay, these signals went 0.5 to 5 dB over.
TEST (Limiter, OutputStaysUnderTheCeiling)
{
    struct Case
    {
        const char* name;
        float pushDb, targetDb;
        std::function<std::vector<float>()> signal;
    };
    const Case cases[] = {
        { "click at +6 dBFS after silence", 0.0f, -31.0f,
          []
          {
              std::vector<float> s (48000, 0.0f);
              s[24000] = 2.0f;
              return s;
          } },
        { "1 kHz burst at +6 dBFS", 0.0f, -31.0f,
          []
          {
              auto s = sine (48000.0, 1000.0, 2.0f, 4800, 24000);
              s.resize (48000, 0.0f);
              return s;
          } },
        { "loud speech, push +12, target -6", 12.0f, -6.0f,
          [] { return SpeechLikeSignal (48000.0, 7, -6.0f).take (48000 * 8); } },
    };

    for (const auto& c : cases)
        for (int blockSize : { 64, 512 })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", block " << blockSize);
            TaviroAudioProcessor processor;
            setParameter (processor, Parameters::push.id, c.pushDb);
            processor.referenceDb = c.targetDb;
            processor.prepareToPlay (48000.0, blockSize);
            const auto out = feedBlocks (through (processor), StereoSignal::dual (c.signal()), blockSize);
            EXPECT_LE (out.peak(), outputCeiling * 1.000001f);
            EXPECT_GT (out.peak(), 0.5f * outputCeiling); // the signal did get through
        }
}

// The gain must already sit at what a peak needs when that peak leaves the delay: a click
// after silence is met by the limiter gain that puts it at the ceiling, not by a last-moment
// correction.
TEST (Limiter, LooksAheadOverTheWholeDelay)
{
    OutputStage stage;
    stage.prepare (48000.0);
    const auto delay = (size_t) stage.latencySamples();

    std::vector<float> click (4000 + delay + 1, 0.0f);
    click[4000] = 2.0f;
    const auto out = feedBlocks (through (stage, 0.0f), StereoSignal::dual (click), 1,
                                 [&] (size_t i, int)
                                 {
                                     if (i == 4000 - 1)
                                     {
                                         ASSERT_EQ (stage.limiterGainValue(), 1.0f);
                                     }
                                 });
    // The click came out now, at the gain its own peak asks for. (The transient control had
    // taken its first 0.1 % step down on the click.)
    EXPECT_NEAR (stage.limiterGainValue() * 2.0f * (1.0f - 0.75f / 720.0f), outputCeiling, 1e-4f);
    EXPECT_NEAR (std::abs (out.left.back()), outputCeiling, 1e-4f);
}

TEST (PushGain, RampsFromUnityOverTwentyMillisecondsAfterPrepare)
{
    OutputStage stage;
    const auto target = std::pow (10.0f, 6.0f / 20.0f);
    stage.prepare (48000.0);

    const auto tenMilliseconds = StereoSignal::dual (std::vector<float> (480, 0.0f));
    feedBlocks (through (stage, 6.0f), tenMilliseconds, 480);
    EXPECT_NEAR (stage.pushGainValue(), 1.0f + 0.5f * (target - 1.0f), 1e-4f);
    feedBlocks (through (stage, 6.0f), tenMilliseconds, 480);
    EXPECT_NEAR (stage.pushGainValue(), target, 1e-5f);

    // And again after the next prepare, although push did not change.
    stage.prepare (48000.0);
    EXPECT_FLOAT_EQ (stage.pushGainValue(), 1.0f);
}

TEST (PushGain, ScalesTheOutputButNotTheOutputMeter)
{
    const auto signal = StereoSignal::dual (SpeechLikeSignal (48000.0, 3, -30.0f).take (48000 * 3));
    std::vector<float> meterReadings[2];
    float peaks[2];
    const float pushes[] = { -6.0f, 12.0f };

    for (int k = 0; k < 2; ++k)
    {
        TaviroAudioProcessor processor;
        setParameter (processor, Parameters::push.id, pushes[k]);
        processor.prepareToPlay (48000.0, 512);
        peaks[k] =
            feedBlocks (through (processor), signal, 512,
                        [&] (size_t, int) { meterReadings[k].push_back (processor.outputLevelDb.load()); })
                .peak();
    }

    EXPECT_EQ (meterReadings[0], meterReadings[1]);
    EXPECT_GT (peaks[1], 2.0f * peaks[0]);
}

TEST (OutputStageParts, LookAheadDelayIsExactForAnyChunking)
{
    for (int delay : { 0, 1, 7, 240, 1024 })
        for (int chunk : { 1, 5, 240, 1000 })
        {
            SCOPED_TRACE (testing::Message() << "delay " << delay << " chunk " << chunk);
            LookAheadDelay line;
            line.prepare (delay);
            std::vector<float> left (3000), right (3000);
            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = (float) i + 1.0f;
                right[i] = -(float) i - 1.0f;
            }
            auto outLeft = left, outRight = right;
            for (size_t start = 0; start < left.size(); start += (size_t) chunk)
            {
                const auto n = (int) std::min ((size_t) chunk, left.size() - start);
                line.process (outLeft.data() + start, outRight.data() + start, false, n);
            }
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_EQ (outLeft[i], i >= (size_t) delay ? left[i - (size_t) delay] : 0.0f) << i;
                ASSERT_EQ (outRight[i], i >= (size_t) delay ? right[i - (size_t) delay] : 0.0f) << i;
            }
        }
}

// The glide copies the framework's linear smoothed value step for step.
TEST (OutputStageParts, LinearRampMatchesTheFrameworksSmoothedValue)
{
    LinearRamp ramp (1.0f);
    juce::SmoothedValue<float> reference (1.0f);
    ramp.reset (48000.0, 0.015);
    reference.reset (48000.0, 0.015);
    unsigned state = 99;
    for (int i = 0; i < 20000; ++i)
    {
        state = state * 1664525u + 1013904223u;
        if ((state >> 24) < 8) // a new target now and then, sometimes mid-glide
        {
            const auto target = (float) (state >> 8) / 16777216.0f;
            ramp.setTargetValue (target);
            reference.setTargetValue (target);
        }
        ASSERT_EQ (ramp.getNextValue(), reference.getNextValue()) << i;
        ASSERT_EQ (ramp.isSmoothing(), reference.isSmoothing()) << i;
    }
}
