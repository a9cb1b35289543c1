/*
 * Draws one announcement into a rounded strip and turns clicks into callbacks. resized fixes the
 * close mark's box and the link's box from the right edge. paint lays the title and message in the
 * rows from titleRow and messageRow, and tints the link and close mark from the hover flags that
 * mouseMove keeps. mouseMove and mouseDown test the same two boxes, so nothing reacts to the mouse
 * until resized has run.
 */
#include "AnnouncementBanner.h"

namespace
{
const juce::Colour backgroundColour { 0xfff0ebe5 };
const juce::Colour borderColour { 0x4c696865 };
const juce::Colour textColour { 0xff696865 };
const juce::Colour linkHoverColour { 0xff3c3c3c };
const juce::Colour closeColour { 0xb2696865 };
constexpr float cornerSize = 4.0f;
constexpr int rowHeight = 30;

// The text rows leave out the close mark's column, 15 px at each side and 120 px for the link.
int textWidth (int width) { return std::max ((width < 40 ? 0 : width - 40) - 30, 0) - 120; }
} // namespace

AnnouncementBanner::AnnouncementBanner()
{
    // Its rounded corners leave pixels unpainted: the window must show through them.
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

AnnouncementBanner::~AnnouncementBanner() = default;

void AnnouncementBanner::setAnnouncement (const Announcement& announcementToShow)
{
    announcement = announcementToShow;
    // Repainting is enough, because the rows are worked out from the size on every paint.
    repaint();
}

juce::Rectangle<int> AnnouncementBanner::titleRow (int width, int height)
{
    // Each row is at most 30 px tall, with 2 px kept at its top and bottom. For a 50 px banner the
    // title gets {15, 2, w, 26}; below 4 px it gets an empty row rather than a negative height.
    return { 15, 2, textWidth (width), std::max (std::min (height, rowHeight) - 4, 0) };
}

juce::Rectangle<int> AnnouncementBanner::messageRow (int width, int height)
{
    const auto top = std::min (height, rowHeight);
    // The message row starts where the title's 30 px band ends. For a 50 px banner, top is 30 and
    // the row is {15, 32, w, 16}; a banner 30 px tall or less leaves it empty.
    return { 15, top + 2, textWidth (width), std::max (std::min (height - top, rowHeight) - 4, 0) };
}

void AnnouncementBanner::resized()
{
    auto area = getLocalBounds();
    // For a 393 x 50 banner the close box is x 358, y 10.
    closeButtonBounds = area.removeFromRight (40).withSizeKeepingCentre (30, 30);
    // The link gets 130 px at x 213 in the same example.
    linkBounds = area.removeFromRight (150).reduced (10, 0);
}

void AnnouncementBanner::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (bounds, cornerSize);
    g.setColour (borderColour);
    g.drawRoundedRectangle (bounds.reduced (0.5f), cornerSize, 1.0f);

    g.setColour (textColour);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawFittedText (announcement.title, titleRow (getWidth(), getHeight()),
                      juce::Justification::centredLeft, 2);
    g.setFont (juce::Font (12.0f, juce::Font::plain));
    g.drawFittedText (announcement.message, messageRow (getWidth(), getHeight()),
                      juce::Justification::centredLeft, 2);

    // The link, and its underline at the label's full measured width even when the label itself
    // is cut short with an ellipsis.
    const auto linkColour = isHoveringLink ? linkHoverColour : textColour;
    const juce::Font linkFont (13.0f, juce::Font::bold);
    g.setColour (linkColour);
    g.setFont (linkFont);
    g.drawText (announcement.linkText, linkBounds.toFloat(), juce::Justification::centred, true);
    const auto cx = linkBounds.getX() + linkBounds.getWidth() / 2;
    const auto cy = linkBounds.getY() + linkBounds.getHeight() / 2;
    const auto underline = (float) linkFont.getStringWidth (announcement.linkText);
    // The underline sits 8 px below the link box's centre line.
    g.drawLine ((float) cx - underline / 2.0f, (float) (cy + 8), (float) cx + underline / 2.0f,
                (float) (cy + 8), 1.0f);

    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.setColour (isHoveringClose ? juce::Colours::red : closeColour);
    g.drawText ("X", closeButtonBounds.toFloat(), juce::Justification::centred, true);
}

void AnnouncementBanner::mouseMove (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    const auto overClose = closeButtonBounds.contains (position);
    const auto overLink = linkBounds.contains (position);
    // Repainting only when a flag flips keeps ordinary movement from redrawing the banner.
    if (overClose != isHoveringClose || overLink != isHoveringLink)
    {
        isHoveringClose = overClose;
        isHoveringLink = overLink;
        repaint();
    }
    setMouseCursor (isHoveringClose || isHoveringLink ? juce::MouseCursor::PointingHandCursor
                                                      : juce::MouseCursor::NormalCursor);
}

void AnnouncementBanner::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    // The close box is tested first, so a point in both boxes dismisses. An unset callback makes
    // the click do nothing.
    if (closeButtonBounds.contains (position))
    {
        if (onDismiss)
            onDismiss (announcement.id);
    }
    else if (linkBounds.contains (position))
    {
        if (onLinkClicked)
            onLinkClicked (announcement.linkUrl);
    }
}
