// processBlock must never reach the heap. This binary replaces the C allocator entry points
// (support/AllocationCounter.h) so that every allocation made while a test is listening is
// counted, whether it comes from operator new, JUCE's HeapBlock or anything else.
#include "dsp/GainLaws.h"
#include "support/AllocationCounter.h"
#include "support/BlockFeeder.h"
#include "support/PluginFormat.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>

TEST (RealTime, TheCounterSeesAllocations)
{
    AllocationCounter counter;
    auto* p = new std::vector<float> (1000);
    delete p;
    juce::HeapBlock<float> block (100);
    EXPECT_GE (counter.count(), 3);
}

TEST (RealTime, ProcessBlockNeverAllocates)
{
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    const int blockSizes[] = { 1, 2, 3, 32, 64, 100, 128, 256, 441, 512, 1000, 1024, 2048, 4096 };
    const auto speech = SpeechLikeSignal (48000.0, 9, -10.0f).take (4096 * 4);

    for (auto rate : rates)
        for (auto input : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(),
                            juce::AudioChannelSet::create5point0() })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << input.size() << " input channel(s)");
            TaviroAudioProcessor processor;
            // Five channels stand for the voice and a music bed on the sidechain, followed.
            const auto withMusic = input.size() > 2;
            if (withMusic)
            {
                auto layout = processor.getBusesLayout();
                layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
                ASSERT_TRUE (processor.setBusesLayout (layout));
            }
            processor.prepareToPlay (rate, 4096);

            // One input channel: a buffer of one channel, as a host that sends fewer than the
            // stereo layout's channels does; with music, one more than the four the layout has.
            juce::AudioBuffer<float> buffer (input.size(), 4096);
            juce::MidiBuffer midi;
            size_t position = 0;
            int round = 0;

            for (auto blockSize : blockSizes)
                for (int repeat = 0; repeat < 3; ++repeat, ++round)
                {
                    // Settings move between blocks, as automation and the editor would move them.
                    setParameter (processor, Parameters::push.id, -6.0f + (float) (round % 19));
                    setParameter (processor, Parameters::zoneWidth.id, 2.0f + (float) (round % 29));
                    processor.referenceDb = -60.0f + (float) (round * 7 % 55);
                    // Every ride mode (Write sends values to the host once the message thread
                    // has opened its gesture), and the host's bypass switched on and off.
                    setParameter (processor, Parameters::rideMode::id, (float) ((round / 5) % 3));
                    setParameter (processor, Parameters::rideGain.id, (float) (round % 13) - 6.0f);
                    setParameter (processor, Parameters::musicFollow.id, (float) (round * 13 % 101));
                    setParameter (processor, Parameters::musicOffset.id, (float) (round % 25) - 12.0f);
                    // Both styles, their floor and range moving too.
                    setParameter (processor, Parameters::rideStyle::id, (float) ((round / 2) % 2));
                    setParameter (processor, Parameters::rideFloor.id, -80.0f + (float) (round * 7 % 51));
                    setParameter (processor, Parameters::rideRange.id, 3.0f + (float) (round % 22));
                    // The look-ahead, changed while it plays: room for the longest was made before.
                    setParameter (processor, Parameters::rideLookAhead.id, 0.1f * (float) (round / 3 % 6));
                    processor.rideAutomation.timerCallback();
                    const auto bypassed = round % 7 >= 4;

                    buffer.setSize (input.size(), blockSize, false, false, true);
                    for (int i = 0; i < blockSize; ++i, ++position)
                        for (int channel = 0; channel < input.size(); ++channel)
                            buffer.setSample (channel, i,
                                              speech[(position + (size_t) channel * 1234) % speech.size()]
                                                  * (channel >= 2 && round % 11 > 6 ? 0.0f : 1.0f));

                    AllocationCounter counter;
                    if (bypassed)
                        processor.processBlockBypassed (buffer, midi);
                    else
                        processor.processBlock (buffer, midi);
                    ASSERT_EQ (counter.count(), 0) << "block of " << blockSize;
                }
        }
}

// A VST3 host bypasses through the plug-in's own switch: the wrapper asks the plug-in for its
// bypass parameter every block and, once set up, calls processBlockBypassed while the switch is
// on; where it takes the switch for the plug-in's, it calls processBlock. Switched either way, in
// blocks shorter and longer than announced, nothing reaches the heap, the question included.
TEST (RealTime, BypassThroughTheVst3SwitchNeverAllocates)
{
    const auto speech = SpeechLikeSignal (48000.0, 5, -10.0f).take (4096);
    for (const auto setUp : { true, false })
    {
        SCOPED_TRACE (setUp ? "set up by the wrapper" : "not set up");
        const auto processor = setUp ? processorSetUpByTheVst3Wrapper()
                                     : processorLoadedAs (juce::AudioProcessor::wrapperType_VST3);
        auto* bypass = processor->parameters.getParameter (Parameters::hostBypass::id);
        ASSERT_NE (bypass, nullptr);
        processor->prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;
        int round = 0;
        for (auto blockSize : { 64, 512, 4096, 100 })
            for (int repeat = 0; repeat < 6; ++repeat, ++round)
            {
                bypass->setValueNotifyingHost (round % 3 == 1 ? 1.0f : 0.0f);
                buffer.setSize (2, blockSize, false, false, true);
                for (int channel = 0; channel < 2; ++channel)
                    std::copy_n (speech.begin(), blockSize, buffer.getWritePointer (channel));
                AllocationCounter counter;
                // As juce_VST3_Wrapper.cpp chooses, every block.
                if (processor->getBypassParameter() == nullptr && bypass->getValue() >= 0.5f)
                    processor->processBlockBypassed (buffer, midi);
                else
                    processor->processBlock (buffer, midi);
                ASSERT_EQ (counter.count(), 0) << "block of " << blockSize;
            }
    }
}

// Some hosts send longer blocks than they announced: the output stage then works in pieces of
// the prepared size, still without allocating.
TEST (RealTime, BlocksLongerThanAnnouncedAreProcessedInPieces)
{
    const auto speech = SpeechLikeSignal (48000.0, 12, -6.0f).take (4096 * 3);
    TaviroAudioProcessor processor;
    setParameter (processor, Parameters::push.id, 12.0f);
    setParameter (processor, Parameters::rideStyle::id, 1.0f); // the Phrase ride's pieces too
    processor.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    for (int block = 0; block < 3; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            std::copy_n (speech.begin() + block * 4096, 4096, buffer.getWritePointer (channel));
        {
            AllocationCounter counter;
            if (block == 1)
                processor.processBlockBypassed (buffer, midi); // the crossfade works in pieces too
            else
                processor.processBlock (buffer, midi);
            ASSERT_EQ (counter.count(), 0);
        }
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 4096; ++i)
                ASSERT_LE (std::abs (buffer.getSample (channel, i)), outputCeiling) << block << "/" << i;
    }
}
