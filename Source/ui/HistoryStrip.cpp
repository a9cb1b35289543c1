/*
 * Shows the ride's recent history as two scrolling screens over a fixed plate. Points appended to
 * the trace are grouped into one-pixel columns by slice number, and `scrollTo` shifts the cached
 * `plot` image left and draws only the newly completed columns. Each column continues its lines
 * from `previous`, the column drawn before it. `drawFrame` renders the plate, grids, scales, time
 * labels and legend once into `frame` at an integer pixel scale. `paint` rebuilds `frame` when
 * that scale changes, redraws the whole plot when `plotStale` is set, then draws both images back
 * at point size with the mode caption on top.
 */
#include "HistoryStrip.h"

#include "DeviceColours.h"
#include "EditorLayout.h"
#include "Parameters.h"
#include "RideColours.h"

#include <cmath>

namespace
{
// The level screen runs from 0 dB at its top to -60 dB at its bottom; `levelY` clamps anything
// outside that range.
constexpr float levelTopDb = 0.0f, levelBottomDb = -60.0f;
// The gain screen shows ±24 dB about its centre line.
constexpr float gainRangeDb = 24.0f;

// The strip's parts, in the strip's own coordinates.
juce::Rectangle<int> onStrip (juce::Rectangle<int> area)
{
    // EditorLayout's rectangles are in editor coordinates. Example: with the strip at (20, 400),
    // an area at (30, 410) becomes (10, 10) here.
    return area - EditorLayout::historyStrip.getPosition();
}

const juce::Rectangle<int> levelsScreen = onStrip (EditorLayout::historyLevels);
const juce::Rectangle<int> gainScreen = onStrip (EditorLayout::historyGain);
// The plot image covers this union of both screens, so a single image move scrolls them together.
const juce::Rectangle<int> screens = levelsScreen.getUnion (gainScreen);

// The two screens as the plot image holds them.
const juce::Rectangle<float> levelsInPlot = (levelsScreen - screens.getPosition()).toFloat();
// These are relative to the union's origin, so `drawColumn` works in plot coordinates; `drawFrame`
// adds `screens.getY()` back to place its grids.
const juce::Rectangle<float> gainInPlot = (gainScreen - screens.getPosition()).toFloat();

// A value is clamped, then placed linearly. Example: -30 dB is (0 + 30) / 60 = 0.5 of the height
// below the top.
float levelY (float decibels)
{
    const auto clamped = juce::jlimit (levelBottomDb, levelTopDb, decibels);
    return levelsInPlot.getY()
           + (levelTopDb - clamped) / (levelTopDb - levelBottomDb) * levelsInPlot.getHeight();
}

// 0 dB sits on the centre line and ±24 dB stops 1.5 points short of the edges, so the 2-point gain
// line stays inside. Example: +12 dB on a 40-point screen lands 0.5 × (20 - 1.5) = 9.25 points
// above the centre.
float gainY (float decibels)
{
    const auto clamped = juce::jlimit (-gainRangeDb, gainRangeDb, decibels);
    return gainInPlot.getCentreY() - clamped / gainRangeDb * (gainInPlot.getHeight() * 0.5f - 1.5f);
}

// Text uses the default sans-serif font, bold unless asked otherwise.
juce::Font printed (float height, bool bold = true)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height,
                       bold ? juce::Font::bold : juce::Font::plain);
}

// Seconds between the time grid's lines: five or six of them over any span.
int tickSeconds (int span) { return span <= 5 ? 1 : span <= 10 ? 2 : 5; }

// What a screen reader says of the span label.
juce::String spanTitle (int seconds) { return "History Span: " + juce::String (seconds) + " seconds"; }

// The plate's face, as the device's own: lighter at the top.
const juce::Colour faceTop { 0xffefe6d8 }, faceBottom { 0xffe3d5c2 }, rim { 0xff9b8b78 }, well { 0xffcdbfae };
} // namespace

HistoryStrip::HistoryStrip()
    : spanLabel (*this)
{
    setTitle ("History");
    spanLabel.setTitle (spanTitle (spanSeconds));
    setDescription ("what the ride did over the last seconds: levels, the ride zone and the ride's gain");
    setOpaque (true);
    // As a focus container, keyboard focus can move into the span label.
    setFocusContainerType (FocusContainerType::focusContainer);
    addAndMakeVisible (spanLabel);
    spanLabel.onClick = [this]
    {
        // Only a click reports the change through `onSpanChange`. When the editor calls
        // `setSpanSeconds` itself, it is not told back.
        setSpanSeconds (Parameters::history::nextSpan (spanSeconds));
        if (onSpanChange)
            onSpanChange (spanSeconds);
    };
}

HistoryStrip::~HistoryStrip() = default;

// The span label is the only child. The plate and screens take fixed places from EditorLayout.
void HistoryStrip::resized() { spanLabel.setBounds (onStrip (EditorLayout::historySpan)); }

void HistoryStrip::visibilityChanged()
{
    // Hidden, it keeps the points but draws nothing: opened, it is drawn afresh.
    if (! isVisible())
        plotStale = true;
}

void HistoryStrip::setBackdrop (juce::Colour colour)
{
    backdrop = colour;
    // An `imageScale` of 0 never equals the scale `paint` computes (at least 1), so the next paint
    // rebuilds the frame with the new backdrop.
    imageScale = 0.0f;
    repaint();
}

void HistoryStrip::setSpanSeconds (int seconds)
{
    // Setting the same span again returns early and does not force a redraw.
    if (seconds == spanSeconds)
        return;
    spanSeconds = seconds;
    spanLabel.setTitle (spanTitle (seconds));
    imageScale = 0.0f; // the time labels change with the span
    // Slices per column depend on the span, so every column's contents change and the plot is
    // drawn again.
    plotStale = true;
    spanLabel.repaint();
    repaint();
}

double HistoryStrip::slicesPerColumn() const noexcept
{
    // The slices per screen pixel: the span divided into slices, then spread over the screens'
    // width.
    return spanSeconds / HistorySlicer::sliceSeconds / screens.getWidth();
}

// Column c holds the slices from c * slicesPerColumn (rounded up) to the next column's first.
std::int64_t HistoryStrip::columnOf (std::int64_t slice) const noexcept
{
    // Together with `firstSliceOf`'s ceil, this puts slice s in column c exactly when ceil(c·k) ≤
    // s < ceil((c+1)·k). Example with k = 2.5: column 1 starts at slice 3 and column 2 at slice 5,
    // and slice 4 gives floor(4 / 2.5) = 1.
    return (std::int64_t) std::floor ((double) slice / slicesPerColumn());
}

std::int64_t HistoryStrip::firstSliceOf (std::int64_t column) const noexcept
{
    return (std::int64_t) std::ceil ((double) column * slicesPerColumn());
}

void HistoryStrip::append (const RideHistoryPoint* points, int count)
{
    for (int i = 0; i < count; ++i)
        trace.add (points[i]);
    if (count > 0)
    {
        const auto modes = RideHistoryPoint::reading | RideHistoryPoint::writing;
        // XOR picks out a change in the read or write flags. Only then is the caption repainted,
        // because `drawModeMark` reads `newestFlags` while painting.
        if ((newestFlags ^ points[count - 1].flags) & modes)
            repaint (onStrip (EditorLayout::historyGainCaption));
        newestFlags = points[count - 1].flags;
    }
    // Taking the column of the slice after the newest makes the end exclusive. If the newest slice
    // ends column c, the end is c + 1 and c is drawn. If it lies inside c, the end stays at c and
    // c waits for more slices.
    if (const auto newest = trace.newestSlice())
        scrollTo (columnOf ((std::int64_t) *newest + 1)); // the columns before it are complete
}

void HistoryStrip::scrollTo (std::int64_t columnEnd)
{
    const auto shift = columnEnd - drawnEnd;
    if (shift == 0)
        return;
    const auto width = screens.getWidth();
    // Any of these cases falls back to a full redraw on the next paint: a stale or hidden plot, an
    // end that moved backwards, a jump of a whole screen or more that leaves nothing to keep, or a
    // plot not yet painted.
    if (plotStale || ! isVisible() || shift < 0 || shift >= width || ! plot.isValid())
    {
        // Drawn afresh when it is next painted.
        drawnEnd = columnEnd;
        plotStale = true;
        repaint (screens);
        return;
    }

    // Older columns move left by the new ones; only those are drawn.
    const auto pixels = juce::roundToInt ((float) shift * imageScale);
    plot.moveImageSection (0, 0, pixels, 0, plot.getWidth() - pixels, plot.getHeight());
    // The vacated strip on the right is cleared so the new columns draw onto transparent pixels.
    plot.clear ({ plot.getWidth() - pixels, 0, pixels, plot.getHeight() });
    const auto from = drawnEnd;
    // This is updated before drawing because `drawColumns` places each column relative to
    // `drawnEnd`.
    drawnEnd = columnEnd;
    drawColumns (from, columnEnd);
    repaint (screens);
}

void HistoryStrip::drawPlot (float scale)
{
    // The plot is sized in device pixels, so it is drawn pixel for pixel at the display's scale.
    const auto width = juce::roundToInt ((float) screens.getWidth() * scale);
    const auto height = juce::roundToInt ((float) screens.getHeight() * scale);
    if (plot.getWidth() != width || plot.getHeight() != height)
        plot = juce::Image (juce::Image::ARGB, width, height, true);
    else
        plot.clear (plot.getBounds());

    // With an empty trace, `drawnEnd` keeps its last value.
    if (const auto newest = trace.newestSlice())
        drawnEnd = columnOf ((std::int64_t) *newest + 1);
    // Clearing `previous` makes the first column start its lines at its own values instead of
    // joining an old column.
    previous = {};
    // This draws one screen's width of columns, ending at `drawnEnd`.
    drawColumns (drawnEnd - screens.getWidth(), drawnEnd);
    plotStale = false;
}

void HistoryStrip::drawColumns (std::int64_t from, std::int64_t to)
{
    juce::Graphics g (plot);
    // Drawing in points lands on `imageScale` device pixels per point.
    g.addTransform (juce::AffineTransform::scale (imageScale));
    const auto width = screens.getWidth();
    // Column `drawnEnd - 1` goes to x = width - 1, the rightmost point. Example: width 300 and
    // `drawnEnd` 1000 put column 999 at 299 and column 700 at 0.
    for (auto column = from; column < to; ++column)
        drawColumn (g, (float) (width - (drawnEnd - column)),
                    trace.column (firstSliceOf (column), firstSliceOf (column + 1)));
}

// One pixel's column: the shading of what held, the zone, then the curves, each a vertical run
// from where the previous column's line ended to this column's value.
void HistoryStrip::drawColumn (juce::Graphics& g, float x, const HistoryTrace::Column& column)
{
    using Flag = RideHistoryPoint::Flag;
    const auto before = previous;
    // `previous` is updated even for an absent column. The next column then sees no earlier values
    // and does not bridge the gap.
    previous = column;
    // An absent column leaves its pixels transparent, so the paper of the frame shows through.
    if (! column.present)
        return;

    auto fillColumn = [&] (juce::Colour colour, float top, float bottom)
    {
        g.setColour (colour);
        g.fillRect (juce::Rectangle<float> (x, top, 1.0f, bottom - top));
    };
    // A line from where the previous column's ended to this column's value.
    auto curve = [&] (juce::Colour colour, float value, std::optional<float> earlier, float (*y) (float),
                      float thickness)
    {
        // With no earlier value, `from` equals `to`, and the run is just a dot of the given
        // thickness.
        const auto from = y (earlier.value_or (value)), to = y (value);
        fillColumn (colour, juce::jmin (from, to) - thickness * 0.5f,
                    juce::jmax (from, to) + thickness * 0.5f);
    };
    // When the previous column was absent, this drops its values so a new line starts unjoined.
    const auto last = [&before] (float value)
    { return before.present ? std::optional<float> (value) : std::nullopt; };

    // Gated is painted first and held over it when both flags are set. Each shades the full height
    // of both screens.
    for (const auto& [flag, colour] :
         { std::pair { Flag::gated, RideColours::gated }, std::pair { Flag::holding, RideColours::held } })
        if (column.has (flag))
        {
            fillColumn (colour, levelsInPlot.getY(), levelsInPlot.getBottom());
            fillColumn (colour, gainInPlot.getY(), gainInPlot.getBottom());
        }

    const auto half = column.zoneWidthDb * 0.5f;
    // Higher dB means smaller y, so the band's top is target + half. Example: target -20 with a 6
    // dB zone spans -17 to -23 dB.
    fillColumn (RideColours::zone, levelY (column.targetDb + half), levelY (column.targetDb - half));
    const auto targetY = levelY (column.targetDb);
    // The target is a one-point line centred on `targetDb`, drawn over the zone.
    fillColumn (RideColours::target, targetY - 0.5f, targetY + 0.5f);

    // The music curve is drawn only where the column has it, and joins the previous column's music
    // value when that exists.
    if (column.musicDb)
        curve (RideColours::music, *column.musicDb, before.musicDb, levelY, 1.4f);
    curve (RideColours::input, column.inputDb, last (before.inputDb), levelY, 1.6f);
    curve (RideColours::output, column.outputDb, last (before.outputDb), levelY, 1.8f);
    // In Read, the gain line takes the read lamp's colour to match the caption.
    curve (column.has (Flag::reading) ? DeviceColours::readLamp : RideColours::gain, column.gainDb,
           last (before.gainDb), gainY, 2.0f);

    // A 2-point bar along the top of the gain screen marks every written column.
    if (column.has (Flag::writing))
        fillColumn (DeviceColours::writeLamp, gainInPlot.getY(), gainInPlot.getY() + 2.0f);
    // A faint full-height line marks resuming after a pause, but only when the column before it
    // had data.
    if (column.has (Flag::afterPause) && before.present)
    {
        fillColumn (RideColours::text.withAlpha (0.35f), levelsInPlot.getY(), levelsInPlot.getBottom());
        fillColumn (RideColours::text.withAlpha (0.35f), gainInPlot.getY(), gainInPlot.getBottom());
    }
}

// The plate with its screens, grids, scales, time labels and legend: everything that does not
// scroll.
void HistoryStrip::drawFrame (float scale)
{
    // The frame can be opaque RGB because the backdrop fills it completely and the strip declares
    // itself opaque.
    frame = juce::Image (juce::Image::RGB, juce::roundToInt ((float) getWidth() * scale),
                         juce::roundToInt ((float) getHeight() * scale), false);
    juce::Graphics g (frame);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (backdrop);

    const auto plate = onStrip (EditorLayout::historyPlate).toFloat();
    constexpr float corner = 14.0f;
    juce::Path outline;
    outline.addRoundedRectangle (plate, corner);
    // The shadow goes down first so the plate's face covers its inner part.
    juce::DropShadow (juce::Colours::black.withAlpha (0.22f), 9, { 0, 3 }).drawForPath (g, outline);
    g.setGradientFill (
        juce::ColourGradient (faceTop, 0.0f, plate.getY(), faceBottom, 0.0f, plate.getBottom(), false));
    g.fillPath (outline);
    g.setColour (rim.withAlpha (0.55f));
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    // The screens, sunk into the plate.
    for (const auto& screen : { levelsScreen.toFloat(), gainScreen.toFloat() })
    {
        g.setColour (well);
        // The well is 1.5 points larger than the paper and shows as a rim around each screen.
        g.fillRoundedRectangle (screen.expanded (1.5f), 3.0f);
        g.setColour (RideColours::paper);
        g.fillRect (screen);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.10f), 0.0f, screen.getY(),
                                                 juce::Colours::transparentBlack, 0.0f, screen.getY() + 4.0f,
                                                 false));
        // A 4-point gradient under the top edge makes the screen look sunk into the plate.
        g.fillRect (screen.withHeight (4.0f));
    }

    // Level and gain grids with their scales, as the plot draws them.
    const auto levels = levelsScreen.toFloat(), gain = gainScreen.toFloat();
    const auto scaleFont = printed (8.5f, false);
    g.setFont (scaleFont);
    // Scale labels are right-aligned into the gap between the plate's left edge and the screens.
    auto scaleLabel = [&] (const juce::String& text, float y)
    {
        g.setColour (DeviceColours::ink.withAlpha (0.75f));
        g.drawText (text,
                    juce::Rectangle<float> (plate.getX() + 2.0f, y - 6.0f,
                                            levels.getX() - plate.getX() - 6.0f, 12.0f),
                    juce::Justification::centredRight, false);
    };
    // Lines fall at -10 through -50 in steps of 10; the 0 and -60 ends coincide with the screen's
    // edges.
    for (auto db = levelTopDb - 10.0f; db > levelBottomDb; db -= 10.0f)
    {
        g.setColour (RideColours::grid);
        // `levelY` is plot-relative, so the screens' top is added. Only y needs this, since
        // `levels` is already in strip coordinates.
        g.fillRect (levels.getX(), (float) screens.getY() + levelY (db) - 0.5f, levels.getWidth(), 1.0f);
    }
    for (const auto db : { -10.0f, -30.0f, -50.0f })
        scaleLabel (juce::String ((int) db), (float) screens.getY() + levelY (db));
    for (const auto db : { -12.0f, 0.0f, 12.0f })
    {
        // The 0 dB line is darker, as the reference for no gain change.
        g.setColour (db == 0.0f ? RideColours::text.withAlpha (0.5f) : RideColours::grid);
        g.fillRect (gain.getX(), (float) screens.getY() + gainY (db) - 0.5f, gain.getWidth(), 1.0f);
    }
    // The labels read -24, 0 and +24, with a plus sign only on the positive one.
    for (const auto db : { -gainRangeDb, 0.0f, gainRangeDb })
        scaleLabel ((db > 0.0f ? "+" : "") + juce::String ((int) db), (float) screens.getY() + gainY (db));
    g.setColour (DeviceColours::ink.withAlpha (0.6f));
    g.setFont (printed (7.5f));
    g.drawText ("dB",
                juce::Rectangle<float> (plate.getX() + 2.0f, levels.getY() - 1.0f,
                                        levels.getX() - plate.getX() - 6.0f, 9.0f),
                juce::Justification::centredRight, false);

    // The time grid, fixed to the right edge: now.
    const auto step = tickSeconds (spanSeconds);
    const auto timeLabels = onStrip (EditorLayout::historyTimeLabels).toFloat();
    g.setFont (scaleFont);
    for (int seconds = 0; seconds <= spanSeconds; seconds += step)
    {
        // Time is measured leftwards from the right edge, which is now. Example: 2 s of a 10 s
        // span over 400 points sits 80 points left of it.
        const auto x = levels.getRight() - (float) seconds / (float) spanSeconds * levels.getWidth();
        // Only inner lines are drawn; the first and last would fall on the screens' edges.
        if (seconds > 0 && seconds < spanSeconds)
        {
            g.setColour (RideColours::grid);
            g.fillRect (x - 0.5f, levels.getY(), 1.0f, levels.getHeight());
            g.fillRect (x - 0.5f, gain.getY(), 1.0f, gain.getHeight());
        }
        // The end labels are aligned inwards so they stay within the screens' width: "now" ends at
        // the right edge and the full-span label starts at the left. The rest are centred in
        // 30-point boxes.
        const auto text = seconds == 0             ? juce::String ("now")
                          : seconds == spanSeconds ? "-" + juce::String (seconds) + " s"
                                                   : "-" + juce::String (seconds);
        const auto justification = seconds == 0             ? juce::Justification::centredRight
                                   : seconds == spanSeconds ? juce::Justification::centredLeft
                                                            : juce::Justification::centred;
        const auto box =
            seconds == 0
                ? juce::Rectangle<float> (x - 30.0f, timeLabels.getY(), 30.0f, timeLabels.getHeight())
            : seconds == spanSeconds
                ? juce::Rectangle<float> (x, timeLabels.getY(), 30.0f, timeLabels.getHeight())
                : juce::Rectangle<float> (x - 15.0f, timeLabels.getY(), 30.0f, timeLabels.getHeight());
        g.setColour (DeviceColours::ink.withAlpha (0.75f));
        g.drawText (text, box, justification, false);
    }

    // The legend: the plot's names in the plot's colours; held and gated on their shading.
    struct Entry
    {
        const char* name;
        juce::Colour colour;
        bool shading;
    };
    const Entry entries[] = {
        { "input", RideColours::input, false }, { "output", RideColours::output, false },
        { "zone", RideColours::target, false }, { "music", RideColours::music, false },
        { "held", RideColours::held, true },    { "gated", RideColours::gated, true },
    };
    const auto legendFont = printed (9.0f);
    g.setFont (legendFont);
    auto legend = onStrip (EditorLayout::historyLegend).toFloat();
    for (const auto& entry : entries)
    {
        const auto textWidth = legendFont.getStringWidthFloat (entry.name) + 1.0f;
        // Shaded entries get 6 extra points so their text has room inside the swatch, and 8 points
        // separate each entry from the next.
        auto box = legend.removeFromLeft (textWidth + (entry.shading ? 6.0f : 0.0f));
        legend.removeFromLeft (8.0f);
        if (entry.shading)
        {
            g.setColour (RideColours::paper);
            g.fillRoundedRectangle (box, 2.0f);
            g.setColour (entry.colour);
            // Paper goes under the colour so the swatch looks as the shading does over the
            // screens.
            g.fillRoundedRectangle (box, 2.0f);
            g.setColour (DeviceColours::ink.withAlpha (0.8f));
        }
        else if (entry.colour == RideColours::target)
        {
            g.setColour (RideColours::zone);
            // The zone entry sits on the zone's band, widened 2 points on each side, with its text
            // in the target colour.
            g.fillRoundedRectangle (box.expanded (2.0f, 0.0f), 2.0f);
            g.setColour (entry.colour);
        }
        else
            g.setColour (entry.colour);
        g.drawText (entry.name, box, juce::Justification::centred, false);
    }
}

// Which gain the lower screen shows, and whether the pass is being written.
void HistoryStrip::drawModeMark (juce::Graphics& g) const
{
    // This comes from `newestFlags`, and `append` repaints this area when the mode flags change.
    const auto reading = isReading();
    const juce::String text = reading ? "lane gain (read)" : "rider gain";
    const auto font = printed (8.5f);
    auto area = onStrip (EditorLayout::historyGainCaption).toFloat();
    g.setFont (font);
    g.setColour (reading ? DeviceColours::readLamp : RideColours::gain);
    // The text box is cut to its measured width so the write lamp follows the text directly.
    g.drawText (text, area.removeFromLeft (font.getStringWidthFloat (text) + 2.0f),
                juce::Justification::centredLeft, false);
    if (isWriting())
    {
        area.removeFromLeft (6.0f);
        g.setColour (DeviceColours::writeLamp);
        g.fillEllipse (area.removeFromLeft (5.0f).withSizeKeepingCentre (5.0f, 5.0f));
        area.removeFromLeft (3.0f);
        g.drawText ("writing", area, juce::Justification::centredLeft, false);
    }
}

void HistoryStrip::paint (juce::Graphics& g)
{
    const auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    // This picks a whole-number scale of at least 1, rounded up. The 0.01 allowance keeps 2.004 at
    // 2 instead of 3; 1.5 becomes 2.
    const auto scale = juce::jmax (1.0f, std::ceil (physical - 0.01f));
    // A new scale invalidates both images, so the plot is marked stale as well.
    if (scale != imageScale || ! frame.isValid())
    {
        imageScale = scale;
        drawFrame (scale);
        plotStale = true;
    }
    if (plotStale)
        drawPlot (scale);

    // Pixel for pixel at the display's scale (the images are drawn at it).
    const auto toPoints = juce::AffineTransform::scale (1.0f / imageScale);
    g.drawImageTransformed (frame, toPoints);
    // The plot is offset to the screens' origin within the strip.
    g.drawImageTransformed (plot, toPoints.translated (screens.getPosition().toFloat()));
    // The caption is not cached and is painted over the images every time.
    drawModeMark (g);
}

void HistoryStrip::mouseMove (const juce::MouseEvent& event)
{
    const auto over = screens.contains (event.getPosition());
    // Only changes are reported, so `onHover` fires once on entering and once on leaving the
    // screens.
    if (over == hoveringScreens)
        return;
    hoveringScreens = over;
    if (onHover)
        onHover (over ? this : nullptr);
}

void HistoryStrip::mouseExit (const juce::MouseEvent&)
{
    if (! hoveringScreens)
        return;
    hoveringScreens = false;
    if (onHover)
        onHover (nullptr);
}

HistoryStrip::SpanLabel::SpanLabel (HistoryStrip& strip)
    : juce::Button ("History Span")
    , owner (strip)
{
    // The title follows the span (HistoryStrip::setSpanSeconds): the strip's span is not set yet
    // while the strip builds its members.
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Keyboard focus puts the label in the strip's focus order.
    setWantsKeyboardFocus (true);
}

void HistoryStrip::SpanLabel::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    g.setColour (DeviceColours::ink.withAlpha (highlighted || down ? 0.95f : 0.7f));
    g.setFont (printed (9.5f));
    // The span is read from the owner at paint time, so a span change needs only a repaint of the
    // label.
    g.drawText ("LAST " + juce::String (owner.spanSeconds) + " s", getLocalBounds().toFloat(),
                juce::Justification::centredRight, false);
}

void HistoryStrip::SpanLabel::mouseEnter (const juce::MouseEvent& e)
{
    // The base call is kept first so the button's highlight still follows the mouse before the
    // hover is reported.
    juce::Button::mouseEnter (e);
    if (owner.onHover)
        owner.onHover (this);
}

void HistoryStrip::SpanLabel::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    // Leaving the label always reports nullptr, even if the mouse then moves onto the screens,
    // whose own `mouseMove` reports them again.
    if (owner.onHover)
        owner.onHover (nullptr);
}
