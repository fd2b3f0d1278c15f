#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <vector>

namespace mavik
{

/** A timer with a keyed list of delayed callbacks, run on the message thread. */
class TaskTimer : public juce::Timer
{
public:
    TaskTimer() = default;
    ~TaskTimer() override;

    void timerCallback() override { runDueCallbacks(); }

    /** Runs fn on the message thread after delayMs. A non-zero key replaces the
        first pending callback with the same key. */
    virtual void callAfterDelay (std::function<void()> fn, int delayMs, int key);
    /** Runs (once) every callback whose time has come. */
    virtual void runDueCallbacks();
    virtual void cancelAllCallbacks();

    [[nodiscard]] int numPendingCallbacks() const;

private:
    struct Pending
    {
        std::function<void()> fn;
        juce::int64 dueMs;
        int key;
    };

    juce::CriticalSection listLock;
    juce::CriticalSection runLock;
    std::vector<Pending> pending;
    std::atomic<int> running { 0 };
};

} // namespace mavik
