#pragma once

#include "PhraseLaw.h"
#include "VoiceDetector.h"

#include <array>

// The Phrase ride: the voice detector and the phrase law wired frame by frame, and the gain curve
// the block ramps follow. The law steps once a frame; the gain between two of its steps is the
// straight line between them, one frame late, so that any block length meets the same curve.
//
// With a look-ahead (the audio the gain applies to is that much late), the detector runs
// lookAheadFrames ahead of the law: the law, holding or moving by what it hears now, aims with the
// level of the voice to come, and starts moving before a phrase does, so that the phrase, and the
// breath or consonant that leads into it, start at its own gain: `rampFrames` before that lead-in
// (or `prerollFrames` before the voice, if nothing leads in), in the gap.
//
// Glossary of the state (all written by analyse(), on the audio thread):
//   detector, law          the pair
//   records, framesDone    what the detector found in each of the newest frames (a ring), and
//                          how many frames it has finished
//   lookAheadFrames        frames the detector runs ahead of the law (0 in the plug-in)
//   previousGain, currentGain   the law's gain (linear) at the last two frame ends, delayed
//   lawMoving              whether the law moved at its last step (false: it holds)
//   (the law's gain is also cut at once by a frame far over the zone: onsetHeadroomDb)
class PhraseRide
{
public:
    static constexpr int maximumLookAheadFrames = 120; // 2.4 s
    static constexpr int prerollFrames = 4;
    // With a look-ahead, a line's lead-in (a breath, a consonant: sound over the room, up to
    // leadInFrames long, right before the voice) takes the line's gain with it: the move starts
    // rampFrames before the lead-in does, in the gap, and not earlier.
    static constexpr int leadInFrames = 25;
    static constexpr int rampFrames = 2;
    static constexpr float leadInMarginDb = 4.0f; // sound: this far over the noise floor
    // A voiced frame that would come out this far over the zone's top is cut down to it at once:
    // the voice's level is only known after a tenth of a second of it, and a phrase much louder
    // than the last would come out hot until then (the first word jumping out). Far enough over
    // the zone that a stressed syllable inside a phrase at its gain stays clear of it. A frame
    // that is not voiced (a consonant starting a word, a breath, a noise in a pause) is cut only
    // from further over: a breath as loud as the voice keeps the hold through its pause, while
    // a loud first consonant is not let through at the quiet phrase's gain.
    static constexpr float onsetHeadroomDb = 4.0f;
    static constexpr float unvoicedOnsetHeadroomDb = 10.0f;

    void prepare (double sampleRate, int lookAheadFramesToUse);
    // Another look-ahead, from the next frame on (within maximumLookAheadFrames; no allocation).
    void setLookAheadFrames (int frames) noexcept;
    void reset() noexcept;

    int frameLength() const noexcept { return detector.frameLength(); }
    // Samples until the detector's current frame ends (the law steps there).
    int samplesToFrameEnd() const noexcept { return detector.frameLength() - detector.samplesIntoFrame(); }
    int lookAheadSamples() const noexcept { return lookAheadFrames * detector.frameLength(); }

    // Analyses the newest input (before any look-ahead delay) and steps the law once for each
    // frame it completes. Returns the sums of squares of the input, per channel.
    // `given`: as the detector's analyse() takes it.
    std::pair<float, float> analyse (const float* left, const float* right, bool mono, int numSamples,
                                     float floorDb, VoiceDetector::Music music, const PhraseLaw::Aim& aim,
                                     const std::pair<float, float>* given = nullptr) noexcept;

    // The gain (linear) the curve reaches where the analysed input ends, as the delayed audio
    // meets it.
    float gainNow() const noexcept;
    bool holding() const noexcept { return ! lawMoving; }
    // The gain was set from outside (a played ride): the law goes on from there.
    void standAt (float gain) noexcept;

    const VoiceDetector& voiceDetector() const noexcept { return detector; }
    // While another style rides the detector only listens, sparing its period search.
    void setListeningOnly (bool listening) noexcept { detector.setSparing (listening); }
    float lawGainDb() const noexcept { return law.gain(); }

private:
    struct Record
    {
        bool voice = false; // and its level known well enough to go by
        float voiceLevelDb = 0.0f;
        bool voiced = false;     // periodic, whether or not its level is known yet
        bool held = false;       // within a note held past its start
        bool sound = false;      // over the room's noise: a breath, a consonant, voice
        float levelDb = -200.0f; // the frame's own
    };
    static constexpr int ringLength = 128;
    static_assert (ringLength > maximumLookAheadFrames + prerollFrames);

    void stepLaw (const PhraseLaw::Aim& aim) noexcept;
    bool voiceAhead (long long at) const noexcept;

    VoiceDetector detector;
    PhraseLaw law;
    std::array<Record, ringLength> records {};
    long long framesDone = 0;
    int lookAheadFrames = 0;
    float previousGain = 1.0f, currentGain = 1.0f;
    bool lawMoving = false;
};
