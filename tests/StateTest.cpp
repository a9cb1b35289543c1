#include "PluginProcessor.h"
#include "SavedState.h"
#include "fuzz/StateChecks.h"
#include "support/FuzzCorpus.h"
#include "support/PluginFormat.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
juce::MemoryBlock stateOf (TaviroAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// A block laid out as the framework lays it out, around any XML text.
juce::MemoryBlock blockWithXml (const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
    return block;
}

// A block with a valid header around arbitrary text.
juce::MemoryBlock rawBlock (const std::string& text)
{
    const auto length = (juce::uint32) text.size();
    const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian (0x21324356u),
                                    juce::ByteOrder::swapIfBigEndian (length) };
    juce::MemoryBlock block (header, sizeof (header));
    block.append (text.c_str(), length + 1);
    return block;
}

float raw (TaviroAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

void setRaw (TaviroAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

struct Settings
{
    float push, width, reference, transient, upward;
};

Settings settingsOf (TaviroAudioProcessor& processor)
{
    return { raw (processor, "push"), raw (processor, "bigBracketWidth"), processor.referenceDb.load(),
             processor.transientThresholdDb, processor.upwardCompThresholdDb };
}

void expectSettings (TaviroAudioProcessor& processor, Settings expected)
{
    const auto actual = settingsOf (processor);
    EXPECT_NEAR (actual.push, expected.push, 1e-5f);
    EXPECT_NEAR (actual.width, expected.width, 1e-5f);
    EXPECT_FLOAT_EQ (actual.reference, expected.reference);
    EXPECT_FLOAT_EQ (actual.transient, expected.transient);
    EXPECT_FLOAT_EQ (actual.upward, expected.upward);
}

constexpr Settings defaults { 4.0f, 4.0f, -31.0f, 6.0f, -36.0f };

// A processor whose every setting differs from its default.
struct ChangedProcessor : public ::testing::Test
{
    void SetUp() override
    {
        setRaw (processor, "push", -2.5f);
        setRaw (processor, "bigBracketWidth", 17.3f);
        processor.referenceDb = -18.4f;
        processor.transientThresholdDb = 9.5f;
        processor.upwardCompThresholdDb = -41.0f;
    }

    static constexpr Settings changed { -2.5f, 17.3f, -18.4f, 9.5f, -41.0f };
    TaviroAudioProcessor processor;
};
} // namespace

TEST (StateBlock, LayoutOfASavedBlock)
{
    TaviroAudioProcessor processor;
    const auto block = stateOf (processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);

    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)), length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_EQ (text.fromFirstOccurrenceOf ("?>", false, false).trim(),
               "<PARAMETERS transientThresholdDb=\"6.0\" upwardCompThresholdDb=\"-36.0\" "
               "referenceDb=\"-31.0\" historyOpen=\"0\" historySeconds=\"10\">"
               "<PARAM id=\"bigBracketWidth\" value=\"4.0\"/>"
               "<PARAM id=\"musicFollow\" value=\"0.0\"/><PARAM id=\"musicOffset\" value=\"0.0\"/>"
               "<PARAM id=\"push\" value=\"4.0\"/><PARAM id=\"rideFloor\" value=\"-58.0\"/>"
               "<PARAM id=\"rideGain\" value=\"0.0\"/><PARAM id=\"rideLookAhead\" value=\"0.0\"/>"
               "<PARAM id=\"rideMode\" value=\"0.0\"/>"
               "<PARAM id=\"rideRange\" value=\"24.0\"/><PARAM id=\"rideStyle\" value=\"0.0\"/>"
               "</PARAMETERS>");
}

TEST (StateBlock, SavingLeavesTheLiveTreeAlone)
{
    TaviroAudioProcessor processor;
    stateOf (processor);
    EXPECT_FALSE (processor.parameters.state.hasProperty ("referenceDb"));
}

TEST (StateBlock, FreshInstanceRoundTripsItsDefaults)
{
    TaviroAudioProcessor source, target;
    const auto block = stateOf (source);
    target.setStateInformation (block.getData(), (int) block.getSize());
    expectSettings (target, defaults);
}

TEST_F (ChangedProcessor, RoundTripRestoresEverySetting)
{
    const auto block = stateOf (processor);
    TaviroAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    expectSettings (restored, changed);

    // The settings keep their place in the tree, so a second save writes the same block.
    EXPECT_EQ (stateOf (restored), block);
}

TEST_F (ChangedProcessor, UnrecognisedBlocksChangeNothing)
{
    const auto valid = stateOf (processor);
    const auto* validBytes = static_cast<const char*> (valid.getData());

    auto withLength = [&] (juce::int32 length)
    {
        juce::MemoryBlock block (valid);
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian ((juce::uint32) length);
        block.copyFrom (&littleEndian, 4, 4);
        return block;
    };
    auto withMagic = [&] (const char* magic)
    {
        juce::MemoryBlock block (valid);
        block.copyFrom (magic, 0, 4);
        return block;
    };

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (validBytes, 8) },
        { "wrong magic", withMagic ("VC1!") },
        { "zero length", withLength (0) },
        { "negative length", withLength (-5) },
        { "unparseable XML", rawBlock ("<PARAMETERS referenceDb=\"-10\"><PARAM") },
        { "not XML at all", rawBlock ("hello") },
        { "other root tag", blockWithXml ("<OTHERSTATE referenceDb=\"-10\"/>") },
        // Blocks that took the framework's XML reading down: an endless loop, an allocation
        // without bound, reads past the end of the block.
        { "processing instruction inside", rawBlock ("<PARAMETERS><?x?>a</PARAMETERS>") },
        { "binary attribute", rawBlock ("<PARAMETERS base64:x=\"-1.AAAA\"/>") },
        { "ends in a UTF-8 lead byte", rawBlock ("<PARAMETERS referenceDb=\"-10\"/>\xc3") },
        { "ends in an open entity", rawBlock ("<PARAMETERS referenceDb=\"-1&#xFF") },
        { "overlong UTF-8", rawBlock ("<PARAMETERS referenceDb=\"\xc0\xaf\"/>") },
        // Not what this plug-in saves.
        { "the same attribute twice",
          rawBlock ("<PARAMETERS referenceDb=\"-10\" referenceDb=\"-20\"><PARAM id=\"push\" value=\"3\" "
                    "value=\"5\"/></PARAMETERS>") },
        { "the same parameter twice",
          rawBlock (
              "<PARAMETERS><PARAM id=\"push\" value=\"3\"/><PARAM id=\"push\" value=\"5\"/></PARAMETERS>") },
        { "nested elements", rawBlock ("<PARAMETERS><PARAM id=\"push\"><PARAM/></PARAM></PARAMETERS>") },
        { "another child element", rawBlock ("<PARAMETERS><OTHER id=\"push\" value=\"3\"/></PARAMETERS>") },
        { "text in the tree", rawBlock ("<PARAMETERS>hello<PARAM id=\"push\" value=\"3\"/></PARAMETERS>") },
        { "a comment", rawBlock ("<PARAMETERS><!-- hi --></PARAMETERS>") },
        { "unknown entity", rawBlock ("<PARAMETERS referenceDb=\"&foo;\"/>") },
        { "a number far too long",
          rawBlock ("<PARAMETERS referenceDb=\"-" + std::string (100, '1') + "\"/>") },
        { "more than 64 KiB", rawBlock ("<PARAMETERS referenceDb=\"-10\"/>" + std::string (70000, ' ')) },
        { "something after the root", rawBlock ("<PARAMETERS/><PARAMETERS/>") },
    };

    for (const auto& [name, block] : cases)
    {
        SCOPED_TRACE (name);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        expectSettings (processor, changed);
    }

    processor.setStateInformation (nullptr, 100);
    expectSettings (processor, changed);
}

TEST_F (ChangedProcessor, LengthBeyondTheBlockIsCutToTheBytesPresent)
{
    auto block = blockWithXml ("<PARAMETERS referenceDb=\"-12.5\"/>");
    const auto huge = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 100000);
    block.copyFrom (&huge, 4, 4);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (processor.referenceDb.load(), -12.5f);
}

TEST_F (ChangedProcessor, LowerCaseRootIsAccepted)
{
    const auto block = blockWithXml ("<parameters referenceDb=\"-20\" transientThresholdDb=\"7\" "
                                     "upwardCompThresholdDb=\"-30\"><PARAM id=\"push\" value=\"1.5\"/>"
                                     "</parameters>");
    processor.setStateInformation (block.getData(), (int) block.getSize());
    expectSettings (processor, { 1.5f, 4.0f, -20.0f, 7.0f, -30.0f });
}

// A project saved before the ride could be automated or follow music: its two parameters and
// settings load as saved, and the later parameters take their defaults, whatever they were:
// Ride, 0 dB, not following the music, the Syllable style with its -58 dB floor and 24 dB range,
// no look-ahead (and the latency the host is told is the limiter's alone again).
TEST_F (ChangedProcessor, AStateFromBeforeTheRideParametersLoadsWithRideAndZero)
{
    setRaw (processor, "rideMode", 2.0f);
    setRaw (processor, "rideGain", 7.5f);
    setRaw (processor, "musicFollow", 60.0f);
    setRaw (processor, "musicOffset", -4.0f);
    setRaw (processor, "rideStyle", 1.0f);
    setRaw (processor, "rideFloor", -40.0f);
    setRaw (processor, "rideRange", 6.0f);
    setRaw (processor, "rideLookAhead", 0.5f);
    processor.prepareToPlay (48000.0, 512);
    ASSERT_EQ (processor.getLatencySamples(), 240 + 24000);
    const auto block =
        blockWithXml ("<PARAMETERS transientThresholdDb=\"6.0\" upwardCompThresholdDb=\"-36.0\" "
                      "referenceDb=\"-25.0\"><PARAM id=\"bigBracketWidth\" value=\"9.0\"/>"
                      "<PARAM id=\"push\" value=\"1.5\"/></PARAMETERS>");
    processor.setStateInformation (block.getData(), (int) block.getSize());
    expectSettings (processor, { 1.5f, 9.0f, -25.0f, 6.0f, -36.0f });
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("rideMode")->load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("rideGain")->load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("musicFollow")->load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("musicOffset")->load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("rideStyle")->load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("rideFloor")->load(), -58.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("rideRange")->load(), 24.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("rideLookAhead")->load(), 0.0f);
    EXPECT_EQ (processor.getLatencySamples(), 240);
}

// The VST3 host bypass is saved with the plug-in's own state wherever the VST3 wrapper does not
// keep it in its part of the state; once the wrapper is set up it does, and the plug-in's state
// leaves the switch out, as the builds before the switch was declared did. A state that says
// nothing of it leaves it as it is (the wrapper has restored it from its own part already): off in
// a fresh instance, on where it is on already. Where there is none (LV2, the Standalone, and the
// builds from before it) a state that holds it loads like any other: the extra entry is left alone.
TEST (StateBlock, TheVst3HostBypassTravelsWithTheState)
{
    using Format = juce::AudioProcessor;
    const auto switchOf = [] (TaviroAudioProcessor& processor)
    { return processor.parameters.getParameter (Parameters::hostBypass::id); };
    const auto savedBy = [&] (std::unique_ptr<TaviroAudioProcessor> processor, bool bypassed)
    {
        setRaw (*processor, "push", 1.5f);
        if (bypassed)
            switchOf (*processor)->setValueNotifyingHost (1.0f);
        return stateOf (*processor);
    };
    const auto vst3 = [] { return processorLoadedAs (Format::wrapperType_VST3); };
    const struct
    {
        const char* name;
        juce::MemoryBlock state;
        bool bypassedInAFreshVst3, bypassedInABypassedVst3;
    } cases[] = {
        { "VST3 without the wrapper's part, bypassed", savedBy (vst3(), true), true, true },
        { "VST3 without the wrapper's part, not bypassed", savedBy (vst3(), false), false, false },
        { "VST3 set up: the wrapper's part holds it", savedBy (processorSetUpByTheVst3Wrapper(), true), false,
          true },
        { "saved before the bypass was declared, or in another format",
          savedBy (processorLoadedAs (Format::wrapperType_LV2), false), false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto bypassedBefore : { false, true })
        {
            auto loaded = processorSetUpByTheVst3Wrapper();
            switchOf (*loaded)->setValueNotifyingHost (bypassedBefore ? 1.0f : 0.0f);
            loaded->setStateInformation (c.state.getData(), (int) c.state.getSize());
            EXPECT_NEAR (raw (*loaded, "push"), 1.5f, 1e-5f);
            const auto expected = bypassedBefore ? c.bypassedInABypassedVst3 : c.bypassedInAFreshVst3;
            EXPECT_EQ (switchOf (*loaded)->getValue(), expected ? 1.0f : 0.0f)
                << (bypassedBefore ? "bypassed before" : "fresh");
        }
        for (const auto format : { Format::wrapperType_LV2, Format::wrapperType_Undefined })
        {
            auto withoutBypass = processorLoadedAs (format);
            withoutBypass->setStateInformation (c.state.getData(), (int) c.state.getSize());
            EXPECT_NEAR (raw (*withoutBypass, "push"), 1.5f, 1e-5f);
        }
    }
}

TEST_F (ChangedProcessor, MissingSettingsFallBackToDefaults)
{
    const auto block = blockWithXml ("<PARAMETERS/>");
    processor.setStateInformation (block.getData(), (int) block.getSize());
    expectSettings (processor, defaults);
}

TEST_F (ChangedProcessor, SettingsAreNotClampedAndTextReadsAsZero)
{
    const auto block = blockWithXml ("<PARAMETERS referenceDb=\"abc\" transientThresholdDb=\"80\" "
                                     "upwardCompThresholdDb=\"-500\"/>");
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (processor.referenceDb.load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.transientThresholdDb, 80.0f);
    EXPECT_FLOAT_EQ (processor.upwardCompThresholdDb, -500.0f);
}

TEST_F (ChangedProcessor, NonFiniteSettingsCountAsAbsent)
{
    for (const char* text : { "inf", "-inf", "nan", "1e999", "-1e999", "1e39" })
    {
        SCOPED_TRACE (text);
        const juce::String number (text);
        const auto block =
            blockWithXml ("<PARAMETERS referenceDb=\"" + number + "\" transientThresholdDb=\"" + number
                          + "\" upwardCompThresholdDb=\"" + number + "\"><PARAM id=\"push\" value=\"" + number
                          + "\"/><PARAM id=\"bigBracketWidth\" value=\"" + number + "\"/></PARAMETERS>");
        processor.setStateInformation (block.getData(), (int) block.getSize());
        expectSettings (processor, defaults);
        ChangedProcessor::SetUp();
    }
}

// Parsing takes time in proportion to the block, whatever it holds: the blocks that made the
// framework's reader loop forever, recurse 30,000 deep or take seconds on entities are refused.
// That they return at all (a loop would run into the test's timeout, a recursion would crash)
// is what is checked here; how fast is a figure for a benchmark, not a bound a busy machine breaks.
TEST_F (ChangedProcessor, HostileBlocksAreRefusedQuickly)
{
    std::string nested, entities;
    for (int i = 0; i < 30000; ++i)
        nested += "<PARAM>";
    for (int i = 0; i < 200000; ++i)
        entities += "&amp;";
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "processing instruction inside", rawBlock ("<PARAMETERS><?x?>a</PARAMETERS>") },
        { "30,000 nested elements", rawBlock ("<PARAMETERS>" + nested) },
        { "a megabyte of entities", rawBlock ("<PARAMETERS referenceDb=\"" + entities + "\"/>") },
    };
    for (const auto& [name, block] : cases)
    {
        SCOPED_TRACE (name);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        expectSettings (processor, changed);
    }
}

// Exponents of any length are read without overflowing anything: past the range of a float a
// setting counts as absent.
TEST_F (ChangedProcessor, HugeExponentsGiveTheDefault)
{
    const auto block =
        blockWithXml ("<PARAMETERS referenceDb=\"1e9999999999\" transientThresholdDb=\"-1e-99999999\" "
                      "upwardCompThresholdDb=\"2e+00000000000000000000001\"/>");
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (processor.referenceDb.load(), -31.0f);
    EXPECT_FLOAT_EQ (processor.transientThresholdDb, -0.0f);
    EXPECT_FLOAT_EQ (processor.upwardCompThresholdDb, 20.0f);
}

TEST (StateNumbers, ReadTheNumberAtTheStartOfTheText)
{
    const std::pair<const char*, double> cases[] = {
        { "-31", -31.0 },
        { "  4.5dB", 4.5 },
        { "+2", 2.0 },
        { "abc", 0.0 },
        { "", 0.0 },
        { ".5", 0.5 },
        { "-.25e1", -2.5 },
        { "1e3", 1000.0 },
        { "1e", 1.0 },
        { "3.", 3.0 },
        { "0001.50", 1.5 },
        { "1e-3", 0.001 },
        { "12e0000002", 1200.0 },
    };
    for (const auto& [text, number] : cases)
        EXPECT_DOUBLE_EQ (SavedState::leadingNumber (text), number) << text;

    EXPECT_TRUE (std::isinf (SavedState::leadingNumber ("1e9999999999")));
    EXPECT_TRUE (std::isinf (SavedState::leadingNumber ("-inf")));
    EXPECT_TRUE (std::isnan (SavedState::leadingNumber ("nan")));
    EXPECT_EQ (SavedState::leadingNumber ("5e-9999999999"), 0.0);
}

// The fuzz target's seed corpus, valid and damaged blocks alike, through the same checks.
TEST (StateCorpus, EveryBlockLeavesAWorkingPluginThatSavesWhatItRuns)
{
    expectEveryCorpusInputHandled ("state_corpus", 10, stateInputIsHandled);
}
