/*
 * Builds the music column's two knobs, each bound to its parameter by a slider attachment, and
 * paints the lamp and its caption in the component's own coordinates; the editor's tick drives the
 * lamp through showMusicHeard.
 */
#include "MusicControls.h"

#include "DeviceColours.h"
#include "DeviceLamp.h"
#include "EditorLayout.h"

MusicControls::MusicControls (juce::AudioProcessorValueTreeState& parameters)
    : follow ("FOLLOW")
    , offset ("OVER")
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
    // EditorLayout gives rectangles in the editor's coordinates; subtracting this component's
    // position turns them into its own.
    follow.setBounds (EditorLayout::musicFollowKnob - getPosition());
    offset.setBounds (EditorLayout::musicOffsetKnob - getPosition());
}

void MusicControls::showMusicHeard (bool heard)
{
    // Called every tick: only a change repaints, and then only the lamp's area.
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
    // The 6-point lamp sits centred at the top of its area, with the word 3 points below it.
    const auto lampBounds = juce::Rectangle<float> (area.getCentreX() - lamp / 2.0f, area.getY(), lamp, lamp);
    DeviceLamp::paint (g, lampBounds, lampLit, DeviceColours::musicLamp);
    g.setColour (DeviceColours::ink.withAlpha (lampLit ? 0.95f : 0.5f));
    g.setFont (DeviceKnob::captionFont());
    g.drawText ("MUSIC", area.withTrimmedTop (lamp + 3.0f), juce::Justification::centredTop, false);
}
