/*
 * Holds delayed callbacks in a list and runs those that are due on each timer tick. Due entries
 * are moved out under listLock, which is released before they run, so a callback may schedule or
 * cancel others. Batches run one at a time under runLock.
 */
#include "core/TaskTimer.h"

namespace mavik
{

TaskTimer::~TaskTimer()
{
    stopTimer();
    cancelAllCallbacks();
    while (running.load() > 0)
        juce::Thread::sleep (1);
}

void TaskTimer::callAfterDelay (std::function<void()> fn, int delayMs, int key)
{
    const juce::ScopedLock sl (listLock);
    if (key != 0)
    {
        for (auto it = pending.begin(); it != pending.end(); ++it)
        {
            if (it->key == key)
            {
                pending.erase (it);
                break;
            }
        }
    }
    pending.push_back ({ std::move (fn), juce::Time::currentTimeMillis() + delayMs, key });
}

void TaskTimer::runDueCallbacks()
{
    std::vector<std::function<void()>> due;
    {
        const juce::ScopedLock sl (listLock);
        const auto now = juce::Time::currentTimeMillis();
        for (auto it = pending.begin(); it != pending.end();)
        {
            // The comparison is strict: a 50 ms delay requested at 1000 is due at 1050 and runs
            // from 1051 on.
            if (it->dueMs < now)
            {
                due.push_back (std::move (it->fn));
                it = pending.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    const juce::ScopedLock sl (runLock);
    for (auto& fn : due)
    {
        ++running;
        fn();
        --running;
    }
}

void TaskTimer::cancelAllCallbacks()
{
    // Callbacks already moved out by runDueCallbacks are not affected.
    const juce::ScopedLock sl (listLock);
    pending.clear();
}

int TaskTimer::numPendingCallbacks() const
{
    const juce::ScopedLock sl (listLock);
    return (int) pending.size();
}

} // namespace mavik
