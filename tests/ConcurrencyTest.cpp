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
    // The announcement worker's requests go to a port where nothing listens: refused at once,
    // on the worker's own thread, while everything else goes on.
    setenv ("TAVIRO_ANNOUNCEMENTS_URL", "http://127.0.0.1:1", 1);
    TaviroAudioProcessor processor;
    auto layout = processor.getBusesLayout(); // a host that connects the music sidechain
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (48000.0, 256); // before the audio thread starts, as hosts do

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    std::atomic<bool> outputOk { true };
    std::thread audio (
        [&]
        {
            SpeechLikeSignal speech (48000.0, 5, -10.0f);
            SpeechLikeSignal bed (48000.0, 6, -20.0f);
            juce::AudioBuffer<float> buffer (4, 256);
            juce::MidiBuffer midi;
            int processedInARow = 0; // blocks since the host's bypass was last on
            while (running.load())
            {
                for (int i = 0; i < 256; ++i)
                {
                    const auto x = speech.next();
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, 0.7f * x);
                    const auto music = bed.next();
                    buffer.setSample (2, i, music);
                    buffer.setSample (3, i, music);
                }
                // The host's bypass now and then: the dry signal is not limited, and the fade back
                // takes two blocks.
                const auto bypassed = blocks.load() % 50 >= 45;
                if (bypassed)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);
                processedInARow = bypassed ? 0 : processedInARow + 1;
                // The voice's two output channels, each over the whole block.
                if (processedInARow > 2
                    && (buffer.getMagnitude (0, 0, 256) > outputCeiling
                        || buffer.getMagnitude (1, 0, 256) > outputCeiling))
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

        // Every ride mode, with the host's gesture timer for a write pass; announcements fetched
        // and reported on the worker.
        setParameter (processor, Parameters::rideMode::id, (float) (round % 3));
        setParameter (processor, Parameters::rideGain.id, (float) (round % 13) - 6.0f);
        setParameter (processor, Parameters::musicFollow.id, (float) (round * 17 % 101));
        setParameter (processor, Parameters::musicOffset.id, (float) (round % 25) - 12.0f);
        setParameter (processor, Parameters::rideStyle::id, (float) ((round / 3) % 2));
        setParameter (processor, Parameters::rideFloor.id, -80.0f + (float) (round * 7 % 51));
        setParameter (processor, Parameters::rideRange.id, 3.0f + (float) (round % 22));
        processor.rideAutomation.timerCallback();
        processor.lastAnnouncementCheckMs = 0;
        processor.checkForAnnouncements();
        processor.trackAnnouncementAction ("a1", "shown");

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
    EXPECT_TRUE (processor.waitForAnnouncementRequests (10000));
    setenv ("TAVIRO_ANNOUNCEMENTS_URL", "off", 1);
}

// The history's ring between the audio thread and the editor: a writer at block sizes from 1 to
// 8192 samples and a reader that takes irregular amounts lose no point, and every point arrives
// whole. The writer waits for room here, so that nothing is dropped by design; a real audio
// thread drops a point instead, which its number shows.
TEST (Concurrency, HistoryRingLosesNoPointAndTearsNone)
{
    auto history = std::make_unique<RideHistory>();
    history->prepare (48000.0);
    const auto slice = history->samplesPerSlice();
    constexpr long totalSamples = 48000L * 120;
    // Everything a slice takes from its last block comes from one block number: a point read
    // while it was being written would mix two.
    auto blockValues = [] (std::uint32_t block)
    {
        const auto b = (float) (block % 50);
        HistorySlicer::Block values;
        values.riderLevel = 0.1f;
        values.gain = 2.0f;
        values.targetDb = -10.0f - b;
        values.zoneWidthDb = 2.0f + b;
        values.musicDb = -15.0f - b;
        values.flags = block % 2 == 0 ? RideHistoryPoint::reading : 0;
        return values;
    };

    std::atomic<bool> writerDone { false };
    long samples = 0; // the writer's, read after it joined
    std::thread audio (
        [&]
        {
            const int sizes[] = { 1, 8192, 3, 480, 64, 4096, 481, 1, 127, 2048, 479, 32, 8192, 1000 };
            for (std::uint32_t block = 0; samples < totalSamples; ++block)
            {
                const auto n = sizes[block % std::size (sizes)];
                while (history->roomLeft() < n / slice + 1)
                    std::this_thread::yield();
                history->add (blockValues (block), n);
                samples += n;
            }
            writerDone = true;
        });

    std::vector<RideHistoryPoint> read (300);
    std::uint32_t expected = 0;
    bool whole = true;
    for (std::uint32_t round = 0;; ++round)
    {
        const auto finished = writerDone.load();
        const auto count = history->read (read.data(), 1 + (int) (round * 37 % 300));
        for (int i = 0; i < count; ++i)
        {
            const auto& p = read[(size_t) i];
            whole = whole && p.slice == expected++ && p.zoneWidthDb == -8.0f - p.targetDb
                    && p.musicDb == p.targetDb - 5.0f
                    && p.has (RideHistoryPoint::reading) == ((int) p.zoneWidthDb % 2 == 0)
                    && std::abs (p.inputDb + 20.0f) < 1e-3f && std::abs (p.outputDb + 13.98f) < 1e-2f;
        }
        if (finished && count == 0)
            break;
        if (count == 0)
            std::this_thread::yield();
    }
    audio.join();

    EXPECT_TRUE (whole);
    EXPECT_EQ ((long) expected, samples / slice); // every finished slice
    EXPECT_EQ (history->pointsWaiting(), 0);
}
