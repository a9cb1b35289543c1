#include "PendingFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// The temporary files that exist, and how many files of the run are still to settle. One lock
// covers creating a temporary file, committing a file's outputs and taking a signal.
struct Registry
{
    std::mutex lock;
    std::vector<std::string> pending;
    size_t unsettled = std::numeric_limits<size_t>::max(); // until the run says how many
};

Registry& registry()
{
    static auto* const instance = new Registry(); // never destroyed: the signal thread outlives main
    return *instance;
}

void forget (std::vector<std::string>& pending, const std::string& path)
{
    for (auto i = pending.begin(); i != pending.end(); ++i)
        if (*i == path)
        {
            pending.erase (i);
            return;
        }
}

size_t longestName (const juce::File& folder)
{
    const auto limit = ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    return limit > 0 ? (size_t) limit : (size_t) NAME_MAX;
}

juce::uint32 freshTag()
{
    static std::atomic<juce::uint32> counter { 0 };
    juce::Random random (juce::Time::getHighResolutionTicks() ^ ((juce::int64)::getpid() << 32)
                         ^ (juce::int64) counter++ * 0x9e3779b9);
    return (juce::uint32) random.nextInt();
}

int renameOver (const PendingFile& file)
{
    return std::rename (file.getFile().getFullPathName().toRawUTF8(),
                        file.getTarget().getFullPathName().toRawUTF8())
                   == 0
               ? 0
               : errno;
}
} // namespace

juce::String PendingFile::temporaryNameFor (const juce::File& target, juce::uint32 tag)
{
    const auto tail = "_temp" + juce::String::toHexString ((juce::int64) tag).paddedLeft ('0', 8)
                      + target.getFileExtension();
    auto stem = target.getFileNameWithoutExtension();
    const auto limit = longestName (target.getParentDirectory());
    auto name = "." + stem + tail;
    while (name.getNumBytesAsUTF8() > limit && stem.isNotEmpty())
    {
        stem = stem.dropLastCharacters (1);
        name = "." + stem + tail;
    }
    return name;
}

PendingFile::PendingFile (const juce::File& targetFile)
    : target (targetFile)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto candidate = target.getSiblingFile (temporaryNameFor (target, freshTag()));
        const auto path = candidate.getFullPathName().toStdString();
        const auto descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
        {
            ::close (descriptor);
            r.pending.push_back (path);
            temporary = candidate;
            return;
        }
        if (errno != EEXIST)
        {
            creationError = "cannot create a temporary file in "
                            + target.getParentDirectory().getFullPathName() + ": "
                            + juce::String (std::strerror (errno));
            return;
        }
    }
    creationError = "cannot create a temporary file in " + target.getParentDirectory().getFullPathName()
                    + ": every name tried is taken";
}

PendingFile::~PendingFile()
{
    if (temporary == juce::File())
        return;
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    const auto path = temporary.getFullPathName().toStdString();
    if (! committed)
        ::unlink (path.c_str());
    forget (r.pending, path);
}

namespace
{
// The signals whose default action ends a process: each ends a run as an interruption. (The
// faults a program raises itself, a segmentation fault or an abort, are not among them: they say
// the program cannot go on, and nothing it does then can be trusted.)
constexpr int endingSignals[] = { SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,   SIGTERM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF };

// Removes every pending temporary file and ends the program, under the registry's lock (held
// by the caller), so that no temporary file is created or put in place meanwhile.
[[noreturn]] void removePendingAndEnd (const Registry& r, int status)
{
    for (const auto& path : r.pending)
        ::unlink (path.c_str());
    ::_exit (status);
}
} // namespace

void Interruption::watch()
{
    static sigset_t signals;
    sigemptyset (&signals);
    for (const auto number : endingSignals)
    {
        // A signal the program was started ignoring stays ignored: nohup's SIGHUP, or SIGINT
        // and SIGQUIT in a shell's background job, are meant not to end it.
        struct sigaction current
        {
        };
        if (sigaction (number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset (&signals, number);
    }
    // Blocked in every thread, they wait for the thread below. A write to a pipe whose reader
    // went away then fails with EPIPE in the thread that wrote (as it does when SIGPIPE is
    // ignored), instead of ending the program in the middle of its work: see Interruption::end.
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);
    std::thread (
        []
        {
            for (;;)
            {
                int taken = 0;
                if (sigwait (&signals, &taken) != 0)
                    continue;
                auto& r = registry();
                const std::lock_guard<std::mutex> guard (r.lock); // held to the end when stopping
                if (r.unsettled == 0)
                    continue; // every output is in place: nothing is left to undo
                removePendingAndEnd (r, 128 + taken);
            }
        })
        .detach();
}

void Interruption::end (int status)
{
    auto& r = registry();
    r.lock.lock(); // held to the end
    removePendingAndEnd (r, status);
}

void Interruption::expect (size_t files)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    r.unsettled = files;
}

Interruption::File::~File()
{
    if (settled)
        return;
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    --r.unsettled;
}

juce::String Interruption::File::commit (std::initializer_list<PendingFile*> files)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    jassert (! settled);
    settled = true;
    --r.unsettled;

    for (auto* file : files)
        if (file != nullptr && (file->error().isNotEmpty() || ! file->getFile().existsAsFile()))
            return "cannot put " + file->getTarget().getFullPathName()
                   + " in place: its temporary file is gone";
    for (auto* file : files)
    {
        if (file == nullptr)
            continue;
        if (const auto error = renameOver (*file); error != 0)
            return "cannot put " + file->getTarget().getFullPathName()
                   + " in place: " + juce::String (std::strerror (error));
        file->committed = true;
        forget (r.pending, file->getFile().getFullPathName().toStdString());
    }
    return {};
}
