/*
 * Writes FLAC, Ogg Vorbis, Opus and MP3 through libsndfile into a pending file, and chooses by
 * format between this writer and the WAV writer. The constructor opens the pending file and sets
 * the bitrate. write takes planar float frames and interleaves them, as they are or rounded to
 * integer steps for FLAC, and hands back what was written. commit closes the encoder and only then
 * commits the pending file to its target.
 */
#include "EncodedOutput.h"

#include "WavOutput.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace
{
int sndfileFormat (const juce::String& format, int bits)
{
    // Any format not matched below falls through to MP3; FLAC bits other than 16 give 24.
    if (format == "flac")
        return SF_FORMAT_FLAC | (bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
    if (format == "ogg")
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    if (format == "opus")
        return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
}

// libsndfile sets the encoders' bitrate through a "compression level" from 0 (most bits) to 1
// (fewest). These map a bitrate onto it as measured with libsndfile 1.2: MP3 at constant
// bitrate from 320 down to 32 kbit/s; Opus from 256 down to 6 kbit/s per channel; Vorbis
// (always variable) along its quality curve for stereo at 48 kHz, an approximation elsewhere.
double compressionLevel (const juce::String& format, int kbps, int channels)
{
    if (format == "mp3")
        return std::clamp ((320.0 - kbps) / (320.0 - 32.0), 0.0, 1.0);
    if (format == "opus")
        return std::clamp ((256.0 - (double) kbps / channels) / (256.0 - 6.0), 0.0, 1.0);
    const double rates[] = { 539, 235, 169, 105, 67 }; // kbit/s, stereo, at levels 0, .25 … 1
    const auto stereoKbps = (double) kbps * 2.0 / channels;
    if (stereoKbps >= rates[0])
        return 0.0;
    for (int i = 1; i < 5; ++i)
        if (stereoKbps >= rates[i])
            return 0.25 * ((i - 1) + (rates[i - 1] - stereoKbps) / (rates[i - 1] - rates[i]));
    return 1.0;
}
} // namespace

std::unique_ptr<AudioOutput> AudioOutput::create (const juce::File& target, const juce::String& format,
                                                  double sampleRate, int channels, int bits, int bitrateKbps,
                                                  int maximumFrames)
{
    if (format == "wav")
        return std::make_unique<WavOutput> (target, sampleRate, channels, bits, maximumFrames);
    // Bits reach only FLAC; zero sends the lossy formats down the floating-point path in write.
    return std::make_unique<EncodedOutput> (target, format, sampleRate, channels, format == "flac" ? bits : 0,
                                            bitrateKbps, maximumFrames);
}

EncodedOutput::EncodedOutput (const juce::File& target, const juce::String& format, double sampleRate,
                              int channelsToWrite, int bitsPerSample, int bitrateKbps, int maximumFrames)
    : pending (target)
    , channels (channelsToWrite)
    , bits (bitsPerSample)
{
    SF_INFO info {};
    info.samplerate = (int) sampleRate;
    info.channels = channels;
    info.format = sndfileFormat (format, bits);
    file = sf_open (pending.getFile().getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (file == nullptr)
    {
        // With a null handle, sf_strerror gives the error of the sf_open that failed.
        openError = "cannot write ." + format + " at " + juce::String (sampleRate) + " Hz to "
                    + target.getFullPathName() + ": " + juce::String (sf_strerror (nullptr));
        return;
    }
    // Without a bitrate the encoder's own settings stand; Vorbis is set to variable bitrate, the
    // others to constant.
    if (bitrateKbps > 0)
    {
        int mode = format == "ogg" ? SF_BITRATE_MODE_VARIABLE : SF_BITRATE_MODE_CONSTANT;
        sf_command (file, SFC_SET_BITRATE_MODE, &mode, sizeof (mode));
        double level = compressionLevel (format, bitrateKbps, channels);
        sf_command (file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level));
    }
    if (bits > 0)
        steps.resize ((size_t) maximumFrames * (size_t) channels);
}

EncodedOutput::~EncodedOutput()
{
    if (file != nullptr)
        sf_close (file);
}

bool EncodedOutput::write (const float* const* planar, int frames, float* written)
{
    if (bits == 0)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                written[i * channels + c] = planar[c][i];
        return sf_writef_float (file, written, frames) == frames;
    }

    // Integer FLAC: nearest step, never one above the ceiling (as for WAV).
    const auto fullScale = (double) (1 << (bits - 1));
    const auto highest = highestStepUnderTheCeiling (bits);
    const auto shift = 32 - bits; // sf_writef_int takes left-justified samples
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const auto step = (int) std::clamp (std::nearbyint ((double) planar[c][i] * fullScale),
                                                (double) -highest, (double) highest);
            // Casting to unsigned keeps the left shift of a negative step defined; at 16 bits,
            // step -1 becomes -65536.
            steps[(size_t) (i * channels + c)] = (int) ((unsigned) step << shift);
            // `written` gets the value the step stands for, so the caller sees the rounded frames
            // that were encoded.
            written[i * channels + c] = (float) (step / fullScale);
        }
    return sf_writef_int (file, steps.data(), frames) == frames;
}

juce::String EncodedOutput::commit()
{
    const auto target = pending.getTarget().getFullPathName();
    // Closing finishes the encoded stream before the file is committed; clearing the handle keeps
    // the destructor from closing it again.
    const auto closed = sf_close (file) == 0;
    file = nullptr;
    if (! closed)
        return "failed finishing " + target;
    return pending.commit() ? juce::String() : "cannot move the finished file to " + target;
}
