#pragma once

#include "voices/KickBufferVoice.h"
#include "voices/KickBuffer.h"

#include <juce_core/juce_core.h>

#include <semaphore.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace mavik
{

class KickVoice;

/** Renders a kick slot's hit into its KickBuffer at the lowest priority, in
    128-sample blocks, whenever the slot's sound changed.

    The thread is started once with the slot and sleeps until the audio thread
    wakes it (after starting the maker voice), so the audio thread never creates
    a thread. */
class KickRenderThread final : public juce::Thread
{
public:
    KickRenderThread (std::shared_ptr<KickBuffer> buffer, std::vector<std::shared_ptr<KickBufferVoice>> bufferVoices,
                      std::shared_ptr<KickVoice> maker, std::function<void()> onComplete);
    ~KickRenderThread() override;

    /** A parameter of the slot changed: the buffer is stale and a render is wanted. */
    void requestBufferRender() noexcept;
    /** A further render in 2 × the last render time + 250 ms. */
    void scheduleRender() noexcept;
    /** A render is asked for, due, or running. */
    [[nodiscard]] bool renderIsDue() const noexcept;
    [[nodiscard]] bool hasPendingRequest() const noexcept { return requested.load() || (scheduled.load() && dueNow()); }
    [[nodiscard]] bool isRendering() const noexcept { return rendering.load(); }
    /** Notes what the next pass renders, before the maker voice starts: call it,
        start the maker, then startRendering() or renderHere(). */
    void beginPass() noexcept;
    /** Sets the render going (the maker voice has just been started). Audio thread. */
    void startRendering() noexcept;
    /** The buffer holds the slot's current sound, rendered to its end at this rate. */
    [[nodiscard]] bool holdsCurrentSound() const noexcept;
    /** Renders the sound into the buffer on the calling thread (an offline hit): the
        pass has begun, the maker voice has just been started and this thread is
        not rendering. True when the buffer now holds the current sound. */
    bool renderHere() noexcept;
    /** False after a render found the current sound longer than the buffer: it
        would only find that again until the sound changes. */
    [[nodiscard]] bool worthRenderingHere() const noexcept { return tooLongSerial.load() != soundSerial.load(); }
    /** Asks a running render to give up and waits for the thread to end. */
    void abandonAndStop();

    void run() override;

private:
    [[nodiscard]] bool dueNow() const noexcept;
    void renderOnce();
    /** Renders the maker's note into the buffer; false when it is still sounding
        at the buffer's end (or the thread was asked to exit), the buffer unchanged. */
    bool renderPass();

    std::shared_ptr<KickBuffer> buffer;
    std::vector<std::shared_ptr<KickBufferVoice>> bufferVoices;
    std::shared_ptr<KickVoice> maker;
    std::function<void()> onComplete;
    juce::AudioBuffer<float> scratch;

    std::atomic<bool> requested { true }, scheduled { false }, rendering { false };
    // Counts the sound's changes; a render notes the count it started from.
    std::atomic<juce::uint32> soundSerial { 0 }, heldSerial { ~0u }, tooLongSerial { ~0u };
    // Written by beginPass before the thread is woken (or on the rendering thread itself).
    juce::uint32 passSerial = 0;
    bool passWasRequested = false, passScheduledDue = false;
    std::atomic<juce::uint32> dueTime { 0 };
    std::atomic<int> lastRenderMs { 1000 };
    sem_t wake {}; // posted by the audio thread to start a pass
};

} // namespace mavik
