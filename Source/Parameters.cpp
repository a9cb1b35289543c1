#include "Parameters.h"

#include <cmath>

namespace Parameters
{
juce::String decibelText (float value, int /*maximumStringLength*/, bool showsSign)
{
    const auto text = juce::String (value, 1);
    if (! showsSign)
        return text + " dB";
    // Whatever rounds to zero reads "0.0", never "-0.0" or "+0.0".
    const auto tenths = std::round (value * 10.0f);
    return (tenths > 0.0f ? "+" + text : tenths == 0.0f ? juce::String ("0.0") : text) + " dB";
}

juce::String percentText (float value, int /*maximumStringLength*/)
{
    return juce::String (juce::roundToInt (value)) + " %";
}

juce::String secondsText (float value, int /*maximumStringLength*/)
{
    // Reads back as a number ("off" as 0) through the parameter's text parser.
    return value < 0.005f ? juce::String ("off") : juce::String (value, 2) + " s";
}

namespace rideMode
{
RideMode fromRaw (float raw) noexcept
{
    if (! std::isfinite (raw))
        return defaultValue;
    const auto index = (int) std::lround (raw);
    return index == 1 ? RideMode::write : index == 2 ? RideMode::read : RideMode::ride;
}
} // namespace rideMode

namespace rideStyle
{
RideStyle fromRaw (float raw) noexcept
{
    return std::isfinite (raw) && std::lround (raw) == 1 ? RideStyle::phrase : RideStyle::syllable;
}
} // namespace rideStyle
namespace history
{
int spanFromSaved (double seconds) noexcept
{
    for (const auto span : spans)
        if (seconds == span)
            return span;
    return defaultSeconds;
}

int nextSpan (int seconds) noexcept
{
    for (const auto span : spans)
        if (span > seconds)
            return span;
    return spans[0];
}
} // namespace history

namespace
{
// A parameter with a linear range (on a 0.1 grid, or continuous) in dB or percent. A host may set a parameter
// to NaN or infinity; such a value is never taken: the parameter then holds its default, so nothing
// non-finite reaches the signal path, the saved state or the editor through it.
class FiniteParameter final : public juce::RangedAudioParameter
{
public:
    explicit FiniteParameter (const DecibelParameter& p)
        : FiniteParameter (p.id, p.name, p.minimum, p.maximum, p.step, p.defaultValue,
                           [showsSign = p.showsSign] (float v, int length)
                           { return decibelText (v, length, showsSign); })
    {
    }

    explicit FiniteParameter (const PercentParameter& p)
        : FiniteParameter (p.id, p.name, p.minimum, p.maximum, p.step, p.defaultValue, percentText)
    {
    }

    // A setting the host shows and saves but does not automate.
    explicit FiniteParameter (const SecondsParameter& p)
        : FiniteParameter (p.id, p.name, p.minimum, p.maximum, p.step, p.defaultValue, secondsText)
    {
        automatable = false;
    }

    bool isAutomatable() const override { return automatable; }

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
        return textOfValue (convertFrom0to1 (finite), maximumStringLength);
    }

    // The number at the start of the text, as the framework's float parameters read it.
    float getValueForText (const juce::String& text) const override
    {
        const auto number = text.getFloatValue();
        return convertTo0to1 (std::isfinite (number) ? number : defaultValue);
    }

private:
    FiniteParameter (const char* id, const char* parameterName, float minimum, float maximum, double step,
                     float defaultValueToUse, std::function<juce::String (float, int)> textFunction)
        : RangedAudioParameter (juce::ParameterID { id, 0 }, parameterName,
                                juce::AudioProcessorParameterWithIDAttributes().withLabel ({}).withCategory (
                                    juce::AudioProcessorParameter::genericParameter))
        , range (minimum, maximum, (float) step, 1.0f)
        , textOfValue (std::move (textFunction))
        , defaultValue (defaultValueToUse)
        , value (defaultValueToUse)
    {
    }

    const juce::NormalisableRange<float> range;
    const std::function<juce::String (float, int)> textOfValue;
    const float defaultValue;
    std::atomic<float> value;
    bool automatable = true;
};

// The host's bypass switch: the switch the VST3 wrapper makes on its own (a juce::AudioParameterBool:
// off, two steps, its texts), except that, like the parameters above, it never takes a non-finite
// value from a host: such a value leaves it at its default, off, so nothing non-finite reaches the
// saved state (where the framework's number writer has no place for NaN).
class FiniteSwitch final : public juce::RangedAudioParameter
{
public:
    FiniteSwitch (const char* id, const char* switchName)
        : RangedAudioParameter (juce::ParameterID { id, 0 }, switchName)
        , texts (juce::ParameterID { id, 0 }, switchName, false)
    {
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }
    float getValue() const override { return value; }
    void setValue (float newValue) override { value = std::isfinite (newValue) ? newValue : off; }
    float getDefaultValue() const override { return off; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float normalisedValue, int maximumStringLength) const override
    {
        return textsOfASwitch().getText (normalisedValue, maximumStringLength);
    }
    float getValueForText (const juce::String& text) const override
    {
        return textsOfASwitch().getValueForText (text);
    }

private:
    const juce::AudioProcessorParameter& textsOfASwitch() const { return texts; }

    static constexpr float off = 0.0f;
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    const juce::AudioParameterBool texts; // the framework's switch, asked for its texts only
    std::atomic<float> value { off };
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout (juce::AudioProcessor::WrapperType format)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<FiniteParameter> (push));
    layout.add (std::make_unique<FiniteParameter> (zoneWidth));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { rideMode::id, 0 },
                                                              rideMode::name, rideMode::choices(),
                                                              (int) rideMode::defaultValue));
    layout.add (std::make_unique<FiniteParameter> (rideGain));
    layout.add (std::make_unique<FiniteParameter> (musicFollow));
    layout.add (std::make_unique<FiniteParameter> (musicOffset));
    // The switch the VST3 wrapper would add (named "Bypass", off), where the wrapper's stood.
    // Parameters added from here on go after it.
    if (hostBypass::declaredIn (format))
        layout.add (std::make_unique<FiniteSwitch> (hostBypass::id, hostBypass::name));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { rideStyle::id, 0 },
                                                              rideStyle::name, rideStyle::choices(),
                                                              (int) rideStyle::defaultValue));
    layout.add (std::make_unique<FiniteParameter> (rideFloor));
    layout.add (std::make_unique<FiniteParameter> (rideRange));
    layout.add (std::make_unique<FiniteParameter> (rideLookAhead));
    return layout;
}
} // namespace Parameters
