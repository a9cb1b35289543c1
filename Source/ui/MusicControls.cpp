#include "MusicControls.h"

#include "DeviceColours.h"
#include "EditorLayout.h"

namespace
{
juce::Font captionFont()
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 9.5f, juce::Font::bold);
}
} // namespace

MusicControls::MusicControls (juce::AudioProcessorValueTreeState& parameters)
    : follow (*this, "FOLLOW")
    , offset (*this, "OVER")
    , followAttachment (parameters, Parameters::musicFollow.id, follow)
    , offsetAttachment (parameters, Parameters::musicOffset.id, offset)
{
    setTitle ("Music");
    setDescription ("the music bed on the sidechain input, which the ride zone can follow");
    setFocusContainerType (FocusContainerType::focusContainer);
    follow.setTitle (Parameters::musicFollow.name);
    offset.setTitle (Parameters::musicOffset.name);
    for (auto* knob : { &follow, &offset })
        addAndMakeVisible (*knob);
}

MusicControls::~MusicControls() = default;

void MusicControls::resized()
{
    follow.setBounds (EditorLayout::musicFollowKnob - getPosition());
    offset.setBounds (EditorLayout::musicOffsetKnob - getPosition());
}

void MusicControls::showMusicHeard (bool heard)
{
    if (heard == lampLit)
        return;
    lampLit = heard;
    repaint (EditorLayout::musicLamp - getPosition());
}

void MusicControls::paint (juce::Graphics& g)
{
    // The lamp and its word, as the ride mode switch draws its own.
    const auto area = (EditorLayout::musicLamp - getPosition()).toFloat();
    constexpr float lamp = 6.0f;
    const auto lampBounds = juce::Rectangle<float> (area.getCentreX() - lamp / 2.0f, area.getY(), lamp, lamp);
    if (lampLit)
    {
        g.setColour (DeviceColours::musicLamp.withAlpha (0.35f));
        g.fillEllipse (lampBounds.expanded (2.0f));
        g.setColour (DeviceColours::musicLamp);
        g.fillEllipse (lampBounds);
    }
    else
    {
        g.setColour (DeviceColours::lampOff);
        g.drawEllipse (lampBounds.reduced (0.5f), 1.0f);
    }
    g.setColour (DeviceColours::ink.withAlpha (lampLit ? 0.95f : 0.5f));
    g.setFont (captionFont());
    g.drawText ("MUSIC", area.withTrimmedTop (lamp + 3.0f), juce::Justification::centredTop, false);
}

MusicControls::Knob::Knob (MusicControls& controls, const juce::String& captionText)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
    , caption (captionText)
    , owner (controls)
{
    setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f,
                         true);
    setMouseDragSensitivity (160);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setWantsKeyboardFocus (true);
}

void MusicControls::Knob::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto captionHeight = 12.0f;
    const auto dial = bounds.withTrimmedBottom (captionHeight).reduced (3.0f);
    const auto side = juce::jmin (dial.getWidth(), dial.getHeight());
    const auto cap = juce::Rectangle<float> (side, side).withCentre (dial.getCentre());
    const auto proportion = (float) valueToProportionOfLength (getValue());
    const auto parameters = getRotaryParameters();
    const auto angle = parameters.startAngleRadians
                       + proportion * (parameters.endAngleRadians - parameters.startAngleRadians);

    // The scale's arc, then the cap with a shadow and its pointer.
    juce::Path arc;
    arc.addCentredArc (cap.getCentreX(), cap.getCentreY(), side / 2.0f + 2.0f, side / 2.0f + 2.0f, 0.0f,
                       parameters.startAngleRadians, parameters.endAngleRadians, true);
    g.setColour (DeviceColours::ink.withAlpha (0.25f));
    g.strokePath (arc, juce::PathStrokeType (1.2f));
    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.fillEllipse (cap.translated (0.0f, 1.5f));
    g.setGradientFill (juce::ColourGradient (DeviceColours::knob.brighter (0.35f), cap.getCentreX(),
                                             cap.getY(), DeviceColours::knob.darker (0.3f), cap.getCentreX(),
                                             cap.getBottom(), false));
    g.fillEllipse (cap);
    const auto pointer = juce::Point<float> (cap.getCentreX() + std::sin (angle) * side * 0.36f,
                                             cap.getCentreY() - std::cos (angle) * side * 0.36f);
    g.setColour (juce::Colour (0xfff2e8dc));
    g.drawLine ({ cap.getCentre(), pointer }, 2.0f);

    g.setColour (DeviceColours::ink.withAlpha (isMouseOverOrDragging() ? 0.95f : 0.7f));
    g.setFont (captionFont());
    g.drawText (caption, bounds.withTop (bounds.getBottom() - captionHeight), juce::Justification::centred,
                false);
}

void MusicControls::Knob::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    if (owner.onHover)
        owner.onHover (this, false);
}

void MusicControls::Knob::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    if (owner.onHover)
        owner.onHover (nullptr, false);
}

void MusicControls::Knob::mouseDrag (const juce::MouseEvent& e)
{
    juce::Slider::mouseDrag (e);
    if (owner.onHover)
        owner.onHover (this, true);
}
