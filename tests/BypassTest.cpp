// The host's bypass: the dry signal comes out as late as the processed one, and switching either
// way crossfades between the two, aligned; the same, sample for sample, whichever way the host
// bypasses.
#include "support/BlockFeeder.h"
#include "support/PluginFormat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int announcedBlock = 512;

// A 200 Hz sine at -10 dBFS: its own sample steps are small, so a jump of the output between
// two signals that are not aligned stands far above them.
StereoSignal sine (int numSamples)
{
    std::vector<float> mono ((size_t) numSamples);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] =
            0.316f
            * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * (double) i / sampleRate);
    return StereoSignal::dual (mono);
}

// The two ways a host bypasses: calling processBlockBypassed instead of processBlock (LV2, and the
// VST3 wrapper once set up), or switching the plug-in's own VST3 switch while it calls
// processBlock (the VST3 wrapper where it takes the switch for the plug-in's: Vst3BypassAnswer).
enum class HostBypass
{
    processBlockBypassed,
    vst3Parameter
};

// Feeds blocks, bypassing those whose start lies in [bypassFrom, bypassTo).
StereoSignal render (const StereoSignal& input, int blockSize, size_t bypassFrom, size_t bypassTo,
                     HostBypass way = HostBypass::processBlockBypassed)
{
    const auto byParameter = way == HostBypass::vst3Parameter;
    const auto loaded = processorLoadedAs (byParameter ? juce::AudioProcessor::wrapperType_VST3
                                                       : juce::AudioProcessor::wrapperType_LV2);
    auto& processor = *loaded;
    processor.prepareToPlay (sampleRate, announcedBlock);
    auto output = input;
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
        float* channels[] = { output.left.data() + start, output.right.data() + start };
        juce::AudioBuffer<float> buffer (channels, 2, n);
        juce::MidiBuffer midi;
        const auto bypassed = start >= bypassFrom && start < bypassTo;
        if (byParameter)
        {
            processor.getBypassParameter()->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
            processor.processBlock (buffer, midi);
        }
        else if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
    }
    return output;
}

float largestStep (const std::vector<float>& x)
{
    float largest = 0.0f;
    for (size_t i = 1; i < x.size(); ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));
    return largest;
}
} // namespace

TEST (Bypass, DrySignalKeepsTheLatencyAndSwitchesWithoutAStep)
{
    const auto latency = []
    {
        TaviroAudioProcessor p;
        p.prepareToPlay (sampleRate, announcedBlock);
        return (size_t) p.getLatencySamples();
    }();
    ASSERT_EQ (latency, 240u);
    const auto fade = (size_t) (sampleRate * BypassPath::fadeSeconds);

    const auto input = sine ((int) sampleRate * 2);
    std::vector<float> dry (input.size(), 0.0f);
    std::copy (input.left.begin(), input.left.end() - (long) latency, dry.begin() + (long) latency);

    const struct
    {
        const char* name;
        int blockSize;
        bool processedPathUnchanged; // blocks within the announced size reach the stages whole
    } cases[] = {
        { "blocks of 64", 64, true },
        { "blocks of 480", 480, true },
        { "announced 512", 512, true },
        { "blocks of 4096 after announcing 512", 4096, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto b = (size_t) c.blockSize;
        // Bypass from the first block starting at 0.5 s to the first starting at 1.2 s.
        const auto on = (24000 + b - 1) / b * b, off = (57600 + b - 1) / b * b;
        const auto wet = render (input, c.blockSize, input.size(), input.size());
        const auto out = render (input, c.blockSize, on, off);
        const auto viaParameter = render (input, c.blockSize, on, off, HostBypass::vst3Parameter);

        for (size_t i = 0; i < out.size(); ++i)
        {
            const auto bypassed = i >= on + fade && i < off;
            const auto processed = i < on || (i >= off + fade && c.processedPathUnchanged);
            if (bypassed)
                ASSERT_EQ (out.left[i], dry[i]) << "sample " << i;
            else if (processed)
                ASSERT_EQ (out.left[i], wet.left[i]) << "sample " << i;
            ASSERT_EQ (out.left[i], out.right[i]) << "sample " << i;
            ASSERT_EQ (viaParameter.left[i], out.left[i]) << "through the parameter, sample " << i;
            ASSERT_EQ (viaParameter.right[i], out.right[i]) << "through the parameter, sample " << i;
        }

        // Where the two signals are mixed, the output moves no more per sample than either of
        // them, plus the share of their difference that one step of the fade hands over.
        float largestDifference = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
            largestDifference = std::max (largestDifference, std::abs (wet.left[i] - dry[i]));
        const auto allowed =
            std::max (largestStep (wet.left), largestStep (dry)) + largestDifference / (float) fade + 1.0e-6f;
        EXPECT_LE (largestStep (out.left), allowed);
    }
}

// Bypassed before the first block and never switched: the input, exactly as late as the
// processed signal would be, from the first sample on.
TEST (Bypass, BypassedFromTheStartIsTheDelayedInput)
{
    auto input = sine (4800);
    for (const auto way : { HostBypass::processBlockBypassed, HostBypass::vst3Parameter })
    {
        SCOPED_TRACE (way == HostBypass::vst3Parameter ? "through the parameter" : "processBlockBypassed");
        const auto out = render (input, 256, 0, input.size(), way);
        for (size_t i = 0; i < 240; ++i)
            EXPECT_EQ (out.left[i], 0.0f);
        for (size_t i = 240; i < input.size(); ++i)
            ASSERT_EQ (out.left[i], input.left[i - 240]) << i;
    }
}

// The latency reported is the look-ahead (in whole 20 ms frames) plus the limiter's 5 ms, and
// the signal comes out exactly that late, processed or bypassed: set before the host prepares the
// plug-in, and changed while it plays (the host is told at once, on the message thread; the
// signal follows from the next block).
TEST (Bypass, TheLatencyFollowsTheLookAheadAndTheDrySignalWithIt)
{
    const struct
    {
        float lookAheadSeconds;
        int latency;
    } cases[] = { { 0.0f, 240 }, { 0.1f, 240 + 5 * 960 }, { 0.25f, 240 + 13 * 960 }, { 0.5f, 240 + 25 * 960 } };

    // A click in silence: the rider holds its gain, so it comes out whole, where the latency says.
    auto firstClickAfter = [] (const std::vector<float>& x, size_t from)
    {
        for (auto i = from; i < x.size(); ++i)
            if (std::abs (x[i]) > 0.1f)
                return i;
        return x.size();
    };
    const auto length = (size_t) sampleRate * 3;
    std::vector<float> clicks (length, 0.0f);
    clicks[4000] = clicks[40000] = 0.5f;

    for (const auto& c : cases)
        for (const auto whileItPlays : { false, true })
            for (const auto bypassed : { false, true })
            {
                SCOPED_TRACE (testing::Message() << c.lookAheadSeconds << " s" << (whileItPlays ? ", set while playing" : "")
                                                 << (bypassed ? ", bypassed" : ""));
                TaviroAudioProcessor processor;
                setParameter (processor, Parameters::rideStyle::id, (float) Parameters::RideStyle::phrase);
                if (! whileItPlays)
                    setParameter (processor, Parameters::rideLookAhead.id, c.lookAheadSeconds);
                processor.prepareToPlay (sampleRate, announcedBlock);
                auto output = StereoSignal::dual (clicks);
                for (size_t start = 0; start < length; start += announcedBlock)
                {
                    // Changed a little after the first click has come out.
                    if (whileItPlays && start == 8192)
                    {
                        setParameter (processor, Parameters::rideLookAhead.id, c.lookAheadSeconds);
                        EXPECT_EQ (processor.getLatencySamples(), c.latency) << "the host is told at once";
                    }
                    const auto n = (int) std::min ((size_t) announcedBlock, length - start);
                    float* channels[] = { output.left.data() + start, output.right.data() + start };
                    juce::AudioBuffer<float> buffer (channels, 2, n);
                    juce::MidiBuffer midi;
                    if (bypassed)
                        processor.processBlockBypassed (buffer, midi);
                    else
                        processor.processBlock (buffer, midi);
                }
                EXPECT_EQ (processor.getLatencySamples(), c.latency);
                // The second click comes out as late as the latency reported says.
                const auto first = firstClickAfter (output.left, 0);
                EXPECT_EQ (first, whileItPlays ? 4000u + 240u : 4000u + (size_t) c.latency);
                EXPECT_EQ (firstClickAfter (output.left, std::max (first + 1, (size_t) 8192)),
                           40000u + (size_t) c.latency);
            }
}
