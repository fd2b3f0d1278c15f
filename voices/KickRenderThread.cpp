#include "voices/KickRenderThread.h"

#include "core/ProcessWide.h"
#include "voices/KickVoice.h"

#include <cerrno>

namespace mavik
{

KickRenderThread::KickRenderThread (std::shared_ptr<KickBuffer> b, std::vector<std::shared_ptr<KickBufferVoice>> voices,
                                    std::shared_ptr<KickVoice> m, std::function<void()> complete)
    : juce::Thread ("updateKickBufferThread"), buffer (std::move (b)), bufferVoices (std::move (voices)), maker (std::move (m)),
      onComplete (std::move (complete)), scratch (2, KickBuffer::capacity)
{
    // Each block is cleared before it is rendered, on this thread.
    sem_init (&wake, 0, 0);
    startThread (juce::Thread::Priority::background);
}

KickRenderThread::~KickRenderThread()
{
    abandonAndStop();
    sem_destroy (&wake);
}

void KickRenderThread::abandonAndStop()
{
    signalThreadShouldExit();
    sem_post (&wake);
    stopThread (1000);
}

void KickRenderThread::requestBufferRender() noexcept
{
    ++soundSerial;
    if (requested.load())
        scheduleRender();
    buffer->busy = true;
    requested = true;
}

void KickRenderThread::scheduleRender() noexcept
{
    scheduled = true;
    dueTime = juce::Time::getApproximateMillisecondCounter() + (juce::uint32) (2 * lastRenderMs.load() + 250);
}

bool KickRenderThread::dueNow() const noexcept
{
    return (juce::int32) (juce::Time::getApproximateMillisecondCounter() - dueTime.load()) >= 0;
}

bool KickRenderThread::renderIsDue() const noexcept { return requested.load() || (scheduled.load() && dueNow()) || rendering.load(); }

void KickRenderThread::beginPass() noexcept
{
    // Taken before the maker starts: a change after this point, which the maker's
    // note may have missed, leaves the request standing and the pass stale.
    passSerial = soundSerial.load();
    passWasRequested = requested.exchange (false);
    passScheduledDue = scheduled.load() && dueNow();
}

void KickRenderThread::startRendering() noexcept
{
    rendering = true;
    // A semaphore, not the thread's own event: posting never waits, where
    // signalling that event takes a lock this thread may hold.
    sem_post (&wake);
}

void KickRenderThread::run()
{
    // As on the audio thread, so a buffer is the same whichever thread rendered it.
    juce::ScopedNoDenormals noDenormals;
    const ScopedInstanceClock instance (buffer->hub != nullptr ? buffer->hub->getClock() : nullptr);
    // Nor does it wait for the hub: the thread delivering an event may be the one
    // rebuilding this slot, waiting for this thread to end. Its news is queued then.
    EventHub::markCurrentThreadRealtime();
    while (! threadShouldExit())
    {
        while (sem_wait (&wake) != 0 && errno == EINTR)
        {
        }
        if (! rendering.load())
            continue;

        // One pass per maker note: the audio thread begins the pass and starts the
        // maker before waking us. A pass with the maker already finished would store
        // an empty buffer, so a request that arrives meanwhile, or the scheduled
        // re-render once it is due, gets a fresh maker note from the audio thread's
        // start rule.
        const auto started = juce::Time::getMillisecondCounter();
        const bool wasRequested = passWasRequested, scheduledDue = passScheduledDue;
        renderOnce();

        if (threadShouldExit())
        {
            requested = scheduled = false;
            buffer->busy = false;
            rendering = false;
            if (buffer->hub != nullptr)
                buffer->hub->publish (Events::lookChanged, 0);
            return;
        }
        if (scheduledDue && ! wasRequested)
            scheduled = false;
        if (requested.load())
        {
            rendering = false; // stale again already: the next pass starts from the audio thread
            continue;
        }

        buffer->busy = false;
        if (buffer->hub != nullptr)
            buffer->hub->publish (Events::lookChanged, 0);
        lastRenderMs = (int) (juce::Time::getMillisecondCounter() - started);
        rendering = false;
        if (onComplete)
            onComplete();
    }
}

bool KickRenderThread::holdsCurrentSound() const noexcept
{
    return heldSerial.load() == soundSerial.load() && buffer->renderRate.load() == ProcessWide::sampleRate.load();
}

bool KickRenderThread::renderHere() noexcept
{
    const bool complete = renderPass();
    // Real time then plays the buffer too, as after the thread's own pass; a sound
    // too long for the buffer is left for the thread to find so again.
    if (complete && ! requested.load())
        buffer->busy = false;
    else if (! complete && passWasRequested)
        requested = true;
    return complete && holdsCurrentSound();
}

void KickRenderThread::renderOnce()
{
    for (auto& v : bufferVoices)
        if (v->isVoiceActive())
            sleep (10);
    renderPass();
}

bool KickRenderThread::renderPass()
{
    const auto serial = passSerial;
    buffer->writePos = 0;
    constexpr int block = 128;
    for (int offset = 0; offset < KickBuffer::capacity - block; offset += block)
    {
        if (threadShouldExit())
            return false;
        const juce::ScopedLock sl (maker->getVoiceLock());
        if (! maker->isVoiceActive())
        {
            if (buffer->writePos + offset < KickBuffer::capacity)
            {
                const juce::ScopedLock snapshot (buffer->snapshotLock);
                for (int ch = 0; ch < 2; ++ch)
                    buffer->audio.copyFrom (ch, buffer->writePos, scratch, ch, 0, offset);
                buffer->length = offset;
                buffer->writePos = offset;
                buffer->renderRate = ProcessWide::sampleRate.load();
            }
            heldSerial = serial;
            return true;
        }
        scratch.clear (offset, block);
        maker->renderNextBlock (scratch, offset, block);
    }
    // Still sounding at the end: the buffer keeps what it had, and hits stay live.
    tooLongSerial = serial;
    return false;
}

} // namespace mavik
