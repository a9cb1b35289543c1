// The ride zone following a music bed on the "Music" sidechain, through the processor as a host
// drives it: a bed that steps up takes the vocal up with it by the share it follows, a kick drum
// does not pump it, a bed that stops lets it glide home, and nothing changes at 0 % or with
// nothing on the bus.
#include "support/BlockFeeder.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr double rate = 48000.0;

// A processor whose host connected the music bus (or not), fed block by block with the voice
// on channels 0 and 1 and the bed on 2 and 3.
struct Host
{
    explicit Host (int blockSizeToUse, bool musicConnected = true)
        : blockSize (blockSizeToUse)
    {
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference (1) =
            musicConnected ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        EXPECT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (rate, blockSize);
    }

    void set (const char* id, float value) { setParameter (processor, id, value); }

    // Where the rider aims: the wheel's target moved by the music.
    float targetDb() const { return processor.referenceDb.load() + processor.musicMoveDb.load(); }

    // Plays `seconds` of voice and bed; `afterBlock` sees each block's end time and output.
    void play (double seconds, const std::function<float (double)>& voice,
               const std::function<float (double)>& bed,
               const std::function<void (double, const juce::AudioBuffer<float>&)>& afterBlock = {})
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), blockSize);
        juce::MidiBuffer midi;
        for (auto end = frame + (juce::int64) (seconds * rate); frame < end; frame += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (double) (frame + i) / rate;
                buffer.setSample (0, i, voice (t));
                buffer.setSample (1, i, voice (t));
                for (int c = 2; c < buffer.getNumChannels(); ++c)
                    buffer.setSample (c, i, bed (t));
            }
            processor.processBlock (buffer, midi);
            if (afterBlock)
                afterBlock ((double) (frame + blockSize) / rate, buffer);
        }
    }

    TaviroAudioProcessor processor;
    const int blockSize;
    juce::int64 frame = 0;
};

// Steady tones whose every block, at any of the sizes here, holds whole periods: their block
// RMS is exact and constant.
std::function<float (double)> tone (float rmsDb, double hz = 750.0)
{
    const auto amplitude = std::sqrt (2.0f) * std::pow (10.0f, rmsDb / 20.0f);
    return [=] (double t)
    { return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * t); };
}

float silence (double) { return 0.0f; }

double gainDb (const TaviroAudioProcessor& p) { return 20.0 * std::log10 ((double) p.getRider().gain()); }
} // namespace

// A bed that steps up 6 dB raises the ridden vocal by 6·f dB within 3 s. The voice sits above
// the zone, so the rider holds it at the zone's upper edge, which moves with the target.
TEST (MusicFollow, ABedThatStepsUpTakesTheVocalWithIt)
{
    for (const auto blockSize : { 64, 512, 4096 })
        for (const auto follow : { 1.0f, 0.5f })
        {
            SCOPED_TRACE (testing::Message() << blockSize << " samples, follow " << follow);
            Host host (blockSize);
            host.set (Parameters::musicFollow.id, follow * 100.0f);
            const auto voice = tone (-20.0f), quiet = tone (-30.0f, 375.0), loud = tone (-24.0f, 375.0);
            double before = 0, after = 0;
            int beforeBlocks = 0, afterBlocks = 0;
            host.play (8.0, voice, quiet,
                       [&] (double t, const juce::AudioBuffer<float>&)
                       {
                           if (t > 7.0)
                           {
                               before += gainDb (host.processor);
                               ++beforeBlocks;
                           }
                       });
            host.play (4.0, voice, loud,
                       [&] (double t, const juce::AudioBuffer<float>&)
                       {
                           if (t > 11.0)
                           {
                               after += gainDb (host.processor);
                               ++afterBlocks;
                           }
                       });
            EXPECT_NEAR (after / afterBlocks - before / beforeBlocks, 6.0 * follow, 1.0);
            EXPECT_TRUE (host.processor.musicPresent.load());
            EXPECT_NEAR (host.processor.musicLevelDb.load(), -24.0f, 0.5f);
        }
}

// Kick drums at 120 bpm (a thump every half second) move the target by under 0.5 dB peak to
// peak once the bed is established.
TEST (MusicFollow, AKickDrumDoesNotPumpTheTarget)
{
    for (const auto blockSize : { 64, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Host host (blockSize);
        host.set (Parameters::musicFollow.id, 100.0f);
        const auto kick = [] (double t)
        {
            const auto sinceBeat = std::fmod (t, 0.5);
            return 0.5f
                   * (float) (std::exp (-sinceBeat / 0.06)
                              * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * sinceBeat));
        };
        auto lowest = 100.0f, highest = -100.0f;
        host.play (12.0, tone (-20.0f), kick,
                   [&] (double t, const juce::AudioBuffer<float>&)
                   {
                       if (t < 6.0)
                           return;
                       const auto target = host.targetDb();
                       lowest = std::min (lowest, target);
                       highest = std::max (highest, target);
                   });
        EXPECT_LT (highest - lowest, 0.5f);
        EXPECT_GT (std::abs (highest + 31.0f), 1.0f) << "the target did follow the bed";
    }
}

// When the bed stops the target glides back to the wheel's (never first down with the fading
// bed), and then is the wheel's exactly: the output is again what a plug-in without music gives.
TEST (MusicFollow, ABedThatStopsLetsTheTargetGlideHome)
{
    for (const auto blockSize : { 64, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Host host (blockSize);
        host.set (Parameters::musicFollow.id, 100.0f);
        host.play (6.0, tone (-20.0f), tone (-22.0f, 375.0));
        EXPECT_NEAR (host.targetDb(), -22.0f, 0.5f);
        std::vector<float> targets;
        host.play (12.0, tone (-20.0f), silence,
                   [&] (double, const juce::AudioBuffer<float>&) { targets.push_back (host.targetDb()); });
        EXPECT_FALSE (host.processor.musicPresent.load());
        EXPECT_EQ (targets.back(), -31.0f);
        for (size_t i = 1; i < targets.size(); ++i)
            ASSERT_LE (targets[i], targets[i - 1] + 1.0e-4f) << "a glide, not a jump back and forth";
        // Gone for a second, the bed counts as stopped, and the glide takes half a second.
        EXPECT_LT (targets[targets.size() / 4], -30.0f);
    }
}

// At 0 %, with the bus connected and a bed on it, and with the bus connected but silent, every
// output sample is the one of a plug-in whose host connects nothing.
TEST (MusicFollow, NothingChangesAtZeroOrWithNothingOnTheBus)
{
    for (const auto blockSize : { 64, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        SpeechLikeSignal reference (rate, 5, -26.0f);
        std::vector<float> speech ((size_t) (rate * 6));
        for (auto& x : speech)
            x = reference.next();
        const auto voice = [&speech] (double t)
        { return speech[std::min (speech.size() - 1, (size_t) std::llround (t * rate))]; };

        auto render = [&] (bool connected, float followPercent, const std::function<float (double)>& bed)
        {
            Host host (blockSize, connected);
            host.set (Parameters::musicFollow.id, followPercent);
            host.set (Parameters::musicOffset.id, 5.0f);
            std::vector<float> out;
            host.play (
                5.0, voice, bed,
                [&] (double, const juce::AudioBuffer<float>& b)
                { out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples()); });
            return out;
        };
        const auto unconnected = render (false, 0.0f, silence);
        EXPECT_EQ (render (true, 0.0f, tone (-20.0f, 375.0)), unconnected);
        EXPECT_EQ (render (true, 100.0f, silence), unconnected);
        EXPECT_NE (render (true, 100.0f, tone (-20.0f, 375.0)), unconnected);
    }
}

// The Standalone program hands its device's inputs 3 and 4 over after each device block: the
// zone follows them as it follows the sidechain, blocks without music handed over leave the
// measure alone, and nothing is allocated on the way. When they stop arriving (the device was
// changed for one with two inputs), the music fades out as an unplugged bed does.
TEST (MusicFollow, TheStandalonesInputsThreeAndFour)
{
    Host host (512, false);
    host.set (Parameters::musicFollow.id, 100.0f);
    const auto bed = tone (-24.0f, 375.0);
    std::vector<float> music (2048); // a device block of 2048 served in four plug-in blocks
    juce::int64 served = 0;
    host.play (6.0, tone (-20.0f), silence,
               [&] (double, const juce::AudioBuffer<float>&)
               {
                   if (host.frame % 2048 != 1536)
                       return;
                   for (size_t i = 0; i < music.size(); ++i)
                       music[i] = bed ((double) (served + (juce::int64) i) / rate);
                   served += 2048;
                   host.processor.takeStandaloneMusic (music.data(), music.data(), (int) music.size());
               });
    EXPECT_TRUE (host.processor.musicPresent.load());
    EXPECT_NEAR (host.processor.musicLevelDb.load(), -24.0f, 0.5f);
    EXPECT_NEAR (host.targetDb(), -24.0f, 0.5f);

    host.play (8.0, tone (-20.0f), silence);
    EXPECT_FALSE (host.processor.musicPresent.load());
    EXPECT_EQ (host.targetDb(), -31.0f);
}
