// The open editor repaints its whole window about 30 times a second (the glow overlay covers
// it): one full frame here is background, the meter with both bars, both wheels, the tooltip
// line and the overlay, under a present signal, at scale 1 and 2; and the same with the history
// strip open and scrolling.
#include "ui/EditorLayout.h"
#include "ui/EditorPictures.h"
#include "ui/PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
struct OpenEditor
{
    OpenEditor()
    {
        processor.signalPresent = true;
        processor.inputLevelDb = -36.0f;
        processor.outputLevelDb = -28.0f;
        editor.reset (static_cast<TaviroAudioProcessorEditor*> (processor.createEditor()));
        for (int tick = 0; tick < 60; ++tick) // past the opening, breathing
        {
            editor->timerCallback();
            editor->glowOverlay->timerCallback();
        }
        editor->zoneMeter.hoverMode = UpperBracket; // the tooltip reads out the zone
        editor->updateTooltipForComponent (&editor->zoneMeter, false);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    TaviroAudioProcessor processor;
    std::unique_ptr<TaviroAudioProcessorEditor> editor;
};

void fullFrame (benchmark::State& state)
{
    OpenEditor open;
    const auto scale = (float) state.range (0);
    juce::Image frame (juce::Image::ARGB, juce::roundToInt (413 * scale), juce::roundToInt (438 * scale),
                       true);
    {
        // The first frame builds the overlay's mask, once per editor: measured in maskBuild.
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (scale));
        open.editor->paintEntireComponent (g, true);
    }

    for (auto _ : state)
    {
        open.editor->glowOverlay->timerCallback(); // a new breath each frame, as on screen
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (scale));
        open.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (frame.getPixelData());
    }
}

// The same frame with the history strip open over its longest span, full of points, taking in
// a tick's worth of new ones (33 ms: three or four slices) before each frame, as on screen.
void fullFrameWithHistory (benchmark::State& state)
{
    OpenEditor open;
    open.editor->setHistoryOpen (true);
    open.editor->historyStrip.setSpanSeconds (Parameters::history::longestSeconds);
    const auto scale = (float) state.range (0);
    juce::Image frame (juce::Image::ARGB, juce::roundToInt (413 * scale),
                       juce::roundToInt (EditorLayout::heightWithHistory * scale), true);
    auto paint = [&]
    {
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (scale));
        open.editor->paintEntireComponent (g, true);
    };

    std::uint32_t slice = 0;
    auto append = [&] (int count)
    {
        for (int i = 0; i < count; ++i, ++slice)
        {
            RideHistoryPoint point;
            point.slice = slice;
            const auto phase = (float) slice * 0.013f;
            point.inputDb = -30.0f + 9.0f * std::sin (phase) * std::sin (phase * 7.1f);
            point.gainDb = 4.0f * std::sin (phase * 0.3f);
            point.outputDb = point.inputDb + point.gainDb;
            point.targetDb = -31.0f + 3.0f * std::sin (phase * 0.05f);
            point.zoneWidthDb = 6.0f;
            point.musicDb = -24.0f;
            point.flags = (std::uint8_t) (RideHistoryPoint::musicHeard
                                          | ((slice / 150) % 4 == 3 ? RideHistoryPoint::holding : 0));
            open.editor->historyStrip.append (&point, 1);
        }
    };
    append (3000); // thirty seconds
    paint();       // the plate and the plot drawn once

    for (auto _ : state)
    {
        open.editor->glowOverlay->timerCallback();
        append (slice % 3 == 0 ? 4 : 3);
        paint();
        benchmark::DoNotOptimize (frame.getPixelData());
    }
}

void maskBuild (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto device = EditorPictures::glow();
    for (auto _ : state)
        benchmark::DoNotOptimize (GlowOverlay::buildDeviceMask (device, 413, 438, 8));
}
} // namespace

BENCHMARK (fullFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (fullFrameWithHistory)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (maskBuild)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
