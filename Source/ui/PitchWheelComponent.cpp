#include "PitchWheelComponent.h"

#include "PluginProcessor.h"

#include <cmath>

PitchWheelComponent::PitchWheelComponent (bool isTarget, TaviroAudioProcessor& processorToControl)
    : juce::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox)
    , processor (&processorToControl)
    , isTargetWheel (isTarget)
{
    if (isTargetWheel)
    {
        setRange (Parameters::target::minimum, Parameters::target::maximum, Parameters::target::step);
        setValue (processor->referenceDb.load(), juce::dontSendNotification);
    }
    else
    {
        setRange (Parameters::push.minimum, Parameters::push.maximum, Parameters::push.step);
        setValue (0.0, juce::dontSendNotification);
    }

    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setSliderSnapsToMousePosition (false);

    if (isTargetWheel)
        onValueChange = [this] { processor->referenceDb.store ((float) getValue()); };
}

PitchWheelComponent::~PitchWheelComponent() = default;

void PitchWheelComponent::paint (juce::Graphics&) {}

void PitchWheelComponent::valueChanged()
{
    // A host may send "push" a value that is not a number, and the attachment passes it on as
    // it came. The parameter itself then reads its default; so does the wheel.
    if (! std::isfinite (getValue()))
        setValue (getDoubleClickReturnValue(), juce::dontSendNotification);
}
