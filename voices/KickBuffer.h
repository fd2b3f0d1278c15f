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

    explicit KickBuffer (std::shared_ptr<EventHub> h) : hub (std::move (h)) { audio.clear(); }

    juce::AudioBuffer<float> audio { 2, capacity };
    std::atomic<int> length { 0 };
    int writePos = 0;
    std::atomic<float> renderRate { 0.0f };
    std::atomic<bool> busy { true }; // not playable until a render has completed
    std::shared_ptr<EventHub> hub;
};

} // namespace mavik
