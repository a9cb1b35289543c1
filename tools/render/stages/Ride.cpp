#include "Ride.h"

#include "dsp/Levels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

Ride::Ride (const RenderOptions& options, double rate, int traceWindowFrames, juce::OutputStream* rideOut,
            AudioInput* musicBed, int maximumFrames)
    : statistics (traceWindowFrames)
    , settings { options.targetDb, options.zoneDb, {}, false, options.style, options.floorDb, options.rangeDb }
    , pushDb (options.pushDb)
    , blockSize (options.blockSize)
    , sampleRate (rate)
    , curve (options.rideCurve)
    , curveOut (rideOut)
    , bed (musicBed)
    , follow { options.targetDb, options.musicFollowPercent / 100.0f, options.musicOffsetDb,
               Parameters::target::minimum, Parameters::target::maximum }
{
    rider.prepare (sampleRate, options.lookAheadSeconds);
    // A block bends at most once a frame of the Phrase ride; a played curve's rows may be denser.
    bends.reserve ((size_t) (blockSize / rider.phraseRide().frameLength() + 2));
    if (curveOut != nullptr)
        settings.bendListener = this;
    outputStage.prepare (sampleRate);
    music.prepare (sampleRate);
    if (bed != nullptr)
    {
        bedInterleaved.resize ((size_t) maximumFrames * (size_t) bed->info().channels);
        for (auto& channel : bedPlanar)
            channel.resize ((size_t) maximumFrames);
    }
}

void Ride::process (float* left, float* right, int frames, bool realInput)
{
    // The bed's frames in step with these, planar (a mono bed on both sides). A sample that is
    // not a number, or infinite, is silence, on either side alike.
    const float* bedLeft = nullptr;
    const float* bedRight = nullptr;
    if (bed != nullptr && realInput)
    {
        const auto bedChannels = bed->info().channels;
        const auto got = bed->read (bedInterleaved.data(), frames);
        for (int c = 0; c < 2; ++c)
        {
            auto* out = bedPlanar[c].data();
            const auto from = juce::jmin (c, bedChannels - 1);
            for (int i = 0; i < got; ++i)
            {
                const auto sample = bedInterleaved[(size_t) (i * bedChannels + from)];
                out[i] = std::isfinite (sample) ? sample : 0.0f;
            }
            std::fill (out + got, out + frames, 0.0f);
        }
        bedLeft = bedPlanar[0].data();
        bedRight = bedPlanar[1].data();
    }

    if (realInput)
        inputFrames += frames;
    const auto lookAhead = rider.lookAheadSamples();
    for (int start = 0; start < frames; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, frames - start);
        // The block's end, where its ramp reaches the gain: a curve's row stands for the gain in
        // force at its time, as a DAW's automation lane does. Computed the same way when a curve
        // is written and read. With a look-ahead the block ridden is that much earlier in the input.
        const auto ridden = framesRidden + n - lookAhead;
        const auto seconds = (double) ridden / sampleRate;
        // The block's bends: a played curve's, or those the rider tells as it rides (a played
        // ride makes none of its own).
        bends.clear();
        if (curve != nullptr)
        {
            settings.playedGain = Levels::rideGainFromDb (curve->gainDbAt (seconds));
            bendsFromCurve (ridden - n, n);
        }
        if (bed != nullptr)
        {
            settings.referenceDb =
                music.process (bedLeft != nullptr ? bedLeft + start : nullptr,
                               bedRight != nullptr ? bedRight + start : nullptr, n, follow);
            settings.musicLeft = bedLeft != nullptr ? bedLeft + start : nullptr;
            settings.musicRight = bedRight != nullptr ? bedRight + start : nullptr;
        }
        rider.process (left + start, right + start, n, settings);
        outputStage.process (left + start, right + start, n, pushDb);
        framesRidden += n;
        // Only what was ridden of the input counts (not the silence before or after it).
        if (ridden <= 0 || ridden - n >= inputFrames)
            continue;
        const auto gainDb = juce::Decibels::gainToDecibels (rider.gain(), Levels::floorDb);
        const auto& results = rider.results();
        // Where the ridden voice sits: the rider's level moved by the gain it applied.
        const auto riddenDb = results.riderLevelDb + gainDb;
        statistics.addBlock (n, results.zoneState, gainDb,
                             std::abs (riddenDb - settings.referenceDb) <= settings.zoneWidthDb / 2.0f);
        if (bed != nullptr)
            statistics.addMusic (music.present(), music.levelDb(), music.targetMoveDb());
        if (curveOut == nullptr)
            continue;
        for (const auto& point : bends)
            if (const auto at = ridden - n + point.offset; at > 0)
                curveOut->writeText (
                    RideCurve::row ((double) at / sampleRate, Levels::rideDbFromGain (point.gain)) + "\n",
                    false, false, nullptr);
        curveOut->writeText (RideCurve::row (seconds, Levels::rideDbFromGain (rider.gain())) + "\n", false,
                             false, nullptr);
    }
}

void Ride::bend (LevelRider::Bend point) noexcept { bends.push_back (point); }

void Ride::bendsFromCurve (juce::int64 start, int n)
{
    // A row inside the block is a bend of the ride it was written from: the ramp goes through it
    // at the sample it stands on, with the curve's gain there (the row's own, if it stands on
    // that sample exactly, as the rows --ride-out writes do).
    for (auto row = curve->firstRowAfter ((double) start / sampleRate); row < curve->size(); ++row)
    {
        const auto offset = (int) (std::llround (curve->timeOfRow (row) * sampleRate) - start);
        if (offset >= n)
            break;
        if (offset <= 0 || (! bends.empty() && offset <= bends.back().offset))
            continue;
        const auto at = (double) (start + offset) / sampleRate;
        bends.push_back ({ offset, Levels::rideGainFromDb (curve->gainDbAt (at)) });
    }
    settings.playedBends = bends.data();
    settings.playedBendCount = (int) bends.size();
}
