#pragma once

#include <juce_core/juce_core.h>

// The exit statuses, as --help and the README document them.
namespace ExitStatus
{
constexpr int ok = 0;
constexpr int failed = 1;       // something could not be read or written
constexpr int refused = 2;      // the command line asks for what cannot be done
constexpr int damagedInput = 3; // an input held fewer frames than its header claims
constexpr int targetMissed = 4; // a delivery could not reach its loudness target
} // namespace ExitStatus

// Why a run cannot start, in one line, and the status it ends with: refused (the command line
// asks for what cannot be) or failed (the file system does not allow it). Empty: it can start.
struct Refusal
{
    juce::String message;
    int status = ExitStatus::ok;

    static Refusal because (const juce::String& why, int status) { return { why, status }; }
    explicit operator bool() const noexcept { return message.isNotEmpty(); }
};
