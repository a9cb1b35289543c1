#include "VoiceDetector.h"

#include "Levels.h"
#include "SampleRate.h"

#include <cmath>

namespace
{
constexpr double pitchSignalRate = 8000.0; // about: enough for the periods and the first formants
constexpr double highestPitch = 400.0, lowestPitch = 60.0;
constexpr double floorSlotSeconds = 0.5;
constexpr int counterLimit = 1 << 24; // counters of frames stop here rather than overflow

float powerDb (float power) noexcept { return Levels::envelopeDb (std::sqrt (power)); }

// In eight chains side by side rather than one: the chains fill a vector register, and the
// additions no longer wait for each other (the detector runs on every block, in either style).
float sumOfSquares (const float* samples, int n) noexcept
{
    constexpr int lanes = 8;
    float sums[lanes] {};
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        for (int j = 0; j < lanes; ++j)
            sums[j] += samples[i + j] * samples[i + j];
    auto sum = 0.0f;
    for (; i < n; ++i)
        sum += samples[i] * samples[i];
    for (auto chain : sums)
        sum += chain;
    return sum;
}

int framesIn (double seconds, double frameSeconds) noexcept
{
    return std::max (1, (int) std::lround (seconds / frameSeconds));
}
} // namespace

VoiceDetector::VoiceDetector() { prepare (SampleRate::fallback); }

int VoiceDetector::frameLengthAt (double sampleRate) noexcept
{
    return std::max (1, (int) std::lround (sampleRate * frameSeconds));
}

void VoiceDetector::prepare (double sampleRate)
{
    sampleRate = SampleRate::usable (sampleRate);
    frameSamples = frameLengthAt (sampleRate);
    const auto seconds = frameSamples / sampleRate; // a frame as it really is

    decimation = std::max (1, (int) std::lround (sampleRate / pitchSignalRate));
    const auto pitchRate = sampleRate / decimation;
    window = std::clamp ((int) std::lround (pitchRate * frameSeconds), 8, 256);
    shortestLag = std::max (1, (int) (pitchRate / highestPitch));
    longestLag = std::clamp ((int) std::ceil (pitchRate / lowestPitch), shortestLag,
                             pitchRingLength - window - 2 - lagBlock);

    longestPhraseFrames = framesIn (phraseSeconds, seconds);
    priorFrames = framesIn (priorSeconds, seconds);
    steadyPriorFrames = framesIn (steadyPriorSeconds, seconds);
    recentFrames = framesIn (recentSeconds, seconds);
    firstVoiceFrames = framesIn (firstVoiceSeconds, seconds);
    attackFrames = framesIn (attackSeconds, seconds);
    slotLength = framesIn (floorSlotSeconds, seconds);
    newPhraseFrames = framesIn (newPhraseAfterSeconds, seconds);
    whisperFrames = framesIn (whisperAfterSeconds, seconds);
    leakSlotLength = framesIn (leakSlotSeconds, seconds);
    heldAfterFrames = framesIn (heldAfterSeconds, seconds);
    noteDipPower = std::pow (10.0f, -noteDipDb / 10.0f);
    noteBridgeFrames = framesIn (noteBridgeSeconds, seconds);
    notePitchFrames = framesIn (notePitchSeconds, seconds);
    reset();
}

void VoiceDetector::reset() noexcept
{
    frameLeft = frameRight = 0.0f;
    frameFill = 0;
    groupSum = 0.0f;
    groupFill = 0;
    pitchRing.fill (0.0f);
    pitchWrite = 0;
    previousPower = -1.0f;
    slotMinima.fill (noMinimum);
    slotIndex = slotFrames = 0;
    noiseFloorDb = Levels::floorDb;
    musicLeft = musicRight = previousMusicPower = 0.0f;
    previousLeak = -1.0f;
    leakMinima.fill (noMinimum);
    leakSlotIndex = leakSlotFrames = 0;
    leak = 0.0f;
    runFrames = 0;
    gapFrames = counterLimit;
    analysedLast = false;
    framesSinceSearch = counterLimit;
    lastPeriodicity = 0.0f;
    lastLevelDb = Levels::floorDb;
    lastLag = 0;
    framesSinceVoiced = framesSinceVoice = counterLimit;
    phraseFrames = 0;
    phrasePower = recentPower = 0.0f;
    voiceLevelDb = priorLevelDb = Levels::silenceDb;
    voiceHeard = false;
    voiceFramesHeard = 0;
    noteFrames = 0;
    noteGapFrames = counterLimit;
    noteLogLag = 0.0f;
    notePower = 0.0f;
    voicedRun = 0;
    rising = false;
    lastVoiceFrameDb = Levels::silenceDb;
    last = {};
    last.levelDb = last.noiseFloorDb = last.voiceLevelDb = Levels::silenceDb;
}

void VoiceDetector::take (const float* left, const float* right, bool mono, int n,
                          const std::pair<float, float>* given) noexcept
{
    const auto sumLeft = given != nullptr ? given->first : sumOfSquares (left, n);
    const auto sumRight = mono ? sumLeft : given != nullptr ? given->second : sumOfSquares (right, n);
    frameLeft += sumLeft;
    frameRight += mono ? sumLeft : sumRight;
    takenLeft += sumLeft;
    takenRight += mono ? sumLeft : sumRight;
    frameFill += n;

    // The pitch signal: both channels summed over groups of `decimation` samples, a crude low
    // pass that is enough to find a period. A group begun in an earlier call is finished first;
    // whole groups are summed in two chains, so that one group's additions do not wait on each
    // other; what is left begins the next group.
    int i = 0;
    for (; groupFill > 0 && i < n; ++i)
    {
        groupSum += left[i] + right[i];
        if (++groupFill == decimation)
        {
            pushPitchSample (groupSum);
            groupSum = 0.0f;
            groupFill = 0;
        }
    }
    for (; i + decimation <= n; i += decimation)
    {
        auto even = 0.0f, odd = 0.0f;
        int j = i;
        for (; j + 1 < i + decimation; j += 2)
        {
            even += left[j] + right[j];
            odd += left[j + 1] + right[j + 1];
        }
        if (j < i + decimation)
            even += left[j] + right[j];
        pushPitchSample (even + odd);
    }
    for (; i < n; ++i)
    {
        groupSum += left[i] + right[i];
        ++groupFill;
    }
}

void VoiceDetector::takeMusic (const float* left, const float* right, int n) noexcept
{
    musicLeft += sumOfSquares (left, n);
    musicRight += left == right ? 0.0f : sumOfSquares (right, n);
}

float VoiceDetector::bleedPower (float power, float musicPower) noexcept
{
    // What is learned where the music plays: the lowest ratio over a pair of frames is where the
    // track held the leak alone (and the room under it); voice only raises it.
    if (musicPower > Levels::gainFromDb (musicHeardDb) * Levels::gainFromDb (musicHeardDb))
    {
        const auto ratio = power / musicPower;
        const auto pair = previousLeak < 0.0f ? ratio : (ratio + previousLeak) * 0.5f;
        previousLeak = ratio;
        if (leakSlotFrames == 0)
            leakMinima[(size_t) leakSlotIndex] = noMinimum;
        leakMinima[(size_t) leakSlotIndex] = std::min (leakMinima[(size_t) leakSlotIndex], pair);
        if (++leakSlotFrames == leakSlotLength)
        {
            leakSlotFrames = 0;
            leakSlotIndex = (leakSlotIndex + 1) % leakSlots;
        }
        const auto lowest = *std::min_element (leakMinima.begin(), leakMinima.end());
        leak = lowest < noMinimum ? lowest : 0.0f;
    }
    else
        previousLeak = -1.0f;
    // The leak of the music now, or of the frame before (a room rings on for a moment).
    const auto explained = leak * std::max (musicPower, previousMusicPower);
    previousMusicPower = musicPower;
    return std::isfinite (explained) ? explained : 0.0f;
}

void VoiceDetector::pushPitchSample (float value) noexcept
{
    pitchRing[pitchWrite & (pitchRingLength - 1)] = value;
    ++pitchWrite;
}

const VoiceDetector::Frame& VoiceDetector::finishFrame (float floorDb) noexcept
{
    auto power = std::max (frameLeft, frameRight) / (float) frameSamples;
    if (! std::isfinite (power))
        power = 0.0f;
    frameLeft = frameRight = 0.0f;
    frameFill = 0;

    // What the music explains of this frame.
    auto musicPower = std::max (musicLeft, musicRight) / (float) frameSamples;
    musicLeft = musicRight = 0.0f;
    if (! std::isfinite (musicPower))
        musicPower = 0.0f;
    const auto bleedDb = powerDb (bleedPower (power, musicPower));

    // Against the floor as it stood before this frame, and the music's leak now.
    const auto levelDb = powerDb (power);
    const auto gateDb = std::max ({ floorDb, noiseFloorDb + noiseMarginDb, bleedDb + bleedMarginDb });
    const auto active = levelDb > gateDb;
    // Every other frame of a steady sound goes by the last search; one whose level moved much
    // (an onset, a vowel turning into a hiss) is searched itself.
    auto periodic = 0.0f;
    const auto searched = active
                          && (sparing ? framesSinceSearch >= 3
                                      : ! analysedLast || std::abs (levelDb - lastLevelDb) > sameSoundDb);
    framesSinceSearch = searched ? 0 : std::min (framesSinceSearch + 1, counterLimit);
    if (searched)
        lastPeriodicity = periodicity();
    if (active)
        periodic = lastPeriodicity;
    analysedLast = searched;
    lastLevelDb = levelDb;
    const auto voiced = active && periodic >= voicedPeriodicity;
    trackNoiseFloor (power, voiced);

    // A stretch of sound over the gate, gaps shorter than a pause between phrases bridged.
    if (active)
    {
        runFrames = gapFrames <= newPhraseFrames ? std::min (runFrames + gapFrames + 1, counterLimit) : 1;
        gapFrames = 0;
    }
    else
        gapFrames = std::min (gapFrames + 1, counterLimit);
    // A voice is voiced for more than a frame at a time: a lone periodic frame in a whisper's
    // hiss is the hiss looking periodic by chance, and does not end the whisper.
    voicedRun = voiced ? std::min (voicedRun + 1, counterLimit) : 0;
    framesSinceVoiced = voicedRun >= 2 ? 0 : std::min (framesSinceVoiced + 1, counterLimit);
    if (! voiced)
        noteGapFrames = std::min (noteGapFrames + 1, counterLimit);

    const auto whisper = active && ! voiced
                         && levelDb > std::max ({ floorDb, noiseFloorDb + whisperMarginDb, bleedDb + whisperMarginDb })
                         && runFrames >= whisperFrames && framesSinceVoiced >= whisperFrames;
    const auto voice = voiced || whisper;
    const auto held = voiced && followNote (power);
    // A held note's level past its start is the singer's (a vibrato, a decay, a swell): it does
    // not change what the line's level is.
    if (voice && ! held)
        measureVoice (power);
    framesSinceVoice = voice ? 0 : std::min (framesSinceVoice + 1, counterLimit);

    last.voice = voice;
    last.voiced = voiced;
    last.held = held;
    last.levelDb = levelDb;
    last.periodicity = periodic;
    last.noiseFloorDb = noiseFloorDb;
    last.bleedDb = bleedDb;
    last.voiceLevelDb = voiceLevelDb;
    last.levelKnown = voiceFramesHeard >= firstVoiceFrames;
    return last;
}

bool VoiceDetector::followNote (float power) noexcept
{
    // The period this frame was found with (or, going by the last search, that search's).
    const auto logLag = std::log2 ((float) std::max (lastLag, 1));
    auto apart = std::abs (logLag - noteLogLag);
    // An octave off is the same note found at twice or half its period.
    apart = std::min (apart, std::abs (apart - 1.0f));
    // A sudden drop is a syllable's end or a note sung again, whatever its pitch.
    const auto sameNote = noteFrames > 0 && noteGapFrames <= noteBridgeFrames && lastLag > 0
                          && apart * 1200.0f <= notePitchCents && power > notePower * noteDipPower;
    notePower = power;
    if (sameNote)
    {
        noteFrames = std::min (noteFrames + 1, counterLimit);
        // The note's pitch: the mean of its periods (in octaves), so a vibrato is centred.
        if (std::abs (logLag - noteLogLag) * 1200.0f <= notePitchCents)
            noteLogLag += (logLag - noteLogLag) / (float) std::min (noteFrames, notePitchFrames);
    }
    else
    {
        noteFrames = 1;
        noteLogLag = logLag;
    }
    noteGapFrames = 0;
    return noteFrames > heldAfterFrames;
}

void VoiceDetector::trackNoiseFloor (float power, bool voiced) noexcept
{
    // Two frames: steadier than one, and short enough that the gaps between words show the room.
    const auto pairPower = previousPower < 0.0f ? power : (power + previousPower) * 0.5f;
    previousPower = power;

    // Minimum statistics: the lowest smoothed level of each slot, the floor the lowest of the
    // slots in the window (the one being filled included). A voiced frame is no noise: a slot of
    // nothing but voice says nothing of the floor, and a window of them leaves it where it was.
    if (slotFrames == 0)
        slotMinima[(size_t) slotIndex] = noMinimum;
    if (! voiced)
        slotMinima[(size_t) slotIndex] = std::min (slotMinima[(size_t) slotIndex], pairPower);
    if (++slotFrames == slotLength)
    {
        slotFrames = 0;
        slotIndex = (slotIndex + 1) % floorSlots;
    }

    const auto lowest = *std::min_element (slotMinima.begin(), slotMinima.end());
    if (lowest < noMinimum)
        noiseFloorDb = powerDb (lowest);
}

void VoiceDetector::measureVoice (float power) noexcept
{
    // A phrase begins: what was known of the voice becomes the prior its own frames soon
    // outweigh.
    if (! voiceHeard || framesSinceVoice > newPhraseFrames)
    {
        priorLevelDb = voiceLevelDb;
        phraseFrames = 0;
        rising = true;
    }
    // Its first frames, while their level still rises frame by frame, are its attack (a note
    // swelling in, a frame that is half silence), not yet its level.
    const auto frameDb = powerDb (power);
    rising = rising && phraseFrames < attackFrames && (phraseFrames == 0 || frameDb > lastVoiceFrameDb + risingDb);
    lastVoiceFrameDb = frameDb;
    // Within a phrase, a voice that has moved far from its level for a while (a step, not a word
    // trailing off) is measured afresh from what it has been lately.
    recentPower += (power - recentPower) / (float) std::min (phraseFrames + 1, recentFrames);
    if (phraseFrames >= recentFrames && std::abs (powerDb (recentPower) - voiceLevelDb) > movedLevelDb)
    {
        priorLevelDb = voiceLevelDb;
        phrasePower = recentPower;
        phraseFrames = recentFrames;
    }
    phraseFrames = std::min (phraseFrames + 1, counterLimit);
    voiceFramesHeard = std::min (voiceFramesHeard + 1, counterLimit);

    // The phrase's own level: the mean square of its voice frames so far, then of the last
    // phraseSeconds of voice.
    const auto counted = std::min (phraseFrames, longestPhraseFrames);
    phrasePower += (power - phrasePower) / (float) counted;
    const auto phraseDb = powerDb (phrasePower);
    // A phrase near the last one's level goes on from it (its first syllables are not its level);
    // one far from it starts nearly afresh. The first phrase has no prior. One that sounds quieter
    // while it is still rising in is not judged far yet: that is how notes and words begin.
    const auto distance = std::abs (phraseDb - priorLevelDb);
    const auto nearness = rising && phraseDb < priorLevelDb
                              ? 1.0f
                              : std::clamp ((newLevelDb - distance) / (newLevelDb - sameLevelDb), 0.0f, 1.0f);
    const auto prior = voiceFramesHeard > phraseFrames
                           ? (float) priorFrames + nearness * (float) (steadyPriorFrames - priorFrames)
                           : 0.0f;
    voiceLevelDb = (priorLevelDb * prior + phraseDb * (float) counted) / (prior + (float) counted);
    voiceHeard = true;
}

float VoiceDetector::periodicity() noexcept
{
    // A voice's pitch glides: after a voiced frame, only periods within a few semitones of its own
    // are tried (a quarter of the search); after anything else, all of them.
    auto lowestLag = shortestLag, highestLag = longestLag;
    if (lastLag > 0)
    {
        lowestLag = std::max (shortestLag, lastLag * 4 / 5);
        highestLag = std::min (longestLag, lastLag * 5 / 4 + 1);
    }
    // Sparing, half a frame is tested: half the work, a little less sure.
    const auto tested = sparing ? window / 2 : window;
    // Lags are tried eight at a time, so up to seven beyond the highest.
    const auto lagsTried = (highestLag - lowestLag) / lagBlock * lagBlock + lagBlock;

    // The newest stretch of the pitch signal, differenced: `tested` samples to test and, before
    // them, as far back as the longest lag tried reaches.
    const auto reach = std::min (lowestLag + lagsTried - 1, longestLag);
    const auto length = tested + reach;
    const auto start = pitchWrite - (std::uint32_t) (length + 1);
    for (int m = 0; m <= length; ++m)
        scratch[(size_t) m] = pitchRing[(start + (std::uint32_t) m) & (pitchRingLength - 1)];
    for (int m = 0; m < length; ++m)
        scratch[(size_t) m] = scratch[(size_t) m + 1] - scratch[(size_t) m];
    // Reversed, so that neighbouring lags lie side by side; zeros past the reach.
    for (int m = 0; m < length; ++m)
        reversed[(size_t) m] = scratch[(size_t) (length - 1 - m)];
    std::fill (reversed.begin() + length, reversed.begin() + length + lagBlock, 0.0f);

    // Correlations at every lag, eight neighbouring lags at a time, over the even and the odd
    // samples of the window in separate sums: the sums stay in registers, the inner loop over
    // the eight vectorises, and the two halves' additions do not wait for each other.
    const auto* current = scratch.data() + reach;
    for (int first = lowestLag; first < lowestLag + lagsTried; first += lagBlock)
    {
        float even[lagBlock] {}, odd[lagBlock] {};
        int n = 0;
        for (; n + 1 < tested; n += 2)
        {
            const auto x = current[n], y = current[n + 1];
            const auto* pastX = reversed.data() + (tested - 1 - n) + first;
            const auto* pastY = pastX - 1;
            for (int j = 0; j < lagBlock; ++j)
            {
                even[j] += x * pastX[j];
                odd[j] += y * pastY[j];
            }
        }
        if (n < tested)
        {
            const auto* pastX = reversed.data() + (tested - 1 - n) + first;
            for (int j = 0; j < lagBlock; ++j)
                even[j] += current[n] * pastX[j];
        }
        for (int j = 0; j < lagBlock; ++j)
            correlations[(size_t) (first + j)] = even[j] + odd[j];
    }

    // The energies of the window and of the stretch each lag compares it with, the latter slid
    // from lag to lag.
    auto energy = 0.0;
    for (int n = 0; n < tested; ++n)
        energy += (double) current[n] * current[n];
    constexpr double tiny = 1.0e-20;
    lastLag = 0;
    if (! (energy > tiny))
        return 0.0f;
    auto pastEnergy = 0.0;
    for (int n = 0; n < tested; ++n)
        pastEnergy += (double) current[n - lowestLag] * current[n - lowestLag];
    auto best = 0.0;
    auto bestLag = 0;
    for (int k = lowestLag; k <= highestLag; ++k)
    {
        if (k > lowestLag)
            pastEnergy +=
                (double) current[-k] * current[-k] - (double) current[tested - k] * current[tested - k];
        const auto c = (double) correlations[(size_t) k];
        if (c > 0.0 && pastEnergy > tiny && c * c / pastEnergy > best)
        {
            best = c * c / pastEnergy;
            bestLag = k;
        }
    }
    const auto found = (float) std::min (1.0, std::sqrt (best / energy));
    lastLag = found >= voicedPeriodicity ? bestLag : 0;
    return found;
}
