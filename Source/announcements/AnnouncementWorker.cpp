/*
 * Feeds a queue of jobs to one thread that runs them in order; a job with a handler is a feed
 * fetch, one without is a report. workArrived wakes the thread when a job is added or the worker
 * is destroyed. becameIdle is reset by each add and signalled whenever the thread finds the queue
 * empty, which is what waitUntilIdle waits for.
 */
#include "AnnouncementWorker.h"

namespace
{
// How long destruction waits for the thread after cancelling: a cancel wakes the request at once,
// name lookup included, so this is only a bound for a thread that cannot be scheduled.
constexpr int stopTimeoutMs = 10000;
} // namespace

AnnouncementWorker::AnnouncementWorker()
    : juce::Thread ("TAVIRO announcements")
{
    // Idle from the start, so waitUntilIdle returns at once before any job.
    becameIdle.signal();
}

AnnouncementWorker::~AnnouncementWorker()
{
    {
        const juce::ScopedLock sl (queueLock);
        // Emptied first, so the thread takes no further job; then the exit flag, the cancel that
        // wakes a running request, and the signal that wakes a waiting thread.
        queue.clear();
    }
    signalThreadShouldExit();
    canceller.cancel();
    workArrived.signal();
    stopThread (stopTimeoutMs);
}

void AnnouncementWorker::fetch (const juce::String& address, FeedHandler whenFetched)
{
    // An empty handler would turn the job into a report, so one that does nothing is given
    // instead.
    if (! whenFetched)
        whenFetched = [] (std::optional<juce::String>) {};
    add ({ address, std::move (whenFetched) });
}

void AnnouncementWorker::report (const juce::String& address) { add ({ address, {} }); }

void AnnouncementWorker::add (Job job)
{
    {
        const juce::ScopedLock sl (queueLock);
        queue.push_back (std::move (job));
        // Reset under the same lock the thread holds when it signals idle, so the event never says
        // idle while a job is queued.
        becameIdle.reset();
    }
    // The thread starts with the first job.
    if (! isThreadRunning())
        startThread();
    workArrived.signal();
}

bool AnnouncementWorker::waitUntilIdle (int timeoutMs) { return becameIdle.wait (timeoutMs); }

void AnnouncementWorker::run()
{
    while (! threadShouldExit())
    {
        std::optional<Job> job;
        {
            const juce::ScopedLock sl (queueLock);
            if (! queue.empty())
            {
                job = std::move (queue.front());
                queue.pop_front();
            }
            else
            {
                becameIdle.signal();
            }
        }

        if (! job)
        {
            // An auto-reset event stays signalled until this wait, so a job added before it is not
            // missed.
            workArrived.wait (-1);
            continue;
        }

        if (job->whenFetched)
        {
            auto reply = AnnouncementService::fetchFeed (job->address, canceller);
            // Once destruction has begun, the reply is dropped and the handler is not called.
            if (! threadShouldExit())
                job->whenFetched (std::move (reply));
        }
        else
        {
            AnnouncementService::sendReport (job->address, canceller);
        }
    }
}
