#pragma once

#include <juce_core/juce_core.h>

// Whether two paths lead to the same file as the file system sees it, whatever the route: by
// device and inode when both exist (through a symbolic link, a symlinked folder or a hard link
// alike), and by the canonical path of what exists of them otherwise (a file yet to be written).
bool isSameFile (const juce::File& a, const juce::File& b);
