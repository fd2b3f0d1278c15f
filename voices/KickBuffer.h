#pragma once

#include "core/EventHub.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace mavik
{

/** A kick slot's pre-rendered hit at full velocity, written by the slot's worker
    thread and played by its buffer voices while it is current. */
struct KickBuffer
{
    static constexpr int capacity = 192000;

    // Left unwritten: only [0, length) is ever read, and the worker thread, not the
    // host's instantiate call, is the one that first touches (and so maps) the pages.
    explicit KickBuffer (std::shared_ptr<EventHub> h) : hub (std::move (h)) {}

    juce::AudioBuffer<float> audio { 2, capacity };
    std::atomic<int> length { 0 };
    int writePos = 0;
    std::atomic<float> renderRate { 0.0f };
    std::atomic<bool> busy { true }; // not playable until a render has completed
    /** Held by the render thread while it writes the audio and by the editor while
        it copies it; the audio thread never takes it. */
    juce::CriticalSection snapshotLock;

    /** A copy of the rendered hit for drawing or export: rate 0 when there is none. */
    struct Snapshot
    {
        juce::AudioBuffer<float> audio;
        float rate = 0.0f;
    };
    [[nodiscard]] Snapshot snapshot() const
    {
        const juce::ScopedLock sl (snapshotLock);
        Snapshot s;
        const int n = length.load();
        s.rate = n > 0 ? renderRate.load() : 0.0f;
        s.audio.setSize (audio.getNumChannels(), std::max (0, n));
        for (int ch = 0; ch < audio.getNumChannels() && n > 0; ++ch)
            s.audio.copyFrom (ch, 0, audio, ch, 0, n);
        return s;
    }
    std::shared_ptr<EventHub> hub;
};

} // namespace mavik
