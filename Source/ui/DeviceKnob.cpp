/*
 * A rotary slider that paints itself as a cap with a pointer over a scale arc, with its caption
 * underneath. It tells its owner through onHover about hover and drag, each time after the
 * slider's own mouse handling has run. The pointer's angle comes from the slider's value and the
 * rotary range set in the constructor, so changing that range moves the arc and the pointer
 * together.
 */
#include "DeviceKnob.h"

#include "DeviceColours.h"

#include <cmath>

juce::Font DeviceKnob::captionFont()
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 9.5f, juce::Font::bold);
}

DeviceKnob::DeviceKnob (const juce::String& captionText)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
    , caption (captionText)
{
    // Angles run clockwise from twelve o'clock, so 1.25π to 2.75π is a 270° sweep from lower left
    // to lower right, with the gap at the bottom. The true stops a drag at either end instead of
    // wrapping round.
    setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f,
                         true);
    // 160 px of drag covers the whole range.
    setMouseDragSensitivity (160);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setWantsKeyboardFocus (true);
}

void DeviceKnob::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto captionHeight = 12.0f;
    const auto dial = bounds.withTrimmedBottom (captionHeight).reduced (3.0f);
    const auto side = juce::jmin (dial.getWidth(), dial.getHeight());
    const auto cap = juce::Rectangle<float> (side, side).withCentre (dial.getCentre());
    const auto proportion = (float) valueToProportionOfLength (getValue());
    const auto parameters = getRotaryParameters();
    // At proportion 0.5 this gives 1.25π + 0.5 × 1.5π = 2π, so the pointer points straight up.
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
    // x uses sin and y uses minus cos because angles run clockwise from straight up. The pointer
    // reaches 0.36 of the side, about three quarters of the cap's radius.
    const auto pointer = juce::Point<float> (cap.getCentreX() + std::sin (angle) * side * 0.36f,
                                             cap.getCentreY() - std::cos (angle) * side * 0.36f);
    g.setColour (juce::Colour (0xfff2e8dc));
    g.drawLine ({ cap.getCentre(), pointer }, 2.0f);

    g.setColour (DeviceColours::ink.withAlpha (isMouseOverOrDragging() ? 0.95f : 0.7f));
    g.setFont (captionFont());
    g.drawText (caption, bounds.withTop (bounds.getBottom() - captionHeight), juce::Justification::centred,
                false);
}

void DeviceKnob::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    if (onHover)
        onHover (this, false);
}

void DeviceKnob::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    // Null tells the owner that no knob is hovered any more.
    if (onHover)
        onHover (nullptr, false);
}

void DeviceKnob::mouseDrag (const juce::MouseEvent& e)
{
    juce::Slider::mouseDrag (e);
    if (onHover)
        onHover (this, true);
}
