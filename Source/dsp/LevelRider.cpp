#include "LevelRider.h"

#include "SampleRate.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
std::pair<float, float> sumOfSquares (const float* left, const float* right, bool mono,
                                      int numSamples) noexcept
{
    // One loop for both channels: each sum is a chain of dependent additions, and two chains
    // side by side take no longer than one.
    auto sumLeft = 0.0f, sumRight = 0.0f;
    if (mono)
        for (int i = 0; i < numSamples; ++i)
            sumLeft += left[i] * left[i];
    else
        for (int i = 0; i < numSamples; ++i)
        {
            sumLeft += left[i] * left[i];
            sumRight += right[i] * right[i];
        }
    return { sumLeft, mono ? sumLeft : sumRight };
}

// Replaces NaN and infinities with silence and caps absurd magnitudes, whose squares would
// overflow the level detector.
void sanitise (float* samples, int numSamples) noexcept
{
    constexpr float largest = 1.0e15f;
    for (int i = 0; i < numSamples; ++i)
        samples[i] = std::isfinite (samples[i]) ? std::clamp (samples[i], -largest, largest) : 0.0f;
}

// The music from `offset` samples into the block on, if there is any.
VoiceDetector::Music musicAt (const LevelRider::Settings& settings, int offset) noexcept
{
    if (settings.musicLeft == nullptr)
        return {};
    return { settings.musicLeft + offset,
             (settings.musicRight != nullptr ? settings.musicRight : settings.musicLeft) + offset };
}

// The gain along a straight line from `from` (at the piece's first sample) towards `to` (reached
// just after its last). Every ramp of the ride goes through here, so that a ride played back
// through the same bends meets the same gains to the last bit.
void rampPiece (float* samples, int n, float from, float to) noexcept
{
    const auto difference = to - from;
    const auto length = (float) n;
    for (int i = 0; i < n; ++i)
        samples[i] *= from + (float) i * difference / length;
}

// The rider's gain time constant: 10 ms at the narrowest zone, 20 ms at the widest.
float gainTimeConstantSeconds (float zoneWidthDb) noexcept
{
    return (10.0f + (zoneWidthDb - 2.0f) * 10.0f / 28.0f) / 1000.0f;
}
} // namespace

LevelRider::LevelRider() { prepare (SampleRate::fallback); }

void LevelRider::prepare (double sampleRate, double lookAheadSeconds, double longestLookAheadSeconds)
{
    currentSampleRate = SampleRate::usable (sampleRate);
    phrase.prepare (currentSampleRate, 0);
    const auto frames = lookAheadFrames (lookAheadSeconds);
    phrase.setLookAheadFrames (frames);
    const auto longestFrames = std::max (frames, lookAheadFrames (longestLookAheadSeconds));
    lookAhead.prepare (phrase.lookAheadSamples(), 256, longestFrames * phrase.frameLength());
    reset();
}

int LevelRider::lookAheadFrames (double seconds) const noexcept
{
    return framesAhead (currentSampleRate, seconds);
}

int LevelRider::framesAhead (double sampleRate, double seconds) noexcept
{
    // Whole frames of the detector, as long as the frames really are at this rate.
    sampleRate = SampleRate::usable (sampleRate);
    const auto frameSeconds = VoiceDetector::frameLengthAt (sampleRate) / sampleRate;
    return std::isfinite (seconds) && seconds > 0.0
               ? std::min ((int) std::lround (seconds / frameSeconds), PhraseRide::maximumLookAheadFrames)
               : 0;
}

int LevelRider::lookAheadSamplesAt (double sampleRate, double seconds) noexcept
{
    return framesAhead (sampleRate, seconds) * VoiceDetector::frameLengthAt (SampleRate::usable (sampleRate));
}

void LevelRider::setLookAhead (double seconds) noexcept
{
    phrase.setLookAheadFrames (lookAheadFrames (seconds));
    lookAhead.setDelay (phrase.lookAheadSamples());
}

void LevelRider::reset() noexcept
{
    fastLevel = 0.0f;
    slowInputLevel = 0.0f;
    previousGain = 1.0f;
    gainSmoothing = 1.0f;
    phrase.reset();
    lookAhead.reset();
}

// The Phrase style's part of a block, in pieces that end where the detector's frames do: the
// detector hears each piece as it comes and the law steps with every frame it completes; the
// piece ridden is the look-ahead's (the same piece in the plug-in). Unless `ramp` is false (a
// played gain rides the block), each piece is ramped along the law's curve, which is straight
// within a frame, so that any block length meets the same curve. Returns the RMS of the block
// ridden (before its gain), for the meters.
float LevelRider::phraseBlockLevel (float* left, float* right, bool mono, int numSamples,
                                    const Settings& settings, bool ramp) noexcept
{
    const PhraseLaw::Aim aim { settings.referenceDb, settings.zoneWidthDb, settings.rangeDb };
    auto squares = std::pair { 0.0f, 0.0f };
    auto gain = previousGain;
    for (int done = 0; done < numSamples;)
    {
        const auto n = std::min (numSamples - done, phrase.samplesToFrameEnd());
        auto* l = left + done;
        auto* r = right + done;
        auto heard = phrase.analyse (l, r, mono, n, settings.floorDb, musicAt (settings, done), aim);
        // The detector took what is not a number as silence; the audio gets it so.
        if (! std::isfinite (heard.first + heard.second))
        {
            sanitise (l, n);
            if (! mono)
                sanitise (r, n);
            heard = sumOfSquares (l, r, mono, n);
        }
        if (lookAhead.getDelay() > 0)
        {
            lookAhead.process (l, r, mono, n);
            heard = sumOfSquares (l, r, mono, n);
        }
        squares.first += heard.first;
        squares.second += heard.second;
        if (ramp)
        {
            const auto next = phrase.gainNow();
            rampPiece (l, n, gain, next);
            if (! mono)
                rampPiece (r, n, gain, next);
            gain = next;
        }
        done += n;
        if (ramp && done < numSamples && settings.bendListener != nullptr)
            settings.bendListener->bend ({ done, gain });
    }
    return std::sqrt (std::max (squares.first, squares.second) / (float) numSamples);
}

// The Syllable style's sums of squares over the block, made one square after another as always,
// while the Phrase ride's detector listens (sparing its period search), so that a switch to
// Phrase finds it knowing the room, the voice and the pause as they are now, not as they were
// when Phrase last rode; its law is told where the gain stands after the block. The detector's
// frames take their sums from the running ones (the difference over each piece), rather than
// squaring every sample again.
std::pair<float, float> LevelRider::listenWhileSumming (const float* left, const float* right, bool mono,
                                                        int numSamples, const Settings& settings) noexcept
{
    auto sumLeft = 0.0f, sumRight = 0.0f;
    for (int done = 0; done < numSamples;)
    {
        const auto n = std::min (numSamples - done, phrase.samplesToFrameEnd());
        const auto before = std::pair { sumLeft, sumRight };
        if (mono)
            for (int i = done; i < done + n; ++i)
                sumLeft += left[i] * left[i];
        else
            for (int i = done; i < done + n; ++i)
            {
                sumLeft += left[i] * left[i];
                sumRight += right[i] * right[i];
            }
        const auto piece = std::pair { std::max (sumLeft - before.first, 0.0f),
                                       std::max ((mono ? sumLeft : sumRight) - before.second, 0.0f) };
        phrase.analyse (left + done, right + done, mono, n, settings.floorDb, musicAt (settings, done),
                        { settings.referenceDb, settings.zoneWidthDb, settings.rangeDb }, &piece);
        done += n;
    }
    return { sumLeft, mono ? sumLeft : sumRight };
}

// A played ride's block: from the gain in force through each bend to `endGain` at the block's
// end. Bends out of order or outside the block are passed over.
void LevelRider::rampThroughBends (float* samples, int numSamples, const Bend* bends, int count,
                                   float endGain) const noexcept
{
    auto at = 0;
    auto from = previousGain;
    for (int b = 0; b < count; ++b)
    {
        if (bends[b].offset <= at || bends[b].offset >= numSamples)
            continue;
        rampPiece (samples + at, bends[b].offset - at, from, bends[b].gain);
        at = bends[b].offset;
        from = bends[b].gain;
    }
    rampPiece (samples + at, numSamples - at, from, endGain);
}

void LevelRider::process (float* left, float* right, int numSamples, Settings settings) noexcept
{
    numSamples = std::max (numSamples, 0);
    const auto mono = left == right;

    const auto phraseStyle = settings.style == Style::phrase;
    const auto phraseRamps = phraseStyle && ! settings.playedGain;
    phrase.setListeningOnly (! phraseStyle);
    auto blockRms = 0.0f;
    if (numSamples > 0 && phraseStyle)
        blockRms = phraseBlockLevel (left, right, mono, numSamples, settings, phraseRamps);
    else if (numSamples > 0)
    {
        auto squares = listenWhileSumming (left, right, mono, numSamples, settings);
        if (! std::isfinite (squares.first + squares.second))
        {
            // A broken upstream plug-in: silence what is not a number so no state is poisoned.
            sanitise (left, numSamples);
            if (! mono)
                sanitise (right, numSamples);
            squares = sumOfSquares (left, right, mono, numSamples);
        }
        if (lookAhead.getDelay() > 0)
        {
            lookAhead.process (left, right, mono, numSamples);
            squares = sumOfSquares (left, right, mono, numSamples);
        }
        blockRms = std::sqrt (std::max (squares.first, squares.second) / (float) numSamples);
    }

    coefficients.update (currentSampleRate, numSamples);
    fastLevel = fastLevel * coefficients.fast + blockRms * (1.0f - coefficients.fast);
    slowInputLevel = slowInputLevel * coefficients.slow + blockRms * (1.0f - coefficients.slow);
    lastResults.riderLevelDb = Levels::meterDb (fastLevel);
    lastResults.inputLevelDb = Levels::meterDb (slowInputLevel);

    const auto correction = computeRideCorrection (lastResults.riderLevelDb, settings.referenceDb,
                                                   settings.zoneWidthDb, settings.floorDb, settings.rangeDb);
    lastResults.zoneState = correction.state;
    lastResults.signalPresent = lastResults.riderLevelDb > Levels::signalPresentDb;
    lastResults.holding = phraseStyle && phrase.holding();

    // The gain steps once per block, its time constant counted in blocks of this length; an
    // empty block does not move it.
    gainSmoothing = numSamples > 0
                        ? Levels::onePoleCoefficient (gainTimeConstantSeconds (settings.zoneWidthDb),
                                                      (float) currentSampleRate / (float) numSamples)
                        : 1.0f;
    const auto targetGain = Levels::gainFromDb (correction.correctionDb);
    const auto gain = settings.playedGain ? *settings.playedGain
                      : phraseStyle       ? phrase.gainNow()
                                    : previousGain * gainSmoothing + targetGain * (1.0f - gainSmoothing);
    // A played ride, or the other style, leaves the law where the gain now is.
    if (settings.playedGain || ! phraseStyle)
        phrase.standAt (gain);

    // From the previous gain, stopping one step short of the new one, over the whole block; a
    // played gain that holds from the block's start is reached within the first few
    // milliseconds and then held.
    const auto rampLength =
        settings.playedGain && settings.playedGainFromBlockStart ? std::min (
            numSamples, std::max (1, (int) std::lround (playedGainSettleSeconds * currentSampleRate)))
                                                                 : numSamples;
    if (numSamples > 0 && ! phraseRamps)
        for (auto* channel : { left, right })
        {
            if (settings.playedGain && ! settings.playedGainFromBlockStart && settings.playedBendCount > 0)
                rampThroughBends (channel, numSamples, settings.playedBends, settings.playedBendCount, gain);
            else
            {
                rampPiece (channel, rampLength, previousGain, gain);
                for (int i = rampLength; i < numSamples; ++i)
                    channel[i] *= gain;
            }
            if (mono)
                break;
        }
    previousGain = gain;
}
