// taviro-render end to end: the built program on small generated files.
#include "PluginProcessor.h"
#include "dsp/GainLaws.h"
#include "support/RenderToolFixture.h"

#include <juce_graphics/juce_graphics.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

TEST_F (RenderTool, OutputIsAsLongAsTheInputAndAlignedWithIt)
{
    std::vector<float> clickTrack (48000 * 2, 0.0f);
    clickTrack[30000] = 0.5f;
    const auto input = writeWav ("click.wav", { clickTrack, clickTrack });
    const auto output = folder.getChildFile ("click-out.wav");

    for (int block : { 512, 100, 4096 })
    {
        SCOPED_TRACE (block);
        ASSERT_EQ (runRender ({ input.getFullPathName(), "-o", output.getFullPathName(), "--block",
                                juce::String (block), "--quiet" })
                       .exitCode,
                   0);
        const auto rendered = read (output);
        ASSERT_EQ (rendered.getNumChannels(), 2);
        ASSERT_EQ (rendered.getNumSamples(), (int) clickTrack.size());

        int loudest = 0;
        for (int i = 0; i < rendered.getNumSamples(); ++i)
            if (std::abs (rendered.getSample (0, i)) > std::abs (rendered.getSample (0, loudest)))
                loudest = i;
        EXPECT_EQ (loudest, 30000);
    }
}

// The phrase style, with and without a look-ahead: the output as long as the input and aligned
// with it (the look-ahead taken out), the style and look-ahead a preset or the options give in the
// report, and a curve that starts at the take's start.
TEST_F (RenderTool, PhraseStyleAndLookAhead)
{
    std::vector<float> clickTrack (48000 * 3, 0.0f);
    clickTrack[70000] = 0.5f;
    const auto click = writeWav ("click.wav", { clickTrack, clickTrack }).getFullPathName();
    const auto output = folder.getChildFile ("out.wav");
    for (const auto* lookAhead : { "0", "0.5", "2" })
    {
        SCOPED_TRACE (lookAhead);
        ASSERT_EQ (runRender ({ click, "-o", output.getFullPathName(), "--style", "phrase", "--look-ahead",
                                lookAhead, "--quiet" })
                       .exitCode,
                   0);
        const auto rendered = read (output);
        ASSERT_EQ (rendered.getNumSamples(), (int) clickTrack.size());
        EXPECT_EQ (rendered.findMinMax (0, 0, 70000).getEnd(), 0.0f);
        EXPECT_NE (rendered.getSample (0, 70000), 0.0f);
    }

    const auto take = writeWav ("speech.wav", speech (6.0)).getFullPathName();
    const struct
    {
        juce::StringArray options;
        const char* style;
        double lookAheadSeconds;
    } cases[] = {
        { {}, "syllable", 0.0 },
        { { "--style", "phrase" }, "phrase", 0.0 },
        { { "--preset", "podcast" }, "phrase", 0.5 },
        { { "--preset", "streaming", "--style", "syllable" }, "syllable", 0.0 },
        { { "--preset", "broadcast", "--look-ahead", "1" }, "phrase", 1.0 },
        { { "--style", "phrase", "--look-ahead", "0.25", "--floor", "-50", "--range", "9" }, "phrase", 0.25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        juce::StringArray arguments { take, "-o", output.getFullPathName() };
        arguments.addArray (c.options);
        const auto report = json (arguments);
        EXPECT_EQ (report["settings"]["style"].toString(), c.style);
        EXPECT_EQ ((double) report["settings"]["look_ahead_s"], c.lookAheadSeconds);
    }
    const auto last = json ({ take, "-o", output.getFullPathName(), "--style", "phrase", "--range", "9" });
    EXPECT_EQ ((double) last["settings"]["range_db"], 9.0);
    EXPECT_EQ ((double) last["settings"]["floor_db"], -58.0);

    // A curve written with a look-ahead: a row per block of the take and one at every frame's end
    // within a block, from its start, in order.
    const auto curve = folder.getChildFile ("ride.csv");
    ASSERT_EQ (runRender ({ take, "-o", output.getFullPathName(), "--style", "phrase", "--look-ahead", "0.5",
                            "--ride-out", curve.getFullPathName(), "--quiet" })
                   .exitCode,
               0);
    juce::StringArray rows;
    rows.addLines (curve.loadFileAsString().trim());
    ASSERT_GT (rows.size(), 2);
    EXPECT_GT (rows[1].upToFirstOccurrenceOf (",", false, false).getDoubleValue(), 0.0);
    EXPECT_NEAR (rows[rows.size() - 1].upToFirstOccurrenceOf (",", false, false).getDoubleValue(), 6.0, 0.02);
    EXPECT_GE (rows.size() - 1, 6.0 * 48000.0 / 512.0 - 1.0);
    EXPECT_LE (rows.size() - 1, 6.0 * 48000.0 / 512.0 + 6.0 / 0.02 + 2.0);
    for (int i = 2; i < rows.size(); ++i)
        ASSERT_LT (rows[i - 1].getDoubleValue(), rows[i].getDoubleValue()) << "row " << i;
}

TEST_F (RenderTool, MonoStaysMonoAndKeepsItsSampleRate)
{
    auto samples = SpeechLikeSignal (44100.0, 3, -30.0f).take (44100);
    const auto input = writeWav ("mono.wav", { samples }, 44100.0);
    const auto output = folder.getChildFile ("mono-out.wav");
    ASSERT_EQ (
        runRender ({ input.getFullPathName(), "-o", output.getFullPathName(), "--quiet", "--bits", "32" })
            .exitCode,
        0);

    double rate = 0;
    const auto rendered = read (output, &rate);
    EXPECT_EQ (rendered.getNumChannels(), 1);
    EXPECT_EQ (rendered.getNumSamples(), 44100);
    EXPECT_EQ (rate, 44100.0);
}

TEST_F (RenderTool, SettingsReachTheProcessor)
{
    const auto input = writeWav ("speech.wav", speech (12.0)).getFullPathName();
    const auto output = folder.getChildFile ("out.wav").getFullPathName();

    const auto low = json ({ input, "-o", output, "--target", "-45", "--push", "0" });
    const auto high = json ({ input, "-o", output, "--target", "-25", "--push", "0" });
    // 20 dB apart in target; the rider's ±24 dB reach and its gate keep the result a bit closer.
    EXPECT_GT ((double) high["output_measure"]["integrated_lufs"]
                   - (double) low["output_measure"]["integrated_lufs"],
               10.0);

    const auto pushed = json ({ input, "-o", output, "--target", "-45", "--push", "6" });
    EXPECT_NEAR ((double) pushed["output_measure"]["integrated_lufs"]
                     - (double) low["output_measure"]["integrated_lufs"],
                 6.0, 0.3);
    EXPECT_EQ ((double) pushed["settings"]["push_db"], 6.0);

    const auto narrow = json ({ input, "-o", output, "--zone", "2" });
    const auto wide = json ({ input, "-o", output, "--zone", "30" });
    EXPECT_GT ((double) wide["zone_share"]["inside"], (double) narrow["zone_share"]["inside"] + 0.2);
}

TEST_F (RenderTool, LevelJumpsShrinkTheLoudnessRange)
{
    const auto input = writeWav ("jumps.wav", speech (30.0)).getFullPathName();
    const auto report = json ({ input, "-o", folder.getChildFile ("out.wav").getFullPathName() });
    const auto before = (double) report["input_measure"]["loudness_range_lu"];
    const auto after = (double) report["output_measure"]["loudness_range_lu"];
    EXPECT_GT (before, 8.0);
    EXPECT_LT (after, before * 0.6);
    EXPECT_LE ((double) report["output_measure"]["sample_peak_dbfs"], -1.0);
}

TEST_F (RenderTool, SeveralInputsGoToTheOutputFolder)
{
    const auto a = writeWav ("a.wav", speech (3.0));
    const auto b = writeWav ("b.wav", speech (2.0));
    const auto out = folder.getChildFile ("rendered");
    ASSERT_TRUE (out.createDirectory());
    const auto run =
        runRender ({ a.getFullPathName(), b.getFullPathName(), "--out-dir", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0);
    EXPECT_EQ (read (out.getChildFile ("a.wav")).getNumSamples(), 48000 * 3);
    EXPECT_EQ (read (out.getChildFile ("b.wav")).getNumSamples(), 48000 * 2);
    EXPECT_TRUE (run.output.contains ("2 files"));
}

TEST_F (RenderTool, PlotShowsTheCurves)
{
    const auto input = writeWav ("plot.wav", speech (10.0));
    const auto plot = folder.getChildFile ("ride.png");
    ASSERT_EQ (runRender ({ input.getFullPathName(), "-o", folder.getChildFile ("o.wav").getFullPathName(),
                            "--plot", plot.getFullPathName(), "--quiet" })
                   .exitCode,
               0);

    const auto image = juce::ImageFileFormat::loadFrom (plot);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1600);
    EXPECT_EQ (image.getHeight(), 600);

    // Count the pixels of the output (blue) and gain (orange) curves, and of the zone band.
    int blue = 0, orange = 0, green = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getBlue() > 150 && c.getRed() < 90)
                ++blue;
            if (c.getRed() > 180 && c.getGreen() > 80 && c.getGreen() < 150 && c.getBlue() < 80)
                ++orange;
            if (c.getGreen() > c.getRed() + 15 && c.getGreen() > c.getBlue() + 5)
                ++green;
        }
    EXPECT_GT (blue, 2000);
    EXPECT_GT (orange, 1500);
    EXPECT_GT (green, 10000);
}

TEST_F (RenderTool, BadInputGetsAClearMessageAndLeavesNoFile)
{
    const auto good = writeWav ("good.wav", speech (1.0)).getFullPathName();
    const auto notAudio = folder.getChildFile ("notes.wav");
    notAudio.replaceWithText ("these are not samples");
    const auto existing = folder.getChildFile ("existing.wav");
    existing.replaceWithText ("keep me");
    const auto output = folder.getChildFile ("new.wav").getFullPathName();
    const auto aFile = folder.getChildFile ("plain-file");
    aFile.replaceWithText ("x");
    const auto emptyFolder = folder.getChildFile ("empty-folder");
    ASSERT_TRUE (emptyFolder.createDirectory());
    const auto fullFolder = folder.getChildFile ("full-folder");
    ASSERT_TRUE (fullFolder.createDirectory());
    fullFolder.getChildFile ("take.txt").replaceWithText ("keep me too");
    const auto folderNamedLikeAPicture = folder.getChildFile ("ride.png");
    ASSERT_TRUE (folderNamedLikeAPicture.createDirectory());

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        const char* message;
    };
    const Case cases[] = {
        { "missing input",
          { folder.getChildFile ("nope.wav").getFullPathName(), "-o", output },
          "no such file" },
        { "not audio",
          { notAudio.getFullPathName(), "-o", existing.getFullPathName() },
          "not an audio file" },
        { "target out of range",
          { good, "-o", output, "--target", "-70" },
          "--target must be a number from -60 to -6" },
        { "zone not a number", { good, "-o", output, "--zone", "wide" }, "--zone must be a number" },
        { "push out of range", { good, "-o", output, "--push", "13" }, "--push must be" },
        { "bad block", { good, "-o", output, "--block", "0" }, "--block must be" },
        { "bad bits", { good, "-o", output, "--bits", "20" }, "--bits must be 16, 24 or 32" },
        { "unknown option", { good, "-o", output, "--frobnicate" }, "unknown option --frobnicate" },
        { "output is the input", { good, "-o", good }, "is also an input" },
        { "no output", { good }, "give either -o" },
        { "two inputs, one -o", { good, good, "-o", output }, "-o takes one input" },
        { "output folder missing",
          { good, "--out-dir", folder.getChildFile ("absent").getFullPathName() },
          "does not exist" },
        { "output folder is a file",
          { good, "-o", aFile.getChildFile ("x.wav").getFullPathName() },
          "does not exist" },
        { "plot not png", { good, "-o", output, "--plot", "ride.jpg" }, "PNG" },
        { "no input", { "-o", output }, "no input file" },
        { "output is an empty folder", { good, "-o", emptyFolder.getFullPathName() }, "it is a folder" },
        { "output is a folder with files", { good, "-o", fullFolder.getFullPathName() }, "it is a folder" },
        { "input is a folder",
          { emptyFolder.getFullPathName(), "-o", output },
          "it is a folder, not an audio file" },
        { "plot is a folder",
          { good, "-o", output, "--plot", folderNamedLikeAPicture.getFullPathName() },
          "it is a folder" },
        { "unknown style", { good, "-o", output, "--style", "loud" }, "--style must be syllable or phrase" },
        { "floor out of range",
          { good, "-o", output, "--floor", "-90" },
          "--floor must be a number from -80 to -30" },
        { "range out of range",
          { good, "-o", output, "--range", "30" },
          "--range must be a number from 3 to 24" },
        { "look-ahead too long",
          { good, "-o", output, "--style", "phrase", "--look-ahead", "3" },
          "--look-ahead must be a number from 0 to 2" },
        { "look-ahead for the syllable style",
          { good, "-o", output, "--look-ahead", "0.5" },
          "--look-ahead is for the phrase style" },
        { "look-ahead with a played curve",
          { good, "-o", output, "--style", "phrase", "--look-ahead", "0.5", "--ride-in", good },
          "--look-ahead cannot go with --ride-in" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runRender (c.arguments, true);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        EXPECT_FALSE (juce::File (output).exists());
        EXPECT_EQ (existing.loadFileAsString(), "keep me");
        EXPECT_TRUE (emptyFolder.isDirectory());
        EXPECT_EQ (emptyFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ (fullFolder.getChildFile ("take.txt").loadFileAsString(), "keep me too");
    }

    // Nothing but the files made above is in the folder: no temporary leftovers.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 4);
}

// The ride written with --ride-out and rendered with --ride-in reproduces the first output
// exactly, in both styles and at any block size (the Phrase ride bends at every frame's end, within
// blocks too); an edited curve is what gets applied.
TEST_F (RenderTool, RideCurveOutAndBackIn)
{
    const auto input = writeWav ("take.wav", speech (6.0)).getFullPathName();
    for (const auto* style : { "syllable", "phrase" })
        for (const auto* block : { "512", "64", "4096", "1000" })
        {
            SCOPED_TRACE (juce::String (style) + ", block " + block);
            const auto first = folder.getChildFile ("first.wav"), second = folder.getChildFile ("second.wav");
            const auto curve = folder.getChildFile ("ride.csv");
            ASSERT_EQ (runRender ({ input, "-o", first.getFullPathName(), "--bits", "32", "--block", block,
                                    "--style", style, "--quiet", "--ride-out", curve.getFullPathName() })
                           .exitCode,
                       0);
            juce::StringArray lines;
            lines.addLines (curve.loadFileAsString().trim());
            EXPECT_EQ (lines[0], "seconds,gain_db");
            const auto blocks =
                (48000 * 6 + juce::String (block).getIntValue() - 1) / juce::String (block).getIntValue();
            if (juce::String (style) == "syllable")
                EXPECT_EQ (lines.size() - 1, blocks); // a row per block: the Syllable ride bends nowhere else
            else
                EXPECT_GE (lines.size() - 1, juce::jmax (blocks, 48000 * 6 / 960 - 1));

            ASSERT_EQ (runRender ({ input, "-o", second.getFullPathName(), "--bits", "32", "--block", block,
                                    "--style", style, "--quiet", "--ride-in", curve.getFullPathName() })
                           .exitCode,
                       0);
            EXPECT_TRUE (first.hasIdenticalContentTo (second));
        }

    // A curve of our own: two points, 0 dB to -12 dB over the take, linear between them.
    const auto ramp = folder.getChildFile ("ramp.csv");
    ramp.replaceWithText ("seconds,gain_db\n0,0\n6,-12\n");
    const auto flat = folder.getChildFile ("flat.csv");
    flat.replaceWithText ("0,0\n");
    const auto ramped = folder.getChildFile ("ramped.wav"), unity = folder.getChildFile ("unity.wav");
    ASSERT_EQ (runRender ({ input, "-o", ramped.getFullPathName(), "--bits", "32", "--push", "0", "--quiet",
                            "--ride-in", ramp.getFullPathName() })
                   .exitCode,
               0);
    ASSERT_EQ (runRender ({ input, "-o", unity.getFullPathName(), "--bits", "32", "--push", "0", "--quiet",
                            "--ride-in", flat.getFullPathName() })
                   .exitCode,
               0);
    const auto a = read (ramped), u = read (unity);
    auto rmsRatioDb = [&] (int from, int to)
    {
        double sa = 0, su = 0;
        for (int i = from; i < to; ++i)
        {
            sa += a.getSample (0, i) * a.getSample (0, i);
            su += u.getSample (0, i) * u.getSample (0, i);
        }
        return 10.0 * std::log10 (sa / su);
    };
    EXPECT_NEAR (rmsRatioDb (48000 * 3 - 4800, 48000 * 3 + 4800), -6.0, 0.3); // halfway down
    EXPECT_NEAR (rmsRatioDb (48000 * 5, 48000 * 6 - 4800), -11.0, 0.6);
}

// The plug-in hearing ahead and taviro-render's --look-ahead are one ride: the same take with the
// same settings, in the same blocks, comes out the same, sample for sample (the plug-in's output
// read past the latency it reports).
TEST_F (RenderTool, ThePlugInsLookAheadIsTheRenderersLookAhead)
{
    const auto input = writeWav ("take.wav", speech (8.0));
    const auto take = read (input);
    for (const auto* lookAhead : { "0.5", "0.24" })
    {
        SCOPED_TRACE (lookAhead);
        const auto rendered = folder.getChildFile ("rendered.wav");
        ASSERT_EQ (runRender ({ input.getFullPathName(), "-o", rendered.getFullPathName(), "--style", "phrase",
                                "--look-ahead", lookAhead, "--bits", "32", "--block", "512", "--quiet" })
                       .exitCode,
                   0);
        const auto offline = read (rendered);

        TaviroAudioProcessor processor;
        auto set = [&processor] (const char* id, float value)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        };
        set (Parameters::rideStyle::id, (float) Parameters::RideStyle::phrase);
        set (Parameters::rideLookAhead.id, juce::String (lookAhead).getFloatValue());
        processor.prepareToPlay (48000.0, 512);
        const auto latency = processor.getLatencySamples();
        const auto length = take.getNumSamples();
        juce::AudioBuffer<float> live (2, length + latency);
        live.clear();
        for (int channel = 0; channel < 2; ++channel)
            live.copyFrom (channel, 0, take, channel, 0, length);
        juce::MidiBuffer midi;
        for (int start = 0; start < live.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (live.getArrayOfWritePointers(), 2, start,
                                            std::min (512, live.getNumSamples() - start));
            processor.processBlock (block, midi);
        }

        ASSERT_EQ (offline.getNumSamples(), length);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (offline.getSample (channel, i), live.getSample (channel, i + latency))
                    << "channel " << channel << ", sample " << i;
    }
}

TEST_F (RenderTool, MalformedRideCurvesAreRefusedBeforeAnyWork)
{
    const auto input = writeWav ("take.wav", speech (1.0)).getFullPathName();
    const auto output = folder.getChildFile ("out.wav");
    const struct
    {
        const char* name;
        const char* text;
        const char* message;
    } cases[] = {
        { "empty file", "", "holds no rows" },
        { "header only", "seconds,gain_db\n", "holds no rows" },
        { "not numbers", "0,0\n0.5,loud\n", "line 2: expected two numbers" },
        { "three fields", "0,0,1\n", "line 1: expected two numbers" },
        { "not a number at all", "nan,0\n", "line 1: expected two numbers" },
        { "times going backwards", "0,0\n1,2\n0.5,3\n", "line 3: time 0.5 goes backwards" },
        { "negative time", "-1,0\n", "goes backwards" },
        { "gain above 24 dB", "0,0\n1,24.5\n", "line 2: gain 24.5 dB is outside -24 ... 24 dB" },
        { "gain below -24 dB", "0,-30\n", "outside -24 ... 24 dB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto curve = folder.getChildFile ("curve.csv");
        curve.replaceWithText (c.text);
        const auto run =
            runRender ({ input, "-o", output.getFullPathName(), "--ride-in", curve.getFullPathName() }, true);
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << "one line: " << run.output;
        EXPECT_FALSE (output.exists());
    }
    const auto run = runRender ({ input, "-o", output.getFullPathName(), "--ride-in",
                                  folder.getChildFile ("absent.csv").getFullPathName() },
                                true);
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.output.contains ("does not exist")) << run.output;
}

namespace
{
// A WAV file with its data chunk's size field overwritten, and cut to `keepBytes`.
void damageWav (const juce::File& file, juce::uint32 claimedDataBytes, size_t keepBytes)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto* data = static_cast<const char*> (bytes.getData());
    size_t position = 0;
    while (position + 8 < bytes.getSize() && std::memcmp (data + position, "data", 4) != 0)
        ++position;
    ASSERT_LT (position + 8, bytes.getSize()) << "no data chunk";
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (claimedDataBytes);
    bytes.copyFrom (&littleEndian, position + 4, 4);
    bytes.setSize (std::min (keepBytes == 0 ? position + 8 : keepBytes, bytes.getSize()));
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}
} // namespace

// A file whose header claims more than it holds renders exactly what it holds, never silence
// made up to the claim; the damage is reported and the exit status is 3.
TEST_F (RenderTool, DamagedInputsRenderWhatTheyHoldAndSaySo)
{
    const auto second = speech (1.0); // 48000 stereo frames
    constexpr int bytesPerFrame = 6;  // 24-bit stereo

    struct Case
    {
        const char* name;
        std::function<juce::File()> make;
        juce::int64 claimed, read; // read < 0: somewhere between 1 and claimed - 1
    };
    const Case cases[] = {
        { "data size larger than the file",
          [&]
          {
              auto f = writeWav ("liar.wav", second);
              damageWav (f, 480000 * bytesPerFrame, (size_t) -1);
              return f;
          },
          480000, 48000 },
        { "cut short",
          [&]
          {
              auto f = writeWav ("short.wav", second);
              damageWav (f, 48000 * bytesPerFrame, (size_t) f.getSize() - 28000 * bytesPerFrame);
              return f;
          },
          48000, 20000 },
        { "header only",
          [&]
          {
              auto f = writeWav ("header.wav", second);
              damageWav (f, 48000 * bytesPerFrame, 0);
              return f;
          },
          48000, 0 },
        { "FLAC cut in half",
          [&]
          {
              auto f = write<juce::FlacAudioFormat> ("half.flac", speech (4.0), 48000.0, 24);
              juce::MemoryBlock bytes;
              f.loadFileAsData (bytes);
              f.replaceWithData (bytes.getData(), bytes.getSize() / 2);
              return f;
          },
          4 * 48000, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = c.make().getFullPathName();
        const auto output = folder.getChildFile (juce::String (c.name).replace (" ", "-") + "-out.wav");

        const auto run = runRender ({ input, "-o", output.getFullPathName(), "--json", "--quiet" });
        EXPECT_EQ (run.exitCode, 3);
        const auto report = juce::JSON::parse (run.output)["files"][0];
        EXPECT_TRUE ((bool) report["damaged"]);
        EXPECT_EQ ((juce::int64) report["frames_claimed"], c.claimed);
        const auto read = (juce::int64) report["frames_read"];
        if (c.read >= 0)
            EXPECT_EQ (read, c.read);
        else
            EXPECT_TRUE (read > 0 && read < c.claimed) << read;

        // Exactly the frames that were there, aligned with the input.
        const auto rendered = RenderTool::read (output);
        EXPECT_EQ ((juce::int64) rendered.getNumSamples(), read);

        const auto errors = runRender ({ input, "-o", output.getFullPathName(), "--quiet" }, true);
        EXPECT_EQ (errors.exitCode, 3);
        EXPECT_TRUE (errors.output.contains ("is damaged")) << errors.output;
        EXPECT_TRUE (errors.output.contains ("claims " + juce::String (c.claimed) + " frames"))
            << errors.output;

        const auto text = runRender ({ input, "-o", output.getFullPathName() });
        EXPECT_TRUE (text.output.contains ("DAMAGED INPUT")) << text.output;
    }
}

// The ceiling is a promise for the written file too: integer samples never round past it.
TEST_F (RenderTool, IntegerOutputKeepsTheCeiling)
{
    auto loud = speech (3.0, -6.0f);
    for (auto& channel : loud)
        for (auto& x : channel)
            x *= 10.0f; // +20 dB over a voice that already peaks near full scale
    const auto input = writeWav ("loud.wav", loud, 48000.0, 32);

    for (int bits : { 16, 24 })
    {
        SCOPED_TRACE (testing::Message() << bits << " bits");
        const auto output = folder.getChildFile ("loud-" + juce::String (bits) + ".wav");
        ASSERT_EQ (runRender ({ input.getFullPathName(), "-o", output.getFullPathName(), "--bits",
                                juce::String (bits), "--push", "12", "--quiet" })
                       .exitCode,
                   0);
        const auto rendered = read (output);
        ASSERT_EQ (rendered.getNumSamples(), 3 * 48000);
        float peak = 0.0f;
        for (int c = 0; c < rendered.getNumChannels(); ++c)
            peak = std::max (peak, rendered.getMagnitude (c, 0, rendered.getNumSamples()));
        EXPECT_LE (peak, outputCeiling);
        EXPECT_GT (peak, outputCeiling * 0.99f); // the limiter did work right up to it
    }
}

namespace
{
// taviro-render as a process of its own, for the tests that send it signals; `temporaryFolder`
// is its TMPDIR. It starts with every signal at its default action (whatever the test itself
// inherited), but for one it is started ignoring, as nohup starts a program ignoring SIGHUP.
// Its standard output is the test's, a pipe whose reader has gone before it starts, or closed;
// its standard error goes to `errors` when one is given.
struct RunningRender
{
    enum class Output
    {
        inherited,
        readerGone,
        closed
    };

    RunningRender (const juce::StringArray& arguments, const juce::File& temporaryFolder,
                   int ignoredSignal = 0, Output output = Output::inherited, const juce::File& errors = {})
    {
        std::vector<std::string> strings { TAVIRO_RENDER_PATH };
        for (const auto& a : arguments)
            strings.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& text : strings)
            argv.push_back (text.data());
        argv.push_back (nullptr);
        std::vector<std::string> environment { "TMPDIR=" + temporaryFolder.getFullPathName().toStdString() };
        for (auto** variable = environ; *variable != nullptr; ++variable)
            if (std::strncmp (*variable, "TMPDIR=", 7) != 0)
                environment.emplace_back (*variable);
        std::vector<char*> envp;
        for (auto& text : environment)
            envp.push_back (text.data());
        envp.push_back (nullptr);

        // A pipe without a reader from the start: the first line written to it fails.
        int pipeEnds[2] = { -1, -1 };
        if (output == Output::readerGone && pipe (pipeEnds) == 0)
            close (pipeEnds[0]);
        const auto errorPath = errors.getFullPathName().toStdString();
        pid = fork();
        if (pid == 0)
        {
            sigset_t none;
            sigemptyset (&none);
            sigprocmask (SIG_SETMASK, &none, nullptr);
            for (int number = 1; number < NSIG; ++number)
                signal (number, number == ignoredSignal ? SIG_IGN : SIG_DFL);
            if (! errorPath.empty())
            {
                const auto descriptor = open (errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2 (descriptor, STDERR_FILENO);
                close (descriptor);
            }
            if (output == Output::readerGone)
                dup2 (pipeEnds[1], STDOUT_FILENO);
            if (output == Output::closed)
                close (STDOUT_FILENO);
            execve (argv[0], argv.data(), envp.data());
            _exit (127);
        }
        if (pipeEnds[1] >= 0)
            close (pipeEnds[1]);
    }

    bool running() const
    {
        siginfo_t info {};
        return waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }

    // Sends the signal (none: 0) and returns how the process ended.
    int stop (int signalNumber)
    {
        if (signalNumber != 0)
            kill (pid, signalNumber);
        int status = 0;
        waitpid (pid, &status, 0);
        return WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
    }

    pid_t pid = -1;
};

// What happens to the files of a folder, as the kernel tells it (inotify): the moment a file is
// created, written or moved in, whatever the load on the machine.
class FolderEvents
{
public:
    explicit FolderEvents (const juce::File& folder)
        : descriptor (inotify_init1 (IN_CLOEXEC))
    {
        inotify_add_watch (descriptor, folder.getFullPathName().toRawUTF8(),
                           IN_CREATE | IN_MODIFY | IN_MOVED_TO);
    }
    ~FolderEvents() { close (descriptor); }

    // Waits until an event of `kind` happens to a file whose name matches `wildcard`; false if
    // the process ends first.
    bool waitFor (uint32_t kind, const juce::String& wildcard, const RunningRender& render)
    {
        alignas (inotify_event) char buffer[8192];
        for (;;)
        {
            pollfd ready { descriptor, POLLIN, 0 };
            if (poll (&ready, 1, 100) == 0) // only to look whether the process has ended
            {
                if (! render.running())
                    return false;
                continue;
            }
            const auto length = read (descriptor, buffer, sizeof (buffer));
            for (auto at = 0L; at < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                if ((event->mask & kind) != 0 && event->len > 0
                    && juce::String (event->name).matchesWildcard (wildcard, false))
                    return true;
                at += (long) sizeof (inotify_event) + event->len;
            }
        }
    }

private:
    int descriptor;
};
} // namespace

// A run stopped by SIGINT or SIGTERM at any point before its outputs are in place leaves
// nothing of its own (no output, curve, plot or temporary file, in the output's folder or in
// TMPDIR), and what was at those paths before is untouched; one stopped once they are in place
// has nothing left to undo and ends as it would have. Each row stops the run at a moment the
// kernel reports, not after a wait. The plot is written in a moment just before the outputs are
// put in place, so a signal sent as it is written may arrive before or after that: either way the
// output, the curve and the plot go together.
TEST_F (RenderTool, AnInterruptedRunLeavesNothingWhereverItStops)
{
    const auto input = writeWav ("long.wav", speech (40.0, -30.0f)).getFullPathName();
    const auto temporaryFolder = folder.getChildFile ("tmp");
    ASSERT_TRUE (temporaryFolder.createDirectory());
    const struct
    {
        const char* name;
        const char* format;
        uint32_t kind;
        const char* wildcard; // of the file in the output's folder, or in TMPDIR with "tmp/"
        int signalNumber, status;
        bool mayFinish; // the signal may come after the outputs are in place
    } cases[] = {
        { "encoder tried after the measuring pass", "mp3", IN_CREATE, "tmp/.taviro-render-trial_temp*",
          SIGINT, 130, false },
        { "output's temporary file just created", "wav", IN_CREATE, ".long-out_temp*", SIGTERM, 143, false },
        { "curve's temporary file just created", "wav", IN_CREATE, ".long-ride_temp*", SIGTERM, 143, false },
        { "output being written", "flac", IN_MODIFY, ".long-out_temp*", SIGINT, 130, false },
        { "plot being written", "wav", IN_MODIFY, ".long-plot_temp*", SIGTERM, 143, true },
        { "output put in place", "wav", IN_MOVED_TO, "long-out.wav", SIGTERM, 0, false },
        { "output put in place", "mp3", IN_MOVED_TO, "long-out.mp3", SIGINT, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + ", " + c.format);
        const auto output = folder.getChildFile (juce::String ("long-out.") + c.format);
        const auto curve = folder.getChildFile ("long-ride.csv"),
                   plot = folder.getChildFile ("long-plot.png");
        output.replaceWithText ("an earlier render");
        curve.replaceWithText ("an earlier curve");
        plot.replaceWithText ("an earlier plot");

        const auto inTemporaryFolder = juce::String (c.wildcard).startsWith ("tmp/");
        FolderEvents events (inTemporaryFolder ? temporaryFolder : folder);
        RunningRender render ({ input, "-o", output.getFullPathName(), "--preset", "podcast", "--ride-out",
                                curve.getFullPathName(), "--plot", plot.getFullPathName(), "--quiet" },
                              temporaryFolder);
        const auto wildcard =
            inTemporaryFolder ? juce::String (c.wildcard).substring (4) : juce::String (c.wildcard);
        ASSERT_TRUE (events.waitFor (c.kind, wildcard, render)) << "the moment never came";
        const auto status = render.stop (c.signalNumber);
        if (c.mayFinish)
            EXPECT_TRUE (status == c.status || status == 0) << status;
        else
            EXPECT_EQ (status, c.status);

        const auto stopped = status != 0;
        EXPECT_EQ (output.loadFileAsString() == "an earlier render", stopped);
        EXPECT_EQ (curve.loadFileAsString() == "an earlier curve", stopped)
            << "the curve goes with the output";
        EXPECT_EQ (plot.loadFileAsString() == "an earlier plot", stopped) << "the plot goes with the output";
        auto namesIn = [] (const juce::File& f)
        {
            juce::StringArray names;
            for (const auto& file : f.findChildFiles (juce::File::findFiles, false, "*"))
                names.add (file.getFileName());
            return names.joinIntoString (", ");
        };
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 4)
            << "no temporary file is left: " << namesIn (folder);
        EXPECT_EQ (temporaryFolder.getNumberOfChildFiles (juce::File::findFiles, "*"), 0)
            << namesIn (temporaryFolder);
        output.deleteFile();
    }
}

namespace
{
// The names of the files in a folder, for a message.
juce::String namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (file.getFileName());
    names.sort (false);
    return names.joinIntoString (", ");
}
} // namespace

// Every signal that would end the program ends a run as SIGINT and SIGTERM do, whatever sends it
// (a closed terminal or a dropped ssh session SIGHUP, a reader that went away SIGPIPE, the quit key
// SIGQUIT, a CPU or file size limit, a timer): nothing of the run is left, what was there before
// is untouched, and the status is 128 plus the signal's number. One the run was started ignoring
// (nohup's SIGHUP) stays ignored: the run goes on and puts its outputs in place. Each row stops
// the run as its output's temporary file is created, a moment the kernel reports.
TEST_F (RenderTool, EverySignalThatWouldEndTheProgramStopsARunCleanly)
{
    const auto input = writeWav ("take.wav", speech (30.0, -30.0f)).getFullPathName();
    const auto temporaryFolder = folder.getChildFile ("tmp");
    ASSERT_TRUE (temporaryFolder.createDirectory());
    const struct
    {
        const char* name;
        int signalNumber;
        bool ignored;
    } cases[] = {
        { "SIGHUP", SIGHUP, false },
        { "SIGINT", SIGINT, false },
        { "SIGQUIT", SIGQUIT, false },
        { "SIGPIPE", SIGPIPE, false },
        { "SIGALRM", SIGALRM, false },
        { "SIGTERM", SIGTERM, false },
        { "SIGUSR1", SIGUSR1, false },
        { "SIGUSR2", SIGUSR2, false },
        { "SIGXCPU", SIGXCPU, false },
        { "SIGXFSZ", SIGXFSZ, false },
        { "SIGVTALRM", SIGVTALRM, false },
        { "SIGPROF", SIGPROF, false },
        { "SIGHUP under nohup", SIGHUP, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto output = folder.getChildFile ("take-out.wav"),
                   curve = folder.getChildFile ("take-ride.csv"),
                   plot = folder.getChildFile ("take-plot.png");
        output.replaceWithText ("an earlier render");
        curve.replaceWithText ("an earlier curve");
        plot.replaceWithText ("an earlier plot");

        FolderEvents events (folder);
        RunningRender render ({ input, "-o", output.getFullPathName(), "--ride-out", curve.getFullPathName(),
                                "--plot", plot.getFullPathName(), "--quiet" },
                              temporaryFolder, c.ignored ? c.signalNumber : 0);
        ASSERT_TRUE (events.waitFor (IN_CREATE, ".take-out_temp*", render)) << "the moment never came";
        const auto status = render.stop (c.signalNumber);
        EXPECT_EQ (status, c.ignored ? 0 : 128 + c.signalNumber);

        EXPECT_EQ (output.loadFileAsString() == "an earlier render", ! c.ignored);
        EXPECT_EQ (curve.loadFileAsString() == "an earlier curve", ! c.ignored);
        EXPECT_EQ (plot.loadFileAsString() == "an earlier plot", ! c.ignored);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 4)
            << "no temporary file is left: " << namesIn (folder);
        EXPECT_EQ (temporaryFolder.getNumberOfChildFiles (juce::File::findFiles, "*"), 0)
            << namesIn (temporaryFolder);
    }
}

// A standard output that goes away ends a batch cleanly. A reader that has gone (`--jsonl |
// head -n1` once head has its line; here a pipe whose reader is gone before the first line) ends
// it at the first line that cannot be written, as SIGPIPE would (141): what is pending is
// removed, and a file finished before it stays whole. A standard output closed from the start
// is said before any work (status 1), since the report has nowhere to go.
TEST_F (RenderTool, AStandardOutputThatGoesAwayEndsTheBatchCleanly)
{
    juce::StringArray inputs;
    for (const auto* name : { "a.wav", "b.wav", "c.wav" })
        inputs.add (writeWav (name, speech (4.0)).getFullPathName());
    const auto temporaryFolder = folder.getChildFile ("tmp"), out = folder.getChildFile ("out"),
               logs = folder.getChildFile ("logs");
    ASSERT_TRUE (temporaryFolder.createDirectory() && out.createDirectory() && logs.createDirectory());
    const struct
    {
        const char* name;
        RunningRender::Output output;
        int status;
        const char* message;
    } cases[] = {
        { "a reader that has gone", RunningRender::Output::readerGone, 141, "" },
        { "closed", RunningRender::Output::closed, 1, "standard output is closed" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto arguments = inputs;
        arguments.addArray ({ "--out-dir", out.getFullPathName(), "--jsonl" });
        const auto errors = logs.getChildFile ("errors.txt");
        RunningRender render (arguments, temporaryFolder, 0, c.output, errors);
        EXPECT_EQ (render.stop (0), c.status);
        EXPECT_TRUE (errors.loadFileAsString().contains (c.message)) << errors.loadFileAsString();

        for (const auto& file : out.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        {
            EXPECT_FALSE (file.getFileName().startsWith (".")) << "left behind: " << file.getFileName();
            EXPECT_EQ (read (file).getNumSamples(), 4 * 48000) << file.getFileName() << " is whole";
        }
        if (c.status == 1)
        {
            EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles, "*"), 0) << "said before any work";
        }
        EXPECT_EQ (temporaryFolder.getNumberOfChildFiles (juce::File::findFiles, "*"), 0)
            << namesIn (temporaryFolder);
        out.deleteRecursively();
        out.createDirectory();
    }
}

// The outputs of a run go in place all together or not at all. A target that cannot take its
// file when the run puts its outputs in place (here its place taken by a folder while the run
// worked) has every file put in place before it taken back and what was at their paths before
// restored: status 1, and the message says that nothing of the run was put in place.
TEST_F (RenderTool, OutputsArePutInPlaceAllOrNothing)
{
    const auto input = writeWav ("long.wav", speech (40.0, -30.0f)).getFullPathName();
    const auto temporaryFolder = folder.getChildFile ("tmp"), logs = folder.getChildFile ("logs");
    ASSERT_TRUE (temporaryFolder.createDirectory() && logs.createDirectory());
    const auto output = folder.getChildFile ("long-out.wav"), curve = folder.getChildFile ("long-ride.csv"),
               plot = folder.getChildFile ("long-plot.png");
    const struct
    {
        const char* name;
        juce::File taken; // the path a folder takes while the run works
        bool earlierFiles;
    } cases[] = {
        { "the curve's place, after the output's", curve, true },
        { "the plot's place, after the output's and the curve's", plot, true },
        { "the plot's place, where nothing was before", plot, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto& file : { output, curve, plot })
            if (c.earlierFiles)
                file.replaceWithText ("an earlier " + file.getFileNameWithoutExtension());
            else
                file.deleteRecursively();

        const auto errors = logs.getChildFile ("errors.txt");
        FolderEvents events (folder);
        RunningRender render ({ input, "-o", output.getFullPathName(), "--ride-out", curve.getFullPathName(),
                                "--plot", plot.getFullPathName(), "--quiet" },
                              temporaryFolder, 0, RunningRender::Output::inherited, errors);
        // The curve's temporary file is created as the ride starts, well before the end.
        ASSERT_TRUE (events.waitFor (IN_CREATE, ".long-ride_temp*", render)) << "the moment never came";
        c.taken.deleteRecursively();
        ASSERT_TRUE (c.taken.createDirectory());
        EXPECT_EQ (render.stop (0), 1);
        EXPECT_TRUE (errors.loadFileAsString().contains ("in place: Is a directory"))
            << errors.loadFileAsString();
        EXPECT_TRUE (errors.loadFileAsString().contains ("nothing of this run was put in place"))
            << errors.loadFileAsString();

        for (const auto& file : { output, curve, plot })
        {
            if (file == c.taken)
            {
                EXPECT_TRUE (file.isDirectory());
            }
            else if (c.earlierFiles)
            {
                EXPECT_EQ (file.loadFileAsString(), "an earlier " + file.getFileNameWithoutExtension())
                    << file.getFileName() << " is restored";
            }
            else
            {
                EXPECT_FALSE (file.exists()) << file.getFileName();
            }
        }
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), c.earlierFiles ? 3 : 1)
            << "no temporary file is left: " << namesIn (folder);
        EXPECT_EQ (temporaryFolder.getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
        c.taken.deleteRecursively();
    }
}

// A take ridden over its music bed (--music): the vocal follows a chorus 6 dB louder at 100 %,
// half of it at 50 %, and at 0 % the output is the one without a bed, byte for byte. A bed at
// another rate, or one that cannot be read, is refused before any work.
TEST_F (RenderTool, TheVocalRidesOverTheMusic)
{
    constexpr int seconds = 20;
    auto tone = [] (double hz, float rmsDb, double from, double to, float louderDb)
    {
        std::vector<float> samples ((size_t) (48000 * seconds));
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto t = (double) i / 48000.0;
            const auto db = rmsDb + (t >= from && t < to ? louderDb : 0.0f);
            samples[i] = std::sqrt (2.0f) * std::pow (10.0f, db / 20.0f)
                         * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * t);
        }
        return samples;
    };
    const auto vocal = tone (750.0, -20.0f, 0.0, 0.0, 0.0f);
    const auto song = tone (375.0, -30.0f, 8.0, 16.0, 6.0f); // the chorus from 8 to 16 s
    const auto take = writeWav ("take.wav", { vocal, vocal }).getFullPathName();
    const auto bed = writeWav ("bed.wav", { song, song }).getFullPathName();

    auto levelDb = [] (const juce::AudioBuffer<float>& b, double from, double to)
    {
        double power = 0;
        const auto start = (int) (from * 48000), end = (int) (to * 48000);
        for (int i = start; i < end; ++i)
            power += (double) b.getSample (0, i) * b.getSample (0, i);
        return 10.0 * std::log10 (power / (end - start));
    };
    for (const auto follow : { 100, 50 })
    {
        SCOPED_TRACE (follow);
        const auto out = folder.getChildFile ("ridden.wav");
        const auto report = json (
            { take, "-o", out.getFullPathName(), "--music", bed, "--music-follow", juce::String (follow) });
        const auto ridden = read (out);
        const auto chorusOverVerse = levelDb (ridden, 12.0, 16.0) - levelDb (ridden, 5.0, 8.0);
        EXPECT_NEAR (chorusOverVerse, 6.0 * follow / 100.0, 1.0);
        EXPECT_TRUE ((bool) report["music"]["heard"]);
        EXPECT_NEAR ((double) report["music"]["level_lowest_db"], -30.0, 0.5);
        EXPECT_NEAR ((double) report["music"]["level_highest_db"], -24.0, 0.5);
        EXPECT_GT ((double) report["music"]["target_moved_highest_db"], 0.0);
    }

    const auto plain = folder.getChildFile ("plain.wav"), atZero = folder.getChildFile ("zero.wav");
    ASSERT_EQ (runRender ({ take, "-o", plain.getFullPathName(), "--quiet" }).exitCode, 0);
    ASSERT_EQ (
        runRender ({ take, "-o", atZero.getFullPathName(), "--music", bed, "--music-follow", "0", "--quiet" })
            .exitCode,
        0);
    juce::MemoryBlock a, b;
    plain.loadFileAsData (a);
    atZero.loadFileAsData (b);
    EXPECT_TRUE (a == b) << "following by 0 % changes nothing";

    // A bed's samples that are not numbers are silence, on either side alike.
    const std::vector<float> notNumbers (song.size(), std::numeric_limits<float>::quiet_NaN()),
        zeros (song.size());
    auto renderedOver = [&] (const char* name, const std::vector<std::vector<float>>& channels)
    {
        const auto rendered = folder.getChildFile (juce::String ("over-") + name);
        EXPECT_EQ (runRender ({ take, "-o", rendered.getFullPathName(), "--music",
                                writeWav (name, channels, 48000.0, 32).getFullPathName(), "--quiet" })
                       .exitCode,
                   0);
        juce::MemoryBlock bytes;
        rendered.loadFileAsData (bytes);
        return bytes;
    };
    const auto overLeftSilent = renderedOver ("left-silent.wav", { zeros, song });
    EXPECT_FALSE (overLeftSilent == a) << "the bed is followed";
    EXPECT_TRUE (renderedOver ("left-nan.wav", { notNumbers, song }) == overLeftSilent);
    EXPECT_TRUE (renderedOver ("right-nan.wav", { song, notNumbers }) == overLeftSilent);

    const auto otherRate = writeWav ("bed44.wav", { song, song }, 44100.0).getFullPathName();
    const auto notAudio = folder.getChildFile ("bed.txt");
    notAudio.replaceWithText ("no music here");
    const struct
    {
        const char* name;
        juce::StringArray arguments;
        const char* message;
    } refused[] = {
        { "another rate", { take, "-o", atZero.getFullPathName(), "--music", otherRate }, "the take's rate" },
        { "not audio",
          { take, "-o", atZero.getFullPathName(), "--music", notAudio.getFullPathName() },
          "--music:" },
        { "follow without a bed",
          { take, "-o", atZero.getFullPathName(), "--music-follow", "50" },
          "go with --music" },
        { "two takes",
          { take, take, "--out-dir", folder.getFullPathName(), "--music", bed },
          "--music takes one input" },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.name);
        const auto run = runRender (c.arguments, true);
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
    }

    // The bed is read, never written: an output onto it is refused and the bed stays.
    const auto overBed = runRender ({ take, "-o", bed, "--music", bed }, true);
    EXPECT_EQ (overBed.exitCode, 2);
    EXPECT_TRUE (overBed.output.contains ("would be overwritten")) << overBed.output;
    EXPECT_EQ (read (juce::File (bed)).getNumSamples(), 48000 * seconds);
}
