#pragma once

#include "core/ProcessWide.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace mavik
{

/** One slot's private stereo buffer with what the mixer and its meters need. */
struct SlotBus
{
    static constexpr int capacity = engineBlockSize;

    explicit SlotBus (int defaultGroup) : group (defaultGroup) { buffer.clear(); }

    juce::AudioBuffer<float> buffer { 2, capacity };
    bool hasAudio = false; // a voice rendered into it in the current sub-block
    float subBlockPeak = 0.0f; // its peak, found when it was checked for numbers
    std::atomic<float> peak { 0.0f }; // the last sub-block's peak
    std::atomic<bool> peakReset { false };
    /** The loudest panned level (√peak × mean gain, at most 1) since the mixer
        page's meter last took it with exchange (0). */
    std::atomic<float> meterLevel { 0.0f };
    float gainL = 0.0f, gainR = 0.0f; // pan/volume gains
    std::atomic<int> group; // 0 = group 1, 1 = group 2
};

} // namespace mavik
