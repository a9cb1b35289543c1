#include "SungTakes.h"

#include "Sounds.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace RideSound
{
namespace
{
const juce::File soundFont ("/usr/share/sounds/sf2/FluidR3_GM.sf2");

using Shape = HeldNote::Shape;

// Who sings, in what key and how fast.
struct Arrangement
{
    const char* voiceName;
    int program; // General MIDI, counted from 0
    int tonic;   // MIDI note
    bool minor;
    double bpm;
};

const Arrangement arrangements[sungVariants] = {
    { "Choir Aahs", 52, 62, false, 84.0 },
    { "Voice Oohs", 53, 57, true, 104.0 },
    { "Synth Voice", 54, 65, false, 72.0 },
    { "Lead 6 (voice)", 85, 64, true, 120.0 },
};

juce::String keyName (const Arrangement& arrangement)
{
    return juce::MidiMessage::getMidiNoteName (arrangement.tonic, true, false, 4)
           + (arrangement.minor ? " minor" : " major");
}

// The levels of the mix, dBFS: a line's level is that of its frames within 30 dB of its loudest.
constexpr float chorusLineDb = -22.0f, verseLineDb = -34.0f; // the quiet verse, 12 dB under
constexpr float breathUnderLineDb = 25.0f;                   // a breath under the line it leads into
constexpr float roomNoiseDb = -60.0f;                        // pink
constexpr float bedVerseDb = -34.0f, bedChorusDb = -28.0f;   // the band on the Music input
constexpr float bleedUnderChorusDb = 15.0f; // the band in the vocal mic, under the chorus vocal

constexpr double introSeconds = 4.0;   // the band alone before the first line
constexpr double endSeconds = 2.0;     // after the last line
constexpr double heldPartDelay = 0.25; // a held note is "held" from this long after it starts
// A singer ends a note: held 30 ms after its written end, then faded over 70 ms (a sampled voice
// would ring on for a second into the gap).
constexpr double noteHangSeconds = 0.03, noteFadeSeconds = 0.07;
constexpr double vibratoHz = 5.5, vibratoCents = 45.0;   // ±45 cents
constexpr double vibratoDelay = 0.25, vibratoRise = 0.4; // seconds into the note, then to full depth
constexpr float shapeDb = 8.0f;                          // a held note's decay or swell

// The silence between a line and the next (from the end of its last note's fade), 0.5 to 1.5 s,
// and the lengths of held notes, 2 to 4 s, in orders that repeat.
const double gapSeconds[] = { 0.9, 0.6, 1.3, 0.8, 1.5, 0.5, 1.1, 0.7, 1.4, 1.0 };
const double heldSeconds[] = { 2.4, 3.4, 2.0, 3.8, 2.8, 4.0, 2.2, 3.0 };
constexpr double breathFromGapSeconds = 0.9; // gaps this long or longer have a breath

enum class Articulation
{
    legato,
    staccato,
    held
};

struct Step
{
    double beats; // the note's place in the line (a held note lasts its own seconds)
    int degree;   // of the scale, 0 the tonic
    Articulation articulation;
};

// The four kinds of line; a chorus sings them two degrees higher.
const std::vector<Step> lineShapes[] = {
    // Up into a held note.
    { { 1.0, 0, Articulation::legato },
      { 0.5, 1, Articulation::legato },
      { 0.5, 2, Articulation::legato },
      { 1.0, 4, Articulation::legato },
      { 0.0, 2, Articulation::held } },
    // Staccato repeated notes, then a held note.
    { { 0.5, 4, Articulation::staccato },
      { 0.5, 4, Articulation::staccato },
      { 0.5, 3, Articulation::staccato },
      { 0.5, 2, Articulation::staccato },
      { 0.5, 3, Articulation::staccato },
      { 0.5, 4, Articulation::staccato },
      { 1.0, 5, Articulation::legato },
      { 0.0, 4, Articulation::held } },
    // A pickup, a long note and a turn, then a held note.
    { { 0.5, -1, Articulation::legato },
      { 0.5, 0, Articulation::legato },
      { 1.5, 2, Articulation::legato },
      { 0.5, 1, Articulation::legato },
      { 0.0, 0, Articulation::held } },
    // A staccato run down to a short note: nothing held.
    { { 0.5, 0, Articulation::staccato },
      { 0.5, 2, Articulation::staccato },
      { 0.5, 4, Articulation::staccato },
      { 0.5, 5, Articulation::staccato },
      { 0.5, 4, Articulation::staccato },
      { 0.5, 2, Articulation::staccato },
      { 0.5, 1, Articulation::staccato },
      { 1.0, 0, Articulation::legato } },
};

struct Note
{
    double start, end; // seconds
    int pitch, velocity;
    std::optional<Shape> held;
};

struct Line
{
    std::vector<Note> notes;
    bool chorus;
    double start() const { return notes.front().start; }
    double end() const { return notes.back().end + noteHangSeconds + noteFadeSeconds; } // faded out
};

struct Score
{
    std::vector<Line> lines;
    std::vector<std::pair<double, double>> chorusSections; // seconds: where the band plays its chorus
    double length;

    bool inChorus (double seconds) const
    {
        for (auto [from, to] : chorusSections)
            if (seconds >= from && seconds < to)
                return true;
        return false;
    }
};

int pitchOf (const Arrangement& arrangement, int degree)
{
    static const int major[] = { 0, 2, 4, 5, 7, 9, 11 }, minor[] = { 0, 2, 3, 5, 7, 8, 10 };
    const auto& scale = arrangement.minor ? minor : major;
    const auto octave = (degree >= 0 ? degree : degree - 6) / 7; // rounded down
    return arrangement.tonic + 12 * octave + scale[degree - 7 * octave];
}

double frequencyOf (int pitch) { return 440.0 * std::pow (2.0, (pitch - 69) / 12.0); }

// Verse, chorus, verse, chorus, four lines each, after the band's intro.
Score compose (const Arrangement& arrangement, int variant)
{
    const auto beat = 60.0 / arrangement.bpm;
    const int verseOrder[] = { 0, 1, 2, 3 }, chorusOrder[] = { 1, 0, 3, 2 };
    const Shape shapes[] = { Shape::vibrato, Shape::decay, Shape::swell };
    Score score;
    auto time = introSeconds;
    size_t heldCount = 0, gapCount = 0;
    for (int section = 0; section < 4; ++section)
    {
        const auto chorus = section % 2 == 1;
        if (section > 0 && chorus)
            score.chorusSections.push_back ({ time, 0.0 });
        else if (section > 0)
            score.chorusSections.back().second = time;
        for (int l = 0; l < 4; ++l)
        {
            const auto kind = (chorus ? chorusOrder : verseOrder)[(l + variant) % 4];
            Line line { {}, chorus };
            int index = 0;
            for (const auto& step : lineShapes[kind])
            {
                Note note { time, time, pitchOf (arrangement, step.degree + (chorus ? 2 : 0)),
                            (chorus ? 100 : 72) + 6 * (index++ % 3 == 0), std::nullopt };
                if (step.articulation == Articulation::held)
                {
                    note.held = shapes[(heldCount + (size_t) variant) % std::size (shapes)];
                    note.end = time + heldSeconds[heldCount++ % std::size (heldSeconds)];
                    time = note.end;
                }
                else
                {
                    const auto slot = step.beats * beat;
                    note.end =
                        time
                        + (step.articulation == Articulation::staccato ? std::min (0.12, 0.45 * slot) : slot);
                    time += slot;
                }
                line.notes.push_back (note);
            }
            score.lines.push_back (line);
            time = line.end() + gapSeconds[gapCount++ % std::size (gapSeconds)];
        }
    }
    score.length = score.lines.back().end() + endSeconds;
    score.chorusSections.back().second = score.length;
    return score;
}

// 120 bpm in the file, 960 ticks a beat: 1920 ticks a second, whatever the song's tempo (the
// notes are placed in seconds).
double ticks (double seconds) { return std::round (seconds * 1920.0); }

juce::MemoryBlock midiFile (const juce::MidiMessageSequence& track, double lastSeconds)
{
    juce::MidiMessageSequence withTempo;
    withTempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    withTempo.addSequence (track, 0.0);
    // Something at the end, so that fluidsynth renders the last release in full.
    withTempo.addEvent (juce::MidiMessage::controllerEvent (16, 110, 0), ticks (lastSeconds));
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (withTempo);
    juce::MemoryOutputStream out;
    file.writeTo (out, 0);
    return out.getMemoryBlock();
}

// The melody on channel 1, held notes with a vibrato on the pitch wheel (±2 semitones): none for
// 250 ms, then rising to ±45 cents at 5.5 Hz over 400 ms, as a singer settles into a note.
juce::MemoryBlock vocalMidi (const Score& score, const Arrangement& arrangement)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::programChange (1, arrangement.program), 0.0);
    for (auto [controller, value] : { std::pair { 101, 0 }, { 100, 0 }, { 6, 2 }, { 38, 0 } })
        track.addEvent (juce::MidiMessage::controllerEvent (1, controller, value), 0.0);
    for (const auto& line : score.lines)
        for (const auto& note : line.notes)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, note.pitch, (juce::uint8) note.velocity),
                            ticks (note.start));
            if (note.held)
                for (auto t = note.start + vibratoDelay; t < note.end; t += 0.005)
                {
                    const auto since = t - note.start;
                    const auto depth = std::clamp ((since - vibratoDelay) / vibratoRise, 0.0, 1.0);
                    const auto cents =
                        depth * vibratoCents
                        * std::sin (juce::MathConstants<double>::twoPi * vibratoHz * (since - vibratoDelay));
                    track.addEvent (
                        juce::MidiMessage::pitchWheel (
                            1, std::clamp (8192 + (int) std::lround (cents / 200.0 * 8192.0), 0, 16383)),
                        ticks (t));
                }
            track.addEvent (juce::MidiMessage::noteOff (1, note.pitch), ticks (note.end));
            if (note.held)
                track.addEvent (juce::MidiMessage::pitchWheel (1, 8192), ticks (note.end));
        }
    return midiFile (track, score.length);
}

// The band, bar by bar from the start to near the end: a bass, a pad, a piano in the voice's own
// register (the hardest bleed to tell from a voice) and drums on channel 10, all harder in the
// choruses.
juce::MemoryBlock bandMidi (const Score& score, const Arrangement& arrangement)
{
    const auto beat = 60.0 / arrangement.bpm, bar = 4.0 * beat;
    const int majorChords[] = { 0, 4, 5, 3 }, minorChords[] = { 0, 5, 2, 6 };
    constexpr int bass = 2, pad = 3, piano = 4, drums = 10;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::programChange (bass, 33), 0.0); // Electric Bass (finger)
    track.addEvent (juce::MidiMessage::programChange (pad, 89), 0.0);  // Pad 2 (warm)
    track.addEvent (juce::MidiMessage::programChange (piano, 0), 0.0); // Acoustic Grand Piano
    auto play = [&track] (int channel, int pitch, int velocity, double from, double to)
    {
        track.addEvent (
            juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) std::clamp (velocity, 1, 127)),
            ticks (from));
        track.addEvent (juce::MidiMessage::noteOff (channel, pitch), ticks (to));
    };
    auto wasChorus = false;
    int index = 0;
    for (auto start = 0.0; start + bar <= score.length - 0.5 * endSeconds; start += bar, ++index)
    {
        const auto chorus = score.inChorus (start + 0.5 * bar);
        const auto root = (arrangement.minor ? minorChords : majorChords)[index % 4];
        const auto at = [start, beat] (double beats) { return start + beats * beat; };
        const auto loud = chorus ? 25 : 0;
        const auto low = pitchOf (arrangement, root) - 24;
        play (bass, low, 75 + loud, at (0.0), at (1.4));
        play (bass, pitchOf (arrangement, root + 4) - 24, 65 + loud, at (1.5), at (1.95));
        play (bass, low, 70 + loud, at (2.0), at (2.9));
        play (bass, low + 12, 65 + loud, at (3.0), at (3.8));
        for (auto degree : { root, root + 2, root + 4 })
        {
            play (pad, pitchOf (arrangement, degree) - 12, 50 + loud, at (0.0), at (3.95));
            if (chorus)
                for (auto stab : { 0.0, 2.0 })
                    play (piano, pitchOf (arrangement, degree), 80, at (stab), at (stab + 0.9));
        }
        // The piano's right hand: the chord broken into single notes, a pitch the ear (and a
        // period search) hears as clearly as a voice's.
        const int arpeggio[] = { 0, 2, 4, 7, 4, 2, 4, 2 };
        for (int eighth = 0; eighth < 8; ++eighth)
            play (piano, pitchOf (arrangement, root + arpeggio[eighth]), 62 + loud, at (0.5 * eighth),
                  at (0.5 * eighth + 0.45));
        for (int eighth = 0; eighth < 8; ++eighth)
            play (drums, chorus && eighth % 2 == 1 ? 46 : 42, (eighth % 2 == 0 ? 70 : 55) + loud / 2,
                  at (0.5 * eighth), at (0.5 * eighth + 0.2));
        for (auto kick : chorus ? std::vector<double> { 0.0, 2.0, 2.5 } : std::vector<double> { 0.0, 2.0 })
            play (drums, 36, 90 + loud / 2, at (kick), at (kick + 0.2));
        for (auto snare : { 1.0, 3.0 })
            play (drums, 38, 80 + loud / 2, at (snare), at (snare + 0.2));
        if (chorus && ! wasChorus)
            play (drums, 49, 100, at (0.0), at (1.0));
        wasChorus = chorus;
    }
    // A guitar answers the voice: a lick in the intro and in every gap of a second or more, single
    // notes in the voice's register, as loud as the band's loudest.
    constexpr int guitar = 5;
    track.addEvent (juce::MidiMessage::programChange (guitar, 27), 0.0); // Electric Guitar (clean)
    auto lick = [&] (double from, double to, bool chorus)
    {
        const int degrees[] = { 4, 5, 4, 2, 1, 2, 0 };
        const auto step = std::max (0.5 * beat, 0.18);
        size_t n = 0;
        for (auto t = from; t + step <= to && n < std::size (degrees); t += step)
            play (guitar, pitchOf (arrangement, degrees[n++] + 7), chorus ? 115 : 100, t, t + 0.9 * step);
    };
    lick (1.0, introSeconds - 0.6, false);
    for (size_t l = 1; l < score.lines.size(); ++l)
        if (const auto from = score.lines[l - 1].end() + 0.05, to = score.lines[l].start() - 0.15;
            to - from >= 0.8)
            lick (from, to, score.inChorus (from));
    return midiFile (track, score.length);
}

// The MIDI file sung or played by fluidsynth (dry: no reverb, no chorus), mono, `length`
// samples; rendered once into the work folder, by the file's contents.
std::vector<float> synthesise (Sources& sources, const juce::MemoryBlock& midi, size_t length)
{
    if (! soundFont.existsAsFile())
    {
        sources.problems.addIfNotAlreadyThere ("no sound font at " + soundFont.getFullPathName()
                                               + " (apt-get install fluid-soundfont-gm): the sung takes are "
                                                 "left out");
        return {};
    }
    const auto name = "fluid-" + juce::String::toHexString (midi.toBase64Encoding().hashCode64());
    const auto rendered = sources.work.getChildFile (name + ".wav");
    if (! rendered.existsAsFile())
    {
        const auto song = sources.work.getChildFile (name + ".mid");
        const auto partial = sources.work.getChildFile (name + "-partial.wav"); // never taken for done
        juce::String output;
        if (! song.replaceWithData (midi.getData(), midi.getSize())
            || ! run ({ "fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-T", "wav", "-O", "float", "-r",
                        "48000", "-g", "0.5", "-F", partial.getFullPathName(), soundFont.getFullPathName(),
                        song.getFullPathName() },
                      &output)
            || ! partial.moveFileTo (rendered))
        {
            sources.problems.addIfNotAlreadyThere ("fluidsynth could not render " + song.getFullPathName()
                                                   + " (apt-get install fluidsynth): the sung takes are left "
                                                     "out. "
                                                   + output.trim());
            return {};
        }
    }
    auto samples = readMono (rendered);
    if (samples.empty())
        return {};
    samples.resize (length, 0.0f);
    return samples;
}

juce::int64 sampleAt (double seconds) { return (juce::int64) std::lround (seconds * sampleRate); }

// How a singer shapes the sampled voice: each note ends 30 ms after its written end with a 70 ms
// fade (unless the next note has begun), and a held note decays or swells by 8 dB, straight in dB
// from where it is held to its end.
void shapeNotes (std::vector<float>& vocal, const Score& score)
{
    std::vector<float> envelope (vocal.size(), 0.0f);
    for (const auto& line : score.lines)
        for (const auto& note : line.notes)
        {
            const auto from = sampleAt (note.start - 0.005), on = sampleAt (note.start);
            const auto off = sampleAt (note.end + noteHangSeconds),
                       gone = sampleAt (note.end + noteHangSeconds + noteFadeSeconds);
            for (auto i = std::max<juce::int64> (from, 0); i < std::min ((juce::int64) vocal.size(), gone);
                 ++i)
            {
                const auto value = i < on ? (float) (i - from) / (float) (on - from)
                                   : i < off
                                       ? 1.0f
                                       : 0.5f
                                             * (1.0f
                                                + std::cos (juce::MathConstants<float>::pi * (float) (i - off)
                                                            / (float) (gone - off)));
                envelope[(size_t) i] = std::max (envelope[(size_t) i], value);
            }
            if (note.held && *note.held != Shape::vibrato)
            {
                const auto heldFrom = sampleAt (note.start + heldPartDelay), heldTo = sampleAt (note.end);
                for (auto i = on; i < std::min ((juce::int64) vocal.size(), gone); ++i)
                {
                    const auto done =
                        std::clamp ((float) (i - heldFrom) / (float) (heldTo - heldFrom), 0.0f, 1.0f);
                    vocal[(size_t) i] *=
                        gainOf (*note.held == Shape::decay ? -shapeDb * done : -shapeDb * (1.0f - done));
                }
            }
        }
    for (size_t i = 0; i < vocal.size(); ++i)
        vocal[i] *= envelope[i];
}

// Sets each line to its level (verse or chorus).
void levelLines (std::vector<float>& vocal, const Score& score)
{
    for (size_t l = 0; l < score.lines.size(); ++l)
    {
        const auto& line = score.lines[l];
        const auto from = sampleAt (line.start() - 0.005), to = sampleAt (line.end());
        const std::vector<float> sung (vocal.begin() + from, vocal.begin() + to);
        const auto gain = gainOf ((line.chorus ? chorusLineDb : verseLineDb) - speakingLevelDb (sung));
        for (auto i = from; i < to; ++i)
            vocal[(size_t) i] *= gain;
    }
}

// The band on the Music input: its verse (and intro) at one level, its choruses 6 dB up, with
// 50 ms between them.
std::vector<float> musicBed (std::vector<float> band, const Score& score)
{
    double sums[2] = { 0.0, 0.0 };
    size_t counts[2] = { 0, 0 };
    std::vector<float> chorus (band.size());
    for (size_t i = 0; i < band.size(); ++i)
    {
        const auto inChorus = score.inChorus ((double) i / sampleRate);
        chorus[i] = inChorus ? 1.0f : 0.0f;
        sums[inChorus] += (double) band[i] * band[i];
        ++counts[inChorus];
    }
    const float gains[2] = { gainOf (bedVerseDb - decibelsOf (sums[0] / (double) counts[0])),
                             gainOf (bedChorusDb - decibelsOf (sums[1] / (double) counts[1])) };
    // The switch between the two, smoothed (a moving average of 50 ms).
    const auto width = (size_t) (0.05 * sampleRate);
    double running = 0.0;
    for (size_t i = 0; i < band.size(); ++i)
    {
        running += chorus[i] - (i >= width ? chorus[i - width] : 0.0f);
        const auto share = (float) (running / (double) width);
        band[i] *= gains[0] + share * (gains[1] - gains[0]);
    }
    return band;
}

// The band as the vocal mic hears it from a few feet away: 2.5 ms late, its top dulled (a first
// order low-pass at 5 kHz), its chorus 15 dB under the chorus vocal.
std::vector<float> bleedOf (const std::vector<float>& bed, const Score& score)
{
    const auto delay = (size_t) (0.0025 * sampleRate);
    const auto k = (float) std::exp (-juce::MathConstants<double>::twoPi * 5000.0 / sampleRate);
    std::vector<float> bleed (bed.size(), 0.0f);
    float state = 0.0f;
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = delay; i < bed.size(); ++i)
    {
        state = state * k + bed[i - delay] * (1.0f - k);
        bleed[i] = state;
        if (score.inChorus ((double) i / sampleRate))
        {
            sum += (double) state * state;
            ++count;
        }
    }
    const auto gain = gainOf (chorusLineDb - bleedUnderChorusDb - decibelsOf (sum / (double) count));
    for (auto& x : bleed)
        x *= gain;
    return bleed;
}

std::vector<double> frameLevelsDb (const std::vector<float>& samples, juce::int64 from, juce::int64 to)
{
    std::vector<double> levels;
    for (auto start = (from + frameLength - 1) / frameLength * frameLength; start + frameLength <= to;
         start += frameLength)
        levels.push_back (decibelsOf (meanSquare (samples.data() + start, frameLength)));
    return levels;
}

double levelDb (const std::vector<float>& samples, juce::int64 from, juce::int64 to)
{
    return decibelsOf (meanSquare (samples.data() + from, (size_t) (to - from)));
}

// The pitch of a sung note every 10 ms, in cents from its written pitch: the peak of the
// normalised autocorrelation over 21 ms, searched within 150 cents of the written period.
std::vector<double> pitchTrackCents (const std::vector<float>& x, juce::int64 from, juce::int64 to, int pitch)
{
    const auto period = sampleRate / frequencyOf (pitch);
    const auto shortest = (int) std::floor (period * std::pow (2.0, -150.0 / 1200.0)) - 1,
               longest = (int) std::ceil (period * std::pow (2.0, 150.0 / 1200.0)) + 1;
    constexpr int window = 1024, hop = 480;
    std::vector<double> cents;
    for (auto t = from; t + window + longest + 1 < to; t += hop)
    {
        const auto* a = x.data() + t;
        std::vector<double> r ((size_t) (longest - shortest + 3));
        for (int lag = shortest - 1; lag <= longest + 1; ++lag)
        {
            double product = 0.0, energyA = 0.0, energyB = 0.0;
            for (int i = 0; i < window; ++i)
            {
                product += (double) a[i] * a[i + lag];
                energyA += (double) a[i] * a[i];
                energyB += (double) a[i + lag] * a[i + lag];
            }
            r[(size_t) (lag - shortest + 1)] = product / std::sqrt (std::max (energyA * energyB, 1.0e-30));
        }
        size_t best = 1;
        for (size_t i = 1; i + 1 < r.size(); ++i)
            if (r[i] > r[best])
                best = i;
        const auto curvature = r[best - 1] - 2.0 * r[best] + r[best + 1];
        const auto offset = curvature < 0.0 ? 0.5 * (r[best - 1] - r[best + 1]) / curvature : 0.0;
        const auto lag = (double) shortest - 1.0 + (double) best + offset;
        cents.push_back (1200.0 * std::log2 (period / lag));
    }
    return cents;
}

double percentile (std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[(size_t) std::lround (share * (double) (values.size() - 1))];
}

const char* shapeName (Shape shape)
{
    return shape == Shape::vibrato ? "vibrato" : shape == Shape::decay ? "decay" : "swell";
}

// What the takes hold, measured on their parts: written once into the dry take's details.
juce::StringArray describe (const Take& dry, const Score& score, const std::vector<float>& vocal,
                            const std::vector<float>& breaths, const std::vector<float>& noise,
                            const std::vector<float>& bed, const std::vector<float>& bleed)
{
    juce::StringArray details;
    auto dB = [] (double value) { return juce::String (value, 1); };
    std::vector<double> verse, chorus;
    for (size_t l = 0; l < score.lines.size(); ++l)
        (score.lines[l].chorus ? chorus : verse)
            .push_back (speakingLevelDb (
                { vocal.begin() + dry.phrases[l].span.start, vocal.begin() + dry.phrases[l].span.end }));
    auto meanOf = [] (const std::vector<double>& values)
    {
        return std::accumulate (values.begin(), values.end(), 0.0)
               / (double) std::max<size_t> (values.size(), 1);
    };
    double shortestGap = 1.0e9, longestGap = 0.0;
    for (size_t l = 1; l < score.lines.size(); ++l)
    {
        shortestGap = std::min (shortestGap, score.lines[l].start() - score.lines[l - 1].end());
        longestGap = std::max (longestGap, score.lines[l].start() - score.lines[l - 1].end());
    }
    details.add (juce::String (score.lines.size()) + " lines: verse " + dB (meanOf (verse)) + " dBFS, chorus "
                 + dB (meanOf (chorus)) + " (each line's frames within 30 dB of its loudest); gaps "
                 + juce::String (shortestGap, 2) + " to " + juce::String (longestGap, 2) + " s; room noise "
                 + dB (levelDb (noise, 0, (juce::int64) noise.size())) + " dBFS");

    // Held notes: the input's level over the held part (room noise included), its pitch.
    size_t heldIndex = 0;
    for (size_t l = 0; l < score.lines.size(); ++l)
        for (const auto& note : score.lines[l].notes)
            if (note.held)
            {
                const auto& held = dry.song->heldNotes[heldIndex++];
                const auto levels = frameLevelsDb (dry.samples, held.held.start, held.held.end);
                const auto [lowest, highest] = std::minmax_element (levels.begin(), levels.end());
                const auto change =
                    levelDb (dry.samples, held.held.end - sampleAt (0.3), held.held.end)
                    - levelDb (dry.samples, held.held.start, held.held.start + sampleAt (0.3));
                const auto cents = pitchTrackCents (vocal, sampleAt (note.start + vibratoDelay + vibratoRise),
                                                    sampleAt (note.end), note.pitch);
                const auto middle = percentile (cents, 0.5);
                int crossings = 0, side = 0;
                for (auto c : cents)
                    if (const auto now = c > middle + 10.0   ? 1
                                         : c < middle - 10.0 ? -1
                                                             : 0;
                        now != 0 && now != side)
                    {
                        crossings += side != 0;
                        side = now;
                    }
                const auto seconds = (double) cents.size() * 0.01;
                details.add (
                    "  held note at " + juce::String (note.start, 2) + " s ("
                    + juce::String (note.end - note.start, 1) + " s, " + shapeName (*note.held)
                    + (score.lines[l].chorus ? ", chorus" : ", verse") + "): level over its held part "
                    + dB (*lowest) + " to " + dB (*highest) + " dBFS (range " + dB (*highest - *lowest)
                    + "), last 300 ms less first " + dB (change) + " dB; pitch "
                    + juce::String (std::lround (percentile (cents, 0.95) - percentile (cents, 0.05)))
                    + " cents peak to peak (5 to 95 %) at "
                    + juce::String (seconds > 0.0 ? 0.5 * crossings / seconds : 0.0, 1) + " Hz");
            }

    std::vector<double> breathsUnder;
    for (const auto& span : dry.breaths)
    {
        const auto next = std::find_if (dry.phrases.begin(), dry.phrases.end(),
                                        [&] (const Phrase& p) { return p.span.start >= span.end; });
        if (next != dry.phrases.end())
            breathsUnder.push_back (
                levelDb (breaths, span.start, span.end)
                - speakingLevelDb ({ vocal.begin() + next->span.start, vocal.begin() + next->span.end }));
    }
    details.add (juce::String (dry.breaths.size()) + " breaths, " + dB (meanOf (breathsUnder))
                 + " dB under the line that follows (mean; RMS over the breath)");

    double bleedChorus = 0.0, bleedVerse = 0.0, bedChorus = 0.0, bedVerse = 0.0;
    size_t chorusCount = 0, verseCount = 0;
    for (size_t i = 0; i < bleed.size(); ++i)
        if (score.inChorus ((double) i / sampleRate))
        {
            bleedChorus += (double) bleed[i] * bleed[i];
            bedChorus += (double) bed[i] * bed[i];
            ++chorusCount;
        }
        else
        {
            bleedVerse += (double) bleed[i] * bleed[i];
            bedVerse += (double) bed[i] * bed[i];
            ++verseCount;
        }
    const auto introEnd = sampleAt (score.lines.front().start()) - sampleAt (0.6);
    details.add ("the band's bleed in the vocal: " + dB (decibelsOf (bleedChorus / (double) chorusCount))
                 + " dBFS in the choruses ("
                 + dB (decibelsOf (bleedChorus / (double) chorusCount) - meanOf (chorus))
                 + " dB under the chorus lines), " + dB (decibelsOf (bleedVerse / (double) verseCount))
                 + " in the verses (" + dB (decibelsOf (bleedVerse / (double) verseCount) - meanOf (verse))
                 + " under the verse lines), " + dB (levelDb (bleed, sampleAt (0.5), introEnd))
                 + " in the intro; the bed on the Music input: verse "
                 + dB (decibelsOf (bedVerse / (double) verseCount)) + " dBFS, chorus "
                 + dB (decibelsOf (bedChorus / (double) chorusCount)));
    return details;
}
} // namespace

std::vector<Take> buildSungTakes (Sources& sources, int variant)
{
    const auto& arrangement = arrangements[variant];
    const auto score = compose (arrangement, variant);
    const auto length = (size_t) std::ceil (score.length * sampleRate / frameLength) * frameLength;
    auto vocal = synthesise (sources, vocalMidi (score, arrangement), length);
    const auto band = synthesise (sources, bandMidi (score, arrangement), length);
    if (vocal.empty() || band.empty())
        return {};
    shapeNotes (vocal, score);
    levelLines (vocal, score);

    Take dry;
    dry.song.emplace();
    auto& song = *dry.song;
    song.variant = variant;
    std::vector<float> breaths (length, 0.0f);
    juce::int64 quietFrom = sampleAt (0.5);
    for (size_t l = 0; l < score.lines.size(); ++l)
    {
        const auto& line = score.lines[l];
        // A line in whole frames, so that its frames are the take's.
        const auto start = sampleAt (line.start() - 0.005) / frameLength * frameLength;
        const auto end = (sampleAt (line.end()) + frameLength - 1) / frameLength * frameLength;
        Phrase phrase { { start, end }, {}, {}, {} };
        for (auto f = start; f < end; f += frameLength)
            phrase.cleanDb.push_back (decibelsOf (meanSquare (vocal.data() + f, frameLength)));
        phrase.sibilant = phrase.vowel = std::vector<bool> (phrase.cleanDb.size(), false);
        dry.phrases.push_back (std::move (phrase));
        song.chorusLine.push_back (line.chorus);

        // Before the line: a breath in a long enough gap (the intro has one), 25 dB under the line.
        const auto gap = l == 0 ? introSeconds : line.start() - score.lines[l - 1].end();
        auto quietTo = sampleAt (line.start() - 0.1);
        if (gap >= breathFromGapSeconds)
        {
            const auto breathEnd = sampleAt (line.start() - 0.08);
            const auto breathStart = breathEnd - sampleAt (gap >= 1.2 ? 0.45 : 0.35);
            const auto sound = breath ((size_t) (breathEnd - breathStart),
                                       (line.chorus ? chorusLineDb : verseLineDb) - breathUnderLineDb,
                                       (unsigned) breathStart);
            std::copy (sound.begin(), sound.end(), breaths.begin() + breathStart);
            dry.breaths.push_back ({ breathStart, breathEnd });
            quietTo = breathStart - sampleAt (0.1);
        }
        if (l == 0)
            song.intro = { quietFrom, quietTo };
        else if (quietTo - quietFrom >= sampleAt (0.2))
            dry.pauses.push_back ({ quietFrom, quietTo });
        quietFrom = sampleAt (line.end() + 0.1);

        for (const auto& note : line.notes)
            if (note.held)
                song.heldNotes.push_back (
                    { *note.held, { sampleAt (note.start + heldPartDelay), sampleAt (note.end) }, (int) l });
    }
    const auto noise = roomNoise (length, Noise::pink, roomNoiseDb, 100 + (unsigned) variant);
    dry.samples.resize (length);
    for (size_t i = 0; i < length; ++i)
        dry.samples[i] = vocal[i] + breaths[i] + noise[i];

    const auto bed = musicBed (band, score);
    const auto bleed = bleedOf (bed, score);
    song.details = describe (dry, score, vocal, breaths, noise, bed, bleed);

    const auto name = juce::String ("sung: ") + arrangement.voiceName + ", " + keyName (arrangement) + ", "
                      + juce::String (arrangement.bpm, 0) + " bpm";
    dry.name = name + ", dry";
    std::vector<Take> takes { dry };
    using Mix = Song::Mix;
    for (auto mix : { Mix::bleedMusicFollowed, Mix::bleedMusicNotFollowed, Mix::bleedNoMusicInput })
    {
        auto take = dry;
        take.song->mix = mix;
        take.song->details.clear();
        for (size_t i = 0; i < length; ++i)
            take.samples[i] += bleed[i];
        if (mix != Mix::bleedNoMusicInput)
            take.music = bed;
        take.musicFollowPercent = mix == Mix::bleedMusicFollowed ? 100.0f : 0.0f;
        take.name = name
                    + (mix == Mix::bleedMusicFollowed
                           ? ", the band's bleed, the band on the Music input followed 100 %"
                       : mix == Mix::bleedMusicNotFollowed
                           ? ", the band's bleed, the band on the Music input at follow 0 %"
                           : ", the band's bleed, no Music input");
        takes.push_back (std::move (take));
    }
    return takes;
}
} // namespace RideSound
