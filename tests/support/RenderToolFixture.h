/*
 * Runs the built taviro-render: runRender starts it and captures one output stream and the exit
 * code, while RenderTool gives each test a fresh temporary folder, writes inputs there through
 * JUCE formats, reads results back with libsndfile, and json returns the first files entry of a
 * --json run.
 */
#pragma once

// Running the built taviro-render on small files made for the test, in a folder of its own.
#include "SpeechLikeSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>
#include <sndfile.h>

struct Run
{
    // Stays -1 when the process could not be started.
    int exitCode = -1;
    juce::String output; // standard output, or standard error when asked for
};

inline Run runRender (juce::StringArray arguments, bool wantErrors = false)
{
    arguments.insert (0, TAVIRO_RENDER_PATH);
    juce::ChildProcess process;
    Run run;
    if (! process.start (arguments,
                         wantErrors ? juce::ChildProcess::wantStdErr : juce::ChildProcess::wantStdOut))
        return run;
    // Output is collected first; the wait for exit is then bounded at 60 s, and the exit code is
    // read either way.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A random 64-bit hex suffix keeps repeated or concurrent runs from sharing a folder.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("taviro-render-test-"
                                    + juce::String::toHexString (juce::Random().nextInt64()));
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File writeWav (const juce::String& name, const std::vector<std::vector<float>>& channels,
                         double rate = 48000.0, int bits = 24)
    {
        return write<juce::WavAudioFormat> (name, channels, rate, bits);
    }

    template <typename Format>
    juce::File write (const juce::String& name, const std::vector<std::vector<float>>& channels, double rate,
                      int bits)
    {
        auto file = folder.getChildFile (name);
        Format format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            file.createOutputStream().release(), rate, (unsigned) channels.size(), bits, {}, 0));
        std::vector<const float*> pointers;
        for (const auto& c : channels)
            pointers.push_back (c.data());
        // channels[0] gives the frame count, so channels must be non-empty and each at least that
        // long.
        writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels[0].size());
        return file;
    }

    // Read with libsndfile, as other tools read the renderer's files (and a FLAC reader that
    // shifts negative samples is no part of what is tested).
    static juce::AudioBuffer<float> read (const juce::File& file, double* rate = nullptr)
    {
        SF_INFO info {};
        auto* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
        // An unopenable file yields an empty buffer and leaves rate untouched.
        if (sound == nullptr)
            return {};
        std::vector<float> interleaved ((size_t) (info.frames * info.channels));
        // frames is what was actually read, so a short read yields a shorter buffer.
        const auto frames = (int) sf_readf_float (sound, interleaved.data(), info.frames);
        sf_close (sound);
        juce::AudioBuffer<float> buffer (info.channels, frames);
        for (int ch = 0; ch < info.channels; ++ch)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (ch, i, interleaved[(size_t) (i * info.channels + ch)]);
        if (rate != nullptr)
            *rate = info.samplerate;
        return buffer;
    }

    // A speech-like take whose phrases jump by up to ±10 dB, in stereo.
    std::vector<std::vector<float>> speech (double seconds, float levelDb = -24.0f)
    {
        // 48000 * seconds samples, for example 120000 for 2.5 s, with both channels identical.
        auto samples = SpeechLikeSignal (48000.0, 17, levelDb).take ((size_t) (48000 * seconds));
        return { samples, samples };
    }

    juce::var json (const juce::StringArray& arguments)
    {
        auto withJson = arguments;
        withJson.addArray ({ "--json", "--quiet" });
        const auto run = runRender (withJson);
        // A non-fatal check, so the output is still parsed after a failed run.
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return juce::JSON::parse (run.output)["files"][0];
    }

    juce::File folder;
};
