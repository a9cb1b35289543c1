#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A mouse event at a position in a component, left button held, as the framework would deliver
// it; tests call the component's handlers with it directly.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &component, &component, now, position, now, clicks, false);
}
