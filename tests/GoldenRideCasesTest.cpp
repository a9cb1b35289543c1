// Guards the Syllable ride beyond the one recorded render of GoldenRideTest: other rates, block
// sizes, zones and levels (a quiet voice lifted against the clamp and faded towards the gate),
// each compared with the samples recorded when the reference was made. A change to the shared
// signal path (a new setting of the rider, another ride style) must leave these untouched.
//
// To re-record after a deliberate change of the sound, run
//     TAVIRO_REGENERATE_GOLDEN=1 build/tests/taviro_tests --gtest_filter='GoldenRideCases.*'
// and commit tests/data/golden_ride_cases.txt with a note on why the sound changed.
#include "support/BlockFeeder.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

namespace
{
struct Case
{
    const char* name;
    double rate;
    int blockSize;
    float zoneWidthDb, targetDb, voiceDb;
};

constexpr Case cases[] = {
    { "44.1 kHz, 64-sample blocks", 44100.0, 64, 4.0f, -31.0f, -24.0f },
    { "48 kHz, 480-sample blocks, wide zone", 48000.0, 480, 20.0f, -31.0f, -24.0f },
    { "96 kHz, 1024-sample blocks", 96000.0, 1024, 4.0f, -18.0f, -30.0f },
    { "48 kHz, 4096-sample blocks", 48000.0, 4096, 8.0f, -31.0f, -12.0f },
    { "44.1 kHz, 3-sample blocks", 44100.0, 3, 4.0f, -31.0f, -24.0f },
    // Lifted by the clamp's full 24 dB and faded close to the gate.
    { "48 kHz, quiet voice far under a high target", 48000.0, 512, 2.0f, -10.0f, -52.0f },
};

constexpr double seconds = 4.0;
constexpr size_t stride = 61; // frames kept of each render: every 61st, both channels

std::vector<float> render (const Case& c)
{
    TaviroAudioProcessor processor;
    setParameter (processor, Parameters::zoneWidth.id, c.zoneWidthDb);
    processor.referenceDb = c.targetDb;
    processor.prepareToPlay (c.rate, c.blockSize);
    const auto length = (size_t) (c.rate * seconds);
    const StereoSignal input { SpeechLikeSignal (c.rate, 41, c.voiceDb).take (length),
                               SpeechLikeSignal (c.rate, 42, c.voiceDb - 3.0f).take (length) };
    const auto output = feedBlocks (through (processor), input, c.blockSize);
    std::vector<float> kept;
    for (size_t i = 0; i < length; i += stride)
    {
        kept.push_back (output.left[i]);
        kept.push_back (output.right[i]);
    }
    return kept;
}

juce::File referenceFile()
{
    return juce::File (TAVIRO_TEST_DATA_DIR).getChildFile ("golden_ride_cases.txt");
}
} // namespace

TEST (GoldenRideCases, MatchTheRecordedReferences)
{
    juce::StringArray lines;
    lines.addLines (referenceFile().loadFileAsString());
    lines.removeEmptyStrings();

    if (juce::SystemStats::getEnvironmentVariable ("TAVIRO_REGENERATE_GOLDEN", {}).isNotEmpty())
    {
        juce::String text;
        for (const auto& c : cases)
        {
            text << "# " << c.name << "\n";
            for (auto value : render (c))
                text << juce::String (value, 8) << "\n";
        }
        ASSERT_TRUE (referenceFile().replaceWithText (text));
        GTEST_SKIP() << "references re-recorded in " << referenceFile().getFullPathName();
    }

    int line = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_LT (line, lines.size()) << "missing or stale " << referenceFile().getFullPathName();
        ASSERT_EQ (lines[line++], juce::String ("# ") + c.name);
        const auto rendered = render (c);
        ASSERT_LE (line + (int) rendered.size(), lines.size());
        // As GoldenRide: far below anything audible, far above float noise between compilers.
        int mismatches = 0;
        for (size_t i = 0; i < rendered.size(); ++i, ++line)
            if (std::abs (rendered[i] - lines[line].getFloatValue()) > 2.0e-6f && ++mismatches <= 5)
                ADD_FAILURE() << "frame " << (i / 2) * stride << " channel " << i % 2 << ": " << rendered[i]
                              << " != " << lines[line];
        EXPECT_EQ (mismatches, 0);
    }
    EXPECT_EQ (line, lines.size());
}
