#include "EncodedOutput.h"

#include "AudioInput.h"
#include "WavOutput.h"

#include <fcntl.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
int sndfileFormat (const juce::String& format, int bits)
{
    if (format == "flac")
        return SF_FORMAT_FLAC | (bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
    if (format == "ogg")
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    if (format == "opus")
        return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
}

// MPEG versions by sample rate: MPEG-1 from 32 kHz, MPEG-2 from 16 kHz, MPEG-2.5 below.
struct Mp3Version
{
    int lowestKbps, highestKbps;
    int samplesPerFrame;       // 1152 for MPEG-1, 576 below
    int sideInfoBytes[2];      // mono, stereo
    std::vector<int> bitrates; // the bitrates a frame can have
};

const Mp3Version& mp3VersionFor (double sampleRate)
{
    static const Mp3Version mpeg1 {
        32, 320, 1152, { 17, 32 }, { 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 }
    };
    static const Mp3Version mpeg2 {
        8, 160, 576, { 9, 17 }, { 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 }
    };
    static const Mp3Version mpeg25 { 8, 64, 576, { 9, 17 }, { 8, 16, 24, 32, 40, 48, 56, 64 } };
    return sampleRate >= 32000.0 ? mpeg1 : sampleRate >= 16000.0 ? mpeg2 : mpeg25;
}

// libsndfile sets the encoders' bitrate through a "compression level" from 0 (most bits) to 1
// (fewest), spread over the bitrates the format has at that rate: for MP3 its MPEG version's
// (libsndfile 1.2 spreads it over the version's range, then the encoder takes the nearest frame
// bitrate); Opus from 256 down to 6 kbit/s per channel; Vorbis (always variable) along its
// quality curve for stereo at 48 kHz, an approximation elsewhere.
double compressionLevel (const juce::String& format, int kbps, int channels, double sampleRate)
{
    if (format == "mp3")
    {
        const auto& version = mp3VersionFor (sampleRate);
        return std::clamp ((double) (version.highestKbps - kbps) / (version.highestKbps - version.lowestKbps),
                           0.0, 1.0);
    }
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

sf_private_tag* openForWriting (const juce::File& file, const juce::String& format, double sampleRate,
                                int channels, int bits, int bitrateKbps)
{
    SF_INFO info {};
    info.samplerate = (int) sampleRate;
    info.channels = channels;
    info.format = sndfileFormat (format, bits);
    // The file is a PendingFile's, which exists: opened, never created here, so that one an
    // interruption has removed stays removed.
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_TRUNC | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    auto* handle = sf_open_fd (descriptor, SFM_WRITE, &info, SF_TRUE); // closes it, also on failure
    if (handle != nullptr && bitrateKbps > 0 && format != "flac")
    {
        int mode = format == "ogg" ? SF_BITRATE_MODE_VARIABLE : SF_BITRATE_MODE_CONSTANT;
        sf_command (handle, SFC_SET_BITRATE_MODE, &mode, sizeof (mode));
        double level = compressionLevel (format, bitrateKbps, channels, sampleRate);
        sf_command (handle, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level));
    }
    return handle;
}
} // namespace

std::unique_ptr<AudioOutput> AudioOutput::create (const juce::File& target, const juce::String& format,
                                                  double sampleRate, int channels, int bits, float ceiling,
                                                  int bitrateKbps, int maximumFrames)
{
    if (format == "wav")
        return std::make_unique<WavOutput> (target, sampleRate, channels, bits, ceiling, maximumFrames);
    return std::make_unique<EncodedOutput> (target, format, sampleRate, channels, format == "flac" ? bits : 0,
                                            ceiling, bitrateKbps, maximumFrames);
}

EncodedOutput::EncodedOutput (const juce::File& target, const juce::String& format, double sampleRate,
                              int channelsToWrite, int bitsPerSample, float ceiling, int bitrateKbps,
                              int maximumFrames)
    : file (target)
    , channels (channelsToWrite)
    , bits (bitsPerSample)
    , highestStep (bitsPerSample > 0 ? highestStepUnder (ceiling, bitsPerSample) : 0)
{
    if (file.error().isNotEmpty())
    {
        openError = "cannot write " + target.getFullPathName() + ": " + file.error();
        return;
    }
    sound = openForWriting (file.getFile(), format, sampleRate, channels, bits, bitrateKbps);
    if (sound == nullptr)
    {
        openError = "cannot write ." + format + " at " + juce::String (sampleRate) + " Hz to "
                    + target.getFullPathName() + ": " + juce::String (sf_strerror (nullptr));
        return;
    }
    if (bits > 0)
        steps.resize ((size_t) maximumFrames * (size_t) channels);
}

Refusal EncodedOutput::probe (const juce::String& format, double sampleRate, int channels, int bits,
                              int bitrateKbps)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const PendingFile trial (folder.getChildFile ("taviro-render-probe." + format));
    if (trial.error().isNotEmpty())
        return Refusal::because (trial.error() + " (the system's temporary folder, TMPDIR)",
                                 ExitStatus::failed);

    const auto what = "." + format + " at " + juce::String (sampleRate) + " Hz ("
                      + (channels == 1 ? "mono" : "stereo") + ")";
    const auto refused =
        Refusal::because ("cannot write " + what + ": the encoder refuses it; write .wav, or resample first",
                          ExitStatus::refused);
    auto* handle = openForWriting (trial.getFile(), format, sampleRate, channels, bits, bitrateKbps);
    if (handle == nullptr)
        return refused;
    const auto frames = (int) sampleRate;
    std::vector<float> silence ((size_t) frames * (size_t) channels);
    const auto wrote = sf_writef_float (handle, silence.data(), frames) == frames;
    const auto systemError = sf_error (handle) == SF_ERR_SYSTEM;
    const auto closed = sf_close (handle) == 0;
    if (! wrote || ! closed)
        return systemError
                   ? Refusal::because ("cannot write a trial of " + what + " to " + folder.getFullPathName()
                                           + " (TMPDIR): " + sf_strerror (nullptr),
                                       ExitStatus::failed)
                   : refused;

    // What a listener's decoder makes of it: exactly the second that went in.
    juce::String error;
    const auto decoded = AudioInput::open (trial.getFile(), error);
    std::vector<float> buffer ((size_t) frames * (size_t) channels);
    juce::int64 frameCount = 0;
    if (decoded != nullptr)
        for (int n; (n = decoded->read (buffer.data(), frames)) > 0;)
            frameCount += n;
    if (decoded == nullptr || ! decoded->info().lengthKnown || frameCount != frames)
        return Refusal::because ("cannot write " + what + " at " + juce::String (bitrateKbps)
                                     + " kbit/s aligned with its input: it decodes to "
                                     + juce::String (frameCount) + " frames of " + juce::String (frames),
                                 ExitStatus::refused);
    return {};
}

int EncodedOutput::mp3HighestKbps (double sampleRate) { return mp3VersionFor (sampleRate).highestKbps; }

int EncodedOutput::mp3LowestExactKbps (double sampleRate, int channels)
{
    // The encoder writes its delay and padding into an "Info" frame at the start, which it leaves
    // out unless that frame holds the frame header (4 bytes), the side information and the Xing
    // and LAME tags (156 bytes). A frame has 144000 (MPEG-1) or 72000 (below 32 kHz) times the
    // bitrate in kbit/s, divided by the rate, bytes.
    const auto& version = mp3VersionFor (sampleRate);
    const auto needed = 4 + version.sideInfoBytes[channels > 1 ? 1 : 0] + 156;
    for (const auto kbps : version.bitrates)
        if ((int) ((juce::int64) version.samplesPerFrame / 8 * kbps * 1000 / (juce::int64) sampleRate)
            >= needed)
            return kbps;
    return version.highestKbps + 1;
}

EncodedOutput::~EncodedOutput()
{
    if (sound != nullptr)
        sf_close (sound);
}

bool EncodedOutput::write (const float* const* planar, int frames, float* written)
{
    if (bits == 0)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                written[i * channels + c] = planar[c][i];
        return sf_writef_float (sound, written, frames) == frames;
    }

    // Integer FLAC: nearest step, never one above the ceiling (as for WAV).
    const auto fullScale = (double) (1 << (bits - 1));
    const auto highest = highestStep;
    const auto shift = 32 - bits; // sf_writef_int takes left-justified samples
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const auto step = (int) std::clamp (std::nearbyint ((double) planar[c][i] * fullScale),
                                                (double) -highest, (double) highest);
            steps[(size_t) (i * channels + c)] = (int) ((unsigned) step << shift);
            written[i * channels + c] = (float) (step / fullScale);
        }
    return sf_writef_int (sound, steps.data(), frames) == frames;
}

juce::String EncodedOutput::finish()
{
    if (finished)
        return {};
    finished = true;
    const auto closed = sf_close (sound) == 0;
    sound = nullptr;
    return closed ? juce::String() : "failed finishing " + file.getTarget().getFullPathName();
}
