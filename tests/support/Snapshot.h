#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Renders a component headless and compares it with tests/data/<name>.png, writing the render
// next to the test binary as <name>_actual.png for a person to look at. With
// TAVIRO_REGENERATE_SNAPSHOTS set, the render becomes the new reference.
inline void expectMatchesReference (juce::Component& editor, const juce::String& name,
                                    juce::Point<int> size = { 413, 438 })
{
    const auto actual = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (actual.getBounds(), juce::Rectangle<int> (0, 0, size.x, size.y));

    juce::PNGImageFormat png;
    const auto written = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                             .getSiblingFile (name + "_actual.png");
    written.deleteFile();
    {
        juce::FileOutputStream stream (written);
        png.writeImageToStream (actual, stream);
    }

    const auto reference = juce::File (TAVIRO_TEST_DATA_DIR).getChildFile (name + ".png");
    if (juce::SystemStats::getEnvironmentVariable ("TAVIRO_REGENERATE_SNAPSHOTS", {}).isNotEmpty())
    {
        ASSERT_TRUE (written.copyFileTo (reference));
        GTEST_SKIP() << "reference re-recorded in " << reference.getFullPathName();
    }

    const auto expected = juce::ImageFileFormat::loadFrom (reference);
    ASSERT_TRUE (expected.isValid()) << "missing " << reference.getFullPathName();
    ASSERT_EQ (expected.getBounds(), actual.getBounds());

    // Tolerance for font and anti-aliasing differences between machines and compilers: on
    // average within 1 level per channel, no more than 0.1 % of the pixels more than 24 levels
    // off (the edges of glyphs), and none more than 64.
    double total = 0;
    int worst = 0, pixelsOff = 0;
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto a = actual.getPixelAt (x, y), e = expected.getPixelAt (x, y);
            auto pixelWorst = 0;
            for (auto [p, q] : { std::pair<int, int> { a.getRed(), e.getRed() },
                                 { a.getGreen(), e.getGreen() },
                                 { a.getBlue(), e.getBlue() },
                                 { a.getAlpha(), e.getAlpha() } })
            {
                total += std::abs (p - q);
                pixelWorst = std::max (pixelWorst, std::abs (p - q));
            }
            worst = std::max (worst, pixelWorst);
            pixelsOff += pixelWorst > 24 ? 1 : 0;
        }
    const auto pixels = actual.getWidth() * actual.getHeight();
    EXPECT_LE (worst, 64) << "see " << written.getFullPathName();
    EXPECT_LE (pixelsOff, pixels / 1000) << "see " << written.getFullPathName();
    EXPECT_LE (total / (pixels * 4.0), 1.0) << "see " << written.getFullPathName();
}
