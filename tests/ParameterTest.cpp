#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
juce::RangedAudioParameter& parameter (TaviroAudioProcessor& processor, const char* id)
{
    auto* p = processor.parameters.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}
} // namespace

// The plug-in's first two parameters, unchanged, then the ride's two, then the music's two, then
// the ride's style, floor and range: hosts address parameters by index as well as by ID, so
// sessions from before keep their automation.
TEST (Parameters, InHostOrder)
{
    TaviroAudioProcessor processor;
    const auto& list = processor.getParameters();
    ASSERT_EQ (list.size(), 9);

    const struct
    {
        const char* id;
        const char* name;
    } expected[] = { { "push", "Push" },
                     { "bigBracketWidth", "Zone Width" },
                     { "rideMode", "Ride Mode" },
                     { "rideGain", "Ride Gain" },
                     { "musicFollow", "Music Follow" },
                     { "musicOffset", "Vocal Over Music" },
                     { "rideStyle", "Ride Style" },
                     { "rideFloor", "Floor" },
                     { "rideRange", "Range" } };
    for (int i = 0; i < list.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, expected[i].id);
        EXPECT_EQ (p->getName (100), expected[i].name);
        EXPECT_EQ (p->getVersionHint(), 0);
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
