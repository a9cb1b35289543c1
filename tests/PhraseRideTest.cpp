// The Phrase ride through the processor: it leaves room noise and breaths where they are, holds
// through pauses, settles a voice into the zone without moving within words, keeps to Range and
// Floor, and sounds the same whatever blocks the host sends.
#include "dsp/PhraseRide.h"
#include "support/BlockFeeder.h"
#include "support/RoomNoise.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

size_t samplesIn (double seconds) { return (size_t) (seconds * rate); }

struct PhraseSettings
{
    float floorDb = Parameters::rideFloor.defaultValue;
    float rangeDb = Parameters::rideRange.defaultValue;
};

// A processor riding in the Phrase style, push 0 dB, at the default target (-31) and zone (4 dB).
void ridePhrases (TaviroAudioProcessor& processor, int blockSize, PhraseSettings settings = {})
{
    setParameter (processor, Parameters::push.id, 0.0f);
    setParameter (processor, Parameters::rideStyle::id, (float) Parameters::RideStyle::phrase);
    setParameter (processor, Parameters::rideFloor.id, settings.floorDb);
    setParameter (processor, Parameters::rideRange.id, settings.rangeDb);
    processor.prepareToPlay (rate, blockSize);
}

// A voice holding one level, seconds long.
std::vector<float> steadyVoice (double seconds, float levelDb, std::uint32_t seed = 3)
{
    return SpeechLikeSignal (rate, seed, levelDb, 0.0f).take (samplesIn (seconds));
}

// The level of a voice while it speaks: of the 20 ms frames within 15 dB of the loudest.
double speakingLevelDb (const std::vector<float>& x, size_t from, size_t to)
{
    constexpr size_t frame = 960;
    std::vector<double> frames;
    for (auto start = from; start + frame <= to; start += frame)
    {
        double sum = 0.0;
        for (auto i = start; i < start + frame; ++i)
            sum += (double) x[i] * x[i];
        frames.push_back (sum / frame);
    }
    const auto loudest = *std::max_element (frames.begin(), frames.end());
    double sum = 0.0;
    int count = 0;
    for (auto f : frames)
        if (f > loudest * 0.0316)
        {
            sum += f;
            ++count;
        }
    return 10.0 * std::log10 (sum / count);
}

double levelDb (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (std::max (sum / (double) (to - from), 1.0e-20));
}

std::vector<float> joined (std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> all;
    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());
    return all;
}

void addInto (std::vector<float>& signal, const std::vector<float>& other, size_t at = 0)
{
    for (size_t i = 0; i < other.size() && at + i < signal.size(); ++i)
        signal[at + i] += other[i];
}

// The ride's gain (dB) at the end of every block, and whether it held there.
struct RideTrace
{
    std::vector<size_t> blockEnds;
    std::vector<float> gainsDb;
    std::vector<bool> holding;

    // The largest and smallest gain among blocks ending within [from, to).
    std::pair<float, float> gainRange (size_t from, size_t to) const
    {
        auto lowest = 1000.0f, highest = -1000.0f;
        for (size_t b = 0; b < blockEnds.size(); ++b)
            if (blockEnds[b] >= from && blockEnds[b] < to)
            {
                lowest = std::min (lowest, gainsDb[b]);
                highest = std::max (highest, gainsDb[b]);
            }
        return { lowest, highest };
    }
};

StereoSignal ride (TaviroAudioProcessor& processor, const std::vector<float>& mono, int blockSize,
                   RideTrace* trace = nullptr)
{
    return feedBlocks (through (processor), StereoSignal::dual (mono), blockSize,
                       [&] (size_t start, int n)
                       {
                           if (trace == nullptr)
                               return;
                           trace->blockEnds.push_back (start + (size_t) n);
                           trace->gainsDb.push_back (
                               (float) Levels::rideDbFromGain (processor.getRider().gain()));
                           trace->holding.push_back (processor.getRider().results().holding);
                       });
}
} // namespace

// Room noise alone is no voice: nothing is lifted or cut, at any level the noise of a room has.
TEST (PhraseRide, RoomNoiseAloneComesOutAtItsLevel)
{
    for (const auto noiseDb : { -65.0f, -55.0f, -45.0f, -40.0f })
    {
        SCOPED_TRACE (testing::Message() << "pink noise at " << noiseDb << " dBFS");
        TaviroAudioProcessor processor;
        ridePhrases (processor, 512);
        const auto noise = pinkNoise (samplesIn (10.0), noiseDb, 5);
        RideTrace trace;
        const auto out = ride (processor, noise, 512, &trace);
        const auto [lowest, highest] = trace.gainRange (0, noise.size());
        EXPECT_EQ (lowest, 0.0f);
        EXPECT_EQ (highest, 0.0f);
        EXPECT_NEAR (levelDb (out.left, samplesIn (4.0), noise.size()),
                     levelDb (noise, samplesIn (4.0), noise.size()), 1.0);
    }
}

// Between two phrases the gain stays where the first left it, whatever the pause holds: room
// noise, a breath, or digital silence; the ride says it is holding.
TEST (PhraseRide, HoldsThroughAPause)
{
    const struct
    {
        const char* name;
        std::vector<float> pause;
    } cases[] = {
        { "room noise", pinkNoise (samplesIn (2.0), -60.0f, 9) },
        { "a breath in room noise",
          []
          {
              auto pause = pinkNoise (samplesIn (2.0), -60.0f, 9);
              addInto (pause, breathNoise (-42.0f), samplesIn (1.2));
              return pause;
          }() },
        { "silence", std::vector<float> (samplesIn (2.0), 0.0f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TaviroAudioProcessor processor;
        ridePhrases (processor, 256);
        // A voice 12 dB under the target, so the ride holds a boost through the pause.
        const auto input = joined ({ steadyVoice (3.0, -43.0f), c.pause, steadyVoice (2.0, -43.0f, 4) });
        RideTrace trace;
        ride (processor, input, 256, &trace);

        // From 0.1 s into the pause (the last syllable's frames) to its end.
        const auto pauseStart = samplesIn (3.1), pauseEnd = samplesIn (5.0);
        const auto [lowest, highest] = trace.gainRange (pauseStart, pauseEnd);
        EXPECT_GT (lowest, 6.0f) << "the boost of the phrase before";
        EXPECT_LT (highest - lowest, 0.01f);
        for (size_t b = 0; b < trace.blockEnds.size(); ++b)
        {
            if (trace.blockEnds[b] >= pauseStart && trace.blockEnds[b] < pauseEnd)
            {
                ASSERT_TRUE (trace.holding[b]) << "at " << (double) trace.blockEnds[b] / rate << " s";
            }
        }
    }
}

// A breath in a pause, 16 dB under the voice, keeps its distance: it is not brought up towards it.
TEST (PhraseRide, ABreathIsNotLifted)
{
    TaviroAudioProcessor processor;
    ridePhrases (processor, 512);
    auto input = joined ({ steadyVoice (3.0, -40.0f), std::vector<float> (samplesIn (1.5), 0.0f),
                           steadyVoice (2.0, -40.0f, 4) });
    addInto (input, pinkNoise (input.size(), -62.0f, 3));
    const auto breathAt = samplesIn (3.8);
    addInto (input, breathNoise (-56.0f), breathAt);
    const auto out = ride (processor, input, 512);

    const auto latency = (size_t) processor.getLatencySamples();
    const auto breathEnd = breathAt + samplesIn (0.45);
    const auto voiceIn = levelDb (input, samplesIn (2.5), samplesIn (3.0));
    const auto voiceOut = levelDb (out.left, samplesIn (2.5) + latency, samplesIn (3.0) + latency);
    const auto breathIn = levelDb (input, breathAt, breathEnd);
    const auto breathOut = levelDb (out.left, breathAt + latency, breathEnd + latency);
    EXPECT_LT (breathOut - voiceOut, breathIn - voiceIn + 0.5);
}

// A voice that steps 10 dB up or down, within a phrase, settles into the zone (-31 ± 2 dB) within
// 2.5 s, and once there the gain moves less than 1 dB in any 200 ms.
TEST (PhraseRide, SettlesIntoTheZoneAndStaysStillWithinWords)
{
    for (const auto firstDb : { -36.0f, -16.0f })
    {
        const auto secondDb = firstDb > -30.0f ? firstDb - 10.0f : firstDb + 10.0f;
        SCOPED_TRACE (testing::Message() << firstDb << " dB, then " << secondDb << " dB");
        TaviroAudioProcessor processor;
        ridePhrases (processor, 512);
        auto input = joined ({ steadyVoice (5.0, firstDb), steadyVoice (5.0, secondDb, 8) });
        addInto (input, pinkNoise (input.size(), -65.0f, 2));
        RideTrace trace;
        const auto out = ride (processor, input, 512, &trace);

        const auto latency = (size_t) processor.getLatencySamples();
        for (const auto& [from, to] : { std::pair { 2.5, 5.0 }, std::pair { 7.5, 10.0 } })
        {
            SCOPED_TRACE (testing::Message() << from << " ... " << to << " s");
            EXPECT_NEAR (speakingLevelDb (out.left, samplesIn (from) + latency,
                                          std::min (samplesIn (to) + latency, out.size())),
                         -31.0, 2.0);
            auto widest = 0.0f;
            auto when = 0.0;
            for (auto t = from; t + 0.2 <= to; t += 0.05)
            {
                const auto [lowest, highest] = trace.gainRange (samplesIn (t), samplesIn (t + 0.2));
                if (highest - lowest > widest)
                    std::tie (widest, when) = std::pair { highest - lowest, t };
            }
            EXPECT_LT (widest, 1.0f) << "at " << when << " s";
        }
    }
}

TEST (PhraseRide, KeepsToRangeAndFloor)
{
    const struct
    {
        const char* name;
        PhraseSettings settings;
        float voiceDb;
        float lowestGainDb, highestGainDb; // what the gain must stay within
        float reachedDb;                   // and the gain it must reach (0: none)
    } cases[] = {
        { "range 6, a voice 19 dB under the target", { -58.0f, 6.0f }, -50.0f, 0.0f, 6.0f, 5.9f },
        { "range 6, a voice 21 dB over the target", { -58.0f, 6.0f }, -10.0f, -6.0f, 0.0f, -5.9f },
        { "range 24, a voice 14 dB under the target", { -58.0f, 24.0f }, -45.0f, 0.0f, 24.0f, 12.0f },
        { "floor -40, a voice under it", { -40.0f, 24.0f }, -46.0f, 0.0f, 0.0f, 0.0f },
        { "floor -40, a voice over it", { -40.0f, 24.0f }, -34.0f, 0.0f, 24.0f, 2.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TaviroAudioProcessor processor;
        ridePhrases (processor, 512, c.settings);
        auto input = steadyVoice (6.0, c.voiceDb);
        addInto (input, pinkNoise (input.size(), -70.0f, 4));
        RideTrace trace;
        ride (processor, input, 512, &trace);
        const auto [lowest, highest] = trace.gainRange (0, input.size());
        EXPECT_GE (lowest, c.lowestGainDb - 0.001f);
        EXPECT_LE (highest, c.highestGainDb + 0.001f);
        if (c.reachedDb > 0.0f)
        {
            EXPECT_GE (highest, c.reachedDb);
        }
        if (c.reachedDb < 0.0f)
        {
            EXPECT_LE (lowest, c.reachedDb);
        }
    }
}

// The ride steps in frames of its own, whatever the host's blocks: any block length meets the
// same gain curve, up to the straight line a block's ramp draws across the curve's corners. Every
// 20 ms of the output lies within 0.05 dB of what 512-sample blocks give.
TEST (PhraseRide, SoundsTheSameWhateverTheBlockSize)
{
    auto input = SpeechLikeSignal (rate, 12, -30.0f).take (samplesIn (8.0));
    for (size_t i = samplesIn (3.0); i < samplesIn (4.5); ++i)
        input[i] = 0.0f; // a pause to hold through
    addInto (input, pinkNoise (input.size(), -60.0f, 6));

    auto render = [&] (int blockSize)
    {
        TaviroAudioProcessor processor;
        ridePhrases (processor, blockSize);
        return ride (processor, input, blockSize).left;
    };
    const auto reference = render (512);
    for (const auto blockSize : { 1, 32, 64, 441, 480, 1000, 4096 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        const auto out = render (blockSize);
        auto worst = 0.0;
        constexpr size_t frame = 960;
        for (size_t start = 0; start + frame <= out.size(); start += frame)
        {
            const auto level = levelDb (reference, start, start + frame);
            if (level > -80.0)
                worst = std::max (worst, std::abs (levelDb (out, start, start + frame) - level));
        }
        EXPECT_LT (worst, 0.05);
    }
}

// A phrase far louder than the one before it starts at that one's gain, since the ride cannot
// hear ahead; its first word must not jump out while the ride learns its level: within 60 ms it
// comes out no more than a few dB over the zone, and settles into it.
TEST (PhraseRide, ALouderPhraseIsCaughtWithinItsFirstSyllable)
{
    TaviroAudioProcessor processor;
    ridePhrases (processor, 512);
    const auto quiet = steadyVoice (4.0, -48.0f), pause = std::vector<float> (samplesIn (0.8));
    auto input = joined ({ quiet, pause, steadyVoice (3.0, -22.0f, 8) });
    addInto (input, pinkNoise (input.size(), -75.0f, 2));
    const auto out = ride (processor, input, 512);

    const auto latency = (size_t) processor.getLatencySamples();
    const auto onset = quiet.size() + pause.size() + latency;
    const auto zoneTopDb = -31.0 + 2.0;
    auto loudest = -200.0;
    for (auto start = onset + samplesIn (0.06); start < onset + samplesIn (0.3); start += samplesIn (0.02))
        loudest = std::max (loudest, levelDb (out.left, start, start + samplesIn (0.02)));
    EXPECT_LT (loudest, zoneTopDb + 7.0);
    EXPECT_NEAR (speakingLevelDb (out.left, onset + samplesIn (1.0), out.size()), -31.0, 2.0);
}

// A switch of style, either way, at any moment, rides on as if the new style had been listening
// all along: from the gain in force the new style's own law takes over, and within a second it
// rides as it would have (the ride never goes further from that than it was at the switch). The
// takes switch back while a voice far from the one before it speaks, where a detector that heard
// nothing while the other style rode would start from the level it last knew.
TEST (PhraseRide, AStyleSwitchRidesOnAsIfTheNewStyleHadBeenListening)
{
    using Style = Parameters::RideStyle;
    struct Segment
    {
        double seconds;
        float levelDb; // or a pause, under -100
    };
    const struct
    {
        const char* name;
        std::vector<Segment> take;
        Style first;
        double switchAt, switchBackAt;
    } cases[] = {
        { "a loud phrase ridden in Syllable, a quiet one after it in Phrase",
          { { 6.0, -29.0f }, { 0.4, -200.0f }, { 6.0, -8.0f }, { 0.4, -200.0f }, { 8.0, -29.0f } },
          Style::phrase,
          6.7,
          13.2 },
        { "steps of +8 and -10 dB, the style switched within phrases",
          { { 5.0, -31.0f }, { 0.5, -200.0f }, { 5.0, -23.0f }, { 0.5, -200.0f }, { 7.0, -41.0f } },
          Style::phrase,
          3.0,
          11.5 },
        { "Phrase ridden for a while within Syllable",
          { { 5.0, -31.0f }, { 0.5, -200.0f }, { 5.0, -18.0f }, { 0.5, -200.0f }, { 7.0, -41.0f } },
          Style::syllable,
          6.0,
          12.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> input;
        std::uint32_t seed = 20;
        for (const auto& segment : c.take)
        {
            const auto part = segment.levelDb > -100.0f
                                  ? steadyVoice (segment.seconds, segment.levelDb, ++seed)
                                  : std::vector<float> (samplesIn (segment.seconds));
            input.insert (input.end(), part.begin(), part.end());
        }
        addInto (input, pinkNoise (input.size(), -62.0f, 5));

        const auto other = c.first == Style::phrase ? Style::syllable : Style::phrase;
        auto rideWith = [&] (bool switching)
        {
            TaviroAudioProcessor processor;
            ridePhrases (processor, 512);
            setParameter (processor, Parameters::rideStyle::id, (float) c.first);
            RideTrace trace;
            feedBlocks (
                through (processor), StereoSignal::dual (input), 512,
                [&] (size_t start, int n)
                {
                    trace.blockEnds.push_back (start + (size_t) n);
                    trace.gainsDb.push_back ((float) Levels::rideDbFromGain (processor.getRider().gain()));
                    trace.holding.push_back (processor.getRider().results().holding);
                    const auto end = start + (size_t) n;
                    if (switching && end <= samplesIn (c.switchAt) && end + 512 > samplesIn (c.switchAt))
                        setParameter (processor, Parameters::rideStyle::id, (float) other);
                    if (switching && end <= samplesIn (c.switchBackAt)
                        && end + 512 > samplesIn (c.switchBackAt))
                        setParameter (processor, Parameters::rideStyle::id, (float) c.first);
                });
            return trace;
        };
        const auto throughout = rideWith (false), switched = rideWith (true);
        const auto otherThroughout = [&]
        {
            TaviroAudioProcessor processor;
            ridePhrases (processor, 512);
            setParameter (processor, Parameters::rideStyle::id, (float) other);
            RideTrace trace;
            ride (processor, input, 512, &trace);
            return trace;
        }();

        // Each switch: into `other` at switchAt (compared with `other` throughout), back at
        // switchBackAt (compared with the first style throughout).
        for (const auto& [at, until, reference] :
             { std::tuple { c.switchAt, c.switchBackAt, &otherThroughout },
               std::tuple { c.switchBackAt, (double) input.size() / rate, &throughout } })
        {
            SCOPED_TRACE (testing::Message() << "the switch at " << at << " s");
            size_t b = 0;
            while (switched.blockEnds[b] < samplesIn (at))
                ++b;
            const auto atSwitch = std::abs (switched.gainsDb[b] - reference->gainsDb[b]);
            auto worstLater = 0.0f, worstSettled = 0.0f;
            for (; b < switched.blockEnds.size() && switched.blockEnds[b] < samplesIn (until); ++b)
            {
                const auto apart = std::abs (switched.gainsDb[b] - reference->gainsDb[b]);
                worstLater = std::max (worstLater, apart);
                if (switched.blockEnds[b] > samplesIn (at + 1.0))
                    worstSettled = std::max (worstSettled, apart);
            }
            EXPECT_LE (worstLater, atSwitch + 1.0f);
            EXPECT_LT (worstSettled, 1.0f);
        }
    }
}
