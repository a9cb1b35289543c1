#include "PluginProcessor.h"
#include "support/PluginFormat.h"

#include <gtest/gtest.h>

#include <iterator>

namespace
{
juce::RangedAudioParameter& parameter (TaviroAudioProcessor& processor, const char* id)
{
    auto* p = processor.parameters.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}
} // namespace

// Hosts address parameters by position as well as by ID (Ardour links a VST3 plug-in's lanes and
// controls by position), so sessions from before keep their automation only while the order
// stays: the plug-in's first two parameters, the ride's two, the music's two, then, in VST3
// only, the host's bypass where the wrapper's own switch stood before. What was added later comes
// after the bypass, in the same order in every format: the ride's style, floor, range and
// look-ahead.
TEST (Parameters, InHostOrderInEveryFormat)
{
    const struct
    {
        const char* id;
        const char* name;
    } inOrder[] = { { "push", "Push" },
                    { "bigBracketWidth", "Zone Width" },
                    { "rideMode", "Ride Mode" },
                    { "rideGain", "Ride Gain" },
                    { "musicFollow", "Music Follow" },
                    { "musicOffset", "Vocal Over Music" },
                    { Parameters::hostBypass::id, "Bypass" },
                    { "rideStyle", "Ride Style" },
                    { "rideFloor", "Floor" },
                    { "rideRange", "Range" },
                    { "rideLookAhead", "Look-Ahead" } };
    constexpr size_t bypassPosition = 6;

    using Format = juce::AudioProcessor;
    const struct
    {
        const char* name;
        Format::WrapperType type;
        bool declaresBypass;
    } formats[] = { { "VST3", Format::wrapperType_VST3, true },
                    { "LV2", Format::wrapperType_LV2, false },
                    { "Standalone", Format::wrapperType_Standalone, false },
                    { "no format (tools, tests)", Format::wrapperType_Undefined, false } };
    for (const auto& format : formats)
    {
        SCOPED_TRACE (format.name);
        const auto processor = processorLoadedAs (format.type);
        const auto& list = processor->getParameters();
        juce::AudioProcessorParameter* bypass = nullptr;
        size_t position = 0;
        for (size_t i = 0; i < std::size (inOrder); ++i)
        {
            if (i == bypassPosition && ! format.declaresBypass)
                continue;
            ASSERT_LT (position, (size_t) list.size()) << inOrder[i].id;
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[(int) position]);
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->paramID, inOrder[i].id) << "position " << position;
            EXPECT_EQ (p->getName (100), inOrder[i].name);
            EXPECT_EQ (p->getVersionHint(), 0);
            if (i == bypassPosition)
                bypass = p;
            ++position;
        }
        EXPECT_EQ ((size_t) list.size(), position) << "a parameter the table does not know";
        EXPECT_EQ (processor->getBypassParameter(), bypass);
    }
}

// The VST3 wrapper gives a parameter the hash of its ID string as its VST3 ID, and gave the switch
// it added on its own the ID 'byps'. The declared switch keeps that ID, so hosts and sessions that
// stored it find it again, and it is the switch the wrapper made, as the host saw it.
TEST (Parameters, TheVst3BypassIsTheWrappersOwnSwitchAsItWas)
{
    const auto processor = processorLoadedAs (juce::AudioProcessor::wrapperType_VST3);
    auto* declared = dynamic_cast<juce::RangedAudioParameter*> (processor->getBypassParameter());
    ASSERT_NE (declared, nullptr);
    const auto vst3Id = [] (const juce::String& id) { return (juce::uint32) id.hashCode(); };
    const auto byps = juce::ByteOrder::bigEndianInt ("byps");
    EXPECT_EQ (vst3Id (declared->paramID), byps);
    for (auto* p : processor->getParameters())
    {
        if (p != declared)
        {
            EXPECT_NE (vst3Id (dynamic_cast<juce::RangedAudioParameter*> (p)->paramID), byps);
        }
    }

    // The switch the wrapper made on its own (juce_VST3_Wrapper.cpp), as a host sees it.
    const juce::AudioParameterBool wrappers ("byps", "Bypass", false);
    const auto seenByAHost = [] (const juce::AudioProcessorParameter& p)
    {
        return juce::StringArray { p.getName (128),
                                   p.getName (8),
                                   p.getLabel(),
                                   juce::String (p.getValue()),
                                   juce::String (p.getDefaultValue()),
                                   juce::String (p.getNumSteps()),
                                   p.isDiscrete() ? "discrete" : "continuous",
                                   p.isBoolean() ? "boolean" : "not boolean",
                                   p.isAutomatable() ? "automatable" : "fixed",
                                   juce::String ((int) p.getCategory()),
                                   p.getText (0.0f, 100),
                                   p.getText (1.0f, 100),
                                   juce::String (p.getValueForText ("On")),
                                   juce::String (p.getValueForText ("off")) }
            .joinIntoString (" | ");
    };
    EXPECT_EQ (seenByAHost (*declared), seenByAHost (wrappers));
    EXPECT_EQ (declared->getName (128), "Bypass");
}

// The VST3 wrapper places the switch by what the plug-in answers while it sets up its parameters,
// and keeps the switch in its own part of the state, where builds before kept theirs, only if the
// plug-in answers none later (Vst3BypassAnswer). The end of the setup is the wrapper's play head;
// one that comes before the setup asked ends nothing, and the plug-in's own state keeps carrying
// the switch wherever the wrapper does not.
TEST (Parameters, TheVst3WrapperGetsTheSwitchWhileItSetsUp)
{
    using Format = juce::AudioProcessor;
    enum Call
    {
        asksForTheBypass,
        handsItsPlayHead
    };
    const struct
    {
        const char* name;
        Format::WrapperType format;
        std::vector<Call> calls;
        bool answeredAfter, ownStateCarriesIt;
    } cases[] = {
        { "VST3, as the wrapper sets up",
          Format::wrapperType_VST3,
          { asksForTheBypass, asksForTheBypass, handsItsPlayHead },
          false,
          false },
        { "VST3, a play head before the setup",
          Format::wrapperType_VST3,
          { handsItsPlayHead, asksForTheBypass, asksForTheBypass, handsItsPlayHead },
          true,
          true },
        { "VST3, no play head",
          Format::wrapperType_VST3,
          { asksForTheBypass, asksForTheBypass },
          true,
          true },
        { "VST3, nothing asked", Format::wrapperType_VST3, {}, true, true },
        { "LV2", Format::wrapperType_LV2, { asksForTheBypass, handsItsPlayHead }, false, false },
    };
    PlayHeadWithoutPosition playHead;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto processor = processorLoadedAs (c.format);
        auto* declared = processor->parameters.getParameter (Parameters::hostBypass::id);
        for (const auto call : c.calls)
            if (call == asksForTheBypass)
                EXPECT_EQ (processor->getBypassParameter(), declared) << "while the wrapper sets up";
            else
                processor->setPlayHead (&playHead);
        EXPECT_EQ (processor->getBypassParameter() != nullptr, c.answeredAfter);
        EXPECT_EQ (processor->getBypassParameter() != nullptr, c.answeredAfter) << "asked again";

        juce::MemoryBlock state;
        processor->getStateInformation (state);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->toString().contains (Parameters::hostBypass::id), c.ownStateCarriesIt);
    }
}

TEST (Parameters, RideModeAndRideGain)
{
    TaviroAudioProcessor processor;
    auto& mode = dynamic_cast<juce::AudioParameterChoice&> (parameter (processor, "rideMode"));
    EXPECT_EQ (mode.choices, juce::StringArray ({ "Ride", "Write", "Read" }));
    EXPECT_EQ (mode.getIndex(), 0);
    EXPECT_EQ (mode.getCurrentValueAsText(), "Ride");

    auto& gain = parameter (processor, "rideGain");
    const auto& range = gain.getNormalisableRange();
    EXPECT_FLOAT_EQ (range.start, -24.0f);
    EXPECT_FLOAT_EQ (range.end, 24.0f);
    EXPECT_FLOAT_EQ (range.interval, 0.0f); // continuous: a written ride keeps its detail
    EXPECT_FLOAT_EQ (*processor.parameters.getRawParameterValue ("rideGain"), 0.0f);

    const struct
    {
        float decibels;
        const char* text;
    } texts[] = { { 3.2f, "+3.2 dB" }, { -3.2f, "-3.2 dB" },  { 0.0f, "0.0 dB" },    { -0.04f, "0.0 dB" },
                  { 0.04f, "0.0 dB" }, { 24.0f, "+24.0 dB" }, { -24.0f, "-24.0 dB" } };
    for (const auto& t : texts)
        EXPECT_EQ (gain.getText (gain.convertTo0to1 (t.decibels), 0), t.text) << t.decibels;
    EXPECT_NEAR (gain.convertFrom0to1 (gain.getValueForText ("+3.2 dB")), 3.2f, 1e-5f);

    // What the audio side makes of raw mode values, a host's NaN included.
    using Parameters::RideMode;
    const struct
    {
        float raw;
        RideMode mode;
    } modes[] = { { 0.0f, RideMode::ride },  { 1.0f, RideMode::write }, { 2.0f, RideMode::read },
                  { 1.4f, RideMode::write }, { 7.0f, RideMode::ride },  { std::nanf (""), RideMode::ride } };
    for (const auto& m : modes)
        EXPECT_EQ (Parameters::rideMode::fromRaw (m.raw), m.mode) << m.raw;
}

TEST (Parameters, RideStyle)
{
    TaviroAudioProcessor processor;
    auto& style = dynamic_cast<juce::AudioParameterChoice&> (parameter (processor, "rideStyle"));
    EXPECT_EQ (style.choices, juce::StringArray ({ "Syllable", "Phrase" }));
    EXPECT_EQ (style.getIndex(), 0);
    EXPECT_EQ (style.getCurrentValueAsText(), "Syllable");

    // What the audio side makes of raw values, a host's NaN included.
    using Parameters::RideStyle;
    const struct
    {
        float raw;
        RideStyle style;
    } styles[] = { { 0.0f, RideStyle::syllable },    { 1.0f, RideStyle::phrase },
                   { 0.6f, RideStyle::phrase },      { 3.0f, RideStyle::syllable },
                   { -1.0f, RideStyle::syllable },   { std::nanf (""), RideStyle::syllable },
                   { INFINITY, RideStyle::syllable } };
    for (const auto& s : styles)
        EXPECT_EQ (Parameters::rideStyle::fromRaw (s.raw), s.style) << s.raw;
}

TEST (Parameters, RangesDefaultsAndTexts)
{
    struct Case
    {
        const char* id;
        float start, end, defaultValue;
        const char *textAtStart, *textAtDefault, *textAtEnd;
    };

    const Case cases[] = {
        { "push", -6.0f, 12.0f, 4.0f, "-6.0 dB", "4.0 dB", "12.0 dB" },
        { "bigBracketWidth", 2.0f, 30.0f, 4.0f, "2.0 dB", "4.0 dB", "30.0 dB" },
        { "rideFloor", -80.0f, -30.0f, -58.0f, "-80.0 dB", "-58.0 dB", "-30.0 dB" },
        { "rideRange", 3.0f, 24.0f, 24.0f, "3.0 dB", "24.0 dB", "24.0 dB" },
    };

    TaviroAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& typed = dynamic_cast<juce::RangedAudioParameter&> (parameter (processor, c.id));
        juce::AudioProcessorParameter& p = typed;
        const auto& range = typed.getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.start);
        EXPECT_FLOAT_EQ (range.end, c.end);
        EXPECT_FLOAT_EQ (range.interval, 0.1f);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_FLOAT_EQ (typed.convertFrom0to1 (typed.getValue()), c.defaultValue);
        EXPECT_FLOAT_EQ (typed.convertFrom0to1 (p.getDefaultValue()), c.defaultValue);
        EXPECT_TRUE (typed.getLabel().isEmpty());
        EXPECT_EQ (p.getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (p.getText (0.0f, 0), c.textAtStart);
        EXPECT_EQ (p.getText (p.getDefaultValue(), 0), c.textAtDefault);
        EXPECT_EQ (p.getText (1.0f, 0), c.textAtEnd);
        EXPECT_EQ (p.getCurrentValueAsText(), c.textAtDefault);
        EXPECT_FLOAT_EQ (*processor.parameters.getRawParameterValue (c.id), c.defaultValue);
    }
}

TEST (Parameters, NormalisationIsLinear)
{
    TaviroAudioProcessor processor;
    auto& push = parameter (processor, "push");
    EXPECT_NEAR (push.convertTo0to1 (3.0f), 0.5f, 1e-6f);
    auto& width = parameter (processor, "bigBracketWidth");
    EXPECT_NEAR (width.convertTo0to1 (16.0f), 0.5f, 1e-6f);
}

TEST (Parameters, TypedTextSnapsToTheTenthGrid)
{
    TaviroAudioProcessor processor;
    auto& width = parameter (processor, "bigBracketWidth");
    width.setValueNotifyingHost (width.getValueForText ("2.34"));
    EXPECT_NEAR (*processor.parameters.getRawParameterValue ("bigBracketWidth"), 2.3f, 1e-5f);
    EXPECT_EQ (width.getCurrentValueAsText(), "2.3 dB");

    // The framework reads the number at the start of the text, so the unit may be typed too.
    auto& push = parameter (processor, "push");
    push.setValueNotifyingHost (push.getValueForText ("-2.0 dB"));
    EXPECT_NEAR (*processor.parameters.getRawParameterValue ("push"), -2.0f, 1e-5f);

    // Out-of-range text lands on the range ends.
    push.setValueNotifyingHost (push.getValueForText ("40"));
    EXPECT_EQ (push.getCurrentValueAsText(), "12.0 dB");
}
