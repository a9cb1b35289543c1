#include "PhraseRide.h"

#include "Levels.h"
#include "SampleRate.h"

#include <algorithm>

void PhraseRide::prepare (double sampleRate, int lookAheadFramesToUse)
{
    sampleRate = SampleRate::usable (sampleRate);
    detector.prepare (sampleRate);
    law.prepare (detector.frameLength() / sampleRate);
    lookAheadFrames = std::clamp (lookAheadFramesToUse, 0, maximumLookAheadFrames);
    reset();
}

void PhraseRide::setLookAheadFrames (int frames) noexcept
{
    lookAheadFrames = std::clamp (frames, 0, maximumLookAheadFrames);
}

void PhraseRide::reset() noexcept
{
    detector.reset();
    law.reset();
    records.fill ({});
    framesDone = 0;
    previousGain = currentGain = 1.0f;
    lawMoving = false;
}

std::pair<float, float> PhraseRide::analyse (const float* left, const float* right, bool mono, int numSamples,
                                             float floorDb, VoiceDetector::Music music,
                                             const PhraseLaw::Aim& aim,
                                             const std::pair<float, float>* given) noexcept
{
    return detector.analyse (
        left, right, mono, numSamples, floorDb, music,
        [&] (const VoiceDetector::Frame& frame)
        {
            records[(size_t) (framesDone % ringLength)] = { frame.voice && frame.levelKnown, frame.voiceLevelDb,
                                                            frame.voiced, frame.held,
                                                            frame.levelDb > std::max (frame.noiseFloorDb, frame.bleedDb)
                                                                                + leadInMarginDb,
                                                            frame.levelDb };
            ++framesDone;
            stepLaw (aim);
        },
        given);
}

void PhraseRide::stepLaw (const PhraseLaw::Aim& aim) noexcept
{
    // The frame the law stands at, lookAheadFrames behind the detector; before the input began
    // there is nothing to ride.
    const auto newest = framesDone - 1;
    const auto at = newest - lookAheadFrames;
    if (at < 0)
        return;
    // It moves while there is voice, and with a look-ahead from just before the voice and what
    // leads into it.
    const auto moving = voiceAhead (at);
    const auto& latest = records[(size_t) (newest % ringLength)];
    lawMoving = moving;
    previousGain = currentGain;
    law.step (moving, latest.voiceLevelDb, aim);
    const auto& now = records[(size_t) (at % ringLength)];
    const auto headroomDb = now.voiced ? onsetHeadroomDb : unvoicedOnsetHeadroomDb;
    // A note held past its start is the singer's: a swell is not cut.
    if (! now.held)
        law.cutTo (aim.referenceDb + aim.zoneWidthDb / 2.0f + headroomDb - now.levelDb, aim.rangeDb);
    currentGain = Levels::gainFromDb (law.gain());
}

bool PhraseRide::voiceAhead (long long at) const noexcept
{
    const auto record = [this] (long long f) -> const Record& { return records[(size_t) (f % ringLength)]; };
    if (record (at).voice)
        return true;
    // The voice ahead, if any, within the look-ahead, and whether sound leads into it from
    // rampFrames after this frame on.
    const auto reach = std::min ((long long) lookAheadFrames, (long long) (leadInFrames + rampFrames));
    auto ledIn = true;
    for (auto f = at + 1; f <= at + reach; ++f)
    {
        if (record (f).voice)
            return f - at <= prerollFrames || ledIn;
        if (f > at + rampFrames && ! record (f).sound)
            ledIn = false;
    }
    return false;
}

float PhraseRide::gainNow() const noexcept
{
    const auto share = (float) detector.samplesIntoFrame() / (float) detector.frameLength();
    return previousGain + (currentGain - previousGain) * share;
}

void PhraseRide::standAt (float gain) noexcept
{
    previousGain = currentGain = gain;
    law.standAt (Levels::envelopeDb (gain));
}
