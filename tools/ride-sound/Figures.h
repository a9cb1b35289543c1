#pragma once

#include "Takes.h"

#include <optional>

// What a ride did to a take, in numbers. Everything is measured in 20 ms frames on the rider's
// output beside its input (aligned sample for sample); a frame's level is its mean square in dB,
// its gain the output's level less the input's. "Voice frames" of a phrase are the frames whose
// clean speech (before noise and breaths were added) lies within 30 dB of the phrase's loudest
// frame. A level over several frames is the mean of their mean squares, in dB.
namespace RideSound
{
struct TakeFigures
{
    // Phrase spread: the standard deviation (dB) of the phrases' levels, each the level of its
    // voice frames. The input's beside it.
    std::optional<double> phraseSpreadDb, inputPhraseSpreadDb;
    struct PhraseLevel
    {
        double startSeconds, inDb, outDb;
    };
    std::vector<PhraseLevel> phraseLevels;
    // The mean of the phrases' levels (dB), and the difference between the loudest and the
    // quietest phrase (the whisper-to-shout spread).
    std::optional<double> meanPhraseDb, phraseRangeDb, inputPhraseRangeDb;
    // Speech-to-pause-noise change, for each pause: (the phrase before it − its noise) out less
    // the same in, dB; the mean over the pauses. A pause's noise is every frame from 150 ms after
    // the phrase to 100 ms before the next (breaths left out). Negative: the noise came up.
    std::optional<double> speechToNoiseChangeDb;
    // Pump: in each pause, the largest frame gain less the smallest; the mean over the pauses.
    std::optional<double> pumpDb;
    int pauses = 0;
    // Gain range inside 200 ms of voice: over every 10 consecutive voice frames of a phrase (in
    // steps of 5), the largest frame gain less the smallest; all of the take's windows.
    std::vector<double> insideVoiceRangesDb;
    // Sibilant-to-vowel change: (sibilant − vowel) out less (sibilant − vowel) in, dB. Sibilant
    // frames: within 35 dB of the phrase's loudest, with more than 30 % of their energy in the
    // first difference (hiss); vowel frames: within 10 dB of the loudest, under 3 %.
    std::optional<double> sibilantChangeDb;
    // Breath-to-phrase change, for each breath: (breath − the phrase after it) out less the same
    // in, dB. Positive: the breath came closer to the speech.
    std::vector<double> breathChangesDb;
    // Onset error, for each phrase after the first: (its first 100 ms of voice − the whole
    // phrase) out less the same in, dB; the first 100 ms are the voice frames among the five
    // from its first voice frame on.
    std::vector<double> onsetErrorsDb;
    // Music follow: how much louder the phrases over the chorus come out than those over the
    // verse, less the same in (the bed's chorus is 6 dB louder), dB.
    std::optional<double> musicFollowDb;
    // Noise alone: its level out less in over the last 8 s, dB.
    std::optional<double> noiseChangeDb;
};

TakeFigures measure (const Take& take, const std::vector<float>& output);

// What a ride did to a sung take, on the same frames. A line's "voice frames" are the frames whose
// clean vocal (before room noise, breaths and bleed were added) lies within 30 dB of the line's
// loudest frame, and its level is theirs, as a phrase's is. Figures "out less in" are measured on
// the output and on the input alike: on the input itself they are 0, and a level figure
// measured on the input is the input's.
struct SungFigures
{
    // Line spread: the standard deviation (dB) of the lines' levels.
    std::optional<double> lineSpreadDb;
    // Chorus over verse: the mean of the chorus lines' levels less the mean of the verse lines'
    // (dB; the input's is 12).
    std::optional<double> chorusOverVerseDb;
    struct Held
    {
        HeldNote::Shape shape;
        // Over the frames inside the held part: the largest frame gain less the smallest (dB).
        double gainRangeDb;
        // The level of the held part's last 300 ms (15 frames) less that of its first 300 ms (dB;
        // a decay is negative).
        double levelChangeDb;
    };
    std::vector<Held> heldNotes;
    // Breath-to-line change, for each breath: (breath − the line after it) out less in, dB.
    // Positive: the breath came closer to the singing.
    std::vector<double> breathChangesDb;
    // Onset error, for each line after the first: (its first 100 ms of voice − the whole line)
    // out less in, dB; the first 100 ms are the voice frames among the five from its first voice
    // frame on.
    std::vector<double> onsetErrorsDb;
    // Chorus entry, for the first line of each chorus: (its first 100 ms of voice − its settled
    // level) out less in, dB; settled: its voice frames from 500 ms after its first one.
    std::vector<double> chorusEntriesDb;
    // Gap movement, for the intro and each gap between lines: the largest frame gain less the
    // smallest (dB). A gap runs from 100 ms after a line's last note has faded out to 100 ms
    // before the next line or the breath before it (200 ms at least); the intro from 0.5 s.
    std::vector<double> gapMovesDb;
    // Vocal to music (the band on the Music input): the vocal's chorus-minus-verse level out less
    // the music's chorus-minus-verse level, dB, both over the voice frames of the lines after
    // each section's first (the ride has had a line to hear the section).
    std::optional<double> vocalToMusicDb;
    // Largest gain step: the gain applied to each sample is the output over the input (whatever
    // the ride path does multiplies: the rider, and in the plug-in and the renderer the
    // transient control and the limiter); over every two consecutive samples whose inputs both
    // lie above -80 dBFS (the room noise's samples mostly do), the largest change of that gain,
    // |dB|.
    std::optional<double> largestGainStepDb;
};

SungFigures measureSung (const Take& take, const std::vector<float>& output);
} // namespace RideSound
