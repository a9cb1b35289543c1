// taviro-render delivering files: a loudness target under a true-peak ceiling, the formats
// podcasts use, the refusals, and batches run by GNU parallel. Measured by an independent meter
// (libebur128) on the files as written and decoded again.
#include "support/RenderToolFixture.h"

#include <ebur128.h>
#include <sndfile.h>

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
    auto out = [this] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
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
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runRender (c.arguments, true);
        EXPECT_EQ (run.exitCode, c.status);
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
    }
    // Nothing was written: only the inputs are in the folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 5);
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
} // namespace

// An MP3's length is what decodes: a stream without a header that counts its frames is read to
// its end and is not called damaged; one whose header counts more than it holds is.
TEST_F (RenderTool, Mp3LengthIsWhatDecodes)
{
    const auto voice = speech (20.0)[0];
    const struct
    {
        const char* name;
        bool variable, dropInfo, truncate;
        int status;
    } cases[] = {
        { "variable bitrate, no Info frame", true, true, false, 0 },
        { "constant bitrate, no Info frame", false, true, false, 0 },
        { "constant bitrate, intact", false, false, false, 0 },
        { "Info frame, cut to a half", false, false, true, 3 },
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

// A file that cannot be written whole (a file size limit, as a full disk) is status 1 and
// leaves nothing: not the output, not a temporary file, whatever the encoder.
TEST_F (RenderTool, AFullDiskLeavesNothing)
{
    const auto input = writeWav ("take.wav", speech (20.0));
    for (const auto* extension : { "wav", "flac", "mp3", "opus", "ogg" })
    {
        SCOPED_TRACE (extension);
        const auto output = folder.getChildFile (juce::String ("out.") + extension);
        // 100 KB at most; the signal that would end the process is ignored, so writes fail.
        const auto command = juce::String ("trap '' XFSZ; ulimit -f 100; exec ")
                             + juce::String (TAVIRO_RENDER_PATH).quoted() + " "
                             + input.getFullPathName().quoted() + " -o " + output.getFullPathName().quoted()
                             + " --quiet 2>&1";
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { "bash", "-c", command }));
        const auto said = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        EXPECT_EQ (process.getExitCode(), 1u) << said;
        EXPECT_TRUE (said.contains ("failed writing") || said.contains ("failed finishing")) << said;
        EXPECT_FALSE (output.exists());
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "only the input";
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
}

// Lossy deliveries hold the ceiling as a listener decodes them, at the bitrates podcasts use.
TEST_F (RenderTool, LossyDeliveriesHoldTheCeilingAsDecoded)
{
    const auto input = writeWav ("take.wav", speech (10.0, -20.0f)).getFullPathName();
    const struct
    {
        const char* extension;
        const char* bitrate; // empty: the default
    } cases[] = { { "mp3", "64" }, { "mp3", "" }, { "opus", "" }, { "ogg", "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.extension) + " " + c.bitrate);
        const auto output = folder.getChildFile (juce::String ("delivered.") + c.extension);
        juce::StringArray arguments { input,    "-o",     output.getFullPathName(), "--preset", "podcast",
                                      "--json", "--quiet" };
        if (*c.bitrate != 0)
            arguments.addArray ({ "--bitrate", c.bitrate });
        const auto run = runRender (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto delivery = juce::JSON::parse (run.output)["files"][0]["delivery"];
        const auto decoded = measure (output);
        EXPECT_LE (decoded.truePeakDb, -1.0);
        EXPECT_FALSE ((bool) delivery["encoding_over_ceiling"]);
        EXPECT_NEAR ((double) delivery["decoded_true_peak_dbtp"], decoded.truePeakDb, 0.05);
        if (juce::String (c.extension) == "mp3")
            EXPECT_NEAR ((double) delivery["bitrate_kbps"], *c.bitrate != 0 ? 64.0 : 128.0, 1.0);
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
            EXPECT_TRUE (parsed["error"].toString().contains ("no such file")) << line;
    }
    EXPECT_TRUE (out.getChildFile ("a.wav").existsAsFile());
    EXPECT_TRUE (out.getChildFile ("b.wav").existsAsFile());
}
