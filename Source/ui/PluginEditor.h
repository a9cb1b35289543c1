#pragma once

#include "AnnouncementBanner.h"
#include "GlowOverlay.h"
#include "HistoryStrip.h"
#include "HistoryToggle.h"
#include "MusicControls.h"
#include "PitchWheelComponent.h"
#include "PluginProcessor.h"
#include "RideModeSelector.h"
#include "StyleControls.h"
#include "VocalZoneMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The plug-in's window: a fixed picture of the device with the target wheel, the vocal zone
// meter and the push wheel in its three slots, a tooltip line under them and a glow over all;
// the history strip under the device when it is open (the window grows to hold it).
class TaviroAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit TaviroAudioProcessorEditor (TaviroAudioProcessor&);
    ~TaviroAudioProcessorEditor() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override; // public so that tests can step the editor's clock

    void updateTooltipForComponent (juce::Component* component, bool isDragging);

    // Ends the push wheel's opening glide at once, on the parameter's value (a press or scroll
    // during the glide).
    void endPushIntro();

    // The check every new editor posts as its last step: fetch the announcements if a day has
    // passed, then show the first one in a banner and report it as shown. Public so that tests
    // can run it without a message loop.
    void runAnnouncementCheck();

    // A child's hand-off when the mouse leaves it (or, on the meter, reaches a spot with no
    // text): if it owns the tooltip, the tooltip goes.
    void releaseTooltip (juce::Component* child);

    // Opens or closes the history strip: the window grows or shrinks (and the host follows), and
    // the processor keeps the choice for the saved state.
    void setHistoryOpen (bool open);
    bool isHistoryOpen() const noexcept { return historyStrip.isVisible(); }

    static constexpr juce::uint32 fallbackColour = 0xffc8b9aa;

    // The logo mark's clickable area, in editor pixels, both ends included.
    static bool isInLogoArea (juce::Point<int> position) noexcept;
    static juce::URL catalogueUrl();

    // Opens a page in the browser; tests replace it to see the page without opening one.
    std::function<void (const juce::URL&)> openInBrowser = [] (const juce::URL& url)
    { url.launchInDefaultBrowser(); };

    juce::Component* hoveredComponent = nullptr;
    bool tooltipVisible = false;

private:
    friend struct TaviroEditorProbe; // lets the tests reach the frame's private state

    // A knob's hover hand-off: the knob under the mouse takes the tooltip line, and gives it up
    // when the mouse leaves.
    void knobHovered (DeviceKnob& knob, DeviceKnob* hovered, bool dragging);
    void stepTooltip();
    void stepPushIntro();
    void followTarget();
    void stepGlow();
    void drawBeyondTheDevice (juce::Graphics&) const;
    void reportTargetChange();
    void reportStateChange();
    void readHistory();
    void askForTheHostsRoom();
    void followHistorySettings();
    void showAnnouncement (const Announcement&);
    void postReport (const Announcement&, const juce::String& action);
    void postBannerRemoval();

    TaviroAudioProcessor& audioProcessor;

public:
    VocalZoneMeter zoneMeter;
    PitchWheelComponent targetWheel;
    PitchWheelComponent pushWheel;
    RideModeSelector rideModeSelector;
    MusicControls musicControls;
    StyleControls styleControls;
    HistoryToggle historyToggle;
    HistoryStrip historyStrip;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> pushAttachment;
    juce::Image backgroundImage;
    juce::Image backgroundAtWindowScale; // the picture halved once for displays of scale 1
    juce::Image pushThumbImage;

public:
    juce::Label tooltipLabel;
    std::unique_ptr<GlowOverlay> glowOverlay;

private:
    juce::Image glowImage;
    bool pushIntroActive = true;
    int pushIntroTicks = 0;
    float pushIntroTarget = 0.0f;
    float lastSeenTargetDb = 0.0f;              // referenceDb as the target wheel last took it
    std::vector<RideHistoryPoint> historyBatch; // the points read from the processor's tape at once
    std::uint64_t historyReadFrom = 0;          // the tape's position the next read starts at
    bool paintedOnce = false;                   // the window has been on the screen
    bool roomAsked = false;                     // askForTheHostsRoom() has asked

public:
    std::unique_ptr<AnnouncementBanner> announcementBanner;
    bool announcementVisible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaviroAudioProcessorEditor)
};
