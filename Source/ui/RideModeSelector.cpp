/*
 * Builds the ride mode switch from three buttons that a ParameterAttachment keeps in step with the
 * parameter. A click on a way sends its mode as one complete gesture. The attachment then calls
 * show, which sets every way's toggle state without notifications, so the buttons only display the
 * parameter and hold no choice of their own. Each way reports the mouse entering and leaving, and
 * the owner records the hovered mode and calls onHoverChange.
 */
#include "RideModeSelector.h"

#include "DeviceColours.h"
#include "DeviceLamp.h"

namespace
{
using DeviceColours::ink;
using DeviceColours::readLamp;
using DeviceColours::rideLamp;
using DeviceColours::writeLamp;

// Any mode other than write or read gets the ride lamp colour.
juce::Colour lampColour (Parameters::RideMode mode)
{
    switch (mode)
    {
    case Parameters::RideMode::write:
        return writeLamp;
    case Parameters::RideMode::read:
        return readLamp;
    case Parameters::RideMode::ride:
        break;
    }
    return rideLamp;
}
} // namespace

RideModeSelector::RideModeSelector (juce::RangedAudioParameter& rideModeParameter)
    : attachment (rideModeParameter, [this] (float value) { show (Parameters::rideMode::fromRaw (value)); })
{
    setTitle (Parameters::rideMode::name);
    setFocusContainerType (FocusContainerType::focusContainer);
    for (const auto mode :
         { Parameters::RideMode::ride, Parameters::RideMode::write, Parameters::RideMode::read })
    {
        // The array is indexed by the mode's raw value, so each of the three modes must have a
        // value below three.
        auto& w = ways[(size_t) mode];
        w = std::make_unique<Way> (*this, mode);
        w->onClick = [this, mode] { attachment.setValueAsCompleteGesture ((float) mode); };
        addAndMakeVisible (*w);
    }
    // Runs show with the parameter's current value, so the lamps are right before any change
    // arrives.
    attachment.sendInitialUpdate();
}

RideModeSelector::~RideModeSelector() = default;

void RideModeSelector::resized()
{
    // Three equal ways side by side.
    auto area = getLocalBounds();
    // Integer division: a width of 100 gives three ways of 33 pixels, and the last pixel stays
    // empty.
    const auto wayWidth = area.getWidth() / 3;
    for (auto& w : ways)
        w->setBounds (area.removeFromLeft (wayWidth));
}

void RideModeSelector::show (Parameters::RideMode mode)
{
    shown = mode;
    for (auto& w : ways)
        w->setToggleState (w->mode == mode, juce::dontSendNotification);
    repaint();
}

RideModeSelector::Way::Way (RideModeSelector& selector, Parameters::RideMode m)
    : juce::Button (Parameters::rideMode::choices()[(int) m])
    , mode (m)
    , owner (selector)
{
    setTitle (getName());
    setRadioGroupId (1);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
}

void RideModeSelector::Way::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto on = getToggleState();
    const auto bounds = getLocalBounds().toFloat();
    const auto text = getName().toUpperCase();
    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 9.5f, juce::Font::bold);

    // Lamp and word centred together in the way.
    constexpr float lamp = 6.0f, gap = 4.0f;
    // The lamp, gap and word are centred as one group. For example, a 90-pixel way with a 40-pixel
    // word gets a group 51 wide whose left edge is at 45 - 25.5 = 19.5.
    const auto textWidth = font.getStringWidthFloat (text) + 1.0f;
    const auto left = bounds.getCentreX() - (lamp + gap + textWidth) / 2.0f;
    const auto lampBounds = juce::Rectangle<float> (left, bounds.getCentreY() - lamp / 2.0f, lamp, lamp);
    DeviceLamp::paint (g, lampBounds, on, lampColour (mode));

    g.setColour (ink.withAlpha (on ? 0.95f : highlighted || down ? 0.75f : 0.5f));
    g.setFont (font);
    g.drawText (
        text,
        juce::Rectangle<float> (lampBounds.getRight() + gap, bounds.getY(), textWidth, bounds.getHeight()),
        juce::Justification::centredLeft, false);
}

void RideModeSelector::Way::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    owner.hovered = mode;
    if (owner.onHoverChange)
        owner.onHoverChange();
}

void RideModeSelector::Way::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    // Cleared only while it still names this way, so a way entered before this exit arrived keeps
    // its hover.
    if (owner.hovered == mode)
        owner.hovered.reset();
    if (owner.onHoverChange)
        owner.onHoverChange();
}
