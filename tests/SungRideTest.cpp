// The Phrase ride on singing, through the processor: a held note's vibrato, decay or swell is the
// singer's and the ride leaves it alone; with a look-ahead a louder line starts at its own gain
// and the gap before it stays still; a band that leaks into the vocal microphone is not taken for
// voice when the band plays on the Music input.
#include "support/BlockFeeder.h"
#include "support/RoomNoise.h"
#include "support/SungNotes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

size_t samplesIn (double seconds) { return (size_t) (seconds * rate); }

void addInto (std::vector<float>& signal, const std::vector<float>& other, size_t at = 0)
{
    for (size_t i = 0; i < other.size() && at + i < signal.size(); ++i)
        signal[at + i] += other[i];
}

void append (std::vector<float>& signal, const std::vector<float>& part)
{
    signal.insert (signal.end(), part.begin(), part.end());
}

// A processor riding in the Phrase style at the defaults (target -31, zone 4), push 0, hearing
// `lookAheadSeconds` ahead; the music bus on when asked for.
void rideSung (TaviroAudioProcessor& processor, float lookAheadSeconds, bool withMusic = false)
{
    if (withMusic)
    {
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }
    setParameter (processor, Parameters::push.id, 0.0f);
    setParameter (processor, Parameters::rideStyle::id, (float) Parameters::RideStyle::phrase);
    setParameter (processor, Parameters::rideLookAhead.id, lookAheadSeconds);
    processor.prepareToPlay (rate, blockSize);
}

// The ride's gain (dB) at the end of every block, from the audio the gain applies to: with a
// look-ahead, the block that came out ends that much earlier in the input.
struct GainTrace
{
    std::vector<double> ends; // seconds of input
    std::vector<float> gainsDb;

    std::pair<float, float> range (double from, double to) const
    {
        auto lowest = 1000.0f, highest = -1000.0f;
        for (size_t b = 0; b < ends.size(); ++b)
            if (ends[b] >= from && ends[b] < to)
            {
                lowest = std::min (lowest, gainsDb[b]);
                highest = std::max (highest, gainsDb[b]);
            }
        return { lowest, highest };
    }

    float at (double seconds) const
    {
        size_t b = 0;
        while (b + 1 < ends.size() && ends[b] < seconds)
            ++b;
        return gainsDb[b];
    }
};

// Rides the voice (and the music, if any, on the Music input) block by block, as a host does.
GainTrace ride (TaviroAudioProcessor& processor, const std::vector<float>& voice,
                const std::vector<float>* music = nullptr)
{
    GainTrace trace;
    const auto latency = (double) processor.getRider().lookAheadSamples();
    juce::AudioBuffer<float> buffer (music != nullptr ? 4 : 2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < voice.size(); start += blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, voice.size() - start);
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto& source = channel < 2 ? voice : *music;
            buffer.copyFrom (channel, 0, source.data() + start, n);
        }
        processor.processBlock (buffer, midi);
        trace.ends.push_back (((double) (start + (size_t) n) - latency) / rate);
        trace.gainsDb.push_back ((float) Levels::rideDbFromGain (processor.getRider().gain()));
    }
    return trace;
}

// A line of short notes around a level, as a verse sings them.
std::vector<float> shortNotes (SungNotes& singer, float levelDb, int count, double hertz = 220.0)
{
    std::vector<SungNotes::Note> notes;
    for (int i = 0; i < count; ++i)
        notes.push_back ({ 0.3, hertz * (i % 3 == 0 ? 1.0 : i % 3 == 1 ? 1.125 : 1.25),
                           levelDb + (i % 2 == 0 ? 0.0f : -2.0f) });
    return singer.line (notes);
}
} // namespace

// Inside a sung phrase the ride has settled into, a held note's vibrato, decay or swell moves the
// gain by less than 1 dB, with or without a look-ahead; and the notes after it start from the
// gain the phrase had before it, not from where its end drifted.
TEST (SungRide, AHeldNoteIsTheSingers)
{
    using Shape = SungNotes::Shape;
    const struct
    {
        const char* name;
        SungNotes::Note held;
    } cases[] = {
        { "vibrato", { 3.0, 247.0, -34.0f, Shape::steady, 0.0f, 45.0f } },
        { "a decay of 8 dB", { 3.0, 247.0, -34.0f, Shape::decay, 8.0f, 45.0f } },
        { "a swell of 8 dB", { 3.0, 247.0, -34.0f, Shape::swell, 8.0f, 45.0f } },
    };
    for (const auto lookAhead : { 0.0f, 0.5f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", look-ahead " << lookAhead << " s");
            SungNotes singer (rate);
            auto voice = shortNotes (singer, -34.0f, 14);
            const auto heldAt = (double) voice.size() / rate;
            singer.sing (c.held, voice);
            const auto heldEnd = (double) voice.size() / rate;
            append (voice, std::vector<float> (samplesIn (0.1)));
            append (voice, shortNotes (singer, -34.0f, 6));
            append (voice, std::vector<float> (samplesIn (1.0)));
            addInto (voice, pinkNoise (voice.size(), -65.0f, 3));

            TaviroAudioProcessor processor;
            rideSung (processor, lookAhead);
            const auto trace = ride (processor, voice);

            const auto [lowest, highest] = trace.range (heldAt + 0.3, heldEnd - 0.1);
            EXPECT_LT (highest - lowest, 1.0f) << "inside the held note";
            const auto before = trace.at (heldAt - 0.05);
            const auto [afterLowest, afterHighest] = trace.range (heldEnd + 0.1, heldEnd + 0.5);
            EXPECT_NEAR (afterLowest, before, 1.0f) << "the notes after it";
            EXPECT_NEAR (afterHighest, before, 1.0f) << "the notes after it";
        }
}

// A line 10 dB louder than the one before, after a gap with a breath leading into it: with a
// half-second look-ahead its first notes come out within 2 dB of the gain it settles at, and
// the gap before it (room noise, up to the breath) is not moved; without one it cannot be known
// in time, and the line's start comes out hot.
TEST (SungRide, ALouderLineStartsAtItsOwnGainWithALookAhead)
{
    SungNotes singer (rate);
    auto voice = shortNotes (singer, -42.0f, 14);
    const auto gapAt = (double) voice.size() / rate;
    append (voice, std::vector<float> (samplesIn (1.2)));
    const auto lineAt = (double) voice.size() / rate;
    append (voice, shortNotes (singer, -32.0f, 14, 262.0));
    append (voice, std::vector<float> (samplesIn (0.5)));
    addInto (voice, pinkNoise (voice.size(), -65.0f, 7));
    const auto breathAt = lineAt - 0.5;
    addInto (voice, breathNoise (-57.0f), samplesIn (breathAt));

    struct Result
    {
        float startDb, settledDb, gapMoveDb;
    };
    auto rideWith = [&] (float lookAhead)
    {
        TaviroAudioProcessor processor;
        rideSung (processor, lookAhead);
        const auto trace = ride (processor, voice);
        const auto [lowest, highest] = trace.range (lineAt + 0.02, lineAt + 0.12);
        const auto [gapLowest, gapHighest] = trace.range (gapAt + 0.2, breathAt - 0.1);
        return Result { highest, trace.at (lineAt + 3.5), gapHighest - gapLowest };
    };

    const auto ahead = rideWith (0.5f);
    EXPECT_NEAR (ahead.startDb, ahead.settledDb, 2.0f);
    EXPECT_LT (ahead.gapMoveDb, 0.5f);
    EXPECT_NEAR (ahead.settledDb, -31.0f - (-32.0f), 2.0f) << "the line settles in the zone";

    const auto live = rideWith (0.0f);
    EXPECT_GT (live.startDb - live.settledDb, 4.0f) << "without hearing ahead, the start is the last line's gain";
    EXPECT_LT (live.gapMoveDb, 0.5f);
}

// A band that leaks into the vocal microphone 15 dB under the voice: in the gaps between lines,
// and in a band-only intro, the ride holds (within 1 dB) when the band plays on the Music input,
// at any Music Follow; without the Music input it cannot tell the band from a voice.
TEST (SungRide, TheBandsBleedIsNotVoiceWhenTheBandIsOnTheMusicInput)
{
    // The band: a melody of an instrument as periodic as a voice (what a bass or a lead plays),
    // a note every half second, and a noise burst on every beat, on the Music input.
    const auto length = samplesIn (24.0);
    SungNotes instrument (rate);
    std::vector<float> band;
    const double melody[] = { 196.0, 220.0, 247.0, 220.0, 165.0, 175.0 };
    for (size_t note = 0; band.size() < length; ++note)
        instrument.sing ({ 0.5, melody[note % std::size (melody)], -24.0f }, band);
    band.resize (length);
    std::uint32_t state = 11;
    for (size_t i = 0; i < length; ++i)
    {
        const auto sinceBeat = (double) (i % samplesIn (0.5)) / rate;
        state = state * 1664525u + 1013904223u;
        band[i] += (float) (0.03 * ((double) (state >> 8) / 8388608.0 - 1.0) * std::exp (-sinceBeat * 30.0));
    }

    // The vocal track: a 4 s band-only intro, then lines of -30 with gaps of 1.5 s, the band
    // leaking in 15 dB under the lines.
    SungNotes singer (rate);
    std::vector<float> voice (samplesIn (4.0));
    std::vector<std::pair<double, double>> gaps { { 0.5, 3.9 } };
    while ((double) voice.size() / rate < 20.0)
    {
        append (voice, shortNotes (singer, -30.0f, 8));
        const auto gapAt = (double) voice.size() / rate;
        append (voice, std::vector<float> (samplesIn (1.5)));
        gaps.push_back ({ gapAt + 0.2, gapAt + 1.4 });
    }
    voice.resize (length);
    double bandSum = 0.0;
    for (auto x : band)
        bandSum += (double) x * x;
    const auto bandDb = 10.0 * std::log10 (bandSum / (double) length);
    const auto leak = (float) std::pow (10.0, (-45.0 - bandDb) / 20.0);
    for (size_t i = 0; i < length; ++i)
        voice[i] += band[i] * leak;
    addInto (voice, pinkNoise (length, -70.0f, 5));

    auto worstGapMove = [&] (const GainTrace& trace)
    {
        auto worst = 0.0f;
        for (const auto& [from, to] : gaps)
        {
            const auto [lowest, highest] = trace.range (from, to);
            worst = std::max (worst, highest - lowest);
        }
        return worst;
    };

    for (const auto follow : { 0.0f, 100.0f })
    {
        SCOPED_TRACE (testing::Message() << "Music Follow " << follow << " %");
        TaviroAudioProcessor processor;
        setParameter (processor, Parameters::musicFollow.id, follow);
        rideSung (processor, 0.0f, true);
        EXPECT_LT (worstGapMove (ride (processor, voice, &band)), 1.0f);
    }

    TaviroAudioProcessor withoutMusic;
    rideSung (withoutMusic, 0.0f);
    EXPECT_GT (worstGapMove (ride (withoutMusic, voice)), 1.0f) << "the bleed is taken for voice";
}
