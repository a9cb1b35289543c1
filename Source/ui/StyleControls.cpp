/*
 * Builds the ride style panel: two lamp buttons for the style, an AHEAD switch for the look-ahead
 * time, and the floor and range knobs, each tied to its parameter. The lamp buttons work like the
 * ride mode switch: a click sends a value as one complete gesture, and a ParameterAttachment calls
 * back into show, which sets toggle states without notifications and repaints. All three lamp
 * buttons draw through paintLampAndWord. Children are placed from editor-wide layout rectangles
 * shifted by the panel's own position.
 */
#include "StyleControls.h"

#include "DeviceColours.h"
#include "DeviceLamp.h"
#include "EditorLayout.h"

namespace
{
constexpr float lampSize = 6.0f, lampGap = 3.0f;

// The ways' words share the knobs' caption font, made just narrow enough for the longest word to
// fit beside its lamp in the column.
juce::Font wayFont (float width)
{
    auto font = DeviceKnob::captionFont();
    const auto longest =
        juce::jmax (font.getStringWidthFloat ("SYLLABLE"), font.getStringWidthFloat ("PHRASE"));
    // Example: a 50-pixel column leaves 50 - 6 - 3 - 1 = 40 pixels. If the longer word measures
    // 48, the font is squeezed to 40/48 of its width; when the word fits, the font is left as it
    // is.
    const auto room = width - lampSize - lampGap - 1.0f;
    if (longest > room)
        font.setHorizontalScale (room / longest);
    return font;
}

// The lamp at the column's left, the word beside it, as the ride mode switch draws its ways.
void paintLampAndWord (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& word, bool on,
                       juce::Colour lampColour, bool pointedAt)
{
    // The lamp sits 1 pixel in from the left, so the word's box starts 1 + 6 + 3 = 10 pixels into
    // the bounds.
    const auto lampBounds = juce::Rectangle<float> (
        bounds.getX() + 1.0f, bounds.getCentreY() - lampSize / 2.0f, lampSize, lampSize);
    DeviceLamp::paint (g, lampBounds, on, lampColour);
    g.setColour (DeviceColours::ink.withAlpha (on ? 0.95f : pointedAt ? 0.75f : 0.5f));
    g.setFont (wayFont (bounds.getWidth()));
    g.drawText (word, bounds.withTrimmedLeft (lampBounds.getRight() + lampGap - bounds.getX()),
                juce::Justification::centredLeft, false);
}
} // namespace

StyleControls::StyleControls (juce::AudioProcessorValueTreeState& parameters)
    : floor ("FLOOR")
    , range ("RANGE")
    , lookAhead (*parameters.getParameter (Parameters::rideLookAhead.id))
    , styleAttachment (*parameters.getParameter (Parameters::rideStyle::id),
                       [this] (float value) { show (Parameters::rideStyle::fromRaw (value)); })
    , floorAttachment (parameters, Parameters::rideFloor.id, floor)
    , rangeAttachment (parameters, Parameters::rideRange.id, range)
{
    setTitle (Parameters::rideStyle::name);
    setDescription ("how the ride follows the voice, and how far it goes");
    setFocusContainerType (FocusContainerType::focusContainer);
    for (const auto style : { Parameters::RideStyle::syllable, Parameters::RideStyle::phrase })
    {
        // Indexed by the style's raw value, so both styles' values must be below the array's size
        // of the ways.
        auto& w = ways[(size_t) style];
        w = std::make_unique<Way> (*this, style);
        w->onClick = [this, style] { styleAttachment.setValueAsCompleteGesture ((float) style); };
        addAndMakeVisible (*w);
    }
    floor.setTitle (Parameters::rideFloor.name);
    range.setTitle (Parameters::rideRange.name);
    for (auto* knob : { &floor, &range })
        addAndMakeVisible (*knob);
    addAndMakeVisible (lookAhead);
    // Shows the current style at once; the look-ahead switch does the same in its own constructor.
    styleAttachment.sendInitialUpdate();
}

StyleControls::~StyleControls() = default;

void StyleControls::resized()
{
    // The two ways one above the other, AHEAD under them, then the knobs level with the music
    // column's.
    auto area = EditorLayout::styleSwitch - getPosition();
    const auto wayHeight = area.getHeight() / 2;
    for (auto& w : ways)
        w->setBounds (area.removeFromTop (wayHeight));
    lookAhead.setBounds (EditorLayout::lookAheadSwitch - getPosition());
    floor.setBounds (EditorLayout::rideFloorKnob - getPosition());
    range.setBounds (EditorLayout::rideRangeKnob - getPosition());
}

void StyleControls::show (Parameters::RideStyle style)
{
    shown = style;
    for (auto& w : ways)
        w->setToggleState (w->style == style, juce::dontSendNotification);
    repaint();
}

StyleControls::Way::Way (StyleControls& controls, Parameters::RideStyle s)
    : juce::Button (Parameters::rideStyle::choices()[(int) s])
    , style (s)
    , owner (controls)
{
    setTitle (getName());
    setRadioGroupId (1);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
}

void StyleControls::Way::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The phrase way gets the phrase lamp colour, the syllable way the ride lamp's.
    paintLampAndWord (g, getLocalBounds().toFloat(), getName().toUpperCase(), getToggleState(),
                      style == Parameters::RideStyle::phrase ? DeviceColours::phraseLamp
                                                             : DeviceColours::rideLamp,
                      highlighted || down);
}

void StyleControls::Way::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    owner.hovered = style;
    if (owner.onHoverChange)
        owner.onHoverChange();
}

void StyleControls::Way::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    // Cleared only while it still names this style, so a way entered first keeps its hover.
    if (owner.hovered == style)
        owner.hovered.reset();
    if (owner.onHoverChange)
        owner.onHoverChange();
}

StyleControls::LookAheadSwitch::LookAheadSwitch (juce::RangedAudioParameter& parameter)
    : juce::Button (Parameters::rideLookAhead.name)
    , attachment (parameter, [this] (float seconds) { show (seconds); })
{
    setTitle (Parameters::rideLookAhead.name);
    setDescription ("how far ahead the phrase ride hears; the latency grows by as much");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
    // A click while the value is above zero sends the minimum. Otherwise it sends lastOn, so
    // turning the switch back on restores the last time it showed rather than a fixed one.
    onClick = [this]
    { attachment.setValueAsCompleteGesture (shown > 0.0f ? Parameters::rideLookAhead.minimum : lastOn); };
    attachment.sendInitialUpdate();
}

void StyleControls::LookAheadSwitch::show (float seconds)
{
    shown = seconds;
    // Only positive values are remembered, so lastOn stays a usable on value after the switch goes
    // off.
    if (seconds > 0.0f)
        lastOn = seconds;
    setToggleState (seconds > 0.0f, juce::dontSendNotification);
    repaint();
    // Lets a listener refresh what it says about the hovered switch when the value changes under
    // the mouse, for example from the wheel.
    if (hovered && onHoverChange)
        onHoverChange();
}

void StyleControls::LookAheadSwitch::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintLampAndWord (g, getLocalBounds().toFloat(), "AHEAD", getToggleState(), DeviceColours::phraseLamp,
                      highlighted || down);
}

void StyleControls::LookAheadSwitch::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    hovered = true;
    if (onHoverChange)
        onHoverChange();
}

void StyleControls::LookAheadSwitch::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    hovered = false;
    if (onHoverChange)
        onHoverChange();
}

void StyleControls::LookAheadSwitch::mouseWheelMove (const juce::MouseEvent&,
                                                     const juce::MouseWheelDetails& wheel)
{
    // Each wheel event moves one wheelStepSeconds step whatever its size. Only the sign of deltaY
    // counts, and it is flipped for reversed wheels.
    const auto delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    if (delta == 0.0f)
        return;
    const auto seconds = juce::jlimit (Parameters::rideLookAhead.minimum, Parameters::rideLookAhead.maximum,
                                       shown + (delta > 0.0f ? wheelStepSeconds : -wheelStepSeconds));
    // At either end the clamped value equals the shown one, so no empty gesture is sent; scrolling
    // up at the maximum does nothing.
    if (seconds != shown)
        attachment.setValueAsCompleteGesture (seconds);
}
