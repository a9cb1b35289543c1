#include "PendingFile.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace
{
// The signal handler may only call async-signal-safe functions: it reads the pending paths from
// fixed slots, without locks or allocation.
constexpr int maximumPending = 64;
constexpr size_t maximumPathBytes = 4096;

struct Slot
{
    std::atomic<bool> used { false };
    std::atomic<bool> claimed { false };
    char path[maximumPathBytes] {};
};

std::array<Slot, maximumPending> slots;

int claimSlot (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    if (path.size() >= maximumPathBytes)
        return -1;
    for (int i = 0; i < maximumPending; ++i)
    {
        auto expected = false;
        if (slots[(size_t) i].claimed.compare_exchange_strong (expected, true))
        {
            std::memcpy (slots[(size_t) i].path, path.c_str(), path.size() + 1);
            slots[(size_t) i].used = true;
            return i;
        }
    }
    return -1;
}

void releaseSlot (int slot)
{
    if (slot < 0)
        return;
    slots[(size_t) slot].used = false;
    slots[(size_t) slot].claimed = false;
}

extern "C" void removePendingAndExit (int signalNumber)
{
    for (auto& slot : slots)
        if (slot.used.load())
            ::unlink (slot.path);
    ::_exit (128 + signalNumber);
}
} // namespace

PendingFile::PendingFile (const juce::File& target)
    : temporary (target, juce::TemporaryFile::useHiddenFile)
    , slot (claimSlot (temporary.getFile()))
{
}

PendingFile::~PendingFile()
{
    temporary.deleteTemporaryFile();
    releaseSlot (slot);
}

bool PendingFile::commit()
{
    const auto moved = temporary.overwriteTargetFileWithTemporary();
    releaseSlot (slot);
    slot = -1;
    return moved;
}

void removePendingFilesOnInterrupt()
{
    struct sigaction action
    {
    };
    action.sa_handler = removePendingAndExit;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}
