/*
 * Compares two paths by the file system's own identity when both exist, and by weakly canonical
 * form otherwise.
 */
#include "SameFile.h"

#include <filesystem>

bool isSameFile (const juce::File& a, const juce::File& b)
{
    namespace fs = std::filesystem;
    const fs::path first (a.getFullPathName().toStdString()), second (b.getFullPathName().toStdString());
    std::error_code error;
    const auto firstExists = fs::exists (first, error), secondExists = fs::exists (second, error);
    if (firstExists && secondExists)
        return fs::equivalent (first, second, error);
    // One existing and one absent path cannot be the same file.
    if (firstExists != secondExists)
        return false;
    return fs::weakly_canonical (first, error) == fs::weakly_canonical (second, error);
}
