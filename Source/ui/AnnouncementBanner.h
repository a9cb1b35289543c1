#pragma once

#include "announcements/Announcement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The strip across the top of the editor that shows one announcement: a title line, a message
// line, an underlined link on the right and a close mark at the far right. It only calls its two
// callbacks; the editor decides what they do, and the banner never removes itself.
class AnnouncementBanner : public juce::Component
{
public:
    AnnouncementBanner();
    ~AnnouncementBanner() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void setAnnouncement (const Announcement& announcementToShow);

    // The two text rows for a banner of this size (they are worked out while painting).
    static juce::Rectangle<int> titleRow (int width, int height);
    static juce::Rectangle<int> messageRow (int width, int height);

    std::function<void (const juce::String& linkUrl)> onLinkClicked;
    std::function<void (const juce::String& id)> onDismiss;
    Announcement announcement;
    juce::Rectangle<int> closeButtonBounds;
    juce::Rectangle<int> linkBounds;
    bool isHoveringClose = false;
    bool isHoveringLink = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnnouncementBanner)
};
