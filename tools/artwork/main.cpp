// Draws the editor's four pictures and writes them as PNG:
//   taviro-artwork OUTPUT_FOLDER
// background.png 826 x 876  the device on its backdrop, at twice the window's resolution
// glow.png       325 x 386  the device's lighting layer; its silhouette shapes the glow
// pushthumb.png   99 x 47   the push wheel's thumb
// handle.png      40 x 22   the zone bracket's handle
// icon-256.png, icon-48.png  the application icon: the logo mark on a tile
// The window is 413 x 438; everything here is laid out in window points.
#include "ui/EditorLayout.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
using juce::Colour;
using juce::Rectangle;

// The device's outline in window points, and where the editor puts its children.
const auto device = EditorLayout::device.toFloat();
// One corner radius serves both the background outline and the glow layer, so their silhouettes
// match.
constexpr float deviceCorner = 46.0f;
const auto targetSlot = EditorLayout::targetWheel.toFloat();
const auto meterSlot = EditorLayout::zoneMeter.toFloat();
const auto pushSlot = EditorLayout::pushWheel.toFloat();
const auto tooltipPlate = EditorLayout::tooltip.toFloat();
// The mark is built around this point; `drawIcon` moves it to the origin before scaling.
const juce::Point<float> logoCentre { 205.5f, 45.0f };

const Colour backdropTop { 0xffd9c9b5 }, backdropBottom { 0xffc9b7a1 };
const Colour deviceTop { 0xfff2e9dc }, deviceBottom { 0xffe3d5c2 };
const Colour ink { 0xff8a7763 };

// The text is drawn three times: a copy shifted 0.8 points down, a copy shifted 0.5 points up, and
// the face on top. The offset copies therefore show only as thin edges.
void embossedText (juce::Graphics& g, const juce::String& text, Rectangle<float> area, const juce::Font& font,
                   Colour face)
{
    g.setFont (font);
    g.setColour (Colour (0xb0ffffff));
    g.drawText (text, area.translated (0.0f, 0.8f), juce::Justification::centred, false);
    g.setColour (Colour (0x50000000));
    g.drawText (text, area.translated (0.0f, -0.5f), juce::Justification::centred, false);
    g.setColour (face);
    g.drawText (text, area, juce::Justification::centred, false);
}

// Uses the same three-pass order and offsets as `embossedText`, applied to a filled path.
void embossedPath (juce::Graphics& g, const juce::Path& path, Colour face)
{
    g.setColour (Colour (0xb0ffffff));
    g.fillPath (path, juce::AffineTransform::translation (0.0f, 0.8f));
    g.setColour (Colour (0x55000000));
    g.fillPath (path, juce::AffineTransform::translation (0.0f, -0.5f));
    g.setColour (face);
    g.fillPath (path);
}

// The maker's mark: a ring around a voice wave that rises into the zone and settles.
juce::Path logoMark()
{
    juce::Path mark;
    const auto r = 15.0f;
    // With r = 15 the outer ellipse is 30 points across and the inner one 25.6, inset 2.2 on every
    // side. Once non-zero winding is off, even-odd filling leaves only the 2.2-point ring between
    // them.
    mark.addEllipse (logoCentre.x - r, logoCentre.y - r, 2 * r, 2 * r);
    mark.addEllipse (logoCentre.x - r + 2.2f, logoCentre.y - r + 2.2f, 2 * r - 4.4f, 2 * r - 4.4f);
    mark.setUsingNonZeroWinding (false);

    juce::Path wave;
    // The wave is sampled at 41 points across 20 points of width. Its envelope is zero at both
    // ends, so the wave starts and ends on the centre line. At t = 0.5 the envelope is 0.725 and
    // the sine is 1, giving a peak 5.075 points above the centre.
    for (int i = 0; i <= 40; ++i)
    {
        const auto t = (float) i / 40.0f;
        const auto x = logoCentre.x - 10.0f + 20.0f * t;
        const auto envelope = std::sin (juce::MathConstants<float>::pi * t) * (1.0f - 0.55f * t);
        const auto y =
            logoCentre.y - 7.0f * envelope * std::sin (juce::MathConstants<float>::twoPi * 2.5f * t);
        if (i == 0)
            wave.startNewSubPath (x, y);
        else
            wave.lineTo (x, y);
    }
    // A path is filled rather than stroked, so the wave must first become an outline 1.8 points
    // wide; filling the bare line would fill the area between it and its chord.
    juce::Path stroked;
    juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (stroked, wave);
    // The stroke stays inside the ring's 12.8-point inner radius: its ends reach 10 points out
    // plus a 0.9 half-width. So the stroke never overlaps the ring, where even-odd filling would
    // cut holes.
    mark.addPath (stroked);
    return mark;
}

void recessedSlot (juce::Graphics& g, Rectangle<float> slot, float corner, Colour fill)
{
    // A lip of light below and shade above makes the slot sit under the face.
    g.setColour (Colour (0x90ffffff));
    // Both rims are 1.5 points larger than the slot and shifted vertically; the slot fill then
    // covers their middles, so only the edges show.
    g.fillRoundedRectangle (slot.expanded (1.5f).translated (0.0f, 1.0f), corner + 1.5f);
    g.setColour (Colour (0x40000000));
    g.fillRoundedRectangle (slot.expanded (1.5f).translated (0.0f, -0.5f), corner + 1.5f);
    g.setColour (fill);
    g.fillRoundedRectangle (slot, corner);

    // The saved state restores the clip and fill when the function returns, so later drawing by
    // the caller is not clipped to this slot.
    juce::Graphics::ScopedSaveState state (g);
    juce::Path clip;
    clip.addRoundedRectangle (slot, corner);
    g.reduceClipRegion (clip);
    // Inside the clip, a shade fades out over the top 14 points and another builds over the bottom
    // 10, which gives the slot its depth.
    g.setGradientFill (juce::ColourGradient (Colour (0x45000000), 0.0f, slot.getY(), Colour (0x00000000),
                                             0.0f, slot.getY() + 14.0f, false));
    g.fillRect (slot);
    g.setGradientFill (juce::ColourGradient (Colour (0x00000000), 0.0f, slot.getBottom() - 10.0f,
                                             Colour (0x18000000), 0.0f, slot.getBottom(), false));
    g.fillRect (slot);
}

void screw (juce::Graphics& g, juce::Point<float> centre)
{
    const auto r = 4.0f;
    // The gradient runs diagonally across the head, from its top-left to its bottom-right corner.
    g.setGradientFill (juce::ColourGradient (Colour (0xfff7efe3), centre.x - r, centre.y - r,
                                             Colour (0xffb3a28c), centre.x + r, centre.y + r, false));
    g.fillEllipse (centre.x - r, centre.y - r, 2 * r, 2 * r);
    g.setColour (Colour (0x70000000));
    g.drawEllipse (centre.x - r, centre.y - r, 2 * r, 2 * r, 0.6f);
    // The slot is a short slanted line through the centre, 4.8 points long.
    g.drawLine (centre.x - 2.4f, centre.y + 1.2f, centre.x + 2.4f, centre.y - 1.2f, 0.9f);
}

juce::Image drawBackground()
{
    // Twice the window size in pixels; with the 2x transform everything below is drawn in window
    // points, so 413 points become 826 pixels.
    juce::Image image (juce::Image::ARGB, EditorLayout::width * 2, EditorLayout::height * 2, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));

    g.setGradientFill (juce::ColourGradient (backdropTop, 0.0f, 0.0f, backdropBottom, 0.0f,
                                             (float) EditorLayout::height, false));
    g.fillAll();

    juce::Path outline;
    outline.addRoundedRectangle (device, deviceCorner);
    // The shadow is drawn before the device fill, so the fill covers it inside the outline and it
    // shows only outside.
    juce::DropShadow (Colour (0x55302418), 22, { 0, 9 }).drawForPath (g, outline);
    g.setGradientFill (
        juce::ColourGradient (deviceTop, 0.0f, device.getY(), deviceBottom, 0.0f, device.getBottom(), false));
    g.fillPath (outline);
    // A wider stroke shifted 0.6 points down lies under a thinner stroke in place, leaving an edge
    // along the lower side.
    g.setColour (Colour (0x80ffffff));
    g.strokePath (outline, juce::PathStrokeType (1.2f), juce::AffineTransform::translation (0.0f, 0.6f));
    g.setColour (Colour (0x40705a44));
    g.strokePath (outline, juce::PathStrokeType (0.8f));

    embossedPath (g, logoMark(), ink);
    embossedText (g, "HALDEN AUDIO", { 150.0f, 64.0f, 111.0f, 12.0f },
                  juce::Font (8.0f, juce::Font::bold).withExtraKerningFactor (0.25f), ink);
    embossedText (g, "TAVIRO", { 120.0f, 88.0f, 173.0f, 36.0f },
                  juce::Font (30.0f, juce::Font::bold).withExtraKerningFactor (0.18f), Colour (0xff6e5d4b));

    recessedSlot (g, targetSlot, 9.0f, Colour (0xfff6eee2));
    recessedSlot (g, meterSlot, 24.0f, Colour (0xff3b322b));
    recessedSlot (g, pushSlot, 9.0f, Colour (0xffe9dccb));

    // The push wheel's groove, and a faint centre line in the target wheel.
    g.setColour (Colour (0x30000000));
    // The groove is 3 points wide, centred across the push slot and inset 12 points from its top
    // and bottom.
    g.fillRoundedRectangle (pushSlot.getCentreX() - 1.5f, pushSlot.getY() + 12.0f, 3.0f,
                            pushSlot.getHeight() - 24.0f, 1.5f);
    g.setColour (Colour (0x60b4533a));
    // The line spans the target slot less 6 points at each end, 1 point thick and centred on the
    // slot's middle.
    g.fillRect (targetSlot.getX() + 6.0f, targetSlot.getCentreY() - 0.5f, targetSlot.getWidth() - 12.0f,
                1.0f);

    recessedSlot (g, tooltipPlate, 8.0f, Colour (0xff8d7b68));

    // The four screws sit at fixed window points, not ones taken from `EditorLayout`.
    for (auto corner :
         { juce::Point<float> (70.0f, 52.0f), { 343.0f, 52.0f }, { 70.0f, 386.0f }, { 343.0f, 386.0f } })
        screw (g, corner);
    return image;
}

juce::Image drawGlowLayer()
{
    // The image is one pixel per window point at the device's size, and `local` places the device
    // at its origin.
    juce::Image image (juce::Image::ARGB, EditorLayout::device.getWidth(), EditorLayout::device.getHeight(),
                       true);
    juce::Graphics g (image);
    const auto local = device.withPosition (0.0f, 0.0f);
    juce::Path outline;
    outline.addRoundedRectangle (local, deviceCorner);

    // Clipping to the outline leaves everything outside the device's rounded shape transparent.
    g.reduceClipRegion (outline);
    // A faint warm base everywhere on the device, so its whole silhouette counts.
    g.setColour (Colour (0x14fff6ea));
    g.fillAll();
    // Sheen from the top, shade towards the bottom.
    g.setGradientFill (
        juce::ColourGradient (Colour (0x96ffffff), 0.0f, 0.0f, Colour (0x00ffffff), 0.0f, 150.0f, false));
    g.fillRect (local.withHeight (150.0f));
    // The shade starts 250 points down and deepens to 386.
    g.setGradientFill (
        juce::ColourGradient (Colour (0x00302010), 0.0f, 250.0f, Colour (0x40302010), 0.0f, 386.0f, false));
    g.fillRect (local.withTrimmedTop (250.0f));
    g.setGradientFill (
        juce::ColourGradient (Colour (0x50ffffff), 0.0f, 0.0f, Colour (0x00ffffff), 30.0f, 0.0f, false));
    g.fillRect (local.withWidth (30.0f));

    // The target wheel's slot is lit evenly.
    g.setColour (Colour (0xfff3eadc));
    // The slot is given in window points, so it is shifted by the device's origin to land in this
    // image.
    g.fillRoundedRectangle (targetSlot.translated (-device.getX(), -device.getY()), 9.0f);
    return image;
}

juce::Image drawPushThumb()
{
    juce::Image image (juce::Image::ARGB, 99, 47, true);
    juce::Graphics g (image);
    // The pill is 84 by 35 points in a 99 by 47 canvas. The spare room holds the shadow's 5-point
    // spread and its (1, 2) offset. A corner of 17.5, half the height, makes both ends fully
    // round.
    const Rectangle<float> pill { 2.0f, 1.0f, 84.0f, 35.0f };
    juce::Path shape;
    shape.addRoundedRectangle (pill, 17.5f);
    juce::DropShadow (Colour (0x66000000), 5, { 1, 2 }).drawForPath (g, shape);
    g.setGradientFill (juce::ColourGradient (Colour (0xeb8a6343), 0.0f, pill.getY(), Colour (0xeb5e3f28),
                                             0.0f, pill.getBottom(), false));
    g.fillPath (shape);
    g.setColour (Colour (0x40ffffff));
    g.strokePath (shape, juce::PathStrokeType (1.2f),
                  juce::AffineTransform::translation (0.0f, 0.8f).scaled (1.0f));
    // Three grip ridges sit at -8, 0 and 8 points from the centre. Each is a dark bar with a
    // lighter bar 1 point to the right and 0.5 down.
    for (float dx : { -8.0f, 0.0f, 8.0f })
    {
        g.setColour (Colour (0x55000000));
        g.fillRoundedRectangle (pill.getCentreX() + dx - 1.0f, pill.getY() + 9.0f, 2.0f, 17.0f, 1.0f);
        g.setColour (Colour (0x35ffffff));
        g.fillRoundedRectangle (pill.getCentreX() + dx, pill.getY() + 9.5f, 1.5f, 17.0f, 0.75f);
    }
    return image;
}

juce::Image drawHandle()
{
    juce::Image image (juce::Image::ARGB, 40, 22, true);
    juce::Graphics g (image);
    g.setColour (Colour (0xfff5ecdc));
    // Only the top-left 25 by 11 of the 40 by 22 canvas is painted; the rest stays transparent.
    g.fillRoundedRectangle (0.0f, 0.0f, 25.0f, 11.0f, 3.0f);
    g.setColour (Colour (0xffd8c8b2));
    g.fillRect (6.0f, 5.0f, 13.0f, 1.0f);
    return image;
}

// The application icon: the logo mark on a tile of the device's face.
juce::Image drawIcon (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const auto s = (float) size;
    // The tile is inset 4% on every side. At 256 pixels it starts at 10.24 and is 235.52 across
    // with a 51.2 corner.
    const juce::Rectangle<float> tile { s * 0.04f, s * 0.04f, s * 0.92f, s * 0.92f };
    g.setGradientFill (
        juce::ColourGradient (deviceTop, 0.0f, tile.getY(), deviceBottom, 0.0f, tile.getBottom(), false));
    g.fillRoundedRectangle (tile, s * 0.2f);
    g.setColour (Colour (0x40705a44));
    // The outline is 1% of the size but never under 1 pixel: 2.56 at 256, and 1 rather than 0.48
    // at 48.
    g.drawRoundedRectangle (tile.reduced (s * 0.005f), s * 0.2f, juce::jmax (1.0f, s * 0.01f));

    // The mark is drawn at 30 points across on the device; here it fills about two thirds.
    const auto scale = s * 0.66f / 30.0f;
    g.setColour (ink);
    // The mark is moved so its centre is at the origin, then scaled, then centred on the tile. At
    // 256 the scale is 5.632, so the 30-point mark spans about 169 pixels.
    g.fillPath (logoMark(), juce::AffineTransform::translation (-logoCentre.x, -logoCentre.y)
                                .scaled (scale)
                                .translated (s / 2.0f, s / 2.0f));
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // The existing file is deleted first because a `FileOutputStream` on an existing file writes
    // after its current contents.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char** argv)
{
    // This sets up the JUCE state that font and image drawing rely on, and keeps it for the whole
    // run.
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc != 2)
    {
        std::cerr << "usage: taviro-artwork OUTPUT_FOLDER" << std::endl;
        return 2;
    }
    // A relative path is resolved against the working directory. The folder must already exist,
    // since nothing here creates it.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.isDirectory())
    {
        std::cerr << "taviro-artwork: " << folder.getFullPathName() << " is not a folder" << std::endl;
        return 1;
    }

    // Every picture is drawn before any is written. The first failed write exits with 1, and files
    // written before it stay in place.
    const std::pair<const char*, juce::Image> pictures[] = {
        { "background.png", drawBackground() }, { "glow.png", drawGlowLayer() },
        { "pushthumb.png", drawPushThumb() },   { "handle.png", drawHandle() },
        { "icon-256.png", drawIcon (256) },     { "icon-48.png", drawIcon (48) },
    };
    for (const auto& [name, image] : pictures)
        if (! writePng (image, folder.getChildFile (name)))
        {
            std::cerr << "taviro-artwork: cannot write " << folder.getChildFile (name).getFullPathName()
                      << std::endl;
            return 1;
        }
    return 0;
}
