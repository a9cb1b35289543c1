#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The HISTORY switch in the column right of the push wheel: a lamp and its word, as the MUSIC
// lamp across the device draws its own, lit while the history strip under the device is open.
// A click opens or closes the strip. Closed, it is printed only while the pointer is over the
// window (or the keyboard's Tab has brought it the focus), so that the device at rest looks as it
// always did.
// Named "History" for screen readers, as a toggle.
class HistoryToggle : public juce::Button
{
public:
    HistoryToggle();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    // The editor's tick: whether the pointer is over the window.
    void showOnDevice (bool pointerOverWindow);
    bool isPrinted() const noexcept;

    // Called when the mouse enters (true) or leaves (false) the switch.
    std::function<void (bool)> onHoverChange;

private:
    bool pointerOverWindow = false;
    bool focusedFromKeyboard = false; // the keyboard's Tab brought the focus it has

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryToggle)
};
