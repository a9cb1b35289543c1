/*
 * Paints a light that breathes, swells and follows a point over a transparent layer, cut away
 * where the device image is drawn. A timer moves the halo's intensity toward a breathing or flash
 * target and the core's toward coreLevel. paint draws both as radial gradients into an offscreen
 * buffer, then scales the buffer's alpha by a mask. The mask is 0 over the device, rises with
 * distance out to featherRadius and can fade over the bottom rows. It is rebuilt in paint after a
 * setter clears maskValid or the buffer's size changes.
 */
#include "GlowOverlay.h"

#include <cmath>
#include <vector>

GlowOverlay::GlowOverlay()
{
    // Every click passes through to the components underneath.
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
    startTimerHz (frameRateHz);
}

GlowOverlay::~GlowOverlay() { stopTimer(); }

void GlowOverlay::setDeviceImage (const juce::Image& image)
{
    deviceImage = image;
    maskValid = false;
    needsRepaint = true;
}

void GlowOverlay::setBottomFade (int rows)
{
    // An unchanged count returns early, so the mask is not rebuilt for nothing.
    if (rows == bottomFadeRows)
        return;
    bottomFadeRows = rows;
    maskValid = false;
    needsRepaint = true;
}

void GlowOverlay::startFlash()
{
    flashActive = true;
    // Phase 0 restarts the swell, even in the middle of one.
    flashPhase = 0.0f;
}

void GlowOverlay::setSignalActive (bool active) { signalActive = active; }

void GlowOverlay::setLightPosition (float x, float y)
{
    // Pointer jitter of a pixel or so would repaint for nothing.
    if (std::abs (x - lightX) > 0.01f || std::abs (y - lightY) > 0.01f)
    {
        lightX = x;
        lightY = y;
        needsRepaint = true;
    }
}

void GlowOverlay::resized()
{
    // A zero size keeps the previous buffer. A new size gets a fresh, cleared buffer, and paint
    // then sees that the mask's bounds differ and rebuilds it.
    if (getWidth() > 0 && getHeight() > 0)
    {
        glowBuffer = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
        needsRepaint = true;
    }
}

void GlowOverlay::timerCallback()
{
    constexpr auto twoPi = juce::MathConstants<float>::twoPi;
    const auto previousHalo = haloIntensity, previousCore = coreIntensity;

    auto breathingTarget = [this]
    {
        if (! signalActive)
            return 0.0f;
        breathPhase += breathSpeed;
        if (breathPhase >= twoPi)
            breathPhase -= twoPi;
        // The target swings between minIntensity (sin of -1) and maxIntensity (sin of 1). With no
        // signal the target is 0 and the phase stays where it was.
        return minIntensity + (maxIntensity - minIntensity) * (std::sin (breathPhase) + 1.0f) / 2.0f;
    };

    float target;
    if (flashActive)
    {
        flashPhase += flashSpeed;
        if (flashPhase >= juce::MathConstants<float>::pi)
        {
            flashActive = false;
            flashPhase = 0.0f;
            target = breathingTarget();
        }
        else
        {
            // A half sine rises from 0 to maxIntensity and falls back over π of phase, after which
            // breathing takes over.
            target = std::sin (flashPhase) * maxIntensity;
            if (signalActive)
                breathingTarget(); // the breath keeps its pace under the swell
        }
    }
    else
    {
        target = breathingTarget();
    }

    // Each tick closes a fraction of the gap to the target: fallCoefficient while dimming,
    // riseCoefficient while brightening, so the halo can rise and fall at different speeds.
    haloIntensity += (haloIntensity > target ? fallCoefficient : riseCoefficient) * (target - haloIntensity);
    coreIntensity += riseCoefficient * (coreLevel - coreIntensity);

    // While any light remains, every tick repaints. Once both lights are dark, only a change or
    // needsRepaint repaints.
    if (std::abs (haloIntensity - previousHalo) > 0.001f || std::abs (coreIntensity - previousCore) > 0.001f
        || haloIntensity + coreIntensity > 0.001f || needsRepaint)
        repaint();
}

void GlowOverlay::paint (juce::Graphics& g)
{
    // With both lights out nothing is drawn, and the layer stays transparent.
    if ((haloIntensity < 0.001f && coreIntensity < 0.001f) || ! glowBuffer.isValid())
        return;

    if (deviceImage.isValid()
        && (! maskValid || ! deviceMask.isValid() || deviceMask.getBounds() != glowBuffer.getBounds()))
    {
        deviceMask =
            buildDeviceMask (deviceImage, glowBuffer.getWidth(), glowBuffer.getHeight(), featherRadius);
        fadeBottomRows (deviceMask, bottomFadeRows);
        lightRegion = regionOutsideMask (deviceMask);
        maskValid = true;
    }

    // The buffer is reused from frame to frame, so it is cleared first.
    glowBuffer.clear (glowBuffer.getBounds());
    {
        juce::Graphics buffer (glowBuffer);
        // Where the mask is 0 the light would be wiped out again: do not draw it there.
        if (deviceImage.isValid())
            buffer.reduceClipRegion (lightRegion);
        const auto w = (float) glowBuffer.getWidth(), h = (float) glowBuffer.getHeight();
        const auto m = juce::jmax (w, h);

        if (const auto a = haloIntensity; a > 0.001f)
        {
            juce::ColourGradient halo (juce::Colours::white.withAlpha (a), w / 2.0f, h / 2.0f,
                                       outerColour.withAlpha (0.0f), w / 2.0f + 0.95f * m, h / 2.0f, true);
            halo.addColour (0.1, juce::Colours::white.withAlpha (0.85f * a));
            halo.addColour (0.25, warmColour.withAlpha (0.6f * a));
            halo.addColour (0.4, warmColour.withAlpha (0.35f * a));
            halo.addColour (0.55, outerColour.withAlpha (0.2f * a));
            halo.addColour (0.7, outerColour.withAlpha (0.1f * a));
            halo.addColour (1.0, outerColour.withAlpha (0.05f * a));
            buffer.setGradientFill (halo);
            buffer.fillAll();
        }

        if (const auto b = coreIntensity; b > 0.001f)
        {
            // The light position is a fraction of the size: 0.5, 0.5 puts the core at the centre.
            const auto cx = lightX * w, cy = lightY * h;
            juce::ColourGradient core (juce::Colours::white.withAlpha (b), cx, cy,
                                       outerColour.withAlpha (0.0f), cx + coreRadius * m, cy, true);
            core.addColour (0.15, juce::Colours::white.withAlpha (0.75f * b));
            core.addColour (0.3, warmColour.withAlpha (0.45f * b));
            core.addColour (0.5, outerColour.withAlpha (0.15f * b));
            core.addColour (0.7, outerColour.withAlpha (0.03f * b));
            buffer.setGradientFill (core);
            buffer.fillAll();
        }
    }

    if (deviceImage.isValid())
        applyMask (glowBuffer, deviceMask);

    g.setOpacity (1.0f);
    // On a display with more pixels per point the buffer is scaled up on every frame; the light
    // is soft enough that the nearest pixel does, at a fraction of the cost of interpolating.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageAt (glowBuffer, 0, 0);
}

juce::Image GlowOverlay::buildDeviceMask (const juce::Image& device, int width, int height, int featherRadius)
{
    juce::Image mask (juce::Image::SingleChannel, width, height, false);
    // Pixels farther than the radius from the device keep this 255, which lets the full light
    // through.
    mask.clear (mask.getBounds(), juce::Colours::white); // full alpha everywhere

    const auto dw = device.getWidth(), dh = device.getHeight();
    // The device is centred in the mask. Mask pixels beyond the mask's edges are skipped below.
    const auto ox = (width - dw) / 2, oy = (height - dh) / 2;
    const auto radius = featherRadius;

    // Which device pixels count as opaque, with a transparent border of twice the radius: the
    // feather reaches `radius` beyond the device and searches `radius` further from there, so
    // the search below needs no bounds checks.
    const auto border = 2 * radius;
    const auto stride = dw + 2 * border;
    std::vector<unsigned char> opaque ((size_t) (stride * (dh + 2 * border)), 0);
    {
        const juce::Image::BitmapData pixels (device, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                opaque[(size_t) ((y + border) * stride + x + border)] =
                    pixels.getPixelColour (x, y).getAlpha() > 0;
    }

    // The offsets within the radius, nearest first: the first opaque pixel found is the
    // nearest, which gives the same distance as searching the whole square.
    struct Offset
    {
        int index;
        float distance;
    };
    std::vector<Offset> offsets;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
        {
            const auto distance = std::sqrt ((float) (dx * dx + dy * dy));
            if (distance <= (float) radius)
                offsets.push_back ({ dy * stride + dx, distance });
        }
    // Sorting by distance lets the first hit below be the nearest. The stable sort keeps the scan
    // order among equal distances.
    std::stable_sort (offsets.begin(), offsets.end(),
                      [] (const Offset& a, const Offset& b) { return a.distance < b.distance; });

    const juce::Image::BitmapData out (mask, juce::Image::BitmapData::readWrite);
    for (int y = -radius; y < dh + radius; ++y)
    {
        const auto my = y + oy;
        if (my < 0 || my >= height)
            continue;
        for (int x = -radius; x < dw + radius; ++x)
        {
            const auto mx = x + ox;
            if (mx < 0 || mx >= width)
                continue;

            auto* alpha = out.getPixelPointer (mx, my);
            const auto centre = (y + border) * stride + x + border;
            // Any pixel with alpha above 0 counts as device, however faint.
            if (opaque[(size_t) centre])
            {
                *alpha = 0; // the device itself: no light at all
                continue;
            }
            for (const auto& offset : offsets)
                if (opaque[(size_t) (centre + offset.index)])
                {
                    *alpha = (juce::uint8) (offset.distance / (float) radius * 255.0f);
                    break;
                }
        }
    }
    return mask;
}

juce::RectangleList<int> GlowOverlay::regionOutsideMask (const juce::Image& mask)
{
    // Runs of alpha above 0, row by row; rows with the same runs as the row above extend
    // that row's rectangles downwards, so straight edges give a handful of rectangles.
    juce::RectangleList<int> region;
    std::vector<juce::Rectangle<int>> open, runs;
    const juce::Image::BitmapData alphas (mask, juce::Image::BitmapData::readOnly);

    auto close = [&] (std::vector<juce::Rectangle<int>>& rectangles)
    {
        for (const auto& r : rectangles)
            region.addWithoutMerging (r);
        rectangles.clear();
    };

    for (int y = 0; y < alphas.height; ++y)
    {
        runs.clear();
        const auto* row = alphas.getLinePointer (y);
        for (int x = 0; x < alphas.width;)
        {
            if (row[x * alphas.pixelStride] == 0)
            {
                ++x;
                continue;
            }
            const auto start = x;
            while (x < alphas.width && row[x * alphas.pixelStride] != 0)
                ++x;
            // Runs never share a pixel, so the rectangles are added without merging. Two runs at x
            // 0–9 and 30–39 on 20 rows in a row end up as two 10 × 20 rectangles.
            runs.emplace_back (start, y, x - start, 1);
        }

        const auto sameRuns = runs.size() == open.size()
                              && std::equal (runs.begin(), runs.end(), open.begin(),
                                             [] (const auto& a, const auto& b) {
                                                 return a.getX() == b.getX() && a.getWidth() == b.getWidth();
                                             });
        if (sameRuns)
            for (auto& r : open)
                r.setHeight (r.getHeight() + 1);
        else
        {
            // A row with different runs moves the open rectangles into the region and starts new
            // ones. The close after the loop moves the last ones.
            close (open);
            open = runs;
        }
    }
    close (open);
    return region;
}

void GlowOverlay::fadeBottomRows (juce::Image& mask, int rows)
{
    const juce::Image::BitmapData alphas (mask, juce::Image::BitmapData::readWrite);
    for (int row = 0; row < juce::jmin (rows, alphas.height); ++row)
    {
        const auto y = alphas.height - 1 - row;
        // Row 0 is the bottom line. With rows = 4 the lines from the bottom are scaled by 0, 0.25,
        // 0.5 and 0.75; with rows of 0 or less the loop never runs.
        const auto kept = (float) row / (float) rows;
        auto* line = alphas.getLinePointer (y);
        for (int x = 0; x < alphas.width; ++x)
        {
            auto& alpha = line[x * alphas.pixelStride];
            alpha = (juce::uint8) juce::roundToInt ((float) alpha * kept);
        }
    }
}

void GlowOverlay::applyMask (juce::Image& buffer, const juce::Image& mask)
{
    const juce::Image::BitmapData pixels (buffer, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData alphas (mask, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < pixels.height; ++y)
    {
        auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        const auto* k = alphas.getLinePointer (y);
        for (int x = 0; x < pixels.width; ++x, pixel = juce::addBytesToPointer (pixel, pixels.pixelStride))
        {
            const juce::uint32 maskAlpha = k[x * alphas.pixelStride];
            // 255 leaves the pixel as it is and 0 clears it, so only feathered pixels pay for
            // unpremultiplying.
            if (maskAlpha == 255)
                continue;
            if (maskAlpha == 0)
            {
                pixel->setARGB (0, 0, 0, 0);
                continue;
            }
            // The colour keeps its unpremultiplied value; only its alpha is scaled.
            auto colour = pixel->getUnpremultiplied();
            // Multiplying by 0x10102 and shifting right 24 bits approximates dividing by 255: 255
            // and 255 give 255, and 128 and 255 give 128. The largest product still fits in 32
            // bits.
            colour.setAlpha ((juce::uint8) ((maskAlpha * colour.getAlpha() * 0x10102u) >> 24));
            colour.premultiply();
            *pixel = colour;
        }
    }
}
