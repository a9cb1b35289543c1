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
        // The host told of a new latency here while the audio thread takes the look-ahead up.
        setParameter (processor, Parameters::rideLookAhead.id, 0.1f * (float) (round % 6));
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

// The history's tape between the audio thread and the editors. Everything a point takes from its
// block comes from the block's number: a point copied while it was being overwritten would mix
// two blocks' values, and `whole` says whether it did not.
namespace
{
HistorySlicer::Block historyBlock (std::uint32_t block)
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
}

bool whole (const RideHistoryPoint& p)
{
    return p.zoneWidthDb == -8.0f - p.targetDb && p.musicDb == p.targetDb - 5.0f
           && p.has (RideHistoryPoint::reading) == ((int) p.zoneWidthDb % 2 == 0)
           && std::abs (p.inputDb + 20.0f) < 1e-3f && std::abs (p.outputDb + 13.98f) < 1e-2f;
}
} // namespace

// An editor that keeps up: a writer at block sizes from 1 to 8192 samples and a reader that takes
// irregular amounts from where it stopped; every point arrives, in order and whole. The writer
// waits here until the reader is within the tape's length, so that nothing is overwritten unread
// by design; a real audio thread never waits, and a reader that falls behind finds the newest
// points (the next test).
TEST (Concurrency, HistoryTapeLosesNoPointAndTearsNone)
{
    auto history = std::make_unique<RideHistory>();
    history->prepare (48000.0);
    const auto slice = history->samplesPerSlice();
    constexpr long totalSamples = 48000L * 120;

    std::atomic<std::uint64_t> readUpTo { 0 };
    long samples = 0; // the writer's, read after it joined
    std::thread audio (
        [&]
        {
            const int sizes[] = { 1, 8192, 3, 480, 64, 4096, 481, 1, 127, 2048, 479, 32, 8192, 1000 };
            for (std::uint32_t block = 0; samples < totalSamples; ++block)
            {
                const auto n = sizes[block % std::size (sizes)];
                while (history->pointsWritten() + (std::uint64_t) (n / slice + 1)
                       > readUpTo.load() + (std::uint64_t) RideHistory::capacity)
                    std::this_thread::yield();
                history->add (historyBlock (block), n);
                samples += n;
            }
        });

    std::vector<RideHistoryPoint> read (300);
    std::uint64_t from = 0;
    std::uint32_t expected = 0;
    bool allWhole = true;
    const auto total = (std::uint64_t) (totalSamples / slice); // at least this many slices finish
    for (std::uint32_t round = 0; from < total; ++round)
    {
        const auto got = history->read (from, read.data(), 1 + (int) (round * 37 % 300));
        for (int i = 0; i < got.count; ++i)
            allWhole = allWhole && read[(size_t) i].slice == expected++ && whole (read[(size_t) i]);
        from = got.next;
        readUpTo = from;
        if (got.count == 0)
            std::this_thread::yield();
    }
    audio.join();
    const auto rest = history->read (from, read.data(), (int) read.size());
    for (int i = 0; i < rest.count; ++i)
        allWhole = allWhole && read[(size_t) i].slice == expected++ && whole (read[(size_t) i]);

    EXPECT_TRUE (allWhole);
    EXPECT_EQ ((long) expected, samples / slice); // every finished slice
    EXPECT_EQ (history->pointsWritten(), (std::uint64_t) expected);
}

// A writer that never waits, a point a block, laps readers that copy the whole tape from its
// oldest point on, where it overwrites: each reader gets whole points in order, the slots it was
// lapped on left out, and the tape is not changed by being read (two readers at once).
TEST (Concurrency, HistoryTapeReadersTheWriterLapsGetWholePointsInOrder)
{
    auto history = std::make_unique<RideHistory>();
    history->prepare (48000.0);
    const auto slice = history->samplesPerSlice();
    constexpr std::uint64_t points = 20 * RideHistory::capacity;

    std::atomic<bool> writing { true };
    std::thread audio (
        [&]
        {
            for (std::uint32_t block = 0; block < points; ++block)
                history->add (historyBlock (block), slice);
            writing = false;
        });

    std::atomic<long> lapped { 0 }, copied { 0 };
    auto reader = [&] (std::atomic<bool>& allWhole)
    {
        std::vector<RideHistoryPoint> read (RideHistory::capacity);
        while (writing.load())
        {
            const auto got = history->read (0, read.data(), (int) read.size());
            for (int i = 0; i < got.count; ++i)
            {
                const auto& p = read[(size_t) i];
                const auto inOrder = i == 0 || p.slice > read[(size_t) i - 1].slice;
                // A point's values come from the block of its own number.
                const auto own = p.targetDb == historyBlock (p.slice).targetDb;
                if (! (inOrder && own && whole (p)))
                    allWhole = false;
            }
            if (got.count > 0)
                lapped += (long) (read[(size_t) got.count - 1].slice - read[0].slice + 1) - got.count;
            copied += got.count;
        }
    };
    std::atomic<bool> firstWhole { true }, secondWhole { true };
    std::thread other ([&] { reader (secondWhole); });
    reader (firstWhole);
    other.join();
    audio.join();

    EXPECT_TRUE (firstWhole.load());
    EXPECT_TRUE (secondWhole.load());
    EXPECT_EQ (history->pointsWritten(), points);
    std::vector<RideHistoryPoint> last (RideHistory::capacity);
    const auto got = history->read (0, last.data(), (int) last.size());
    ASSERT_EQ (got.count, RideHistory::capacity); // the newest, all of them, once the writer is still
    EXPECT_EQ (last.front().slice, (std::uint32_t) (points - RideHistory::capacity));
    EXPECT_EQ (last.back().slice, (std::uint32_t) (points - 1));
    RecordProperty ("points_copied", (int) copied.load());
    RecordProperty ("slots_lapped", (int) lapped.load());
}
