#include "Parameters.h"

namespace Parameters
{
juce::String decibelText (float value, int /*maximumStringLength*/)
{
    return juce::String (value, 1) + " dB";
}

namespace
{
std::unique_ptr<juce::AudioParameterFloat> makeParameter (const DecibelParameter& p)
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { p.id, 0 }, p.name,
        juce::NormalisableRange<float> (p.minimum, p.maximum, (float) p.step, 1.0f), p.defaultValue,
        juce::AudioParameterFloatAttributes()
            .withLabel ({})
            .withCategory (juce::AudioProcessorParameter::genericParameter)
            .withStringFromValueFunction (decibelText));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeParameter (push));
    layout.add (makeParameter (zoneWidth));
    return layout;
}
} // namespace Parameters
