#include "HistoryToggle.h"

#include "DeviceColours.h"
#include "DeviceLamp.h"

HistoryToggle::HistoryToggle()
    : juce::Button ("History")
{
    setTitle ("History");
    setDescription ("the ride's last seconds, drawn in a strip under the device");
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
}

bool HistoryToggle::isPrinted() const noexcept
{
    return getToggleState() || pointerOverWindow || (focusedFromKeyboard && hasKeyboardFocus (false));
}

// The focus counts for the word only when the keyboard brought it. A click focuses the switch, and
// so does the host's window when it takes the keyboard (the framework hands the focus to the first
// child that wants it: this one, top left): neither may keep the word printed once the pointer has
// gone. The window giving the focus back to the switch it had keeps what brought it.
void HistoryToggle::focusGained (FocusChangeType cause)
{
    if (cause != focusChangedDirectly)
        focusedFromKeyboard = cause == focusChangedByTabKey;
    juce::Button::focusGained (cause);
}

void HistoryToggle::focusLost (FocusChangeType cause)
{
    if (cause != focusChangedDirectly)
        focusedFromKeyboard = false;
    juce::Button::focusLost (cause);
}

void HistoryToggle::showOnDevice (bool overWindow)
{
    if (overWindow == pointerOverWindow)
        return;
    pointerOverWindow = overWindow;
    repaint();
}

void HistoryToggle::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (! isPrinted())
        return;

    // The lamp, and the word under it, as the MUSIC lamp draws them.
    const auto on = getToggleState();
    const auto area = getLocalBounds().toFloat();
    constexpr float lamp = 6.0f;
    const auto lampBounds =
        juce::Rectangle<float> (area.getCentreX() - lamp / 2.0f, area.getY() + 4.0f, lamp, lamp);
    DeviceLamp::paint (g, lampBounds, on, DeviceColours::historyLamp);
    g.setColour (DeviceColours::ink.withAlpha (on ? 0.95f : highlighted || down ? 0.75f : 0.5f));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 9.5f, juce::Font::bold));
    g.drawText ("HISTORY", area.withTrimmedTop (lampBounds.getBottom() + 3.0f),
                juce::Justification::centredTop, false);
}

void HistoryToggle::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    if (onHoverChange)
        onHoverChange (true);
}

void HistoryToggle::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    if (onHoverChange)
        onHoverChange (false);
}
