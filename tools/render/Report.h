#pragma once

#include "dsp/RideZone.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

// The ride over time, for the plot: levels are RMS over each step.
struct RideTracePoint
{
    double seconds;
    float inputDb, outputDb, gainDb;
    float musicDb = -70.0f, targetMoveDb = 0.0f; // with a music bed
};

struct RenderReport
{
    juce::File input, output;
    double sampleRate = 0;
    int channels = 0;
    juce::int64 frames = 0;        // rendered: what the input really held
    juce::int64 framesClaimed = 0; // what the input's header said it holds
    bool lengthKnown = true;       // false: the input's header says nothing reliable of its length
    juce::String damage;           // why the input held less than it claimed; empty if it did not
    double inputLufs = 0, outputLufs = 0, inputLraLu = 0, outputLraLu = 0;
    double inputPeakDb = 0, outputPeakDb = 0, inputTruePeakDb = 0, outputTruePeakDb = 0;
    std::array<double, numRideZoneStates> zoneShare {}; // fraction of time in each RideZoneState
    // The share of voiced time (the rider's level not gated) that the ridden output's level
    // sits in the zone (within target + push ± width / 2, plus a delivery's static gain).
    double outputInZoneShare = 0;
    float largestBoostDb = 0, largestCutDb = 0;
    double seconds = 0; // wall-clock time of the render
    double speed = 0;   // audio duration / wall-clock time
    float targetDb = 0, zoneDb = 0, pushDb = 0;
    bool phraseStyle = false;       // the ride's style: phrase, or syllable
    double lookAheadSeconds = 0;    // how far the phrase ride heard ahead
    float floorDb = 0, rangeDb = 0; // the ride's floor and range

    // With a music bed (--music): its level while heard, and how far the target moved with it.
    bool followedMusic = false;
    float musicFollowPercent = 0, musicOffsetDb = 0;
    float musicLowestDb = 0, musicHighestDb = 0;
    bool musicHeard = false;
    float targetLowestMoveDb = 0, targetHighestMoveDb = 0;

    // Delivery (with --loudness or --ceiling-tp); NaN where it does not apply.
    static constexpr double none = std::numeric_limits<double>::quiet_NaN();
    double loudnessTargetLufs = none;
    double riddenLufs = none; // the ride before the static gain
    double staticGainDb = 0;
    std::optional<double> ceilingTpDb;
    double limitedSeconds = 0;   // how long the true-peak limiter held the gain down
    int passes = 1;              // over the file: a delivery measures the ride first
    double targetMissedByLu = 0; // how far the loudness as heard is from the target, when it could
                                 // not be reached under the ceiling (infinite: the ride is silent);
                                 // 0 when it was
    double codecMarginDb = 0;    // how far the limiter's ceiling was lowered for the encoder
    // Lossy outputs, decoded again and measured as a listener gets them.
    double decodedLufs = none, decodedTruePeakDb = none, bitrateKbps = none;
    bool skipped = false;        // --skip-existing left an up-to-date output alone
    bool nothingWritten = false; // nothing could be read of a damaged input, so nothing was written

    bool encodingPushedOverTheCeiling() const
    {
        return ceilingTpDb && std::isfinite (decodedTruePeakDb) && decodedTruePeakDb > *ceilingTpDb;
    }
    double traceStepSeconds = 0.05;
    std::vector<RideTracePoint> trace;

    bool inputDamaged() const { return lengthKnown && frames < framesClaimed; }
};

struct RenderResult
{
    bool ok = false;
    juce::String error;
    RenderReport report;
};
