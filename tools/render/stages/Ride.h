#pragma once

#include "AudioInput.h"
#include "Options.h"
#include "RideStatistics.h"
#include "dsp/LevelRider.h"
#include "dsp/MusicLevel.h"
#include "dsp/OutputStage.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// The plug-in's two stages, driven block by block as its processor drives them (blocks of the
// --block size, the ride's gain from the rider or a --ride-in curve, the target moved with a
// --music bed, read in step with the voice, as the plug-in's music input moves it), with the
// statistics of the ride and, with --ride-out, the applied ride written as it goes.
class Ride : private LevelRider::BendListener
{
public:
    // `bed`: the --music bed, or nothing; `maximumFrames`: the most process() is given at once.
    Ride (const RenderOptions& options, double sampleRate, int traceWindowFrames,
          juce::OutputStream* curveOut, AudioInput* bed, int maximumFrames);

    // The output stage's look-ahead, and the phrase ride's: the ridden frames come out this much
    // later.
    int latency() const { return outputStage.latencySamples() + rider.lookAheadSamples(); }

    // Rides `frames` frames in place (`right` may be `left`); only real input counts towards the
    // statistics and the curve, and reads the bed (after the bed's end, and past the input's,
    // the music is silence).
    void process (float* left, float* right, int frames, bool realInput);

    RideStatistics statistics;

private:
    // The block's bends, as the rider rides it (written to the curve after the block).
    void bend (LevelRider::Bend) noexcept override;
    // A played curve's rows inside the block from `start` (in frames of the input) on, as bends.
    void bendsFromCurve (juce::int64 start, int n);

    LevelRider::Settings settings;
    std::vector<LevelRider::Bend> bends;
    const float pushDb;
    const int blockSize;
    const double sampleRate;
    const std::shared_ptr<const RideCurve> curve; // --ride-in
    juce::OutputStream* const curveOut;           // --ride-out
    juce::int64 framesRidden = 0;
    juce::int64 inputFrames = 0; // real input given so far
    LevelRider rider;
    OutputStage outputStage;
    AudioInput* const bed;
    std::vector<float> bedInterleaved, bedPlanar[2];
    MusicLevel music;
    const MusicLevel::Follow follow;
};
