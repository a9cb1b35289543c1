// What a careless or hostile host may do to the plug-in, and the defined outcome of each.
#include "dsp/GainLaws.h"
#include "support/BlockFeeder.h"
#include "support/PluginFormat.h"
#include "support/SpeechLikeSignal.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr auto inf = std::numeric_limits<float>::infinity();
const auto notANumber = std::numeric_limits<float>::quiet_NaN();

juce::String savedText (TaviroAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}
} // namespace

// A non-finite value from the host leaves the parameter at its default everywhere it is read:
// the signal path, the saved state, the host's display and the editor.
TEST (HostContract, NonFiniteParameterValuesReadAsTheDefault)
{
    for (auto bad : { notANumber, inf, -inf })
        for (const auto* p : { &Parameters::push, &Parameters::zoneWidth })
        {
            SCOPED_TRACE (testing::Message() << p->id << " set to " << bad);
            TaviroAudioProcessor processor;
            std::unique_ptr<TaviroAudioProcessorEditor> editor (
                static_cast<TaviroAudioProcessorEditor*> (processor.createEditor()));
            auto* parameter = processor.parameters.getParameter (p->id);

            parameter->setValueNotifyingHost (bad); // as a host's automation would
            EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (p->id)->load(), p->defaultValue);
            EXPECT_EQ (parameter->getCurrentValueAsText(), "4.0 dB");
            EXPECT_EQ (parameter->getText (bad, 10), "4.0 dB");
            EXPECT_FALSE (savedText (processor).containsIgnoreCase ("nan"));
            EXPECT_FALSE (savedText (processor).containsIgnoreCase ("inf"));
            EXPECT_TRUE (std::isfinite (editor->pushWheel.getValue()));
            for (int tick = 0; tick < 20; ++tick)
                editor->timerCallback();
            EXPECT_TRUE (std::isfinite (editor->pushWheel.getValue()));

            processor.prepareToPlay (48000.0, 256);
            const auto out = feedBlocks (through (processor),
                                         StereoSignal::dual (SpeechLikeSignal (48000.0, 1).take (4800)), 256);
            EXPECT_TRUE (allFinite (out));

            // A finite value afterwards is taken as usual.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (p->minimum));
            EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (p->id)->load(), p->minimum);
        }
}

// A non-finite value for the VST3 host bypass leaves the switch off, its default, everywhere it
// is read: the signal path, the saved state and the host's display.
TEST (HostContract, NonFiniteBypassValuesReadAsOff)
{
    const auto speech = StereoSignal::dual (SpeechLikeSignal (48000.0, 1).take (4800));
    const auto played = [&] (TaviroAudioProcessor& processor, float bypass)
    {
        processor.getBypassParameter()->setValueNotifyingHost (bypass);
        processor.prepareToPlay (48000.0, 256);
        return feedBlocks (through (processor), speech, 256);
    };
    const auto processing = played (*processorLoadedAs (juce::AudioProcessor::wrapperType_VST3), 0.0f);
    for (auto bad : { notANumber, inf, -inf })
    {
        SCOPED_TRACE (testing::Message() << "bypass set to " << bad);
        const auto processor = processorLoadedAs (juce::AudioProcessor::wrapperType_VST3);
        processor->getBypassParameter()->setValueNotifyingHost (1.0f);
        const auto out = played (*processor, bad);
        EXPECT_EQ (out.left, processing.left);
        EXPECT_EQ (processor->getBypassParameter()->getCurrentValueAsText(), "Off");
        EXPECT_FALSE (savedText (*processor).containsIgnoreCase ("nan"));
        EXPECT_FALSE (savedText (*processor).containsIgnoreCase ("inf"));
    }
}

// A sample rate that is not finite or not positive is taken as 44.1 kHz; the latency, the
// output and every published value stay defined.
TEST (HostContract, InvalidSampleRatesPrepareFor44k1)
{
    const double rates[] = { std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             -48000.0,
                             0.0,
                             1.0e300 };
    for (auto rate : rates)
        for (int blockSize : { 512, 0, -1 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, block " << blockSize);
            TaviroAudioProcessor processor;
            processor.prepareToPlay (rate, blockSize);
            EXPECT_EQ (processor.getLatencySamples(), 220);
            const auto out =
                feedBlocks (through (processor),
                            StereoSignal::dual (SpeechLikeSignal (44100.0, 3, -6.0f).take (44100)), 500);
            EXPECT_TRUE (allFinite (out));
            EXPECT_LE (out.peak(), outputCeiling);
            EXPECT_TRUE (std::isfinite (processor.inputLevelDb.load()));
            EXPECT_TRUE (std::isfinite (processor.outputLevelDb.load()));
        }
}

// A host that hands over fewer channels than the stereo layout promises: what is there is
// ridden, nothing beyond it is touched.
TEST (HostContract, BuffersWithFewerChannelsThanTheLayout)
{
    TaviroAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    auto speech = SpeechLikeSignal (48000.0, 4, -20.0f).take (512);
    float* one[] = { speech.data() };
    juce::AudioBuffer<float> mono (one, 1, 512);
    for (int block = 0; block < 50; ++block)
        processor.processBlock (mono, midi);
    EXPECT_GT (processor.inputLevelDb.load(), -40.0f);
    for (auto x : speech)
        ASSERT_TRUE (std::isfinite (x) && std::abs (x) <= outputCeiling);

    juce::AudioBuffer<float> none (0, 512);
    const auto levelBefore = processor.inputLevelDb.load();
    processor.processBlock (none, midi);
    EXPECT_EQ (processor.inputLevelDb.load(), levelBefore);
}

// No host should process before preparing; one that does gets the sound of 44.1 kHz.
TEST (HostContract, ProcessingBeforePrepareIsDefined)
{
    TaviroAudioProcessor early, prepared;
    prepared.prepareToPlay (44100.0, 512);
    setParameter (prepared, Parameters::push.id,
                  Parameters::pushWhenAbsentDb); // what an unprepared one reads

    const auto speech = StereoSignal::dual (SpeechLikeSignal (44100.0, 8, -12.0f).take (44100 * 2));
    const auto out = feedBlocks (through (early), speech, 300);
    EXPECT_TRUE (allFinite (out));
    EXPECT_LE (out.peak(), outputCeiling);
    EXPECT_GT (out.peak(), 0.1f);
    EXPECT_EQ (early.getOutputStage().latencySamples(), 220);
    EXPECT_GT (early.inputLevelDb.load(), -40.0f);

    const auto reference = feedBlocks (through (prepared), speech, 300);
    EXPECT_EQ (out.left, reference.left);
}
