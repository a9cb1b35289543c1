#include "Parameters.h"

#include <cmath>

namespace Parameters
{
juce::String decibelText (float value, int /*maximumStringLength*/)
{
    return juce::String (value, 1) + " dB";
}

namespace
{
// A parameter in dB with a linear range on a 0.1 dB grid. A host may set a parameter to NaN or
// infinity; such a value is never taken: the parameter then holds its default, so nothing
// non-finite reaches the signal path, the saved state or the editor through it.
class FiniteDecibelParameter final : public juce::RangedAudioParameter
{
public:
    explicit FiniteDecibelParameter (const DecibelParameter& p)
        : RangedAudioParameter (juce::ParameterID { p.id, 0 }, p.name,
                                juce::AudioProcessorParameterWithIDAttributes().withLabel ({}).withCategory (
                                    juce::AudioProcessorParameter::genericParameter))
        , range (p.minimum, p.maximum, (float) p.step, 1.0f)
        , defaultValue (p.defaultValue)
        , value (p.defaultValue)
    {
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }
    float getValue() const override { return convertTo0to1 (value); }
    float getDefaultValue() const override { return convertTo0to1 (defaultValue); }

    void setValue (float newValue) override
    {
        value = std::isfinite (newValue) ? convertFrom0to1 (newValue) : defaultValue;
    }

    juce::String getText (float normalisedValue, int maximumStringLength) const override
    {
        const auto finite = std::isfinite (normalisedValue) ? normalisedValue : getDefaultValue();
        return decibelText (convertFrom0to1 (finite), maximumStringLength);
    }

    // The number at the start of the text, as the framework's float parameters read it.
    float getValueForText (const juce::String& text) const override
    {
        const auto number = text.getFloatValue();
        return convertTo0to1 (std::isfinite (number) ? number : defaultValue);
    }

private:
    const juce::NormalisableRange<float> range;
    const float defaultValue;
    std::atomic<float> value;
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<FiniteDecibelParameter> (push));
    layout.add (std::make_unique<FiniteDecibelParameter> (zoneWidth));
    return layout;
}
} // namespace Parameters
