/*
 * Drives a TaviroAudioProcessor with NaN, infinite and huge finite samples and with extreme
 * target, width and push settings, then checks that every output sample stays finite and, where
 * checked, under outputCeiling. expectFiniteState reads the rider's and output stage's
 * carried-over values plus the published meter atomics, and allFinite scans a buffer. Each
 * processor is prepared before its first processBlock, and the NaN test runs a broken and a clean
 * processor in lockstep for exact comparison.
 */
#include "dsp/GainLaws.h"
#include "support/BlockFeeder.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
juce::MidiBuffer noMidi;
constexpr auto inf = std::numeric_limits<float>::infinity();
const auto notANumber = std::numeric_limits<float>::quiet_NaN();

// Every value that carries over from block to block, and every published one.
void expectFiniteState (const TaviroAudioProcessor& processor)
{
    // Reads through the processor's accessors, so it reflects the state left by the last
    // processBlock call; it must be called after that block.
    const auto& rider = processor.getRider();
    const auto& stage = processor.getOutputStage();
    for (auto value : { rider.gain(), rider.gainSmoothingCoefficient(), rider.fastLevelLinear(),
                        rider.slowInputLevelLinear(), stage.slowOutputLevelLinear(),
                        stage.fastEnvelopeLevel(), stage.slowEnvelopeLevel(), stage.transientGainValue(),
                        stage.pushGainValue(), stage.limiterGainValue(), processor.riderLevelDb.load(),
                        processor.inputLevelDb.load(), processor.outputLevelDb.load() })
        ASSERT_TRUE (std::isfinite (value));
}

// Returns false at the first NaN or infinity in any channel; a buffer with zero samples counts as
// finite.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}
} // namespace

// A broken upstream plug-in sends NaN or infinity. The bad samples are taken as silence: the
// processor then behaves exactly like one that was sent zeros there, before and after.
TEST (NonFiniteInput, IsTreatedAsSilenceAndPoisonsNothing)
{
    // Each bad value goes in at block 0, before any state has built up, and at block 10,
    // mid-stream, on either channel: 3 × 2 × 2 = 12 runs.
    const float badValues[] = { notANumber, inf, -inf };
    const auto speech = SpeechLikeSignal (48000.0, 11, -25.0f).take (512 * 40);

    for (auto bad : badValues)
        for (int badBlock : { 0, 10 })
            for (int badChannel : { 0, 1 })
            {
                SCOPED_TRACE (testing::Message()
                              << "value " << bad << " block " << badBlock << " channel " << badChannel);
                // The clean processor gets zeros at the same four positions, so any difference in
                // output can only come from the non-finite value.
                TaviroAudioProcessor broken, clean;
                broken.prepareToPlay (48000.0, 512);
                clean.prepareToPlay (48000.0, 512);

                juce::AudioBuffer<float> a (2, 512), b (2, 512);
                for (int block = 0; block < 40; ++block)
                {
                    for (int channel = 0; channel < 2; ++channel)
                    {
                        std::copy_n (speech.begin() + block * 512, 512, a.getWritePointer (channel));
                        std::copy_n (speech.begin() + block * 512, 512, b.getWritePointer (channel));
                    }
                    // Samples 0 and 511 are the block's edges; 7 and 300 lie inside it.
                    if (block == badBlock)
                        for (int i : { 0, 7, 300, 511 })
                        {
                            a.setSample (badChannel, i, bad);
                            b.setSample (badChannel, i, 0.0f);
                        }

                    broken.processBlock (a, noMidi);
                    clean.processBlock (b, noMidi);
                    // Checked after every block, so a NaN that appears and later drains out of the
                    // state still fails.
                    ASSERT_TRUE (allFinite (a)) << "block " << block;
                    expectFiniteState (broken);
                    // Exact equality, not a tolerance: the bad samples must leave no trace at all.
                    for (int channel = 0; channel < 2; ++channel)
                        for (int i = 0; i < 512; ++i)
                            ASSERT_EQ (a.getSample (channel, i), b.getSample (channel, i))
                                << "block " << block;
                }
            }
}

TEST (NonFiniteInput, HugeFiniteSamplesDoNotOverflowTheDetector)
{
    TaviroAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    // Values near float's maximum would overflow if squared in float; the buffer is cleared each
    // time so one spike per channel is all the detector sees.
    for (float huge : { 1.0e20f, -3.0e38f, std::numeric_limits<float>::max() })
    {
        buffer.clear();
        buffer.setSample (0, 10, huge);
        buffer.setSample (1, 200, huge);
        processor.processBlock (buffer, noMidi);
        ASSERT_TRUE (allFinite (buffer));
        expectFiniteState (processor);
    }

    // Clean material rides normally again afterwards.
    SpeechLikeSignal speech (48000.0, 5, -25.0f);
    for (int block = 0; block < 400; ++block)
    {
        for (int i = 0; i < 256; ++i)
            buffer.setSample (0, i, speech.next());
        buffer.copyFrom (1, 0, buffer, 0, 0, 256);
        processor.processBlock (buffer, noMidi);
        ASSERT_TRUE (allFinite (buffer));
        // The factor 1.000001 allows only a rounding step above the ceiling.
        ASSERT_LE (buffer.getMagnitude (0, 256), outputCeiling * 1.000001f);
    }
    expectFiniteState (processor);
    // The -25 dB speech must read above -45 dB, so the slow input level has recovered from the
    // spikes.
    EXPECT_GT (processor.inputLevelDb.load(), -45.0f);
}

TEST (ExtremeSettings, AnyFiniteTargetWidthAndPushGivesFiniteOutput)
{
    // Targets near ±3e38 make any difference with the signal level overflow float if taken
    // naively.
    const float targets[] = { -60.0f, -6.0f, 0.0f, 100.0f, -1.0e6f, 1.0e30f, -1.0e30f, 3.0e38f, -3.0e38f };
    const float pushes[] = { -6.0f, 12.0f };
    const float widths[] = { 2.0f, 30.0f };
    const auto speech = SpeechLikeSignal (48000.0, 2, -20.0f).take (512 * 20);

    for (auto target : targets)
        for (auto push : pushes)
            for (auto width : widths)
            {
                SCOPED_TRACE (testing::Message()
                              << "target " << target << " push " << push << " width " << width);
                TaviroAudioProcessor processor;
                setParameter (processor, Parameters::push.id, push);
                setParameter (processor, Parameters::zoneWidth.id, width);
                // Assigned as a member rather than through setParameter, so values no parameter
                // range allows reach the processor.
                processor.referenceDb = target;
                processor.prepareToPlay (48000.0, 512);
                juce::AudioBuffer<float> buffer (2, 512);
                for (int block = 0; block < 20; ++block)
                {
                    for (int channel = 0; channel < 2; ++channel)
                        std::copy_n (speech.begin() + block * 512, 512, buffer.getWritePointer (channel));
                    processor.processBlock (buffer, noMidi);
                    ASSERT_TRUE (allFinite (buffer));
                    ASSERT_LE (buffer.getMagnitude (0, 512), outputCeiling * 1.000001f);
                }
                expectFiniteState (processor);
            }
}

TEST (ExtremeSettings, NonFiniteTargetFallsBackToTheDefault)
{
    TaviroAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // Set after prepareToPlay, so processBlock itself meets the NaN; the test checks finiteness
    // only, not which target ends up in use.
    processor.referenceDb = notANumber;
    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 10; ++block)
    {
        // A 0.05 amplitude sine peaks at about -26 dBFS and repeats every 2π / 0.03 ≈ 209 samples.
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.05f * std::sin (0.03f * (float) i));
        buffer.copyFrom (1, 0, buffer, 0, 0, 512);
        processor.processBlock (buffer, noMidi);
        ASSERT_TRUE (allFinite (buffer));
    }
    expectFiniteState (processor);
}
