#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

// A file written under a hidden temporary name beside its target and put in the target's place
// only when complete: a failed or interrupted run leaves neither a partial file nor a damaged
// earlier one. The temporary file is created by the constructor and registered in the same step,
// so that SIGINT or SIGTERM (see Interruption) finds every temporary file that exists.
class PendingFile
{
public:
    explicit PendingFile (const juce::File& target);
    ~PendingFile();

    // Empty when the temporary file was created; otherwise why it could not be.
    const juce::String& error() const noexcept { return creationError; }

    const juce::File& getFile() const noexcept { return temporary; }
    const juce::File& getTarget() const noexcept { return target; }

    // The hidden temporary name for a target: its name shortened where needed so that the whole
    // stays within the file system's limit on a name.
    static juce::String temporaryNameFor (const juce::File& target, juce::uint32 tag);

private:
    friend class Interruption;

    const juce::File target;
    juce::File temporary;
    juce::String creationError;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};

// What a signal that would end the program does (SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM,
// SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF; one the program was started
// ignoring, as nohup ignores SIGHUP, stays ignored). Until every file of the run is settled (its
// outputs put in place, or given up), it removes every pending temporary file and ends the
// program with 128 plus the signal's number (129, 130, 131, 141, 143 …). Once every output is in
// place it comes too late to undo anything: the run ends as it would have, with its own status.
//
// The signals are taken by a thread of their own, which works under the same lock as the
// creation of a temporary file and the commit of a file's outputs: a temporary file is either
// created and registered before a signal is taken, or never created; the outputs of one file are
// either all put in place or none.
class Interruption
{
public:
    // Blocks those signals in this thread and in every thread it starts later, and starts the
    // thread that takes them. Called first thing in main, before any other thread exists.
    static void watch();

    // The run has this many files to settle.
    static void expect (size_t files);

    // Ends the program now with `status`, as a signal does, but whatever is in place: every
    // pending temporary file is removed first, under the same lock. For a standard output that
    // can no longer be written (its reader went away), which leaves nothing to report to.
    [[noreturn]] static void end (int status);

    // One file of the run: settled once, by committing its outputs or when it goes out of scope.
    class File
    {
    public:
        File() = default;
        ~File();

        // Puts the finished temporary files (null entries are skipped) in the place of their
        // targets, all in one step that no signal cuts into, and settles this file. All or
        // nothing: when one cannot be put in place, those put in place before it are taken back
        // and what was at their targets is restored, so that a failed commit leaves every target
        // as it was and no temporary file. An error text or nothing.
        juce::String commit (std::initializer_list<PendingFile*> files);

    private:
        bool settled = false;
        JUCE_DECLARE_NON_COPYABLE (File)
    };

private:
    friend class PendingFile;
};
