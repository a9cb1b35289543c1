// taviro-render: rides vocal recordings offline with the plug-in's own processor.
#include "AudioInput.h"
#include "ExitStatus.h"
#include "Options.h"
#include "PendingFile.h"
#include "RenderFile.h"
#include "RenderReportFormat.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// One line on standard error, redrawn in place: percentage, elapsed time, speed.
class ProgressBar
{
public:
    ProgressBar (juce::int64 totalFramesToDo, double audioSecondsPerFrame)
        : totalFrames (juce::jmax<juce::int64> (1, totalFramesToDo))
        , secondsPerFrame (audioSecondsPerFrame)
    {
    }

    void draw (juce::int64 framesDone, double elapsed)
    {
        const auto fraction = juce::jlimit (0.0, 1.0, (double) framesDone / (double) totalFrames);
        const int width = 30;
        const auto filled = (int) (fraction * width);
        const auto speed = elapsed > 0 ? (double) framesDone * secondsPerFrame / elapsed : 0.0;
        std::cerr << "\r[" << std::string ((size_t) filled, '#')
                  << std::string ((size_t) (width - filled), '-') << "] "
                  << juce::String (fraction * 100.0, 0).paddedLeft (' ', 3) << "%  "
                  << juce::String (elapsed, 1) << " s  " << juce::String (juce::roundToInt (speed))
                  << "x real time  " << std::flush;
    }

    void finish() { std::cerr << "\n" << std::flush; }

private:
    juce::int64 totalFrames;
    double secondsPerFrame;
};

constexpr int failedExit = ExitStatus::failed;
constexpr int usageExit = ExitStatus::refused;
constexpr int damagedInputExit = ExitStatus::damagedInput;
constexpr int targetMissedExit = ExitStatus::targetMissed;

int fail (const juce::String& message, int code)
{
    std::cerr << "taviro-render: " << message << std::endl;
    return code;
}

// Whether `a` was modified after `b`, to the nanosecond the file system keeps (the framework's
// file times have whole seconds, too coarse for a render that takes less than one).
bool modifiedAfter (const juce::File& a, const juce::File& b)
{
    struct stat first
    {
    }, second {};
    if (stat (a.getFullPathName().toRawUTF8(), &first) != 0
        || stat (b.getFullPathName().toRawUTF8(), &second) != 0)
        return false;
    return first.st_mtim.tv_sec != second.st_mtim.tv_sec ? first.st_mtim.tv_sec > second.st_mtim.tv_sec
                                                         : first.st_mtim.tv_nsec > second.st_mtim.tv_nsec;
}

// Writes to standard output, all of it. One that can no longer be written ends the run at once,
// as the signal it would have had does: a reader that went away (EPIPE) as SIGPIPE (141), any
// other failure (a closed descriptor, a full disk) as a write that failed (1); either way what
// is pending is removed first, and outputs already in place stay.
void say (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    auto left = text.getNumBytesAsUTF8();
    while (left > 0)
    {
        const auto written = ::write (STDOUT_FILENO, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            const auto error = written < 0 ? errno : EIO;
            if (error == EPIPE)
                Interruption::end (128 + SIGPIPE);
            std::cerr << "taviro-render: cannot write to standard output: " << std::strerror (error)
                      << std::endl;
            Interruption::end (failedExit);
        }
        bytes += written;
        left -= (size_t) written;
    }
}

// A standard descriptor the program was started without is held by /dev/null, so that no file
// the run opens takes its number (a report or an error written into an output): standard output
// read-only, so that writing to it fails as it would have (see say). Whether standard output
// was closed.
bool holdStandardDescriptors()
{
    auto outputClosed = false;
    for (const auto descriptor : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
        if (::fcntl (descriptor, F_GETFD) < 0 && errno == EBADF)
        {
            outputClosed = outputClosed || descriptor == STDOUT_FILENO;
            const auto opened =
                ::open ("/dev/null", (descriptor == STDERR_FILENO ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
            if (opened >= 0 && opened != descriptor)
            {
                ::dup2 (opened, descriptor);
                ::close (opened);
            }
        }
    return outputClosed;
}

int statusOf (const RenderResult& result)
{
    return ! result.ok                             ? failedExit
           : result.report.inputDamaged()          ? damagedInputExit
           : result.report.targetMissedByLu != 0.0 ? targetMissedExit
                                                   : 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Before any other thread exists: every thread started later leaves the signals that would
    // end the program to the one that removes what is pending.
    const auto outputClosed = holdStandardDescriptors();
    Interruption::watch();
    juce::ScopedJuceInitialiser_GUI juce; // fonts and images for the plot

    const std::vector<std::string> arguments (argv + 1, argv + argc);
    const auto parsed = parseRenderOptions (arguments);
    if (! parsed.options)
        return fail (parsed.error + " (taviro-render --help lists the options)", usageExit);
    auto options = *parsed.options;
    // A report that has nowhere to go is known before any work.
    if (outputClosed
        && (options.help || options.version || options.json || options.jsonLines || ! options.quiet))
        return fail ("standard output is closed, and the report would go there (give --quiet)", failedExit);
    if (options.help)
    {
        say (renderHelp());
        return 0;
    }
    if (options.version)
    {
        say ("taviro-render " JucePlugin_VersionString "\n");
        return 0;
    }

    // A curve that cannot be used is a mistake on the command line: refused before any work.
    if (options.rideIn != juce::File())
    {
        juce::String error;
        auto curve = RideCurve::read (options.rideIn, error);
        if (! curve)
            return fail (error, usageExit);
        options.rideCurve = std::make_shared<const RideCurve> (std::move (*curve));
    }

    if (const auto refusal = checkRenderPaths (options))
        return fail (refusal.message, refusal.status);

    // A music bed that cannot be read, or that runs at another rate than its take, is a mistake
    // on the command line: refused before any work.
    double bedRate = 0;
    if (options.music != juce::File())
    {
        juce::int64 frames = 0;
        double seconds = 0;
        int channels = 0;
        bool lengthKnown = true;
        if (const auto error = probeInput (options.music, frames, seconds, bedRate, channels, lengthKnown);
            error.isNotEmpty())
            return fail ("--music: " + error, usageExit);
    }

    // Each input is opened before any work: one that cannot be read is that file's failure (the
    // others go on), and a format that cannot hold one (Opus at 44.1 kHz) is refused at once.
    juce::int64 totalFrames = 0;
    double totalSeconds = 0;
    std::vector<juce::int64> frameCounts;
    std::vector<juce::String> unreadable;
    std::set<std::pair<double, int>> checked;
    for (const auto& input : options.inputs)
    {
        juce::int64 frames = 0;
        double seconds = 0, rate = 0;
        int channels = 0;
        bool lengthKnown = true;
        const auto error = probeInput (input, frames, seconds, rate, channels, lengthKnown);
        unreadable.push_back (error);
        frameCounts.push_back (error.isEmpty() ? frames : 0);
        if (error.isNotEmpty())
            continue;
        // No format holds an empty file that every reader takes: an input without a frame is
        // refused, whatever the output.
        if (frames == 0 && lengthKnown)
            return fail ("cannot ride " + input.getFullPathName() + ": it holds no audio (0 frames)",
                         usageExit);
        // The encoder is asked once for each rate and channel count of the batch.
        if (checked.insert ({ rate, channels }).second)
            if (const auto refusal = checkFormatFor (options, rate, channels))
                return fail (refusal.message, refusal.status);
        if (bedRate > 0 && bedRate != rate)
            return fail ("--music " + options.music.getFileName() + " runs at " + juce::String (bedRate, 0)
                             + " Hz and " + input.getFileName() + " at " + juce::String (rate, 0)
                             + " Hz: the bed is read in step with the take, so give it at the take's rate",
                         usageExit);
        totalFrames += frames;
        totalSeconds += seconds;
    }

    Interruption::expect (options.inputs.size());

    // One ride per file, as many files at once as there are cores. With --jsonl each file's
    // line is printed as soon as it is done (a job runner can follow the progress).
    std::vector<RenderResult> results (options.inputs.size());
    std::atomic<size_t> nextFile { 0 };
    std::atomic<juce::int64> framesDone { 0 };
    std::atomic<int> running { 0 };
    std::mutex printing;
    const auto workers = (int) juce::jmin (options.inputs.size(),
                                           (size_t) juce::jmax (1u, std::thread::hardware_concurrency()));

    auto renderOne = [&] (size_t index)
    {
        Interruption::File unit; // settled when its outputs are put in place, or here at the end
        auto& result = results[index];
        const auto output = options.outputFor (index);
        if (unreadable[index].isNotEmpty())
            result.error = unreadable[index];
        else if (options.skipExisting && output.existsAsFile()
                 && modifiedAfter (output, options.inputs[index]))
        {
            result.ok = true;
            result.report.input = options.inputs[index];
            result.report.output = output;
            result.report.skipped = true;
            framesDone += frameCounts[index];
        }
        else
            result = renderFile (options, index, framesDone, unit);

        if (options.jsonLines)
        {
            const std::lock_guard<std::mutex> lock (printing);
            const auto line =
                result.ok ? formatReportJsonLine (result.report, options.truePeak, statusOf (result))
                          : formatFailureJsonLine (options.inputs[index], output, failedExit, result.error);
            say (line + "\n");
        }
    };

    const auto start = juce::Time::getMillisecondCounterHiRes();
    std::vector<std::thread> threads;
    running = workers;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back (
            [&]
            {
                for (auto index = nextFile++; index < options.inputs.size(); index = nextFile++)
                    renderOne (index);
                --running;
            });

    const bool showProgress = ! options.quiet && ! options.jsonLines && isatty (STDERR_FILENO) != 0;
    ProgressBar progress (totalFrames, totalFrames > 0 ? totalSeconds / (double) totalFrames : 0.0);
    while (running > 0)
    {
        if (showProgress)
            progress.draw (framesDone, (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    for (auto& thread : threads)
        thread.join();
    if (showProgress)
    {
        progress.draw (framesDone, (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
        progress.finish();
    }

    int exitCode = 0;
    std::vector<RenderReport> reports;
    for (const auto& result : results)
    {
        if (! result.ok)
        {
            exitCode = fail (result.error, failedExit);
            continue;
        }
        if (result.report.targetMissedByLu != 0.0 && exitCode == 0)
            exitCode = targetMissedExit;
        if (result.report.inputDamaged())
        {
            fail (result.report.input.getFullPathName() + " is damaged: its header claims "
                      + juce::String (result.report.framesClaimed) + " frames, but only "
                      + juce::String (result.report.frames) + " could be read (" + result.report.damage
                      + (result.report.nothingWritten
                             ? "); nothing was written"
                             : "); rendered those to " + result.report.output.getFullPathName()),
                  damagedInputExit);
            if (exitCode == 0 || exitCode == targetMissedExit)
                exitCode = damagedInputExit;
        }
        reports.push_back (result.report);
        if (! options.quiet && ! options.json && ! options.jsonLines)
            say (formatReportText (result.report, options.truePeak));
    }

    // The plot was put in place with the output.
    if (options.plot != juce::File() && ! reports.empty() && ! reports.front().nothingWritten
        && ! options.quiet && ! options.json && ! options.jsonLines)
        say ("  plot          " + options.plot.getFullPathName() + "\n");

    if (options.json)
        say (formatReportJson (reports, options.truePeak) + "\n");

    if (reports.size() > 1 && ! options.quiet && ! options.json && ! options.jsonLines)
    {
        const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        say (juce::String (reports.size()) + " files, " + juce::String (totalSeconds, 1) + " s of audio in "
             + juce::String (elapsed, 2) + " s (" + juce::String (juce::roundToInt (totalSeconds / elapsed))
             + " x real time)\n");
    }
    return exitCode;
}
