// The ride's history on the audio thread: cut into slices of time whatever the block size, and
// posted while the take plays.
#include "support/BlockFeeder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Flag = RideHistoryPoint::Flag;

std::vector<RideHistoryPoint> sliced (HistorySlicer& slicer, const HistorySlicer::Block& block,
                                      int numSamples)
{
    std::vector<RideHistoryPoint> points;
    slicer.add (block, numSamples, [&] (const RideHistoryPoint& p) { points.push_back (p); });
    return points;
}
} // namespace

// A point for every slice of 10 ms whatever the host's block size: short blocks add up, a long
// one completes several; a slice's levels and gain are the time-weighted means of its blocks.
TEST (HistorySlicer, OnePointPerSliceWhateverTheBlockSize)
{
    for (const auto blockSize : { 1, 7, 479, 480, 481, 8192 })
    {
        SCOPED_TRACE (blockSize);
        HistorySlicer slicer;
        slicer.prepare (48000.0);
        ASSERT_EQ (slicer.samplesPerSlice(), 480);
        std::vector<RideHistoryPoint> points;
        for (int done = 0; done < 48000; done += blockSize)
            for (const auto& p : sliced (slicer, { 0.1f, 2.0f, -30.0f, 6.0f, -70.0f, 0 }, blockSize))
                points.push_back (p);
        const auto samples = (48000 + blockSize - 1) / blockSize * blockSize;
        ASSERT_EQ ((int) points.size(), samples / 480);
        for (size_t i = 0; i < points.size(); ++i)
            ASSERT_EQ (points[i].slice, (std::uint32_t) i);
        EXPECT_NEAR (points.back().inputDb, -20.0f, 1e-3f);
        EXPECT_NEAR (points.back().outputDb, -20.0f + 6.0206f, 1e-3f);
        EXPECT_EQ (points.front().flags, Flag::afterPause);
        EXPECT_EQ (points.back().flags, 0);
    }

    // A slice of 120 samples at gain 1 and 360 at gain 4: a mean gain of 3.25; gated in one block
    // marks the slice, and the last block's mode is the slice's. A pause drops the slice begun.
    HistorySlicer slicer;
    slicer.prepare (48000.0);
    EXPECT_TRUE (sliced (slicer, { 0.1f, 1.0f, -30.0f, 6.0f, -70.0f, Flag::gated }, 120).empty());
    const auto mixed =
        sliced (slicer, { 0.1f, 4.0f, -28.0f, 8.0f, -20.0f, Flag::reading | Flag::musicHeard }, 400);
    ASSERT_EQ (mixed.size(), 1u);
    EXPECT_NEAR (mixed[0].gainDb, 20.0f * std::log10 (3.25f), 1e-4f);
    EXPECT_EQ (mixed[0].flags, Flag::gated | Flag::reading | Flag::musicHeard | Flag::afterPause);
    EXPECT_EQ (mixed[0].targetDb, -28.0f);
    slicer.pause();
    const auto resumed = sliced (slicer, { 0.1f, 1.0f, -30.0f, 6.0f, -70.0f, 0 }, 480);
    ASSERT_EQ (resumed.size(), 1u);
    EXPECT_EQ (resumed[0].slice, 1u);
    EXPECT_EQ (resumed[0].flags, Flag::afterPause);
}

// The processor posts while the transport plays and stands still while it is stopped.
TEST (RideHistory, PostedWhileTheTransportPlays)
{
    struct StoppedPlayHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            return info;
        }
        bool playing = true;
    } playHead;

    TaviroAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.setPlayHead (&playHead);
    const StereoSignal second { std::vector<float> (48000, 0.1f), std::vector<float> (48000, 0.1f) };
    feedBlocks (through (processor), second, 256);
    EXPECT_EQ (processor.rideHistory.pointsWritten(), 100u);
    playHead.playing = false;
    feedBlocks (through (processor), second, 256);
    EXPECT_EQ (processor.rideHistory.pointsWritten(), 100u);
}
