#include "Ride.h"

#include "dsp/Levels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

Ride::Ride (const RenderOptions& options, double rate, int traceWindowFrames, juce::OutputStream* rideOut)
    : statistics (traceWindowFrames)
    , settings { options.targetDb, options.zoneDb }
    , pushDb (options.pushDb)
    , blockSize (options.blockSize)
    , sampleRate (rate)
    , curve (options.rideCurve)
    , curveOut (rideOut)
    , followsMusic (options.music != juce::File())
    , follow { options.targetDb, options.musicFollowPercent / 100.0f, options.musicOffsetDb,
               Parameters::target::minimum, Parameters::target::maximum }
{
    rider.prepare (sampleRate);
    outputStage.prepare (sampleRate);
    music.prepare (sampleRate);
}

void Ride::process (float* left, float* right, int frames, bool realInput, const float* bedLeft,
                    const float* bedRight)
{
    for (int start = 0; start < frames; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, frames - start);
        // The block's end, where its ramp reaches the gain: a curve's row stands for the gain in
        // force at its time, as a DAW's automation lane does. Computed the same way when a curve
        // is written and read.
        const auto seconds = (double) (framesRidden + n) / sampleRate;
        if (curve != nullptr)
            settings.playedGain = Levels::rideGainFromDb (curve->gainDbAt (seconds));
        if (followsMusic)
            settings.referenceDb =
                music.process (bedLeft != nullptr ? bedLeft + start : nullptr,
                               bedRight != nullptr ? bedRight + start : nullptr, n, follow);
        rider.process (left + start, right + start, n, settings);
        outputStage.process (left + start, right + start, n, pushDb);
        framesRidden += n;
        if (! realInput)
            continue;
        const auto gainDb = juce::Decibels::gainToDecibels (rider.gain(), Levels::floorDb);
        const auto& results = rider.results();
        // Where the ridden voice sits: the rider's level moved by the gain it applied.
        const auto riddenDb = results.riderLevelDb + gainDb;
        statistics.addBlock (n, results.zoneState, gainDb,
                             std::abs (riddenDb - settings.referenceDb) <= settings.zoneWidthDb / 2.0f);
        if (followsMusic)
            statistics.addMusic (music.present(), music.levelDb(), music.targetMoveDb());
        if (curveOut != nullptr)
            curveOut->writeText (RideCurve::row (seconds, Levels::rideDbFromGain (rider.gain())) + "\n",
                                 false, false, nullptr);
    }
}
