/*
 * Buffers bytes in memory and puts them with positioned writes into a file that must already
 * exist. The first failure and the furthest byte reached go into a shared Outcome that outlives
 * the stream. Bytes collect in a 64 KiB buffer that belongs at bufferStart, and flush, a seek or
 * the destructor sends the buffer out. A single write larger than the buffer goes straight to the
 * file. After any failure every further write is refused, and check compares the file's size on
 * disk with the recorded length.
 */
#include "CheckedFileStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr size_t bufferBytes = 1 << 16;
} // namespace

CheckedFileStream::CheckedFileStream (const juce::File& fileToWrite, std::shared_ptr<Outcome> outcomeToFill)
    : file (fileToWrite)
    , outcome (std::move (outcomeToFill))
{
    // Never created here: a pending file exists from the moment it is registered, and one that
    // an interruption has removed must stay removed.
    descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor < 0)
        fail ("cannot write " + file.getFullPathName() + ": " + juce::String (std::strerror (errno)));
    buffer.reserve (bufferBytes);
}

CheckedFileStream::~CheckedFileStream()
{
    flush();
    if (descriptor >= 0 && ::close (descriptor) != 0)
        fail (juce::String (std::strerror (errno)));
    // Set even when closing failed; check reports the error before it looks at this flag.
    outcome->closed = true;
}

void CheckedFileStream::fail (const juce::String& why)
{
    // Only the first failure is kept, so a later close error cannot hide the write that failed.
    if (outcome->error.isEmpty())
        outcome->error = why;
}

bool CheckedFileStream::writeOut (const char* data, size_t numBytes)
{
    if (descriptor < 0)
        return false;
    // pwrite at bufferStart places the bytes by the stream's own position, whatever the
    // descriptor's offset is.
    auto at = (off_t) bufferStart;
    while (numBytes > 0)
    {
        const auto written = ::pwrite (descriptor, data, numBytes, at);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure, so the loop cannot keep going round on it.
        if (written <= 0)
        {
            fail (written == 0 ? juce::String ("nothing more could be written (disk full?)")
                               : juce::String (std::strerror (errno)));
            return false;
        }
        data += written;
        numBytes -= (size_t) written;
        at += written;
        // The furthest byte reached, so seeking back to rewrite earlier bytes never lowers it.
        outcome->length = juce::jmax (outcome->length, (juce::int64) at);
    }
    return true;
}

void CheckedFileStream::flush()
{
    if (! buffer.empty())
        writeOut (buffer.data(), buffer.size());
    buffer.clear();
    bufferStart = position;
}

bool CheckedFileStream::setPosition (juce::int64 newPosition)
{
    if (newPosition == position)
        return true;
    flush();
    position = bufferStart = newPosition;
    return outcome->error.isEmpty();
}

bool CheckedFileStream::write (const void* data, size_t numBytes)
{
    if (descriptor < 0 || outcome->error.isNotEmpty())
        return false;
    const auto* bytes = static_cast<const char*> (data);
    // E.g. with 60000 bytes buffered, 10000 more make 70000 > 65536: the buffer goes out, then the
    // 10000 are buffered; 100000 at once go straight to the file after the flush.
    if (buffer.size() + numBytes > bufferBytes)
    {
        flush();
        if (numBytes > bufferBytes)
        {
            const auto ok = writeOut (bytes, numBytes);
            position += (juce::int64) numBytes;
            bufferStart = position;
            return ok;
        }
    }
    buffer.insert (buffer.end(), bytes, bytes + numBytes);
    position += (juce::int64) numBytes;
    return true;
}

juce::String CheckedFileStream::check (const Outcome& outcome, const juce::File& written)
{
    if (outcome.error.isNotEmpty())
        return outcome.error;
    if (! outcome.closed)
        return "the file was never finished";
    if (written.getSize() < outcome.length)
        return "it is " + juce::String (written.getSize()) + " bytes on disk of the "
               + juce::String (outcome.length) + " written (disk full?)";
    return {};
}
