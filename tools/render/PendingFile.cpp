#include "PendingFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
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

std::string pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

// The file systems that cannot swap two names, or refuse a rename that must not replace.
bool cannotDo (int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// A file put in the place of its target, and where what was there before waits until the whole
// commit is done: under the file's temporary name (swapped), under a hidden name of its own
// (moved aside, where the file system cannot swap), or nowhere (the target was new).
struct Placed
{
    PendingFile* file;
    std::string earlier;
};

// Puts one file in its target's place; 0 or the error. The target always holds one of them
// whole: an earlier file is swapped with the new one (RENAME_EXCHANGE) rather than replaced, so
// that the commit can still be taken back.
int place (PendingFile& file, Placed& placed)
{
    const auto target = pathOf (file.getTarget()), temporary = pathOf (file.getFile());
    struct stat status
    {
    };
    if (::lstat (target.c_str(), &status) != 0)
    {
        if (errno != ENOENT)
            return errno;
        if (::renameat2 (AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (! cannotDo (errno))
            return errno;
        return std::rename (temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
    }
    if (S_ISDIR (status.st_mode))
        return EISDIR;
    if (::renameat2 (AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
    {
        // A folder that took the target's place since it was looked at is swapped back.
        if (::lstat (temporary.c_str(), &status) == 0 && S_ISDIR (status.st_mode))
        {
            ::renameat2 (AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
            return EISDIR;
        }
        placed.earlier = temporary;
        return 0;
    }
    if (! cannotDo (errno))
        return errno;
    // No swapping here (NFS, for one): the earlier file is moved aside first, for a moment
    // leaving no file at the target.
    const auto aside = pathOf (
        file.getTarget().getSiblingFile (PendingFile::temporaryNameFor (file.getTarget(), freshTag())));
    if (std::rename (target.c_str(), aside.c_str()) != 0)
        return errno;
    if (std::rename (temporary.c_str(), target.c_str()) != 0)
    {
        const auto error = errno;
        std::rename (aside.c_str(), target.c_str());
        return error;
    }
    placed.earlier = aside;
    return 0;
}

// Takes a placed file back to its temporary name and restores what was at its target; false if
// that could not be done.
bool takeBack (const Placed& placed)
{
    const auto target = pathOf (placed.file->getTarget()), temporary = pathOf (placed.file->getFile());
    if (placed.earlier == temporary)
        return ::renameat2 (AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0;
    if (std::rename (target.c_str(), temporary.c_str()) != 0)
        return false;
    return placed.earlier.empty() || std::rename (placed.earlier.c_str(), target.c_str()) == 0;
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

    std::vector<Placed> placed;
    for (auto* file : files)
    {
        if (file == nullptr)
            continue;
        Placed next { file, {} };
        if (const auto error = place (*file, next); error != 0)
        {
            // All or nothing: what was put in place goes back, newest first, and the earlier
            // files return to their targets; the temporary files go with their PendingFiles.
            juce::StringArray notRestored;
            for (auto i = placed.rbegin(); i != placed.rend(); ++i)
                if (! takeBack (*i))
                    notRestored.add (i->file->getTarget().getFullPathName());
            auto message = "cannot put " + file->getTarget().getFullPathName()
                           + " in place: " + juce::String (std::strerror (error));
            if (notRestored.isEmpty())
                return message + (placed.empty() ? juce::String() : "; nothing of this run was put in place");
            return message + "; " + notRestored.joinIntoString (", ")
                   + " could not be taken back and holds what this run wrote";
        }
        placed.push_back (next);
    }

    // Every file is in place: what was at the targets before goes, as a rename over it would
    // have removed it.
    for (const auto& p : placed)
    {
        if (! p.earlier.empty())
            ::unlink (p.earlier.c_str());
        p.file->committed = true;
        forget (r.pending, pathOf (p.file->getFile()));
    }
    return {};
}
