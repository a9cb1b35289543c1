/*
 * Checks the outside of the plug-in processor that a host sees: its fixed name, MIDI and tail
 * properties, a single program that keeps no name, the buses it declares and the layouts it
 * accepts, the shared values an editor reads before any audio has run, and the editor it creates.
 * Each test builds its own processor and asks it directly, with no audio processed. The helper
 * builds bus layouts in the shape a host would offer them, so each layout case names only the sets
 * that matter.
 */
#include "PluginProcessor.h"
#include "support/PluginFormat.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// Packs input and output channel sets into a layout; a lone input gets a disabled second bus
// appended, while an empty input list stays empty, so the "no input bus" case really has no input
// bus at all.
juce::AudioProcessor::BusesLayout layoutOf (std::vector<Set> inputs, std::vector<Set> outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    if (inputs.size() == 1)
        inputs.push_back (Set::disabled()); // the music sidechain, off
    layout.inputBuses.addArray (inputs.data(), (int) inputs.size());
    layout.outputBuses.addArray (outputs.data(), (int) outputs.size());
    return layout;
}
} // namespace

TEST (ProcessorShell, FixedProperties)
{
    TaviroAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "TAVIRO");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    // 0.013 s of tail is 624 samples at 48 kHz.
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.013);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);

    // With one program, asking for program 5 leaves the current one at 0.
    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Indices outside the one program, -1 included, give an empty name too, and a rename does not
    // stick.
    for (int index : { 0, 1, 5, -1 })
        EXPECT_TRUE (processor.getProgramName (index).isEmpty()) << index;
    processor.changeProgramName (0, "renamed");
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
}

// LV2 hosts list the one program as a preset of the bundle, where it needs a name.
TEST (ProcessorShell, TheProgramIsCalledDefaultInLv2Only)
{
    // The same index 0 is named under LV2 and left empty under VST3, so the name depends only on
    // the wrapper type the processor was loaded as.
    EXPECT_EQ (processorLoadedAs (juce::AudioProcessor::wrapperType_LV2)->getProgramName (0), "Default");
    EXPECT_TRUE (processorLoadedAs (juce::AudioProcessor::wrapperType_VST3)->getProgramName (0).isEmpty());
}

// The voice in and out, and a music sidechain that is off until a host connects it: a host
// that never does sees the plug-in as it always was.
TEST (ProcessorShell, DeclaresTheVoiceBusesAndAMusicSidechain)
{
    TaviroAudioProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Music");
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabledByDefault());
    EXPECT_EQ (processor.getBus (true, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    // The music bus is disabled by default, so its stereo default layout adds no channels: the
    // total input stays at the voice's 2.
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
}

TEST (ProcessorShell, AcceptsStereoInAndOutWithMusicOffMonoOrStereo)
{
    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool supported;
    };

    // Only a stereo voice in and a stereo voice out are accepted; the music bus may be off, mono
    // or stereo but not 5.1, and a mono voice is refused even when music is stereo.
    const Case cases[] = {
        { "stereo/stereo", layoutOf ({ Set::stereo() }, { Set::stereo() }), true },
        { "mono/mono", layoutOf ({ Set::mono() }, { Set::mono() }), false },
        { "mono/stereo", layoutOf ({ Set::mono() }, { Set::stereo() }), false },
        { "stereo/mono", layoutOf ({ Set::stereo() }, { Set::mono() }), false },
        { "no input bus", layoutOf ({}, { Set::stereo() }), false },
        { "disabled input", layoutOf ({ Set::disabled() }, { Set::stereo() }), false },
        { "no output bus", layoutOf ({ Set::stereo() }, {}), false },
        { "5.1/5.1", layoutOf ({ Set::create5point1() }, { Set::create5point1() }), false },
        { "music off", layoutOf ({ Set::stereo(), Set::disabled() }, { Set::stereo() }), true },
        { "music stereo", layoutOf ({ Set::stereo(), Set::stereo() }, { Set::stereo() }), true },
        { "music mono", layoutOf ({ Set::stereo(), Set::mono() }, { Set::stereo() }), true },
        { "music 5.1", layoutOf ({ Set::stereo(), Set::create5point1() }, { Set::stereo() }), false },
        { "music, voice mono", layoutOf ({ Set::mono(), Set::stereo() }, { Set::stereo() }), false },
    };

    // One processor answers every case in turn, so each answer must follow from the layout given
    // alone, not from one checked before it.
    TaviroAudioProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.supported) << c.name;
}

TEST (ProcessorShell, SharedValuesBeforeTheFirstBlock)
{
    // Nothing is prepared or processed here: the meters read -60 dB, the reference sits at the
    // default target of -31 dB, and the zone reads Inside.
    TaviroAudioProcessor processor;
    EXPECT_FLOAT_EQ (processor.inputLevelDb.load(), -60.0f);
    EXPECT_FLOAT_EQ (processor.outputLevelDb.load(), -60.0f);
    EXPECT_FLOAT_EQ (processor.referenceDb.load(), -31.0f);
    EXPECT_EQ (processor.zoneState.load(), static_cast<int> (RideZoneState::Inside));
    EXPECT_FALSE (processor.signalPresent.load());
    EXPECT_FLOAT_EQ (processor.riderLevelDb.load(), -60.0f);
    EXPECT_FLOAT_EQ (processor.transientThresholdDb, 6.0f);
    EXPECT_FLOAT_EQ (processor.upwardCompThresholdDb, -36.0f);
    EXPECT_TRUE (processor.announcements.empty());
    EXPECT_EQ (processor.lastAnnouncementCheckMs, 0);
}

TEST (ProcessorShell, CreatesAFixedSizeEditor)
{
    TaviroAudioProcessor processor;
    // The editor is owned here, and the cast confirms it is the plug-in's own editor type, not a
    // generic one.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (dynamic_cast<TaviroAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getWidth(), 413);
    EXPECT_EQ (editor->getHeight(), 438);
    EXPECT_FALSE (editor->isResizable());
}
