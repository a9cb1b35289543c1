#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

// The Phrase ride's detector: in frames of 20 ms, whether the frame is voice (speech, singing or a
// whisper) or something the ride holds through (a pause, room noise, a breath, a lone sibilant),
// and the voice's level at phrase speed.
//
// What tells them apart:
//   - the room's noise floor as the recording shows it: the minimum of the smoothed frame level
//     over the last three seconds. Nothing within noiseMarginDb of it, or under the user's Floor,
//     is voice.
//   - periodicity: the normalised autocorrelation of the frame's first difference, at the
//     periods of a voice (60 … 400 Hz), on a copy of the signal decimated to about 8 kHz.
//     Vowels and voiced consonants score high; noise, breaths and fricatives low (differencing
//     first keeps the low rumble of brown noise from looking periodic).
//   - persistence, for whispers: unvoiced sound well over the noise floor that goes on for a
//     second without a voiced frame is whispered speech, which a breath or a sibilant never is.
//
// The level is measured on voice frames only: the mean square of the phrase's voice frames so far
// (of its last phraseSeconds of voice once it is that long), so that the vowels, not the
// consonants, set it. When a phrase begins after a pause, the last phrase's level is a prior
// worth steadyPriorSeconds of voice while the new one sounds near it (its first syllables are not
// its level), and only priorSeconds once it sounds far from it: then within a few syllables the
// new phrase speaks for itself. A phrase that starts quieter is judged far only once its level
// has stopped rising: a note swelling in, or a first frame that is half silence, is not a quieter
// phrase.
//
// Sung notes: voiced frames at one pitch (within a vibrato's reach) are a note. Past its first
// heldAfterSeconds a note is held, and what it does then (a vibrato, a decay, a swell) is the
// singer's: it does not count towards the level, so the ride neither chases it nor carries where
// it drifted into the next line.
//
// Glossary of the state (all written by analyse(), on the audio thread):
//   frameLength              samples a frame, set by prepare()
//   frameLeft, frameRight    sums of squares of the frame being filled, per channel
//   frameFill                samples in it so far
//   takenLeft, takenRight    sums of squares of what the current analyse() call took
//   decimation               input samples summed into one sample of the pitch signal
//   groupSum, groupFill      the pitch-signal sample being summed, and its inputs so far
//   pitchRing, pitchWrite    the newest pitchRingLength samples of the pitch signal
//   window, shortestLag, longestLag   the period search, in pitch-signal samples
//   lastLag                  the period found in the last frame searched, if it was voiced; 0 if not
//   analysedLast, lastPeriodicity, lastLevelDb   whether the period was searched for in the
//                            last frame, what was found, and the last frame's level: of frames
//                            over the gate in a row at much the same level, every other one is
//                            searched and the next goes by it (a steady sound does not change its
//                            nature within 20 ms, and the search is the detector's cost); sparing,
//                            every fourth one whatever its level (framesSinceSearch)
//   previousPower            the last frame's mean square, for the noise floor's pairs of frames
//   slotMinima, slotIndex, slotFrames   minimum statistics of frame pairs' mean square: one minimum per
//                            0.5 s slot (noMinimum: none) over the last floorSlots slots
//   noiseFloorDb             the room's noise floor (dB)
//   musicLeft, musicRight    sums of squares of the music in the frame being filled, per channel
//   previousMusicPower, previousLeak   the last frame's music mean square, and its track-to-music
//                            ratio (-1: none), for pairs of frames
//   leakMinima, leakSlotIndex, leakSlotFrames   minimum statistics of that ratio, a slot a second
//   leak                     the music's leak into the track (linear power ratio; 0: none known)
//   runFrames, gapFrames     the current stretch of sound over the floor (short gaps bridged),
//                            and the frames since its last sound
//   voicedRun, framesSinceVoiced   periodic frames in a row, and frames since the last run of
//                            two or more (a lone one in a whisper's hiss is chance)
//   framesSinceVoice         frames since the last voice frame: the pause so far
//   phraseFrames             voice frames since the phrase began
//   rising, lastVoiceFrameDb whether the phrase is still rising in (its attack), and the level of
//                            its last voice frame
//   phrasePower              the phrase's voice frames' mean square (linear)
//   recentPower              the mean square of the last recentSeconds of voice (linear)
//   priorLevelDb             the voice's level when the phrase began (dB)
//   voiceLevelDb             the voice's level (dB); silenceDb until the first voice frame
//   voiceHeard, voiceFramesHeard   whether there was voice since reset, and how many frames
//   noteFrames, noteGapFrames, noteLogLag, notePower   the note being sung: its voiced frames
//                            so far, the frames since its last voiced one, its pitch (log2 of its
//                            period) and its last frame's mean square (linear)
//   last                     what the newest frame was found to be
class VoiceDetector
{
public:
    static constexpr double frameSeconds = 0.02;
    static constexpr float noiseMarginDb = 8.0f;
    static constexpr float whisperMarginDb = 15.0f; // a whisper stands this far over the floor
    static constexpr float voicedPeriodicity = 0.5f;
    static constexpr float sameSoundDb = 3.0f; // frames this close in level are one sound
    static constexpr double phraseSeconds = 1.0;
    static constexpr double priorSeconds = 0.02;                  // the last phrase's worth, if far from it
    static constexpr double steadyPriorSeconds = 0.5;             // and if near it
    static constexpr float sameLevelDb = 3.0f, newLevelDb = 6.0f; // near, far
    static constexpr double recentSeconds = 0.3;                  // within a phrase, lately,
    static constexpr float movedLevelDb = 6.0f;                   // and how far is a step
    static constexpr double attackSeconds = 0.1;                  // the longest a phrase rises in
    static constexpr float risingDb = 1.0f;                       // by this much a frame, at least
    static constexpr double firstVoiceSeconds = 0.1;              // heard before the level counts at all
    static constexpr double newPhraseAfterSeconds = 0.3;
    static constexpr double whisperAfterSeconds = 1.0;
    // The music's leak into the vocal track: the lowest ratio of the track's level to the music's
    // over the last eight seconds where music plays (pairs of frames; a second a slot). What the
    // music explains, the leak times the music's level now, less bleedMarginDb, is not voice.
    static constexpr float bleedMarginDb = 6.0f;
    static constexpr float musicHeardDb = -60.0f; // quieter music teaches nothing of its leak
    static constexpr double leakSlotSeconds = 1.0;
    // A note: voiced frames whose period stays within notePitchCents of the note's own (a
    // vibrato does; a step of a tone does not), across gaps of up to noteBridgeSeconds (a frame
    // or two a search does not call voiced) but not across a sudden drop of noteDipDb (a
    // syllable's end). Past heldAfterSeconds it is held: what it does then
    // (a vibrato, a decay, a swell) is the singer's, and its level does not count.
    static constexpr double heldAfterSeconds = 0.4;
    static constexpr float notePitchCents = 150.0f;
    static constexpr double noteBridgeSeconds = 0.06;
    static constexpr double notePitchSeconds = 0.5; // the note's pitch: the mean over this long
    static constexpr float noteDipDb = 10.0f;        // a frame this far under the last ends a note

    // A block's music bed, left and right (right may be left), or none (both null).
    struct Music
    {
        const float* left = nullptr;
        const float* right = nullptr;
    };

    struct Frame
    {
        bool voice = false;  // measured: voiced, or a whisper
        bool voiced = false; // periodic and over the gate
        bool held = false;   // voiced, within a note held past its start
        float levelDb = 0.0f;
        float periodicity = 0.0f;
        float noiseFloorDb = 0.0f;
        float bleedDb = 0.0f;      // what the music explains of this frame (silenceDb: nothing)
        float voiceLevelDb = 0.0f; // after this frame
        bool levelKnown = false;   // heard long enough to go by (firstVoiceSeconds of voice)
    };

    VoiceDetector();

    void prepare (double sampleRate);
    // Samples a frame holds at a (usable) rate.
    static int frameLengthAt (double sampleRate) noexcept;
    void reset() noexcept;

    // Sparing: of frames over the gate only every fourth is searched, the others going by the
    // search before them, even where the level moved (a detector that only listens, for a switch
    // to come, while another style rides).
    void setSparing (bool spare) noexcept { sparing = spare; }

    int frameLength() const noexcept { return frameSamples; }
    // Samples taken since the newest frame ended.
    int samplesIntoFrame() const noexcept { return frameFill; }
    const Frame& lastFrame() const noexcept { return last; }

    // Takes `numSamples` more samples (`right` may be `left`) and calls onFrame (const Frame&)
    // for each frame they complete, in order. `floorDb` is the user's Floor. Returns the sums of
    // squares of the samples taken, per channel (samples that are not finite leave them so, and
    // count as silence in the frames).
    // `music` is the music bed in step with the voice, or none: what it explains of the voice
    // track (its leak into the vocal microphone) is not voice.
    //
    // `given`, if not null, holds the sums of squares of these samples, per channel, already
    // made by the caller; then numSamples must not reach past the frame's end.
    template <typename OnFrame>
    std::pair<float, float> analyse (const float* left, const float* right, bool mono, int numSamples,
                                     float floorDb, Music music, OnFrame&& onFrame,
                                     const std::pair<float, float>* given = nullptr) noexcept
    {
        takenLeft = takenRight = 0.0f;
        for (int done = 0; done < numSamples;)
        {
            const auto n = std::min (numSamples - done, frameSamples - frameFill);
            take (left + done, mono ? left + done : right + done, mono, n, given);
            if (music.left != nullptr)
                takeMusic (music.left + done, music.right != nullptr ? music.right + done : music.left + done, n);
            done += n;
            if (frameFill == frameSamples)
                onFrame (finishFrame (floorDb));
        }
        return { takenLeft, takenRight };
    }

private:
    static constexpr int pitchRingLength = 1024;
    static constexpr int floorSlots = 10;
    static constexpr int leakSlots = 8;
    static constexpr int lagBlock = 8;

    void take (const float* left, const float* right, bool mono, int n,
               const std::pair<float, float>* given) noexcept;
    void takeMusic (const float* left, const float* right, int n) noexcept;
    float bleedPower (float power, float musicPower) noexcept;
    void pushPitchSample (float value) noexcept;
    const Frame& finishFrame (float floorDb) noexcept;
    float periodicity() noexcept;
    void trackNoiseFloor (float power, bool voiced) noexcept;
    void measureVoice (float power) noexcept;
    bool followNote (float power) noexcept;

    int frameSamples = 882;
    float frameLeft = 0.0f, frameRight = 0.0f;
    float takenLeft = 0.0f, takenRight = 0.0f;
    int frameFill = 0;

    int decimation = 6;
    float groupSum = 0.0f;
    int groupFill = 0;
    std::array<float, pitchRingLength> pitchRing {};
    std::uint32_t pitchWrite = 0;
    int window = 160, shortestLag = 20, longestLag = 134;
    std::array<float, pitchRingLength> scratch {};
    std::array<float, pitchRingLength> reversed {};
    std::array<float, pitchRingLength> correlations {};

    int slotLength = 15, newPhraseFrames = 15, whisperFrames = 50, longestPhraseFrames = 100, priorFrames = 1,
        steadyPriorFrames = 25, firstVoiceFrames = 5, recentFrames = 15, heldAfterFrames = 10,
        noteBridgeFrames = 3, notePitchFrames = 25, attackFrames = 5;

    float previousPower = -1.0f;
    static constexpr float noMinimum = 1.0e30f;
    float musicLeft = 0.0f, musicRight = 0.0f, previousMusicPower = 0.0f, previousLeak = -1.0f;
    std::array<float, leakSlots> leakMinima {};
    int leakSlotIndex = 0, leakSlotFrames = 0, leakSlotLength = 50;
    float leak = 0.0f;
    std::array<float, floorSlots> slotMinima {};
    int slotIndex = 0, slotFrames = 0;
    float noiseFloorDb = -100.0f;
    int runFrames = 0, gapFrames = 0;
    bool analysedLast = false;
    bool sparing = false;
    int framesSinceSearch = 0;
    float lastPeriodicity = 0.0f, lastLevelDb = 0.0f;
    int lastLag = 0;
    int framesSinceVoiced = 0, framesSinceVoice = 0, voicedRun = 0;
    int phraseFrames = 0;
    float phrasePower = 0.0f, recentPower = 0.0f;
    float priorLevelDb = 0.0f, voiceLevelDb = 0.0f;
    bool voiceHeard = false;
    int voiceFramesHeard = 0;
    int noteFrames = 0, noteGapFrames = 0;
    float noteLogLag = 0.0f, notePower = 0.0f, noteDipPower = 0.1f;
    bool rising = false;
    float lastVoiceFrameDb = 0.0f;
    float attackLevelDb = 0.0f;
    Frame last;
};
