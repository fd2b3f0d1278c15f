/*
 * Renders an envelope curve from points into one of two buffers: the first time on the caller's
 * thread, afterwards on a low-priority one. An update records the points and requests a render,
 * the thread fills the second buffer, and a take-over swaps it in. One lock guards the points and
 * the hand-over, while the thread computes the curve outside it.
 */
#include "dsp/SplineEnvelope.h"

#include "core/ProcessWide.h"

namespace mavik
{
namespace
{
// Serialises the curve evaluations of every envelope's thread.
juce::CriticalSection& splineLock()
{
    static juce::CriticalSection l;
    return l;
}
} // namespace

SplineEnvelope::SplineEnvelope() : juce::Thread ("SplineEnvelope")
{
    tableA.clear();
    tableB.clear();
    startThread (juce::Thread::Priority::low);
}

SplineEnvelope::~SplineEnvelope()
{
    // Set before the wake, so the thread leaving its endless wait finds it.
    signalThreadShouldExit();
    notify();
    stopThread (1000);
}

bool SplineEnvelope::update (PointArray& points, int length)
{
    length = juce::jlimit (0, capacity, length);
    const juce::ScopedLock sl (lock);
    PointRecords next;
    convertPoints (points, next);

    const float rate = ProcessWide::sampleRate.load();
    if (tableSet && rate == renderedRate && sameRecords (next, table))
    {
        if (length == renderLength.load())
            return false;
        // A new length needs nothing more once its render is running, queued or ready to be taken
        // over.
        if (length == pendingLength.load() && (rendering.load() || renderRequested.load() || bufferBFresh.load()))
            return false;
    }
    table = next;
    tableSet = true;

    if (rendering.load())
    {
        pendingLength = length;
        renderRequested = true;
        return true;
    }
    if (useThread.load())
    {
        pendingLength = length;
        rendering = true;
        notify();
        return true;
    }

    // The first render happens here, before any voice reads the table.
    if (length != lastClearedLength)
    {
        tableA.clear (0, std::max (length, 1));
        lastClearedLength = length;
    }
    renderCurve (table, length, tableA.getWritePointer (0));
    renderLength = length;
    pendingLength = length;
    useThread = true;
    renderedRate = rate;
    return true;
}

bool SplineEnvelope::takeOverRender() noexcept
{
    // Only tried, so the caller never waits: on failure the current table stays in use.
    const juce::ScopedTryLock sl (lock);
    if (! sl.isLocked() || ! renderFinished.load() || ! bufferBFresh.load())
        return false;
    std::swap (tableA, tableB);
    renderLength = pendingLength.load();
    bufferBFresh = false;
    return true;
}

void SplineEnvelope::waitUntilIdle (int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (rendering.load() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);
    // The thread clears `rendering` just before it lets go of the lock, and a
    // take-over only tries the lock: wait for the thread to be out, or the hit
    // right after this would keep the previous table.
    const juce::ScopedLock sl (lock);
}

void SplineEnvelope::run()
{
    while (! threadShouldExit())
    {
        wait (-1);
        while (rendering.load() && ! threadShouldExit())
        {
            // Cleared before the length is read: an update arriving later sets it again and gets
            // another round, where the opposite order could lose it.
            renderRequested = false;
            const int length = pendingLength.load();
            PointRecords copy;
            {
                const juce::ScopedLock sl (lock);
                // Withdrawn under the lock, so no take-over can swap the buffers while the second
                // is being written.
                renderFinished = false;
                bufferBFresh = false;
                renderedRate = ProcessWide::sampleRate.load();
                const juce::ScopedLock spline (splineLock());
                copy = table;
            }
            if (length > 0)
            {
                const juce::ScopedLock spline (splineLock());
                tableB.clear (0, length);
                renderCurve (copy, length, tableB.getWritePointer (0));
            }
            {
                const juce::ScopedLock sl (lock);
                renderFinished = true;
                bufferBFresh = length > 0;
                // Checked under the lock update holds: a request either shows here or finds
                // `rendering` false and starts a new render.
                if (! renderRequested.load())
                    rendering = false;
            }
            // Three updates during one render cost one more render, with the latest points.
            if (rendering.load())
                wait (100);
        }
    }
}

} // namespace mavik
