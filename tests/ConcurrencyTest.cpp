// The plug-in's real concurrency: the audio thread processes while the message thread does
// everything a host and a user do at the same time. Built and run under ThreadSanitizer by
// scripts/check.sh, where any data race fails the run; here it also checks that nothing
// breaks.
#include "dsp/GainLaws.h"
#include "support/BlockFeeder.h"
#include "support/SpeechLikeSignal.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (Concurrency, AudioThreadBesideEditorsStatesAndParameters)
{
    TaviroAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256); // before the audio thread starts, as hosts do

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    std::atomic<bool> outputOk { true };
    std::thread audio (
        [&]
        {
            SpeechLikeSignal speech (48000.0, 5, -10.0f);
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            while (running.load())
            {
                for (int i = 0; i < 256; ++i)
                {
                    const auto x = speech.next();
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, 0.7f * x);
                }
                processor.processBlock (buffer, midi);
                if (buffer.getMagnitude (0, 256) > outputCeiling
                    || buffer.getMagnitude (1, 256) > outputCeiling)
                    outputOk = false;
                ++blocks;
            }
        });

    juce::MemoryBlock defaults;
    processor.getStateInformation (defaults);
    for (int round = 0; round < 30; ++round)
    {
        std::unique_ptr<TaviroAudioProcessorEditor> editor (
            static_cast<TaviroAudioProcessorEditor*> (processor.createEditor()));
        for (int tick = 0; tick < 4; ++tick)
        {
            editor->timerCallback();
            editor->glowOverlay->timerCallback();
            editor->createComponentSnapshot (editor->getLocalBounds());
        }

        setParameter (processor, Parameters::push.id, (float) (round % 19) - 6.0f);
        setParameter (processor, Parameters::zoneWidth.id, 2.0f + (float) (round % 29));
        processor.referenceDb = -60.0f + (float) (round % 55);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        processor.setStateInformation (round % 2 == 0 ? defaults.getData() : state.getData(),
                                       (int) (round % 2 == 0 ? defaults.getSize() : state.getSize()));
        editor.reset();
    }

    // Let the audio thread see the last changes before it stops.
    for (const auto start = blocks.load(); blocks.load() < start + 20;)
        std::this_thread::yield();
    running = false;
    audio.join();

    EXPECT_TRUE (outputOk.load());
    EXPECT_GT (blocks.load(), 20);
}
