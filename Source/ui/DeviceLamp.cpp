/*
 * Lit, a 35% alpha ellipse 2 px larger all round glows under a solid dot; unlit, a 1 px ring inset
 * half a pixel.
 */
#include "DeviceLamp.h"

#include "DeviceColours.h"

void DeviceLamp::paint (juce::Graphics& g, juce::Rectangle<float> bounds, bool lit, juce::Colour colour)
{
    if (lit)
    {
        g.setColour (colour.withAlpha (0.35f));
        g.fillEllipse (bounds.expanded (2.0f)); // its glow
        g.setColour (colour);
        g.fillEllipse (bounds);
    }
    else
    {
        g.setColour (DeviceColours::lampOff);
        g.drawEllipse (bounds.reduced (0.5f), 1.0f);
    }
}
