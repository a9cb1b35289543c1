// taviro-render delivering files: a loudness target under a true-peak ceiling, the formats
// podcasts use, the refusals, and batches run by GNU parallel. Measured by an independent meter
// (libebur128) on the files as written and decoded again.
#include "support/RenderToolFixture.h"

#include <ebur128.h>
#include <sndfile.h>
#include <unistd.h>

namespace
{
struct Measured
{
    double lufs = 0, truePeakDb = 0;
    juce::int64 frames = 0;
};

// Decodes any file libsndfile reads (MP3 and Opus included) and measures it.
Measured measure (const juce::File& file)
{
    SF_INFO info {};
    auto* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    EXPECT_NE (sound, nullptr) << file.getFullPathName();
    if (sound == nullptr)
        return {};
    auto* meter = ebur128_init ((unsigned) info.channels, (unsigned long) info.samplerate,
                                EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    std::vector<float> frames (4096 * (size_t) info.channels);
    Measured m;
    for (sf_count_t n; (n = sf_readf_float (sound, frames.data(), 4096)) > 0;)
    {
        ebur128_add_frames_float (meter, frames.data(), (size_t) n);
        m.frames += n;
    }
    sf_close (sound);
    ebur128_loudness_global (meter, &m.lufs);
    double peak = 0;
    for (unsigned c = 0; c < (unsigned) info.channels; ++c)
    {
        double value = 0;
        ebur128_true_peak (meter, c, &value);
        peak = std::max (peak, value);
    }
    m.truePeakDb = 20.0 * std::log10 (peak);
    ebur128_destroy (&meter);
    return m;
}
} // namespace

// Speech ridden and delivered to -16 and -23 LUFS: within 0.1 LU, true peak at or under the
// ceiling, as long as the input.
TEST_F (RenderTool, LoudnessTargetUnderATruePeakCeiling)
{
    const auto input = writeWav ("take.wav", speech (20.0, -30.0f));
    const struct
    {
        const char* name;
        juce::StringArray arguments;
        double lufs, ceiling;
    } cases[] = {
        { "podcast preset", { "--preset", "podcast" }, -16.0, -1.0 },
        { "broadcast preset", { "--preset", "broadcast" }, -23.0, -1.0 },
        { "loudness with its own ceiling", { "--loudness", "-14", "--ceiling-tp", "-2" }, -14.0, -2.0 },
        { "preset with a loudness of its own", { "--preset", "podcast", "--loudness", "-19" }, -19.0, -1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto output = folder.getChildFile ("delivered.wav");
        juce::StringArray arguments { input.getFullPathName(), "-o", output.getFullPathName(), "--json",
                                      "--quiet" };
        arguments.addArray (c.arguments);
        const auto run = runRender (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto measured = measure (output);
        EXPECT_NEAR (measured.lufs, c.lufs, 0.1);
        EXPECT_LE (measured.truePeakDb, c.ceiling);
        EXPECT_EQ (measured.frames, 48000 * 20);

        const auto delivery = juce::JSON::parse (run.output)["files"][0]["delivery"];
        EXPECT_NEAR ((double) delivery["target_lufs"], c.lufs, 1e-9);
        EXPECT_NEAR ((double) delivery["delivered_lufs"], measured.lufs, 0.02);
        // The gain brings the ride to the target; where the limiter takes some loudness off, a
        // correction pass adds a little more.
        const auto gainNeeded = c.lufs - (double) delivery["ridden_lufs"];
        EXPECT_GE ((double) delivery["static_gain_db"], gainNeeded - 0.06);
        EXPECT_LE ((double) delivery["static_gain_db"], gainNeeded + 1.5);
        EXPECT_LE ((double) delivery["delivered_true_peak_dbtp"], c.ceiling);
        EXPECT_TRUE (delivery.hasProperty ("limiter_seconds"));
    }
}

// MP3 and Opus come in and go out; a lossy delivery reports its true peak as decoded.
TEST_F (RenderTool, Mp3AndOpusInAndOut)
{
    const auto input = writeWav ("take.wav", speech (6.0, -26.0f));
    for (const auto* extension : { "mp3", "opus", "ogg", "flac" })
    {
        SCOPED_TRACE (extension);
        const auto encoded = folder.getChildFile (juce::String ("delivered.") + extension);
        juce::StringArray arguments { input.getFullPathName(),
                                      "-o",
                                      encoded.getFullPathName(),
                                      "--preset",
                                      "podcast",
                                      "--json",
                                      "--quiet" };
        if (juce::String (extension) != "flac")
            arguments.addArray ({ "--bitrate", "128" });
        const auto run = runRender (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto measured = measure (encoded);
        EXPECT_NEAR (measured.lufs, -16.0, 0.5); // encoders move loudness a little
        const auto delivery = juce::JSON::parse (run.output)["files"][0]["delivery"];
        if (juce::String (extension) == "flac")
        {
            EXPECT_LE (measured.truePeakDb, -1.0);
            continue;
        }
        EXPECT_NEAR ((double) delivery["decoded_true_peak_dbtp"], measured.truePeakDb, 0.05);
        EXPECT_FALSE ((bool) delivery["encoding_over_ceiling"]);
        EXPECT_LE (measured.truePeakDb, -1.0);
        EXPECT_GT ((double) delivery["bitrate_kbps"], 64.0);
        EXPECT_LT ((double) delivery["bitrate_kbps"], 200.0);

        // And back in: the encoded file is an input like any other.
        const auto again = folder.getChildFile (juce::String ("from-") + extension + ".wav");
        const auto second =
            runRender ({ encoded.getFullPathName(), "-o", again.getFullPathName(), "--quiet" }, true);
        EXPECT_TRUE (second.exitCode == 0 || second.exitCode == 3) << second.output;
        EXPECT_GT (measure (again).frames, 48000 * 5);
    }
}

TEST_F (RenderTool, ImpossibleDeliveriesAreRefusedBeforeAnyWork)
{
    const auto input = writeWav ("take.wav", speech (1.0)).getFullPathName();
    const auto at44 = writeWav ("take44.wav", speech (1.0), 44100.0).getFullPathName();
    const auto at16 = writeWav ("take16.wav", speech (1.0), 16000.0).getFullPathName();
    const auto at384 = writeWav ("take384.wav", speech (1.0), 384000.0).getFullPathName();
    const auto at44056 = writeWav ("take44056.wav", speech (1.0), 44056.0).getFullPathName();
    const auto at24mono = writeWav ("take24.wav", { speech (1.0, -24.0f)[0] }, 24000.0).getFullPathName();
    const auto empty = writeWav ("empty.wav", { {}, {} }).getFullPathName();
    const auto bed = writeWav ("bed.wav", speech (1.0)).getFullPathName();
    auto out = [this] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    // The same files by other routes: a symlinked folder, a hard link.
    const auto viaLink = folder.getChildFile ("sub");
    ASSERT_EQ (symlink (folder.getFullPathName().toRawUTF8(), viaLink.getFullPathName().toRawUTF8()), 0);
    auto linked = [&] (const char* name) { return viaLink.getChildFile (name).getFullPathName(); };
    ASSERT_EQ (link (input.toRawUTF8(), out ("hard.wav").toRawUTF8()), 0);
    auto config = [this] (const char* name, const juce::String& text)
    {
        folder.getChildFile (name).replaceWithText (text);
        return folder.getChildFile (name).getFullPathName();
    };
    const auto list = config ("list.txt", input + "\n");
    // A bed that is a WAV file named like a picture, which a plot could land on.
    const auto bedPicture = out ("bed.png");
    ASSERT_TRUE (juce::File (bed).copyFileTo (juce::File (bedPicture)));
    juce::MemoryBlock noise (300);
    juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());
    folder.getChildFile ("noise.toml").replaceWithData (noise.getData(), noise.getSize());
    const struct
    {
        const char* name;
        juce::StringArray arguments;
        int status;
        const char* message;
    } cases[] = {
        { "unknown extension",
          { input, "-o", out ("x.aac") },
          2,
          "give -o a .wav, .flac, .ogg, .opus or .mp3 file" },
        { "no extension", { input, "-o", out ("x") }, 2, "give -o a .wav" },
        { "32-bit float MP3",
          { input, "-o", out ("x.mp3"), "--bits", "32" },
          2,
          "--bits does not apply to .mp3" },
        { "32-bit FLAC", { input, "-o", out ("x.flac"), "--bits", "32" }, 2, "FLAC holds 16 or 24-bit" },
        { "Opus at 44.1 kHz",
          { at44, "-o", out ("x.opus") },
          2,
          "Opus is written at 8, 12, 16, 24 or 48 kHz" },
        { "bitrate for WAV", { input, "-o", out ("x.wav"), "--bitrate", "128" }, 2, "--bitrate is for" },
        { "bitrate out of range",
          { input, "-o", out ("x.mp3"), "--bitrate", "1000" },
          2,
          "--bitrate must be" },
        { "format with -o",
          { input, "-o", out ("x.wav"), "--format", "mp3" },
          2,
          "--format goes with --out-dir" },
        { "unknown format",
          { input, "--out-dir", folder.getFullPathName(), "--format", "aac" },
          2,
          "--format must be" },
        { "loudness out of range",
          { input, "-o", out ("x.wav"), "--loudness", "-3" },
          2,
          "--loudness must be a number from -40 to -5" },
        { "ceiling out of range",
          { input, "-o", out ("x.wav"), "--ceiling-tp", "1" },
          2,
          "--ceiling-tp must be a number from -9 to 0" },
        { "unknown preset",
          { input, "-o", out ("x.wav"), "--preset", "radio" },
          2,
          "--preset must be podcast, broadcast or streaming" },
        { "json and jsonl", { input, "-o", out ("x.wav"), "--json", "--jsonl" }, 2, "not both" },
        { "missing list",
          { "--files-from", out ("absent.txt"), "--out-dir", folder.getFullPathName() },
          2,
          "does not exist" },
        { "skipping with a curve",
          { input, "-o", out ("x.wav"), "--skip-existing", "--ride-out", out ("ride.csv") },
          2,
          "--skip-existing cannot go with --ride-out or --plot" },
        { "skipping with a plot",
          { input, "-o", out ("x.wav"), "--skip-existing", "--plot", out ("ride.png") },
          2,
          "--skip-existing cannot go with" },
        { "MP3 too low to trim", { input, "-o", out ("x.mp3"), "--bitrate", "48" }, 2, "64 kbit/s or more" },
        { "MP3 above its version's most",
          { at16, "-o", out ("x.mp3"), "--bitrate", "256" },
          2,
          "at most 160 kbit/s" },
        { "Vorbis at 384 kHz", { at384, "-o", out ("x.ogg") }, 2, "cannot write .ogg at 384000 Hz" },
        { "MP3 at 44056 Hz", { at44056, "-o", out ("x.mp3") }, 2, "not 44056 Hz" },
        { "an option's value joined by =", { input, "-o", out ("x.wav"), "--push=20" }, 2, "--push must be" },
        { "MP3 at 24 kHz mono too low to trim",
          { at24mono, "-o", out ("x.mp3"), "--bitrate", "56" },
          2,
          "64 kbit/s or more" },
        { "output onto the input through a symlinked folder",
          { input, "-o", linked ("take.wav") },
          2,
          "is also an input" },
        { "output folder the input's through a symlink",
          { input, "--out-dir", viaLink.getFullPathName() },
          2,
          "is also an input" },
        { "output onto the input by a hard link", { input, "-o", out ("hard.wav") }, 2, "is also an input" },
        { "output onto the bed through a symlinked folder",
          { input, "-o", linked ("bed.wav"), "--music", bed },
          2,
          "would be overwritten" },
        { "curve onto the input through a symlinked folder",
          { input, "-o", out ("x.wav"), "--ride-out", linked ("take.wav") },
          2,
          "is also an input" },
        { "curve onto the config file",
          { input, "-o", out ("x.wav"), "--config", config ("settings.toml", "target = -30\n"), "--ride-out",
            out ("settings.toml") },
          2,
          "is also the settings file (--config)" },
        { "curve onto the list of inputs",
          { "--files-from", list, "-o", out ("x.wav"), "--ride-out", list },
          2,
          "is also the list of inputs (--files-from)" },
        { "plot onto the config file",
          { input, "-o", out ("x.wav"), "--config", config ("settings.png", "target = -30\n"), "--plot",
            linked ("settings.png") },
          2,
          "is also the settings file (--config)" },
        { "output onto the config file",
          { input, "-o", out ("settings.wav"), "--config", config ("settings.wav", "target = -30\n") },
          2,
          "is also the settings file (--config)" },
        { "output onto the curve it plays",
          { input, "-o", out ("curve.wav"), "--ride-in", config ("curve.wav", "0,0\n") },
          2,
          "is also the curve it plays (--ride-in)" },
        { "plot onto the bed",
          { input, "-o", out ("x.wav"), "--music", bedPicture, "--plot", bedPicture },
          2,
          "is also the music bed (--music)" },
        { "curve onto the bed",
          { input, "-o", out ("x.wav"), "--music", bed, "--ride-out", bed },
          2,
          "is also the music bed (--music)" },
        { "curve and plot onto one file",
          { input, "-o", out ("x.wav"), "--plot", out ("x.png"), "--ride-out", out ("x.png") },
          2,
          "would both be written to" },
        { "an empty input to WAV", { empty, "-o", out ("x.wav") }, 2, "holds no audio" },
        { "an empty input to FLAC", { empty, "-o", out ("x.flac") }, 2, "holds no audio" },
        { "an empty input to MP3", { empty, "-o", out ("x.mp3") }, 2, "holds no audio" },
        { "an empty input to Opus", { empty, "-o", out ("x.opus") }, 2, "holds no audio" },
        { "output folder is a file", { input, "--out-dir", input }, 1, "is a file, not a folder" },
        { "a mistyped key in a config file",
          { input, "-o", out ("x.wav"), "--config", config ("typo.toml", "target = -30\nloudnes = -16\n") },
          2,
          "typo.toml, line 2: \"loudnes\" is not an option" },
        { "a table in a config file",
          { input, "-o", out ("x.wav"), "--config", config ("table.toml", "[render]\nloudness = -16\n") },
          2,
          "table.toml, line 1: [render] is not read" },
        { "bytes that are not a config file",
          { input, "-o", out ("x.wav"), "--config", out ("noise.toml") },
          2,
          "noise.toml is not a text file" },
    };
    auto contents = [this]
    {
        juce::StringArray files;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
            files.add (file.getFileName() + " " + juce::String (file.hashCode64()) + " "
                       + juce::String (file.getSize()) + " "
                       + juce::String (file.loadFileAsString().hashCode64()));
        files.sort (false);
        return files.joinIntoString ("\n");
    };
    const auto before = contents();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runRender (c.arguments, true);
        EXPECT_EQ (run.exitCode, c.status);
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
    }
    // Nothing was written, and no input changed.
    EXPECT_EQ (contents(), before);

    // The list read from standard input is a file too when standard input is one.
    {
        juce::ChildProcess process;
        ASSERT_TRUE (
            process.start (juce::StringArray { "bash", "-c",
                                               juce::String (TAVIRO_RENDER_PATH).quoted()
                                                   + " --files-from - -o " + out ("x.wav").quoted()
                                                   + " --ride-out " + list.quoted() + " < " + list.quoted() },
                           juce::ChildProcess::wantStdErr));
        const auto said = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        EXPECT_EQ (process.getExitCode(), 2u) << said;
        EXPECT_TRUE (said.contains ("is also the list of inputs")) << said;
        EXPECT_EQ (contents(), before);
    }

    // A temporary folder that is not there is the file system's failure, not the encoder's.
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { "env", "TMPDIR=" + out ("absent"), TAVIRO_RENDER_PATH,
                                                    input, "-o", out ("x.mp3") },
                                juce::ChildProcess::wantStdErr));
    const auto said = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    EXPECT_EQ (process.getExitCode(), 1u) << said;
    EXPECT_TRUE (said.contains ("TMPDIR")) << said;
    EXPECT_FALSE (said.contains ("encoder")) << said;
}

// A folder of takes through GNU parallel, one job a file, one of them damaged: the others are
// rendered, the damaged one has status 3 in the job log, every JSON line parses; run again with
// --skip-existing, the finished outputs are left alone and said to be skipped.
TEST_F (RenderTool, BatchThroughGnuParallel)
{
    const auto in = folder.getChildFile ("in"), out = folder.getChildFile ("out");
    ASSERT_TRUE (in.createDirectory() && out.createDirectory());
    for (int i = 1; i <= 3; ++i)
        writeWav ("in/ep" + juce::String (i) + ".wav", speech (2.0 + i));
    const auto broken = in.getChildFile ("ep4.wav");
    writeWav ("in/ep4.wav", speech (3.0));
    juce::MemoryBlock bytes;
    broken.loadFileAsData (bytes);
    bytes.setSize (bytes.getSize() / 3);
    broken.replaceWithData (bytes.getData(), bytes.getSize());

    juce::StringArray list;
    for (const auto& file : in.findChildFiles (juce::File::findFiles, false, "*.wav"))
        list.add (file.getFullPathName());
    list.sort (true);
    const auto listFile = folder.getChildFile ("list.txt");
    listFile.replaceWithText (list.joinIntoString ("\n") + "\n", false, false, "\n");

    const auto jobLog = folder.getChildFile ("jobs.log");
    auto runParallel = [&] (const juce::String& extra)
    {
        const auto command = "parallel --will-cite --joblog " + jobLog.getFullPathName().quoted() + " -j 2 "
                             + juce::String (TAVIRO_RENDER_PATH).quoted() + " {} -o "
                             + out.getFullPathName().quoted() + "/{/.}.wav --jsonl --quiet " + extra
                             + " :::: " + listFile.getFullPathName().quoted();
        juce::ChildProcess process;
        EXPECT_TRUE (
            process.start (juce::StringArray { "bash", "-c", command }, juce::ChildProcess::wantStdOut));
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (120000);
        return output;
    };

    const auto firstOutput = runParallel ({});
    std::map<juce::String, int> statusInLog;
    juce::StringArray logLines;
    logLines.addLines (jobLog.loadFileAsString().trim());
    ASSERT_EQ (logLines.size(), 5) << jobLog.loadFileAsString(); // a header and four jobs
    for (int i = 1; i < logLines.size(); ++i)
    {
        juce::StringArray fields;
        fields.addTokens (logLines[i], "\t", {});
        const auto command = fields[fields.size() - 1];
        // parallel quotes the path it hands over
        const auto name =
            command.fromFirstOccurrenceOf ("/in/", false, false).upToFirstOccurrenceOf (" ", false, false);
        statusInLog[name.removeCharacters ("'\"")] = fields[6].getIntValue();
    }
    ASSERT_EQ (statusInLog.size(), 4u);
    EXPECT_EQ (statusInLog["ep1.wav"], 0);
    EXPECT_EQ (statusInLog["ep2.wav"], 0);
    EXPECT_EQ (statusInLog["ep3.wav"], 0);
    EXPECT_EQ (statusInLog["ep4.wav"], 3);
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE (out.getChildFile ("ep" + juce::String (i) + ".wav").existsAsFile()) << i;

    juce::StringArray jsonLines;
    jsonLines.addLines (firstOutput.trim());
    ASSERT_EQ (jsonLines.size(), 4);
    for (const auto& line : jsonLines)
    {
        juce::var parsed;
        ASSERT_TRUE (juce::JSON::parse (line, parsed).wasOk()) << line;
        const auto damaged = parsed["input"].toString().endsWith ("ep4.wav");
        EXPECT_EQ ((int) parsed["status"], damaged ? 3 : 0);
        EXPECT_EQ ((bool) parsed["damaged"], damaged);
    }

    // Again, with --skip-existing: the outputs are newer than their inputs.
    const auto secondOutput = runParallel ("--skip-existing");
    juce::StringArray skipped;
    skipped.addLines (secondOutput.trim());
    ASSERT_EQ (skipped.size(), 4);
    for (const auto& line : skipped)
        EXPECT_TRUE ((bool) juce::JSON::parse (line)["skipped"]) << line;
}

// The list of inputs from standard input, for pipelines (find … | taviro-render --files-from -).
TEST_F (RenderTool, FilesFromStandardInput)
{
    const auto a = writeWav ("a.wav", speech (1.0)), b = writeWav ("b.wav", speech (1.5));
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    const auto command = "printf '%s\\n%s\\n' " + a.getFullPathName().quoted() + " "
                         + b.getFullPathName().quoted() + " | " + juce::String (TAVIRO_RENDER_PATH).quoted()
                         + " --files-from - --out-dir " + out.getFullPathName().quoted()
                         + " --format flac --jsonl";
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { "bash", "-c", command }, juce::ChildProcess::wantStdOut));
    juce::StringArray lines;
    lines.addLines (process.readAllProcessOutput().trim());
    process.waitForProcessToFinish (60000);
    EXPECT_EQ (process.getExitCode(), 0u);
    EXPECT_EQ (lines.size(), 2);
    EXPECT_TRUE (out.getChildFile ("a.flac").existsAsFile());
    EXPECT_TRUE (out.getChildFile ("b.flac").existsAsFile());
}

// Names are the file system's: a list keeps the spaces that belong to a name (only the line's
// ending goes), and a name as long as the file system allows renders beside itself (its hidden
// temporary file is named within the limit too).
TEST_F (RenderTool, FileNamesAreKeptAsTheyAre)
{
    const auto spaced = writeWav (" take with spaces .wav", speech (1.0));
    const auto longest = writeWav (juce::String::repeatedString ("a", 251) + ".wav", speech (1.0));
    const auto list = folder.getChildFile ("list.txt");
    list.replaceWithText (spaced.getFullPathName() + "\r\n" + longest.getFullPathName() + "\n");
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());

    const auto run =
        runRender ({ "--files-from", list.getFullPathName(), "--out-dir", out.getFullPathName(), "--jsonl" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (read (out.getChildFile (" take with spaces .wav")).getNumSamples(), 48000);
    EXPECT_EQ (read (out.getChildFile (longest.getFileName())).getNumSamples(), 48000);
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles, "*"), 2) << "no temporary file is left";
}

namespace
{
// An MP3 written by libsndfile (LAME, with the "Info" frame that says how long it is) at a
// constant or variable bitrate.
juce::File writeMp3 (const juce::File& file, const std::vector<float>& mono, bool variable)
{
    SF_INFO info {};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    auto* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    EXPECT_NE (sound, nullptr);
    int mode = variable ? SF_BITRATE_MODE_VARIABLE : SF_BITRATE_MODE_CONSTANT;
    sf_command (sound, SFC_SET_BITRATE_MODE, &mode, sizeof (mode));
    double level = 0.7; // about 100 kbit/s
    sf_command (sound, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level));
    sf_writef_float (sound, mono.data(), (sf_count_t) mono.size());
    sf_close (sound);
    return file;
}

// The same stream without its first frame, the encoder's "Info" frame: a file as some encoders
// write it, whose length no header tells.
void dropTheInfoFrame (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    ASSERT_TRUE (bytes.getSize() > 4 && b[0] == 0xff && (b[1] & 0xe0) == 0xe0) << "a frame first";
    const std::string head (static_cast<const char*> (bytes.getData()),
                            std::min<size_t> (bytes.getSize(), 200));
    ASSERT_TRUE (head.find ("Info") != std::string::npos || head.find ("Xing") != std::string::npos);
    // MPEG-1 layer III at 48 kHz: 144 * bitrate / rate bytes, plus one of padding.
    static const int kbps[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
    const auto frameBytes = 144 * kbps[b[2] >> 4] * 1000 / 48000 + ((b[2] >> 1) & 1);
    file.replaceWithData (b + frameBytes, bytes.getSize() - (size_t) frameBytes);
}

// A picture in front of the stream, as podcast files carry their cover: an ID3v2.3 tag with an
// APIC frame of `pictureBytes` bytes.
void prependPicture (const juce::File& file, size_t pictureBytes)
{
    juce::MemoryBlock stream, frame, tag;
    file.loadFileAsData (stream);
    juce::MemoryOutputStream body (frame, false);
    body.writeByte (0); // text encoding
    body.write ("image/jpeg", 11);
    body.writeByte (3); // front cover
    body.writeByte (0); // no description
    juce::MemoryBlock picture (pictureBytes);
    juce::Random (3).fillBitsRandomly (picture.getData(), picture.getSize());
    body.write (picture.getData(), picture.getSize());
    body.flush();
    juce::MemoryOutputStream out (tag, false);
    const auto frameBytes = (juce::uint32) frame.getSize();
    const auto tagBytes = frameBytes + 10;
    out.write ("ID3\x03\x00\x00", 6);
    for (const auto shift : { 21, 14, 7, 0 }) // synchsafe
        out.writeByte ((char) ((tagBytes >> shift) & 0x7f));
    out.write ("APIC", 4);
    out.writeIntBigEndian ((int) frameBytes);
    out.writeShort (0);
    out.write (frame.getData(), frame.getSize());
    out.write (stream.getData(), stream.getSize());
    out.flush();
    file.replaceWithData (tag.getData(), tag.getSize());
}
} // namespace

// An MP3's length is what decodes: a stream without the header that counts its frames is read
// to its end and is not called damaged, wherever it starts; one whose header counts more than it
// holds is.
TEST_F (RenderTool, Mp3LengthIsWhatDecodes)
{
    const auto voice = speech (20.0)[0];
    const struct
    {
        const char* name;
        bool variable, dropInfo, truncate;
        size_t pictureBytes;
        int status;
    } cases[] = {
        { "variable bitrate, no Info frame", true, true, false, 0, 0 },
        { "constant bitrate, no Info frame", false, true, false, 0, 0 },
        { "constant bitrate, intact", false, false, false, 0, 0 },
        { "Info frame, cut to a half", false, false, true, 0, 3 },
        { "no Info frame, behind a 221 KB picture", false, true, false, 221000, 0 },
        { "intact, behind a 221 KB picture", false, false, false, 221000, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto mp3 = writeMp3 (folder.getChildFile ("in.mp3"), voice, c.variable);
        if (c.dropInfo)
            dropTheInfoFrame (mp3);
        if (c.truncate)
        {
            juce::MemoryBlock bytes;
            mp3.loadFileAsData (bytes);
            mp3.replaceWithData (bytes.getData(), bytes.getSize() / 2);
        }
        if (c.pictureBytes > 0)
            prependPicture (mp3, c.pictureBytes);
        const auto output = folder.getChildFile ("out.wav");
        const auto run =
            runRender ({ mp3.getFullPathName(), "-o", output.getFullPathName(), "--json", "--quiet" });
        EXPECT_EQ (run.exitCode, c.status) << run.output;
        const auto report = juce::JSON::parse (run.output)["files"][0];
        EXPECT_EQ ((bool) report["damaged"], c.status == 3);
        const auto frames = (juce::int64) report["frames"];
        EXPECT_EQ (measure (output).frames, frames);
        if (c.truncate)
            EXPECT_LT (frames, (juce::int64) voice.size() * 2 / 3);
        else if (c.dropInfo) // the encoder's delay and padding stay in: nothing says to trim them
            EXPECT_GE (frames, (juce::int64) voice.size());
        else
            EXPECT_EQ (frames, (juce::int64) voice.size());
    }
}

// Every MP3 the renderer writes decodes to exactly its input's frames, at every rate, channel
// count and bitrate it takes; one it cannot keep aligned (its first frame too small for the
// header with the encoder's delay and padding) is refused before any work.
TEST_F (RenderTool, Mp3OutputsLineUpAtEveryBitrateTheyTake)
{
    const struct
    {
        double rate;
        int channels;
        std::vector<int> bitrates; // the MPEG version's, up to where every one is taken
    } cases[] = {
        { 48000.0, 1, { 32, 40, 48, 56, 64, 80 } },
        { 48000.0, 2, { 32, 40, 48, 56, 64, 80 } },
        { 32000.0, 1, { 32, 40, 48 } },
        { 32000.0, 2, { 32, 40, 48, 56 } },
        { 24000.0, 1, { 32, 40, 48, 56, 64, 80 } },
        { 24000.0, 2, { 32, 40, 48, 56, 64, 80 } },
        { 22050.0, 1, { 40, 48, 56, 64 } },
        { 16000.0, 2, { 32, 40, 48 } },
        { 11025.0, 1, { 16, 24, 32, 40 } },
        { 8000.0, 2, { 16, 24, 32 } },
    };
    for (const auto& c : cases)
    {
        const auto frames = (int) c.rate / 2;
        std::vector<std::vector<float>> take ((size_t) c.channels,
                                              SpeechLikeSignal (c.rate, 11, -24.0f).take ((size_t) frames));
        const auto input =
            writeWav ("take" + juce::String (c.rate) + "-" + juce::String (c.channels) + ".wav", take, c.rate)
                .getFullPathName();
        auto taken = false;
        for (const auto kbps : c.bitrates)
        {
            SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.channels) + " channels, "
                          + juce::String (kbps) + " kbit/s");
            const auto output = folder.getChildFile ("out.mp3");
            const auto run = runRender (
                { input, "-o", output.getFullPathName(), "--bitrate", juce::String (kbps), "--quiet" }, true);
            if (run.exitCode == 0)
            {
                taken = true;
                EXPECT_EQ (measure (output).frames, frames);
            }
            else
            {
                EXPECT_FALSE (taken) << "a higher bitrate is taken if a lower one is";
                EXPECT_EQ (run.exitCode, 2) << run.output;
                EXPECT_TRUE (run.output.contains ("kbit/s or more")) << run.output;
            }
            output.deleteFile();
        }
        EXPECT_TRUE (taken);
    }
}

// Reading an MP3 (an input, the encoder's trial of a second of silence, a written file read
// back) says nothing on standard error but the one line of an error: the decoder's own notes
// ("Warning: Xing stream size off by more than 1%") do not reach it.
TEST_F (RenderTool, Mp3sAreReadWithoutAWordOnStandardError)
{
    const auto take = writeWav ("take.wav", speech (8.0)).getFullPathName();
    const auto mp3 = folder.getChildFile ("take.mp3");
    ASSERT_EQ (runRender ({ take, "-o", mp3.getFullPathName(), "--quiet" }).exitCode, 0);
    juce::MemoryBlock bytes;
    mp3.loadFileAsData (bytes);
    const auto cut = folder.getChildFile ("cut.mp3");
    cut.replaceWithData (bytes.getData(), bytes.getSize() / 3);
    const struct
    {
        const char* name;
        juce::StringArray arguments;
        int status;
        int lines;
    } cases[] = {
        { "written, tried and read back",
          { take, "-o", folder.getChildFile ("again.mp3").getFullPathName() },
          0,
          0 },
        { "delivered",
          { take, "-o", folder.getChildFile ("again.mp3").getFullPathName(), "--preset", "podcast" },
          0,
          0 },
        { "read", { mp3.getFullPathName(), "-o", folder.getChildFile ("from.wav").getFullPathName() }, 0, 0 },
        { "read when cut short",
          { cut.getFullPathName(), "-o", folder.getChildFile ("from.wav").getFullPathName() },
          3,
          1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto arguments = c.arguments;
        arguments.add ("--quiet");
        const auto run = runRender (arguments, true);
        EXPECT_EQ (run.exitCode, c.status) << run.output;
        juce::StringArray lines;
        lines.addLines (run.output.trim());
        lines.removeEmptyStrings();
        EXPECT_EQ (lines.size(), c.lines) << run.output;
        EXPECT_FALSE (run.output.contains ("Warning")) << run.output;
    }
}

// A file that cannot be written whole (a file size limit, as a full disk) is status 1 and
// leaves nothing: not the output, not a plot, not a temporary file, whatever the encoder, and
// however few bytes are missing.
TEST_F (RenderTool, AFullDiskLeavesNothing)
{
    constexpr int limitBytes = 100 * 1024; // ulimit -f 100
    const auto take = writeWav ("take.wav", speech (20.0)).getFullPathName();
    const auto shortTake = writeWav ("short.wav", speech (0.2)).getFullPathName();
    const auto tinyTake = writeWav ("tiny.wav", { speech (0.1)[0] }, 48000.0, 16).getFullPathName();

    // A WAV that misses only the last 30 bytes: its header's size is what the renderer writes
    // beside 24-bit stereo samples.
    const auto sized = folder.getChildFile ("sized.wav");
    ASSERT_EQ (runRender ({ shortTake, "-o", sized.getFullPathName(), "--quiet" }).exitCode, 0);
    const auto headerBytes = sized.getSize() - 48000 / 5 * 6;
    sized.deleteFile();
    auto nearlyFits = speech (0.0);
    for (auto& channel : nearlyFits)
        channel = SpeechLikeSignal (48000.0, 5, -24.0f).take ((size_t) ((limitBytes + 30 - headerBytes) / 6));
    const auto nearly = writeWav ("nearly.wav", nearlyFits).getFullPathName();

    const struct
    {
        const char* name;
        juce::String input;
        const char* extension;
        bool plot;
        int limitKb;
    } cases[] = {
        { "WAV", take, "wav", false, limitBytes / 1024 },
        { "FLAC", take, "flac", false, limitBytes / 1024 },
        { "MP3", take, "mp3", false, limitBytes / 1024 },
        { "Opus", take, "opus", false, limitBytes / 1024 },
        { "Vorbis", take, "ogg", false, limitBytes / 1024 },
        { "WAV 30 bytes too long", nearly, "wav", false, limitBytes / 1024 },
        // A tenth of a second of mono is 14 KB; its plot is some 50 KB.
        { "a plot that does not fit beside a WAV that does", tinyTake, "wav", true, 30 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto output = folder.getChildFile (juce::String ("out.") + c.extension);
        const auto plot = folder.getChildFile ("ride.png");
        // The signal that would end the process is ignored, so writes fail.
        const auto command = "trap '' XFSZ; ulimit -f " + juce::String (c.limitKb) + "; exec "
                             + juce::String (TAVIRO_RENDER_PATH).quoted() + " " + c.input.quoted() + " -o "
                             + output.getFullPathName().quoted()
                             + (c.plot ? " --plot " + plot.getFullPathName().quoted() : juce::String())
                             + " --quiet 2>&1";
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { "bash", "-c", command }));
        const auto said = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        EXPECT_EQ (process.getExitCode(), 1u) << said;
        EXPECT_TRUE (said.contains ("failed writing") || said.contains ("failed finishing")
                     || said.contains ("cannot write the plot"))
            << said;
        EXPECT_FALSE (output.exists());
        EXPECT_FALSE (plot.exists());
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 4) << "only the inputs";
    }
}

// A temporary folder that fills (here a file size limit, as a full disk does) is a failure to
// write, status 1, whether it cuts short the encoder's trial of a second of silence before any
// work or the trial of the delivery on the excerpts: never taken for the encoder's refusal
// (status 2), never used to aim the delivery, and nothing is left behind.
TEST_F (RenderTool, AFullTemporaryFolderIsAFailureToWrite)
{
    const auto shortTake = writeWav ("short.wav", speech (1.0)).getFullPathName();
    const auto longTake = writeWav ("long.wav", speech (40.0)).getFullPathName();
    const auto temporaryFolder = folder.getChildFile ("tmp");
    ASSERT_TRUE (temporaryFolder.createDirectory());
    const struct
    {
        const char* name;
        juce::String input;
        const char* extension;
        const char* preset;
        int limitKb; // what fits in a file
        const char* message;
    } cases[] = {
        // A second of silence at 128 kbit/s is 16 KB.
        { "MP3's second of silence", shortTake, "mp3", "", 8, "cannot write a trial of .mp3" },
        { "Vorbis's second of silence", shortTake, "ogg", "", 1, "cannot write a trial of .ogg" },
        { "Opus's second of silence", shortTake, "opus", "", 1, "cannot write a trial of .opus" },
        // The excerpts the delivery is tried on are ten seconds and more.
        { "the delivery's trial", longTake, "mp3", "podcast", 40, "cannot try the encoder" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto output = folder.getChildFile (juce::String ("out.") + c.extension);
        const auto command = "trap '' XFSZ; ulimit -f " + juce::String (c.limitKb)
                             + "; TMPDIR=" + temporaryFolder.getFullPathName().quoted() + " exec "
                             + juce::String (TAVIRO_RENDER_PATH).quoted() + " " + c.input.quoted() + " -o "
                             + output.getFullPathName().quoted()
                             + (*c.preset != 0 ? " --preset " + juce::String (c.preset) : juce::String())
                             + " --quiet 2>&1";
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { "bash", "-c", command }));
        const auto said = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        EXPECT_EQ (process.getExitCode(), 1u) << said;
        EXPECT_TRUE (said.contains (c.message)) << said;
        EXPECT_TRUE (said.contains ("TMPDIR")) << said;
        EXPECT_EQ (said.trim().indexOfChar ('\n'), -1) << "one line: " << said;
        EXPECT_FALSE (output.exists());
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 2) << "only the inputs";
        EXPECT_EQ (temporaryFolder.getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
    }
}

// An integer delivery holds what the limiter delivered, up to a ceiling as high as 0 dBTP: no
// sample is clamped below it (which cut the peaks flat at the plug-in's -1 dBFS while the report
// said -0.02 dBTP), so the file's true peak is the one reported, and it stays under the ceiling.
TEST_F (RenderTool, AnIntegerDeliveryHoldsWhatTheLimiterDelivered)
{
    const auto input = writeWav ("take.wav", speech (8.0, -20.0f)).getFullPathName();
    const struct
    {
        const char* extension;
        int bits;
        const char *loudness, *ceiling;
    } cases[] = {
        { "wav", 24, "-5", "0" },    { "flac", 24, "-5", "0" },    { "wav", 24, "-9", "-0.1" },
        { "wav", 16, "-9", "-0.1" }, { "flac", 16, "-9", "-0.1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.extension) + " " + juce::String (c.bits) + " bits, --loudness "
                      + c.loudness + " --ceiling-tp " + c.ceiling);
        const auto output = folder.getChildFile (juce::String ("delivered.") + c.extension);
        const auto run =
            runRender ({ input, "-o", output.getFullPathName(), "--bits", juce::String (c.bits), "--loudness",
                         c.loudness, "--ceiling-tp", c.ceiling, "--json", "--quiet" });
        // -5 LUFS under 0 dBTP is beyond what the limiter gives this voice: missed aloud (4).
        ASSERT_TRUE (run.exitCode == 0 || run.exitCode == 4) << run.output;
        const auto delivery = juce::JSON::parse (run.output)["files"][0]["delivery"];
        const auto ceiling = juce::String (c.ceiling).getDoubleValue();
        const auto measured = measure (output);
        EXPECT_LE (measured.truePeakDb, ceiling);
        EXPECT_NEAR (measured.truePeakDb, (double) delivery["delivered_true_peak_dbtp"], 0.1);
        EXPECT_GT (measured.truePeakDb, ceiling - 0.3) << "the limiter worked up to the ceiling";

        // No flat tops: the largest magnitude is reached by a few samples, never in a run.
        const auto samples = read (output);
        float highest = 0.0f;
        for (int ch = 0; ch < samples.getNumChannels(); ++ch)
            highest = std::max (highest, samples.getMagnitude (ch, 0, samples.getNumSamples()));
        int atHighest = 0, longestRun = 0;
        for (int ch = 0; ch < samples.getNumChannels(); ++ch)
            for (int i = 0, streak = 0; i < samples.getNumSamples(); ++i)
            {
                streak = std::abs (samples.getSample (ch, i)) == highest ? streak + 1 : 0;
                atHighest += streak > 0 ? 1 : 0;
                longestRun = std::max (longestRun, streak);
            }
        EXPECT_LT (atHighest, 16);
        EXPECT_LE (longestRun, 1);
    }
}

// A loudness target that the ceiling leaves no room for: the nearest delivery is written, the
// report says by how much it missed, and the status says so too.
TEST_F (RenderTool, AnUnreachableTargetIsSaidAloud)
{
    const auto input = writeWav ("take.wav", speech (8.0, -30.0f)).getFullPathName();
    const auto output = folder.getChildFile ("loud.wav");
    auto run = runRender ({ input, "-o", output.getFullPathName(), "--loudness", "-5", "--ceiling-tp", "-9",
                            "--json", "--quiet" });
    EXPECT_EQ (run.exitCode, 4);
    const auto delivery = juce::JSON::parse (run.output)["files"][0]["delivery"];
    const auto delivered = measure (output);
    EXPECT_GT ((double) delivery["target_missed_by_lu"], 1.0);
    EXPECT_NEAR ((double) delivery["target_missed_by_lu"], -5.0 - delivered.lufs, 0.1);
    EXPECT_LE (delivered.truePeakDb, -9.0 + 0.02);

    run = runRender ({ input, "-o", output.getFullPathName(), "--loudness", "-5", "--ceiling-tp", "-9" });
    EXPECT_EQ (run.exitCode, 4);
    EXPECT_TRUE (run.output.contains ("TARGET MISSED")) << run.output;

    // A reachable one is met without a word.
    run = runRender ({ input, "-o", output.getFullPathName(), "--preset", "podcast", "--json", "--quiet" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ ((double) juce::JSON::parse (run.output)["files"][0]["delivery"]["target_missed_by_lu"], 0.0);
    EXPECT_FALSE ((bool) juce::JSON::parse (run.output)["files"][0]["delivery"]["target_missed"]);

    // Silence has no loudness that a gain could bring to the target: it misses too.
    const auto silent = writeWav ("silent.wav", { std::vector<float> (48000 * 2) }).getFullPathName();
    run = runRender ({ silent, "-o", output.getFullPathName(), "--preset", "podcast", "--json", "--quiet" });
    EXPECT_EQ (run.exitCode, 4);
    EXPECT_TRUE ((bool) juce::JSON::parse (run.output)["files"][0]["delivery"]["target_missed"])
        << run.output;
    run = runRender ({ silent, "-o", output.getFullPathName(), "--preset", "podcast" });
    EXPECT_EQ (run.exitCode, 4);
    EXPECT_TRUE (run.output.contains ("TARGET MISSED the ride is silent")) << run.output;
}

// Lossy deliveries meet the target as a listener hears them (decoded, within 0.3 LU) and hold
// the ceiling as decoded, at the bitrates podcasts use, in at most three passes over the file;
// also a voice the limiter works on all the time, where what more gain buys is only a part of it.
TEST_F (RenderTool, LossyDeliveriesMeetTheTargetAsHeard)
{
    const auto stereo = writeWav ("take.wav", speech (10.0, -20.0f)).getFullPathName();
    const auto mono = writeWav ("mono.wav", { speech (20.0, -30.0f)[0] }).getFullPathName();
    // Peaks far above its loudness: the limiter is at work in most of it.
    auto peaky = speech (20.0, -20.0f)[0];
    for (auto& x : peaky)
        x = std::copysign (x * x * 20.0f, x);
    const auto limited = writeWav ("peaky.wav", { peaky }, 44100.0, 32).getFullPathName();
    const struct
    {
        juce::String input;
        const char* extension;
        const char* bitrate; // empty: the default
    } cases[] = {
        { stereo, "mp3", "64" }, { stereo, "mp3", "" }, { stereo, "opus", "" },   { stereo, "ogg", "" },
        { mono, "mp3", "" },     { mono, "opus", "" },  { limited, "mp3", "56" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::File (c.input).getFileName() + " " + c.extension + " " + c.bitrate);
        const auto output = folder.getChildFile (juce::String ("delivered.") + c.extension);
        juce::StringArray arguments { c.input,  "-o",     output.getFullPathName(), "--preset", "podcast",
                                      "--json", "--quiet" };
        if (*c.bitrate != 0)
            arguments.addArray ({ "--bitrate", c.bitrate });
        const auto run = runRender (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto delivery = juce::JSON::parse (run.output)["files"][0]["delivery"];
        const auto decoded = measure (output);
        EXPECT_NEAR (decoded.lufs, -16.0, 0.3);
        EXPECT_NEAR ((double) delivery["decoded_lufs"], decoded.lufs, 0.05);
        EXPECT_LE (decoded.truePeakDb, -1.0);
        EXPECT_LE ((int) delivery["passes"], 3);
        EXPECT_FALSE ((bool) delivery["encoding_over_ceiling"]);
        EXPECT_NEAR ((double) delivery["decoded_true_peak_dbtp"], decoded.truePeakDb, 0.05);
        if (juce::String (c.extension) == "mp3")
        {
            EXPECT_NEAR ((double) delivery["bitrate_kbps"],
                         *c.bitrate != 0   ? juce::String (c.bitrate).getDoubleValue()
                         : c.input == mono ? 64.0
                                           : 128.0,
                         1.0);
        }
    }
}

namespace
{
// What ffmpeg reads of a file, as a delivery is checked with it: its ebur128 filter with the true
// peak (which it finds at 192 kHz, whatever the rate; an Opus file decodes at 48 kHz), to the
// thousandth.
struct FfmpegReading
{
    double lufs = std::numeric_limits<double>::quiet_NaN();
    double truePeakDb = std::numeric_limits<double>::quiet_NaN();
};

FfmpegReading readWithFfmpeg (const juce::File& file)
{
    juce::ChildProcess process;
    if (! process.start (
            juce::StringArray { "ffmpeg", "-hide_banner", "-nostats", "-i", file.getFullPathName(), "-af",
                                "ebur128=peak=true:metadata=1,ametadata=mode=print", "-f", "null", "-" },
            juce::ChildProcess::wantStdErr))
        return {};
    juce::StringArray lines;
    lines.addLines (process.readAllProcessOutput());
    process.waitForProcessToFinish (60000);
    FfmpegReading reading;
    for (const auto& line : lines)
    {
        if (line.contains ("lavfi.r128.I="))
            reading.lufs = line.fromLastOccurrenceOf ("=", false, false).getDoubleValue();
        if (line.contains ("lavfi.r128.true_peak="))
            reading.truePeakDb =
                20.0 * std::log10 (line.fromLastOccurrenceOf ("=", false, false).getDoubleValue());
    }
    return reading;
}

// A voice whose band reaches the top of its rate's, as a recording at a low rate has it: the
// speech-like signal with sibilants every half second, 80 ms bursts of partials between a third
// of the top and the top (0.45 of the rate, at most 8 kHz) at random phases.
std::vector<float> voiceWithSibilants (double rate, double seconds)
{
    auto samples = SpeechLikeSignal (rate, 17, -24.0f).take ((size_t) (rate * seconds));
    const auto top = std::min (0.45 * rate, 8000.0), bottom = top / 3.0;
    juce::Random random (5);
    std::vector<double> frequencies (40), phases (40);
    for (size_t k = 0; k < frequencies.size(); ++k)
    {
        frequencies[k] = bottom + (top - bottom) * random.nextDouble();
        phases[k] = juce::MathConstants<double>::twoPi * random.nextDouble();
    }
    float peak = 0.0f;
    for (const auto x : samples)
        peak = std::max (peak, std::abs (x));
    const auto amplitude = 0.5 * peak / std::sqrt ((double) frequencies.size() / 2.0);
    const auto burst = (size_t) (0.08 * rate), every = (size_t) (0.5 * rate);
    for (size_t i = 0; i < samples.size(); ++i)
        if (const auto at = i % every; at < burst)
        {
            const auto envelope =
                std::pow (std::sin (juce::MathConstants<double>::pi * (double) at / (double) burst), 2.0);
            double sum = 0.0;
            for (size_t k = 0; k < frequencies.size(); ++k)
                sum += std::sin (juce::MathConstants<double>::twoPi * frequencies[k] * (double) i / rate
                                 + phases[k]);
            samples[i] += (float) (amplitude * envelope * sum);
        }
    return samples;
}
} // namespace

// At every rate a take can have, a delivery reads as ffmpeg reads it: its loudness and true peak
// as reported within 0.2 of ffmpeg's, the loudness within 0.2 LU of the target and the true peak
// under the ceiling by ffmpeg's reading too. (At 8 kHz the limiter looked for the peaks 4x over,
// which reads a band that reaches the rate's Nyquist frequency up to 1 dB low: ffmpeg read
// -0.5 dBTP of this voice under a -1 dBTP ceiling; an Opus file, which ffmpeg decodes at 48 kHz,
// read 0.2 LU under its target.)
TEST_F (RenderTool, EveryRateDeliversWhatFfmpegReads)
{
    const struct
    {
        double rate;
        int channels;
        const char* extension;
    } cases[] = {
        { 8000.0, 1, "wav" },  { 8000.0, 2, "wav" },  { 11025.0, 1, "wav" },  { 12000.0, 2, "wav" },
        { 16000.0, 1, "wav" }, { 22050.0, 2, "wav" }, { 24000.0, 1, "wav" },  { 32000.0, 2, "wav" },
        { 44100.0, 1, "wav" }, { 44100.0, 2, "wav" }, { 48000.0, 2, "wav" },  { 8000.0, 1, "flac" },
        { 8000.0, 1, "mp3" },  { 8000.0, 2, "opus" }, { 16000.0, 1, "opus" }, { 22050.0, 1, "mp3" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.channels) + " channels, "
                      + c.extension);
        const auto voice = voiceWithSibilants (c.rate, 6.0);
        const auto input = writeWav ("take-" + juce::String (c.rate) + "-" + juce::String (c.channels) + "-"
                                         + c.extension + ".wav",
                                     std::vector<std::vector<float>> ((size_t) c.channels, voice), c.rate);
        const auto output = folder.getChildFile (juce::String ("delivered.") + c.extension);
        const auto run = runRender ({ input.getFullPathName(), "-o", output.getFullPathName(), "--preset",
                                      "podcast", "--json", "--quiet" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto delivery = juce::JSON::parse (run.output)["files"][0]["delivery"];
        const auto lossy = juce::String (c.extension) == "mp3" || juce::String (c.extension) == "opus";
        const auto reportedLufs = (double) delivery[lossy ? "decoded_lufs" : "delivered_lufs"];
        const auto reportedPeakDb =
            (double) delivery[lossy ? "decoded_true_peak_dbtp" : "delivered_true_peak_dbtp"];

        const auto ffmpeg = readWithFfmpeg (output);
        EXPECT_NEAR (ffmpeg.lufs, -16.0, 0.2);
        EXPECT_NEAR (reportedLufs, ffmpeg.lufs, 0.2);
        EXPECT_LE (ffmpeg.truePeakDb, -1.0 + 0.005); // ffmpeg gives it to the thousandth, linear
        EXPECT_NEAR (reportedPeakDb, ffmpeg.truePeakDb, 0.2);
        output.deleteFile();
    }
}

// Settings from a file (TOML or INI) and --option=value, as in the command line.
TEST_F (RenderTool, SettingsFromAConfigFile)
{
    const auto input = writeWav ("take.wav", speech (2.0)).getFullPathName();
    const auto config = folder.getChildFile ("batch.toml");
    config.replaceWithText ("target = -28\npreset = \"broadcast\"\nbits = 16\n");
    const auto report = json ({ input, "-o", folder.getChildFile ("out.wav").getFullPathName(), "--config",
                                config.getFullPathName(), "--zone=6" });
    EXPECT_EQ ((double) report["settings"]["target_db"], -28.0);
    EXPECT_EQ ((double) report["settings"]["zone_db"], 6.0);
    EXPECT_EQ ((double) report["delivery"]["target_lufs"], -23.0);

    config.replaceWithText ("target = -70\n");
    const auto refused = runRender ({ input, "-o", folder.getChildFile ("x.wav").getFullPathName(),
                                      "--config", config.getFullPathName() },
                                    true);
    EXPECT_EQ (refused.exitCode, 2);
    EXPECT_TRUE (refused.output.contains ("--target must be a number from -60 to -6")) << refused.output;
}

// A path in a list that is not there is that file's failure: a line of its own, and the others
// are rendered.
TEST_F (RenderTool, AMissingListedFileFailsAloneAndTheRestGoOn)
{
    const auto a = writeWav ("a.wav", speech (1.0)), b = writeWav ("b.wav", speech (1.0));
    const auto list = folder.getChildFile ("list.txt");
    list.replaceWithText (a.getFullPathName() + "\n" + folder.getChildFile ("gone.wav").getFullPathName()
                          + "\n" + b.getFullPathName() + "\n");
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    const auto run =
        runRender ({ "--files-from", list.getFullPathName(), "--out-dir", out.getFullPathName(), "--jsonl" });
    EXPECT_EQ (run.exitCode, 1);
    juce::StringArray lines;
    lines.addLines (run.output.trim());
    ASSERT_EQ (lines.size(), 3) << run.output;
    for (const auto& line : lines)
    {
        const auto parsed = juce::JSON::parse (line);
        const auto gone = parsed["input"].toString().endsWith ("gone.wav");
        EXPECT_EQ ((int) parsed["status"], gone ? 1 : 0) << line;
        if (gone)
        {
            EXPECT_TRUE (parsed["error"].toString().contains ("no such file")) << line;
        }
    }
    EXPECT_TRUE (out.getChildFile ("a.wav").existsAsFile());
    EXPECT_TRUE (out.getChildFile ("b.wav").existsAsFile());
}
