#pragma once

#include "HistoryTrace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

// The strip under the device that shows what the ride did over the last 5, 10 or 30 seconds,
// newest at the right: the input and output levels with the ride zone (moving with the music when
// it follows) and the music's level on one screen, the applied gain on its own ±24 dB screen under
// it, spans where the ride held or gated shaded, in Read the gain in the lane's green, in Write a
// red mark along the pass. Colours and names are the renderer's plot's.
//
// It scrolls only as points arrive, one column at a time: each finished column is drawn once into
// an image that is moved left, so a frame costs two image copies whatever the span. The plate,
// scales and labels are drawn once into an opaque image of their own, with the window's backdrop
// around them: the editor paints nothing under the strip.
//
// Glossary of the state (message thread):
//   trace           the points read so far, by slice number
//   spanSeconds     the span shown; slicesPerColumn follows from it and the screens' width
//   plot            the curves, one column per screen pixel; column drawnEnd - 1 is at the right edge
//   previous        the summary of the column drawn last, where the next one's lines start
//   plotStale       the plot must be drawn afresh from the trace (opened, new span, new scale)
//   frame           the plate, scales and labels; imageScale the pixels per point of both images
class HistoryStrip : public juce::Component
{
public:
    HistoryStrip();
    ~HistoryStrip() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    // New points from the processor, oldest first. Kept while the strip is hidden too, so that it
    // opens on the last seconds.
    void append (const RideHistoryPoint* points, int count);

    // The window's colour around the plate.
    void setBackdrop (juce::Colour);

    void setSpanSeconds (int seconds);
    int getSpanSeconds() const noexcept { return spanSeconds; }

    // The span's label on the plate: a click shows the next span.
    class SpanLabel : public juce::Button
    {
    public:
        explicit SpanLabel (HistoryStrip&);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

    private:
        HistoryStrip& owner;
    };

    SpanLabel spanLabel;

    // The span was changed by a click (the editor saves it).
    std::function<void (int seconds)> onSpanChange;
    // The mouse reached the screens or the span's label (the component), or left them (nullptr):
    // the editor's tooltip line reads them.
    std::function<void (juce::Component*)> onHover;

    // The points it holds, by slice number.
    const HistoryTrace& history() const noexcept { return trace; }

    // The newest point's mode, for the mark on the gain screen.
    bool isReading() const noexcept { return newestFlags & RideHistoryPoint::reading; }
    bool isWriting() const noexcept { return newestFlags & RideHistoryPoint::writing; }

private:
    double slicesPerColumn() const noexcept;
    std::int64_t columnOf (std::int64_t slice) const noexcept;
    std::int64_t firstSliceOf (std::int64_t column) const noexcept;
    void scrollTo (std::int64_t columnEnd);
    void drawPlot (float scale);
    void drawColumns (std::int64_t from, std::int64_t to);
    void drawColumn (juce::Graphics&, float x, const HistoryTrace::Column&);
    void drawFrame (float scale);
    void drawModeMark (juce::Graphics&) const;

    HistoryTrace trace;
    int spanSeconds = 10;
    std::uint8_t newestFlags = 0;
    juce::Image plot, frame;
    juce::Colour backdrop { 0xffc9b7a1 };
    float imageScale = 0.0f;
    std::int64_t drawnEnd = 0;
    HistoryTrace::Column previous;
    bool plotStale = true;
    bool hoveringScreens = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryStrip)
};
