#pragma once

#include <juce_core/juce_core.h>

// A file written under a hidden temporary name beside its target and put in the target's place
// only when complete: a failed or interrupted run leaves neither a partial file nor a damaged
// earlier one. The temporary file is also removed if the program is stopped by SIGINT or
// SIGTERM (see removePendingFilesOnInterrupt).
class PendingFile
{
public:
    explicit PendingFile (const juce::File& target);
    ~PendingFile();

    const juce::File& getFile() const noexcept { return temporary.getFile(); }
    const juce::File& getTarget() const noexcept { return temporary.getTargetFile(); }

    // Moves the finished file over the target; false if that failed.
    bool commit();

private:
    juce::TemporaryFile temporary;
    int slot = -1;

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};

// Installs handlers for SIGINT and SIGTERM that delete every pending file and end the program
// with the usual status, 128 plus the signal's number (130 and 143).
void removePendingFilesOnInterrupt();
