#pragma once

#include "AnnouncementService.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <optional>

// Runs the announcement requests on a thread of its own, one at a time in the order asked for,
// so that the message thread never waits for the network. The thread starts with the first
// request. Destroying the worker cancels the request in flight, drops the queued ones and
// returns as soon as the thread has seen the cancel.
class AnnouncementWorker : private juce::Thread
{
public:
    using FeedHandler = std::function<void (std::optional<juce::String> reply)>;

    AnnouncementWorker();
    ~AnnouncementWorker() override;

    // `whenFetched` is called on the worker with the reply; it must not touch anything that the
    // worker's owner may delete (post to the message thread instead).
    void fetch (const juce::String& address, FeedHandler whenFetched);
    void report (const juce::String& address);

    // True once nothing is queued or running, false after `timeoutMs` otherwise.
    bool waitUntilIdle (int timeoutMs);

private:
    struct Job
    {
        juce::String address;
        FeedHandler whenFetched; // a feed request has one, a report none
    };

    void add (Job);
    void run() override;

    juce::CriticalSection queueLock; // guards `queue`; never held during a request
    std::deque<Job> queue;
    juce::WaitableEvent workArrived;
    juce::WaitableEvent becameIdle { true }; // manual reset: stays signalled while idle
    AnnouncementService::RequestCanceller canceller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnnouncementWorker)
};
