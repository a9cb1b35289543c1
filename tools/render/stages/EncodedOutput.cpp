/*
 * Writes FLAC, Ogg Vorbis, Opus and MP3 through libsndfile's virtual I/O, so that every byte the
 * encoder reads, writes or seeks over passes through CheckedSoundFile, which keeps its own
 * position and the first errno. AudioOutput::create sends "wav" to WavOutput and every other
 * format here. EncodedOutput opens the pending file, sets the bitrate mode and a compression level
 * derived from the kbit/s asked for, then write() feeds frames and finish() closes the encoder
 * before the descriptor. probe() takes the same path with a second of silence in the temporary
 * folder and decodes it back to check its length.
 */
#include "EncodedOutput.h"

#include "AudioInput.h"
#include "WavOutput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

CheckedSoundFile::CheckedSoundFile (const juce::File& file)
    // The file is a PendingFile's, which exists: opened, never created here, so that one an
    // interruption has removed stays removed.
    : descriptor (::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_TRUNC | O_CLOEXEC))
    , error (descriptor < 0 ? errno : 0)
{
}

CheckedSoundFile::~CheckedSoundFile() { close(); }

bool CheckedSoundFile::close()
{
    // A failed close is recorded only if no write failed before it, so the first cause is the one
    // reported; setting the descriptor to -1 makes a second call (the destructor after finish) a
    // no-op that returns the same answer.
    if (descriptor >= 0 && ::close (descriptor) != 0 && error == 0)
        error = errno;
    descriptor = -1;
    return error == 0;
}

juce::String CheckedSoundFile::errorText() const
{
    return error == 0 ? juce::String() : juce::String (std::strerror (error));
}

sf_count_t CheckedSoundFile::size (void* self)
{
    struct stat status
    {
    };
    const auto& file = *static_cast<CheckedSoundFile*> (self);
    return ::fstat (file.descriptor, &status) == 0 ? (sf_count_t) status.st_size : -1;
}

sf_count_t CheckedSoundFile::seek (sf_count_t offset, int whence, void* self)
{
    auto& file = *static_cast<CheckedSoundFile*> (self);
    // SEEK_END counts from the size fstat gives. A failed fstat (-1) or a target before the file's
    // start returns -1 and leaves position as it was. Example: at 100, seek (-20, SEEK_CUR) moves
    // to 80.
    const auto from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.position : size (self);
    if (from < 0 || from + offset < 0)
        return -1;
    return file.position = from + offset;
}

sf_count_t CheckedSoundFile::read (void* data, sf_count_t count, void* self)
{
    auto& file = *static_cast<CheckedSoundFile*> (self);
    sf_count_t done = 0;
    while (done < count)
    {
        // pread at position + done leaves the descriptor's own offset untouched, so position alone
        // is where libsndfile stands.
        const auto got = ::pread (file.descriptor, static_cast<char*> (data) + done, (size_t) (count - done),
                                  (off_t) (file.position + done));
        if (got < 0 && errno == EINTR)
            continue;
        // End of file or an error ends the loop with a short count; a read error is not recorded
        // in error.
        if (got <= 0)
            break;
        done += got;
    }
    file.position += done;
    return done;
}

sf_count_t CheckedSoundFile::write (const void* data, sf_count_t count, void* self)
{
    auto& file = *static_cast<CheckedSoundFile*> (self);
    sf_count_t done = 0;
    // Once an error is kept, this call and every later one write nothing and return 0, so
    // libsndfile sees short writes from then on.
    while (done < count && file.error == 0)
    {
        const auto put = ::pwrite (file.descriptor, static_cast<const char*> (data) + done,
                                   (size_t) (count - done), (off_t) (file.position + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            file.error = put < 0 ? errno : ENOSPC; // nothing more fits
        else
            done += put;
    }
    // Position moves only by the bytes that reached the file.
    file.position += done;
    return done;
}

sf_count_t CheckedSoundFile::tell (void* self) { return static_cast<CheckedSoundFile*> (self)->position; }

namespace
{
// Any format other than flac, ogg and opus is written as MP3; FLAC is 16 bits when asked for 16
// and 24 bits otherwise.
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
        // Clamped, so a bitrate outside the version's range gives 0 or 1. Example: MPEG-1 at 128
        // kbit/s gives (320 - 128) / (320 - 32) = 0.667.
        return std::clamp ((double) (version.highestKbps - kbps) / (version.highestKbps - version.lowestKbps),
                           0.0, 1.0);
    }
    if (format == "opus")
        return std::clamp ((256.0 - (double) kbps / channels) / (256.0 - 6.0), 0.0, 1.0);
    const double rates[] = { 539, 235, 169, 105, 67 }; // kbit/s, stereo, at levels 0, .25 … 1
    // Scaled to stereo, then interpolated between the table's neighbours. Example: 96 kbit/s mono
    // is 192 stereo, between 235 and 169, so 0.25 × (1 + 43 / 66) = 0.413; under 67 it is 1.
    const auto stereoKbps = (double) kbps * 2.0 / channels;
    if (stereoKbps >= rates[0])
        return 0.0;
    for (int i = 1; i < 5; ++i)
        if (stereoKbps >= rates[i])
            return 0.25 * ((i - 1) + (rates[i - 1] - stereoKbps) / (rates[i - 1] - rates[i]));
    return 1.0;
}

sf_private_tag* openForWriting (CheckedSoundFile& file, const juce::String& format, double sampleRate,
                                int channels, int bits, int bitrateKbps)
{
    // A descriptor that failed to open never reaches libsndfile, so the caller can tell the disk's
    // failure (errorText set) from the encoder's.
    if (file.descriptor < 0)
        return nullptr;
    SF_INFO info {};
    info.samplerate = (int) sampleRate;
    info.channels = channels;
    info.format = sndfileFormat (format, bits);
    SF_VIRTUAL_IO io { &CheckedSoundFile::size, &CheckedSoundFile::seek, &CheckedSoundFile::read,
                       &CheckedSoundFile::write, &CheckedSoundFile::tell };
    auto* handle = sf_open_virtual (&io, SFM_WRITE, &info, &file);
    // Only lossy formats with a bitrate get a mode and level; otherwise the encoder keeps its
    // defaults. Vorbis is set variable, MP3 and Opus constant.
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
    // A lossy format is given 0 bits, which selects the floating-point path of write() and leaves
    // the step buffer empty.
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
    // The pending file is checked before anything is opened; on failure disk and sound stay empty
    // and error() tells why.
    if (file.error().isNotEmpty())
    {
        openError = "cannot write " + target.getFullPathName() + ": " + file.error();
        return;
    }
    disk = std::make_unique<CheckedSoundFile> (file.getFile());
    sound = openForWriting (*disk, format, sampleRate, channels, bits, bitrateKbps);
    if (sound == nullptr)
    {
        // The disk's errno, when there is one, is the reason given; otherwise libsndfile's error
        // for the failed open.
        openError =
            "cannot write ." + format + " at " + juce::String (sampleRate) + " Hz to "
            + target.getFullPathName() + ": "
            + (disk->errorText().isNotEmpty() ? disk->errorText() : juce::String (sf_strerror (nullptr)));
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
    // A trial the file system cut short is its failure (status 1), not the encoder's refusal:
    // every byte the encoder writes is checked on its way to the file.
    CheckedSoundFile disk (trial.getFile());
    const auto diskFailed = [&]
    {
        return Refusal::because ("cannot write a trial of " + what + " to " + folder.getFullPathName()
                                     + " (TMPDIR): " + disk.errorText(),
                                 ExitStatus::failed);
    };
    // The disk's errno tells its failure (status failed) from the encoder's refusal (status
    // refused), here and after closing.
    auto* handle = openForWriting (disk, format, sampleRate, channels, bits, bitrateKbps);
    if (handle == nullptr)
        return disk.errorText().isNotEmpty() ? diskFailed() : refused;
    // A second in frames: 44100 at 44.1 kHz.
    const auto frames = (int) sampleRate;
    std::vector<float> silence ((size_t) frames * (size_t) channels);
    const auto wrote = sf_writef_float (handle, silence.data(), frames) == frames;
    // sf_close flushes the encoder's last bytes through the write callback, so the disk is closed
    // and checked only after it.
    const auto closed = sf_close (handle) == 0;
    if (! disk.close())
        return diskFailed();
    if (! wrote || ! closed)
        return refused;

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
    // Example at 44.1 kHz in stereo: 192 bytes are needed; 144 × 56000 / 44100 gives 182, too few,
    // while 64 kbit/s gives 208, so 64 is returned.
    const auto needed = 4 + version.sideInfoBytes[channels > 1 ? 1 : 0] + 156;
    for (const auto kbps : version.bitrates)
        if ((int) ((juce::int64) version.samplesPerFrame / 8 * kbps * 1000 / (juce::int64) sampleRate)
            >= needed)
            return kbps;
    // No bitrate of the version fits: one above its highest, which no frame can have.
    return version.highestKbps + 1;
}

EncodedOutput::~EncodedOutput()
{
    // Closed here, before the members are destroyed, so the encoder's last bytes still find disk's
    // descriptor open; after finish() sound is null and this is skipped.
    if (sound != nullptr)
        sf_close (sound);
}

bool EncodedOutput::write (const float* const* planar, int frames, float* written)
{
    if (bits == 0)
    {
        // Interleaved into `written`, which is both the buffer libsndfile takes and the frames the
        // caller is told were written.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                written[i * channels + c] = planar[c][i];
        // The disk's error is kept from the first failure on, so a block that failed earlier keeps
        // every later write false.
        return sf_writef_float (sound, written, frames) == frames && disk->errorText().isEmpty();
    }

    // Integer FLAC: nearest step, never one above the ceiling (as for WAV).
    const auto fullScale = (double) (1 << (bits - 1));
    const auto highest = highestStep;
    const auto shift = 32 - bits; // sf_writef_int takes left-justified samples
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            // Example at 16 bits: full scale 32768, 0.5 becomes step 16384, clamped to
            // ±highestStep, shifted left 16, and 0.5 is given back in `written`. The unsigned cast
            // shifts a negative step by its bit pattern.
            const auto step = (int) std::clamp (std::nearbyint ((double) planar[c][i] * fullScale),
                                                (double) -highest, (double) highest);
            steps[(size_t) (i * channels + c)] = (int) ((unsigned) step << shift);
            written[i * channels + c] = (float) (step / fullScale);
        }
    return sf_writef_int (sound, steps.data(), frames) == frames && disk->errorText().isEmpty();
}

juce::String EncodedOutput::finish()
{
    // A second call does nothing and returns no error.
    if (finished)
        return {};
    finished = true;
    const auto closed = sf_close (sound) == 0;
    sound = nullptr;
    // A failed write is reported before a failed close of the encoder, as the more specific
    // reason.
    if (! disk->close())
        return "failed writing " + file.getTarget().getFullPathName() + ": " + disk->errorText();
    return closed ? juce::String() : "failed finishing " + file.getTarget().getFullPathName();
}
