/*
 * Assembles the speech takes the tool rides and records where everything in them lies. A Builder
 * appends pauses and phrases in call order to one growing buffer. As it goes it notes each
 * phrase's span with its per-frame clean levels and sibilant and vowel classes, each breath, and
 * each quiet stretch of a pause. noise() then mixes room noise over the whole length, so it must
 * come after the last phrase and pause, and finish() hands the take over. Sources::speak and
 * loadRecordedSpeech supply the speech, keeping their converted files in the work folder for later
 * runs.
 */
#include "Takes.h"

#include "Sounds.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <random>

namespace RideSound
{
namespace
{
// Folder of recorded prompts; loadRecordedSpeech reads its WAV files from here.
const juce::File recordedSpeech ("/usr/share/asterisk/sounds/en_US_f_Allison");

// Converts any audio file sox reads to 48 kHz mono, once.
std::vector<float> convert (const juce::File& source, const juce::File& converted)
{
    // A converted file already on disk is read as it is, and sox is not run again. When sox fails
    // nothing comes back, and callers treat that empty vector as missing speech.
    if (! converted.existsAsFile()
        && ! run ({ "sox", source.getFullPathName(), "-r", "48000", "-c", "1", "-b", "24",
                    converted.getFullPathName() }))
        return {};
    return readMono (converted);
}

// Puts a take together phrase by phrase.
class Builder
{
public:
    explicit Builder (juce::String name) { take.name = std::move (name); }

    // Appends silence. Its quiet span leaves out the first 0.15 s and the last 0.1 s, and with a
    // breath it ends 0.1 s before the breath. The span is kept only if it lasts at least 0.3 s.
    // With a 1.8 s pause and a breath, the breath runs from 1.1 to 1.55 s and the quiet span from
    // 0.15 to 1.0 s. A plain 0.5 s pause leaves only 0.25 s, so it records no pause at all.
    void pause (double seconds, std::optional<float> breathDb = std::nullopt)
    {
        const auto start = (juce::int64) samples.size();
        const auto length = (juce::int64) (seconds * sampleRate);
        samples.resize (samples.size() + (size_t) length, 0.0f);
        // The voice's tail and the next onset are not the pause's noise.
        const auto quietStart = start + (juce::int64) (0.15 * sampleRate);
        auto quietEnd = start + length - (juce::int64) (0.1 * sampleRate);
        if (breathDb)
        {
            // The breath lies wholly inside the pause only when the pause lasts at least 0.7 s.
            // steppedSpeech, the caller here that passes a level, asks for breaths only in pauses
            // of 1.2 s or more.
            const auto breathLength = (juce::int64) (0.45 * sampleRate);
            const auto breathEnd = start + length - (juce::int64) (0.25 * sampleRate);
            const auto breathStart = breathEnd - breathLength;
            const auto sound = breath ((size_t) breathLength, *breathDb, (unsigned) breathStart);
            // The breath is copied over the silence rather than mixed in, and its span goes to
            // take.breaths so the figures can find it.
            std::copy (sound.begin(), sound.end(), samples.begin() + breathStart);
            take.breaths.push_back ({ breathStart, breathEnd });
            quietEnd = breathStart - (juce::int64) (0.1 * sampleRate);
        }
        if (quietEnd - quietStart >= (juce::int64) (0.3 * sampleRate))
            take.pauses.push_back ({ quietStart, quietEnd });
    }

    // A phrase at a speaking level (dB).
    void phrase (const std::vector<float>& speech, float levelDb)
    {
        // Whole frames, so that the frames of the phrase are the take's.
        const auto start = (juce::int64) samples.size();
        // Rounds the length up to whole 20 ms frames and leaves the padding silent: 100000 samples
        // become 105 frames, or 100800 samples.
        const auto length = (speech.size() + frameLength - 1) / frameLength * frameLength;
        // The gain moves the phrase's speaking level, as speakingLevelDb measures it, onto
        // levelDb.
        const auto gain = gainOf (levelDb - speakingLevelDb (speech));
        samples.resize (samples.size() + length, 0.0f);
        for (size_t i = 0; i < speech.size(); ++i)
            samples[(size_t) start + i] = speech[i] * gain;

        Phrase p { { start, start + (juce::int64) length }, {}, {}, {} };
        // Tracks the loudest frame of this phrase; both classes below are judged against it.
        auto loudest = -200.0f;
        std::vector<float> highShare;
        for (size_t f = 0; f < length / frameLength; ++f)
        {
            const auto* x = samples.data() + start + (juce::int64) (f * frameLength);
            const auto energy = meanSquare (x, frameLength);
            // Mean square of the first difference over the frame's mean square. A pure tone gives
            // (2 sin(π f / 48000))²: about 0.004 at 500 Hz, 0.27 at 4 kHz and 2 at 12 kHz.
            double difference = 0.0;
            for (int i = 1; i < frameLength; ++i)
                difference += (double) (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
            p.cleanDb.push_back (decibelsOf (energy));
            // A silent frame, such as the padding, gets a share of 0, so it can never count as
            // sibilant.
            highShare.push_back (energy > 0.0 ? (float) (difference / (frameLength - 1) / energy) : 0.0f);
            loudest = std::max (loudest, p.cleanDb.back());
        }
        // Sibilants: most of their energy high up (the first difference keeps a quarter of it at
        // 4 kHz, more above); vowels: nearly all of it low, and loud.
        for (size_t f = 0; f < p.cleanDb.size(); ++f)
        {
            // The two share thresholds exclude each other, so no frame is both. The vowel limit of
            // 0.03 matches a tone near 1.3 kHz. A vowel frame must also lie within 10 dB of the
            // loudest frame, a sibilant within 35 dB.
            p.sibilant.push_back (p.cleanDb[f] > loudest - 35.0f && highShare[f] > 0.3f);
            p.vowel.push_back (p.cleanDb[f] > loudest - 10.0f && highShare[f] < 0.03f);
        }
        take.phrases.push_back (std::move (p));
    }

    // Noise covers only the samples present at the call; anything appended afterwards stays
    // noiseless.
    void noise (Noise kind, float levelDb, unsigned seed)
    {
        const auto sound = roomNoise (samples.size(), kind, levelDb, seed);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] += sound[i];
    }

    // Moves the buffer and the take out and leaves the builder empty, so call it once, last.
    Take finish()
    {
        take.samples = std::move (samples);
        return std::move (take);
    }

    // Lets overASong keep adding phrases until the take is long enough.
    juce::int64 length() const { return (juce::int64) samples.size(); }

private:
    Take take;
    std::vector<float> samples;
};

// Pauses between phrases, 0.6 to 2.5 s, in an order that repeats.
double pauseSeconds (size_t index)
{
    // The pattern's mean is 1.32 s. Five of its ten values (1.8, 2.5, 1.3, 2.1, 1.5) reach the 1.2
    // s that steppedSpeech needs for a breath.
    static const double pattern[] = { 0.7, 1.8, 0.9, 2.5, 1.3, 0.6, 2.1, 1.0, 1.5, 0.8 };
    return pattern[index % std::size (pattern)];
}

// ±10 dB steps between phrases around -28 dBFS: a spread of 6.7 dB.
const float steppedLevels[] = {
    -28, -18, -28, -38, -28, -20, -30, -40, -30, -20, -26, -36, -26, -18, -28, -38
};

// One opening second, then the 16 levels in order. Each level goes on the next phrase from
// `first`, wrapping round the list, and is followed by a pause, so the take holds 16 phrases
// whatever the list's size. Noise is mixed last with a seed taken from `first`, which gives the
// two stepped takes different noise.
Take steppedSpeech (const juce::String& name, const std::vector<std::vector<float>>& phrases, size_t first,
                    Noise noise, float noiseDb, bool breaths)
{
    Builder builder (name);
    builder.pause (1.0);
    for (size_t i = 0; i < std::size (steppedLevels); ++i)
    {
        const auto level = steppedLevels[i];
        builder.phrase (phrases[(first + i) % phrases.size()], level);
        const auto pause = pauseSeconds (i);
        // Breaths 18 dB under the phrase they lead into, in the longer pauses.
        const auto next = steppedLevels[(i + 1) % std::size (steppedLevels)];
        // The pause after the second phrase, for example, lasts 1.8 s and leads into -38 dBFS, so
        // its breath sits at -56 dBFS. Eight of the 16 pauses hold a breath.
        builder.pause (pause, breaths && pause >= 1.2 ? std::optional<float> (next - 18.0f) : std::nullopt);
    }
    builder.noise (noise, noiseDb, (unsigned) first + 7);
    return builder.finish();
}

// Each phrase sits at levelDb shifted by -wobbleDb, +wobbleDb and 0 in turn: at -27 with 2 dB the
// levels run -29, -25, -27, -29 and so on. Pauses start three steps into the pattern and never
// hold breaths.
Take levelSpeech (const juce::String& name, const std::vector<std::vector<float>>& phrases, size_t first,
                  size_t count, float levelDb, float wobbleDb, Noise noise, float noiseDb)
{
    Builder builder (name);
    builder.pause (1.0);
    for (size_t i = 0; i < count; ++i)
    {
        builder.phrase (phrases[(first + i) % phrases.size()], levelDb
                                                                   + (i % 3 == 0   ? -wobbleDb
                                                                      : i % 3 == 1 ? wobbleDb
                                                                                   : 0.0f));
        builder.pause (pauseSeconds (i + 3));
    }
    builder.noise (noise, noiseDb, (unsigned) first + 11);
    return builder.finish();
}

Take sibilantPhrases (Sources& sources)
{
    const char* const lines[] = { "She sells sea shells by the sea shore.",
                                  "Six slippery snails slid slowly seaward.",
                                  "Sally sews sixty silk sheets for her sister.",
                                  "Fresh fish sizzles softly in the pan.",
                                  "Sam's shop stocks short spotted socks.",
                                  "Cease and desist, says the sheriff's assistant.",
                                  "Swiss wristwatches sit in the shop's showcase.",
                                  "Seven silver swans swam silently seaward.",
                                  "Students study stars and sciences.",
                                  "Fifty fresh fish fillets, sliced and salted." };
    Builder builder ("sibilant phrases, pink noise -65");
    builder.pause (1.0);
    size_t i = 0;
    for (const auto* line : lines)
    {
        // Lines alternate between two espeak-ng voices, and the levels cycle through -29, -23 and
        // -26 dBFS.
        const auto speech = sources.speak (line, i % 2 == 0 ? "en-us" : "en-us+f3");
        // One line that espeak-ng cannot speak drops the whole take; buildTakes leaves out the
        // empty Take returned here.
        if (speech.empty())
            return {};
        builder.phrase (speech, -26.0f + (i % 3 == 0 ? -3.0f : i % 3 == 1 ? 3.0f : 0.0f));
        builder.pause (pauseSeconds (i++));
    }
    builder.noise (Noise::pink, -65.0f, 5);
    return builder.finish();
}

// From a whisper to a shout and back: whispered speech (no voice at all) at -48 dBFS, then
// spoken phrases at -40, -32, -24 and -16.
Take whisperToShout (Sources& sources)
{
    const struct
    {
        const char* text;
        const char* voice;
        float levelDb;
    } lines[] = {
        { "I am whispering so that nobody wakes up.", "en+whisper", -48.0f },
        { "Can you still hear every word I say?", "en+whisper", -48.0f },
        { "Now I speak softly, just above a murmur.", "en-us", -40.0f },
        { "This is my ordinary speaking voice.", "en-us", -32.0f },
        { "And now I am getting rather excited about it.", "en-us", -24.0f },
        { "Stop right there and listen to me!", "en-us+m3", -16.0f },
        { "I will not say it again, do you hear?", "en-us+m3", -16.0f },
        { "All right, I am calming down a little.", "en-us", -24.0f },
        { "Back to my ordinary voice again.", "en-us", -32.0f },
        { "Softly now, the story is nearly over.", "en-us", -40.0f },
        { "And we end as we began, in a whisper.", "en+whisper", -48.0f },
        { "Good night, sleep well.", "en+whisper", -48.0f },
    };
    Builder builder ("whisper to shout, pink noise -65");
    builder.pause (1.0);
    size_t i = 0;
    for (const auto& line : lines)
    {
        const auto speech = sources.speak (line.text, line.voice);
        if (speech.empty())
            return {};
        builder.phrase (speech, line.levelDb);
        // Pauses start five steps into the pattern.
        builder.pause (pauseSeconds (i++ + 5));
    }
    builder.noise (Noise::pink, -65.0f, 9);
    return builder.finish();
}

// A song-like bed: a chord, a kick on every beat and a hi-hat between, at 120 bpm; the verse at
// -36 dBFS, the chorus 6 dB louder. The vocal sings at one level over it.
Take overASong (const std::vector<std::vector<float>>& phrases)
{
    Builder builder ("vocal over a song, chorus +6 dB");
    builder.pause (1.0);
    // The length is checked before each phrase, so the take ends at 32 s or more, with a 0.5 s
    // pause after the last phrase. Those pauses are too short to record quiet spans.
    for (size_t i = 0; builder.length() < (juce::int64) (32.0 * sampleRate); ++i)
    {
        builder.phrase (phrases[(40 + i) % phrases.size()], -28.0f);
        builder.pause (0.5);
    }
    // The bed is not mixed into samples; it goes to take.music, the separate Music input.
    builder.noise (Noise::pink, -70.0f, 3);
    auto take = builder.finish();

    // A fixed seed gives the same hi-hat noise on every run.
    std::mt19937 random (17);
    std::normal_distribution<float> white (0.0f, 1.0f);
    const auto length = take.samples.size();
    // The verse is the first half and the chorus the second, whatever the phrases' positions.
    take.chorusStart = (juce::int64) length / 2;
    take.music.resize (length);
    const double chord[] = { 110.0, 138.6, 164.8, 220.0, 329.6 };
    // 24000 samples, or 0.5 s, per beat: 120 beats a minute.
    const auto beat = (size_t) (0.5 * sampleRate);
    for (size_t i = 0; i < length; ++i)
    {
        const auto t = (double) i / sampleRate;
        double x = 0.0;
        for (auto f : chord)
            x += 0.2 * std::sin (juce::MathConstants<double>::twoPi * f * t);
        const auto sinceBeat = (double) (i % beat) / sampleRate;
        // The kick is a 55 Hz sine restarted at each beat, decaying with a 40 ms time constant.
        x += 0.8 * std::exp (-sinceBeat * 25.0)
             * std::sin (juce::MathConstants<double>::twoPi * 55.0 * sinceBeat);
        // The half-beat shift puts the hi-hat's short noise burst (time constant about 17 ms)
        // midway between kicks.
        const auto sinceHat = (double) ((i + beat / 2) % beat) / sampleRate;
        x += 0.15 * std::exp (-sinceHat * 60.0) * white (random);
        take.music[i] = (float) x;
    }
    for (auto [from, to, levelDb] : { std::tuple { (size_t) 0, (size_t) take.chorusStart, -36.0f },
                                      std::tuple { (size_t) take.chorusStart, length, -30.0f } })
    {
        // Each half is scaled by its own RMS to its target, so in RMS the chorus lies 6 dB over
        // the verse whatever the mix of chord, kick and hat.
        const auto scale =
            gainOf (levelDb) / std::sqrt ((float) meanSquare (take.music.data() + from, to - from));
        for (auto i = from; i < to; ++i)
            take.music[i] *= scale;
    }
    return take;
}

// Twelve seconds of pink noise with no phrases. noiseDb marks the take as noise alone for the
// figures, and the negated level serves as the seed.
Take noiseAlone (float levelDb)
{
    Take take;
    take.name = "pink noise alone, " + juce::String ((int) levelDb) + " dBFS";
    take.samples = roomNoise ((size_t) (12.0 * sampleRate), Noise::pink, levelDb, (unsigned) -levelDb);
    take.noiseDb = levelDb;
    return take;
}
} // namespace

// The cache name is the hex form of a 64-bit hash of text and voice. A new text or voice gives a
// new file, while a repeated pair reuses the one on disk. espeak-ng speaks at 150 words a minute,
// and the problem is noted only once however many lines fail.
std::vector<float> Sources::speak (const juce::String& text, const juce::String& voice)
{
    const auto name = juce::String::toHexString ((text + voice).hashCode64());
    const auto spoken = work.getChildFile ("espeak-" + name + ".wav");
    if (! spoken.existsAsFile()
        && ! run ({ "espeak-ng", "-v", voice, "-s", "150", "-w", spoken.getFullPathName(), text }))
    {
        problems.addIfNotAlreadyThere (
            "espeak-ng could not speak (apt-get install espeak-ng): its takes are left out");
        return {};
    }
    return convert (spoken, work.getChildFile ("espeak-" + name + "-48k.wav"));
}

void loadRecordedSpeech (Sources& sources, int count)
{
    // Sorted so the same prompts are picked, in the same order, on every run.
    auto files = recordedSpeech.findChildFiles (juce::File::findFiles, false, "*.wav");
    std::sort (files.begin(), files.end());
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& file : files)
    {
        if ((int) sources.recordedPhrases.size() >= count)
            break;
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            continue;
        // Length is measured at the file's own rate, before conversion. Prompts outside 1.5 to 4.5
        // s are skipped and do not count towards `count`.
        const auto seconds = (double) reader->lengthInSamples / reader->sampleRate;
        if (seconds < 1.5 || seconds > 4.5)
            continue;
        auto speech = convert (
            file, sources.work.getChildFile ("prompt-" + file.getFileNameWithoutExtension() + ".wav"));
        if (! speech.empty())
            sources.recordedPhrases.push_back (std::move (speech));
    }
    // With no recorded speech, buildTakes leaves out all six recorded-speech takes.
    if (sources.recordedPhrases.empty())
        sources.problems.add ("no recorded speech in " + recordedSpeech.getFullPathName()
                              + " (apt-get install asterisk-core-sounds-en-wav; sox converts it)");
}

// With recorded speech, six takes come first, starting at phrases 0, 16, 28, 4, 20 and 40, each
// wrapping round the list. Then come the two espeak-ng takes if they could be spoken, and always
// the three noise takes. main's tables pick takes by substrings of their names, such as "steps",
// "steady", "quiet take", "take at -30", "breaths", "sibilant", "whisper", "song" and "noise
// alone", so renaming a take can drop it from a row.
std::vector<Take> buildTakes (Sources& sources)
{
    std::vector<Take> takes;
    const auto& recorded = sources.recordedPhrases;
    if (! recorded.empty())
    {
        takes.push_back (
            steppedSpeech ("±10 dB steps, pink noise -60, breaths", recorded, 0, Noise::pink, -60.0f, true));
        takes.push_back (levelSpeech ("steady speech, pink noise -50", recorded, 16, 12, -27.0f, 2.0f,
                                      Noise::pink, -50.0f));
        takes.push_back (steppedSpeech ("±10 dB steps, brown noise -50, breaths", recorded, 28, Noise::brown,
                                        -50.0f, true));
        takes.push_back (levelSpeech ("quiet take at -40, pink noise -65", recorded, 4, 12, -40.0f, 4.0f,
                                      Noise::pink, -65.0f));
        takes.push_back (
            levelSpeech ("take at -30, pink noise -65", recorded, 20, 12, -30.0f, 4.0f, Noise::pink, -65.0f));
        takes.push_back (overASong (recorded));
    }
    for (auto build : { sibilantPhrases, whisperToShout })
        if (auto take = build (sources); ! take.samples.empty())
            takes.push_back (std::move (take));
    for (auto level : { -65.0f, -55.0f, -45.0f })
        takes.push_back (noiseAlone (level));
    return takes;
}
} // namespace RideSound
