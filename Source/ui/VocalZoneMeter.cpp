/*
 * Draws the centre meter and lets its bracket handles set the zone width. Each paint and mouse
 * event builds a fresh Geometry from the component size, the processor's reference level, the raw
 * zone-width parameter and the music's move. paint steps the activity fade and draws the bars,
 * brackets and music notch inside a rounded clip, then draws the handles outside it. A press on a
 * handle opens one change gesture on the zone-width parameter, drags set the value, and mouseUp or
 * the destructor closes it through endGesture.
 */
#include "VocalZoneMeter.h"

#include "DeviceColours.h"

#include "PluginEditor.h"
#include "PluginProcessor.h"

namespace
{
constexpr float handleReach = 6.0f; // px above and below a bracket line that grab its handle
constexpr int hoverStrip = 24;      // the handles' strip for hovering: x up to here...
// At x = 25 a hover counts as meter body, but a press there still grabs a handle within reach.
constexpr int pressStrip = 25;      // ...and for pressing (one pixel wider)
constexpr float cornerRadius = 24.0f;

const juce::Colour bracketColour { 0x26ffffff };
const juce::Colour fallbackHandleColour { 0xb2ffffff };

// The bold bar's alpha by zone state: it dims a little outside the zone's reach.
float zoneStateAlpha (RideZoneState state)
{
    // Inside and Outside, and any value not listed here, fall through to full alpha.
    switch (state)
    {
    case RideZoneState::FarOutside:
        return 0.9f;
    case RideZoneState::Gated:
        return 0.8f;
    case RideZoneState::Inside:
    case RideZoneState::Outside:
        break;
    }
    return 1.0f;
}

// The bar from the centre line to y, unless it would be a pixel or less.
std::optional<juce::Rectangle<float>> barArea (const VocalZoneMeter::Geometry& g, float y)
{
    const auto cy = g.centreY();
    // This is written as a negated comparison so that a NaN level, whose difference compares
    // false, also gives no bar. With cy = 100, a y of 100.8 draws nothing.
    if (! (std::abs (y - cy) > 1.0f))
        return std::nullopt;
    // std::min takes the top edge whether the level lies above or below the centre. With y = 60
    // and cy = 100, the bar runs from 60 down to 100, 40 px tall.
    return juce::Rectangle<float> (g.barLeft(), std::min (y, cy), g.barWidth(), std::abs (y - cy));
}
} // namespace

int VocalZoneMeter::Geometry::handleAt (float y) const
{
    // The upper handle is tested first, so if the two bracket lines lie within 12 px of each
    // other, the overlap grabs the upper one.
    if (std::abs (y - upperBracketY()) <= handleReach)
        return UpperBracket;
    if (std::abs (y - lowerBracketY()) <= handleReach)
        return LowerBracket;
    return NoRegion;
}

float VocalZoneMeter::Geometry::widthForDrag (int handle, float y) const
{
    // y is clamped to the component, then converted to decibels from the zone centre at height/33
    // px per dB, which is the brackets' scale, not the bars' height/30. With height 330 and the
    // centre at 165, dragging the upper handle to y = 120 gives 45 / 10 = 4.5 dB, asking for 9 dB.
    const auto distanceDb = (zoneCentreY() - juce::jlimit (0.0f, height, y)) / (height / 33.0f);
    // The sign is flipped for the lower handle. A handle dragged past the centre asks for a
    // negative width, and the clamp lifts that to the minimum.
    const auto asked = handle == UpperBracket ? 2.0f * distanceDb : -2.0f * distanceDb;
    return juce::jlimit (Parameters::zoneWidth.minimum, Parameters::zoneWidth.maximum, asked);
}

VocalZoneMeter::VocalZoneMeter (TaviroAudioProcessor& processorToShow)
    : processor (processorToShow)
    , zoneWidthParameter (*processorToShow.parameters.getParameter (Parameters::zoneWidth.id))
{
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::NormalCursor);
    setTitle (Parameters::zoneWidth.name);
}

// If the meter goes away mid-drag, this closes the open gesture so the host sees its begin matched
// by an end.
VocalZoneMeter::~VocalZoneMeter() { endGesture(); }

VocalZoneMeter::Geometry VocalZoneMeter::geometry() const
{
    const auto referenceDb = processor.referenceDb.load();
    const auto move = processor.musicMoveDb.load();
    // A non-finite music move is treated as zero, so neither drawing nor drag maths receive NaN or
    // infinity.
    return { (float) getWidth(), (float) getHeight(), referenceDb,
             processor.parameters.getRawParameterValue (Parameters::zoneWidth.id)->load(),
             std::isfinite (move) ? move : 0.0f };
}

VocalZoneMeter::Bars VocalZoneMeter::barsFor (const Geometry& g, float inputLevelDb, float outputDb,
                                              RideZoneState state, float activity)
{
    Bars bars;
    // The faded bar has the same alpha at both ends: 0.2 at full activity, falling with the fade.
    if (const auto area = barArea (g, g.barY (inputLevelDb)))
        bars.input = Bars::Bar { *area, 0.2f * activity, 0.2f * activity };
    if (const auto area = barArea (g, g.barY (outputDb)))
    {
        // The bold bar runs from 0.9 at the centre line to 0.6 at its end, both scaled by activity
        // and the zone-state alpha. Gated at full activity gives 0.72 and 0.48.
        const auto t = zoneStateAlpha (state);
        bars.output = Bars::Bar { *area, 0.9f * activity * t, 0.6f * activity * t };
    }
    return bars;
}

bool VocalZoneMeter::stepActivity (float inputLevelDb, float outputDb)
{
    // Advanced once per paint, so the fade follows the repaint rate: full after 7 paints of a
    // signal, gone after 33 of silence.
    const auto active = inputLevelDb > Levels::silenceDb || outputDb > Levels::silenceDb;
    // The result is also false when a faint activity of 0.01 or less remains above zero, so that
    // last step is not drawn.
    if (active)
        activity = std::min (activity + 0.15f, 1.0f);
    else if ((activity -= 0.03f) <= 0.0f)
    {
        activity = 0.0f;
        return false;
    }
    return activity > 0.01f;
}

void VocalZoneMeter::paint (juce::Graphics& g)
{
    const auto geo = geometry();

    g.saveState();
    juce::Path window;
    window.addRoundedRectangle (geo.window(), cornerRadius);
    g.reduceClipRegion (window);

    // One copy per paint, so the bar's area and its gradient's end come from the same level.
    displayedOutputDb = outputLevelDb;
    const auto inputLevelDb = processor.inputLevelDb.load();
    if (stepActivity (inputLevelDb, displayedOutputDb))
    {
        const auto bars = barsFor (geo, inputLevelDb, displayedOutputDb,
                                   static_cast<RideZoneState> (processor.zoneState.load()), activity);
        if (bars.input)
        {
            g.setColour (juce::Colours::white.withAlpha (bars.input->alphaAtCentre));
            g.fillRect (bars.input->area);
        }
        if (bars.output)
        {
            const auto xc = geo.barCentre();
            const auto yOut = geo.barY (displayedOutputDb);
            // The gradient is vertical, along the bar's centre, from the centre line to the
            // level's end.
            g.setGradientFill (juce::ColourGradient (
                juce::Colours::white.withAlpha (bars.output->alphaAtCentre), xc, geo.centreY(),
                juce::Colours::white.withAlpha (bars.output->alphaAtEnd), xc, yOut, false));
            g.fillRect (bars.output->area);
        }
    }

    g.setColour (bracketColour);
    // The lines run from x 11.5 to width - 10, which is exactly the window's span.
    for (const auto y : { geo.upperBracketY(), geo.lowerBracketY() })
        g.drawLine (11.5f, y, geo.width - 10.0f, y, 1.0f);

    // The music's level: a small notch on the window's right edge, in the music lamp's colour.
    if (processor.musicPresent.load())
    {
        const auto y = geo.barY (processor.musicLevelDb.load());
        const auto right = geo.window().getRight();
        juce::Path notch;
        // The notch is a triangle 8 px tall with its tip pointing inward, 7 px from the edge at
        // the music's level.
        notch.addTriangle (right, y - 4.0f, right, y + 4.0f, right - 7.0f, y);
        g.setColour (DeviceColours::musicLamp);
        g.fillPath (notch);
    }
    // Lifting the clip here lets the handles drawn next overflow the rounded window.
    g.restoreState();

    // The handles may stick out of the window.
    for (const auto y : { geo.upperBracketY(), geo.lowerBracketY() })
    {
        if (handleImage.isValid())
        {
            const auto iw = (float) handleImage.getWidth(), ih = (float) handleImage.getHeight();
            // The image is drawn at half its pixel size, centred on x 25.5, with its middle 3 px
            // below the bracket line.
            g.drawImage (handleImage, (int) (25.5f - iw / 2.0f), (int) (y - ih / 4.0f + 3.0f),
                         (int) (iw / 2.0f), (int) (ih / 2.0f), 0, 0, handleImage.getWidth(),
                         handleImage.getHeight());
        }
        else
        {
            g.setColour (fallbackHandleColour);
            // Without an image, a 12 by 6 px bar at the left edge is centred on each line.
            g.fillRoundedRectangle (0.0f, y - 3.0f, 12.0f, 6.0f, 1.5f);
        }
    }
}

void VocalZoneMeter::resized() {}

void VocalZoneMeter::mouseMove (const juce::MouseEvent& e)
{
    hoverMode = NoRegion;
    if (e.x > hoverStrip)
    {
        hoverMode = MeterBody;
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }
    else
    {
        // Between and beyond the handles in the strip this gives NoRegion, which keeps the normal
        // cursor.
        hoverMode = geometry().handleAt (e.position.y);
        setMouseCursor (hoverMode != NoRegion ? juce::MouseCursor::UpDownResizeCursor
                                              : juce::MouseCursor::NormalCursor);
    }

    // With no editor attached, hovering changes only the cursor.
    if (editor != nullptr)
    {
        if (hoverMode != NoRegion)
            editor->hoveredComponent = this; // the next tick of the editor shows the text
        else
            editor->releaseTooltip (this); // the strip between the handles says nothing
    }
}

void VocalZoneMeter::mouseExit (const juce::MouseEvent&)
{
    hoverMode = NoRegion;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    if (editor != nullptr)
        editor->releaseTooltip (this);
}

void VocalZoneMeter::mouseDown (const juce::MouseEvent& e)
{
    // This is reset on every press, so a press outside a handle leaves mouseDrag doing nothing.
    dragMode = NoRegion;
    if (e.x > pressStrip)
        return;
    const auto handle = geometry().handleAt (e.position.y);
    if (handle == NoRegion)
        return;

    dragMode = handle;
    // A drag is a user's gesture: hosts record automation only between its beginning and end.
    if (! gestureOpen)
    {
        // The gestureOpen guard keeps a second press before a release from beginning a second
        // gesture.
        zoneWidthParameter.beginChangeGesture();
        gestureOpen = true;
    }
    if (editor != nullptr)
    {
        editor->hoveredComponent = this;
        editor->updateTooltipForComponent (this, true);
    }
}

void VocalZoneMeter::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == NoRegion)
        return;
    const auto width = geometry().widthForDrag (dragMode, e.position.y);
    // The width is already clamped to the parameter's range before normalising. The repaint moves
    // the brackets at once rather than on the next timer paint.
    zoneWidthParameter.setValueNotifyingHost (zoneWidthParameter.convertTo0to1 (width));
    repaint();
}

void VocalZoneMeter::mouseUp (const juce::MouseEvent&)
{
    // This runs even when no handle was grabbed. endGesture then does nothing, because no gesture
    // is open.
    dragMode = NoRegion;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    endGesture();
    repaint();
}

void VocalZoneMeter::endGesture()
{
    // Repeated calls are harmless: only the first after a begin sends the end.
    if (! gestureOpen)
        return;
    gestureOpen = false;
    zoneWidthParameter.endChangeGesture();
}

namespace
{
// Screen readers and keyboard users reach the zone width as a value of its own.
class ZoneWidthValue final : public juce::AccessibilityValueInterface
{
public:
    explicit ZoneWidthValue (juce::RangedAudioParameter& parameterToShow)
        : parameter (parameterToShow)
    {
    }

    bool isReadOnly() const override { return false; }
    // Reported in the parameter's own units, not the normalised 0 to 1 value.
    double getCurrentValue() const override { return parameter.convertFrom0to1 (parameter.getValue()); }

    void setValue (double newValue) override
    {
        // Each value set from assistive technology is a complete gesture of its own, so hosts can
        // record it.
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) newValue));
        parameter.endChangeGesture();
    }

    juce::String getCurrentValueAsString() const override
    {
        return parameter.getText (parameter.getValue(), 0);
    }
    // Text that does not parse reads as 0 and is set as such.
    void setValueAsString (const juce::String& text) override { setValue (text.getDoubleValue()); }

    AccessibleValueRange getRange() const override
    {
        return { { Parameters::zoneWidth.minimum, Parameters::zoneWidth.maximum },
                 Parameters::zoneWidth.step };
    }

private:
    juce::RangedAudioParameter& parameter;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> VocalZoneMeter::createAccessibilityHandler()
{
    // A slider with no actions whose only interface is the zone-width value.
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::slider, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<ZoneWidthValue> (zoneWidthParameter) });
}
