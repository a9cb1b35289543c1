#include "AudioInput.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <mpg123.h>
#include <sndfile.h>

#include <mutex>

AudioInput::~AudioInput()
{
    if (file != nullptr)
        sf_close (file);
    if (mp3 != nullptr)
    {
        mpg123_close (mp3);
        mpg123_delete (mp3);
    }
}

juce::String AudioInput::unreadableReason (const juce::File& path)
{
    const auto prefix = "cannot read " + path.getFullPathName() + ": ";
    if (path.isDirectory())
        return prefix + "it is a folder, not an audio file";
    if (! path.existsAsFile())
        return prefix + "no such file";
    if (! path.hasReadAccess())
        return prefix + "permission denied";
    return {};
}

namespace
{
// Whether a file is an MPEG audio stream as libsndfile tells one: ID3v2 tags (a cover picture of
// any size) and then the header of an MPEG audio frame. Such a file goes straight to libmpg123,
// quiet: libsndfile would open it with a libmpg123 of its own that prints warnings on standard
// error ("Xing stream size off by more than 1%"), and its errors are said by return codes anyway.
bool isMpegAudio (const juce::File& path)
{
    juce::FileInputStream in (path);
    if (in.failedToOpen())
        return false;
    juce::uint8 head[10] {};
    for (juce::int64 at = 0;;)
    {
        if (! in.setPosition (at) || in.read (head, 10) < 4)
            return false;
        if (head[0] == 'I' && head[1] == 'D' && head[2] == '3')
        {
            // The tag's size is synchsafe (7 bits a byte), without its header and footer.
            juce::int64 size = 0;
            for (int i = 6; i < 10; ++i)
                size = (size << 7) | (head[i] & 0x7f);
            at += 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
            continue;
        }
        const auto version = (head[1] >> 3) & 3, layer = (head[1] >> 1) & 3;
        const auto bitrate = head[2] >> 4, rate = (head[2] >> 2) & 3;
        return head[0] == 0xff && (head[1] & 0xe0) == 0xe0 && version != 1 && layer != 0 && bitrate != 15
               && rate != 3;
    }
}
} // namespace

std::unique_ptr<AudioInput> AudioInput::open (const juce::File& path, juce::String& error)
{
    const auto name = path.getFullPathName();
    if (error = unreadableReason (path); error.isNotEmpty())
        return nullptr;

    if (isMpegAudio (path))
    {
        std::unique_ptr<AudioInput> input (new AudioInput());
        return input->openMp3 (path, error) ? std::move (input) : nullptr;
    }

    // What the header claims, read the way the plug-in's hosts would read it; formats the
    // framework does not read (Opus, MP3) have only libsndfile's own count.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> header (formats.createReaderFor (path));

    std::unique_ptr<AudioInput> input (new AudioInput());
    SF_INFO sfInfo {};
    input->file = sf_open (name.toRawUTF8(), SFM_READ, &sfInfo);
    if (header == nullptr && input->file != nullptr && (sfInfo.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
    {
        // MP3 goes to the decoder that reads it to its end (libsndfile would stop at an estimate);
        // one that isMpegAudio did not tell comes here.
        sf_close (input->file);
        input->file = nullptr;
        return input->openMp3 (path, error) ? std::move (input) : nullptr;
    }
    if (header == nullptr && input->file == nullptr)
    {
        error = "cannot read " + name
                + ": not an audio file this tool reads (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3)";
        return nullptr;
    }
    if (input->file == nullptr)
    {
        error = "cannot decode " + name + ": " + juce::String (sf_strerror (nullptr));
        return nullptr;
    }

    const auto channels = header != nullptr ? (int) header->numChannels : sfInfo.channels;
    const auto sampleRate = header != nullptr ? header->sampleRate : (double) sfInfo.samplerate;
    if (channels < 1 || channels > 2)
    {
        error = "cannot ride " + name + ": it has " + juce::String (channels)
                + " channels; mono and stereo files only";
        return nullptr;
    }
    if (sampleRate < 8000.0 || sampleRate > 384000.0)
    {
        error = "cannot ride " + name + ": unsupported sample rate " + juce::String (sampleRate);
        return nullptr;
    }
    if (sfInfo.channels != channels || sfInfo.samplerate != (int) sampleRate)
    {
        error = "cannot read " + name + ": its header contradicts itself";
        return nullptr;
    }

    input->fileInfo = { sampleRate, channels,
                        header != nullptr ? header->lengthInSamples : (juce::int64) sfInfo.frames };
    return input;
}

bool AudioInput::openMp3 (const juce::File& path, juce::String& error)
{
    static std::once_flag initialised;
    std::call_once (initialised, [] { mpg123_init(); });

    const auto name = path.getFullPathName();
    mp3 = mpg123_new (nullptr, nullptr);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mp3 == nullptr
        || mpg123_param (mp3, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_GAPLESS | MPG123_QUIET, 0)
               != MPG123_OK
        || mpg123_open (mp3, name.toRawUTF8()) != MPG123_OK
        || mpg123_getformat (mp3, &rate, &channels, &encoding) != MPG123_OK)
    {
        error = "cannot decode " + name + ": "
                + (mp3 != nullptr ? juce::String (mpg123_strerror (mp3)) : juce::String ("out of memory"));
        return false;
    }
    if (encoding != MPG123_ENC_FLOAT_32 || channels < 1 || channels > 2)
    {
        error = "cannot decode " + name + ": it has " + juce::String (channels)
                + " channels; mono and stereo files only";
        return false;
    }
    // Hold the output format even if a later frame claims another.
    mpg123_format_none (mp3);
    mpg123_format (mp3, rate, channels, MPG123_ENC_FLOAT_32);

    if (rate < 8000 || rate > 48000)
    {
        error = "cannot ride " + name + ": unsupported sample rate " + juce::String (rate);
        return false;
    }
    // libmpg123 reads the encoder's Info header itself (after an ID3v2 tag of any size): with
    // one, the length is the frames it counts less the encoder's delay and padding, which it
    // trims; without one, mpg123_length is an estimate from the first frames, good for a
    // progress bar only.
    const auto length = mpg123_length (mp3);
    long encoderDelay = -1;
    mpg123_getstate (mp3, MPG123_ENC_DELAY, &encoderDelay, nullptr);
    fileInfo = { (double) rate, channels, length > 0 ? (juce::int64) length : 0,
                 encoderDelay >= 0 && length > 0 };
    return true;
}

int AudioInput::read (float* interleaved, int frames)
{
    if (mp3 != nullptr)
    {
        auto done = 0;
        const auto frameBytes = sizeof (float) * (size_t) fileInfo.channels;
        while (done < frames && mp3StopReason.isEmpty())
        {
            size_t bytes = 0;
            const auto result = mpg123_read (
                mp3,
                reinterpret_cast<unsigned char*> (interleaved + (size_t) done * (size_t) fileInfo.channels),
                (size_t) (frames - done) * frameBytes, &bytes);
            done += (int) (bytes / frameBytes);
            if (result == MPG123_DONE)
                break;
            if (result == MPG123_NEW_FORMAT)
                continue; // the format is held: the samples go on as they were
            if (result != MPG123_OK)
                mp3StopReason = mpg123_strerror (mp3);
            else if (bytes == 0)
                break;
        }
        return done;
    }

    auto done = 0;
    while (done < frames)
    {
        const auto n =
            sf_readf_float (file, interleaved + (size_t) done * (size_t) fileInfo.channels, frames - done);
        if (n <= 0)
            break;
        done += (int) n;
    }
    return done;
}

juce::String AudioInput::stopReason() const
{
    if (mp3 != nullptr)
        return mp3StopReason;
    return sf_error (file) != SF_ERR_NO_ERROR ? juce::String (sf_strerror (file)) : juce::String();
}
