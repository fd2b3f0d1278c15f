#pragma once

#include "core/KitDescription.h"

#include <array>
#include <atomic>

namespace mavik
{

/** The step sequencer's patterns and settings, owned by the processor.

    Written by the sequencer page and the state loader on the message thread and
    read by the engine's clock on the audio thread: every field is a single value
    written whole, so a change takes effect at the next step or block. */
struct SequencerData
{
    static constexpr int numPatterns = 12;
    static constexpr int stepsPerPattern = 16;
    static constexpr int numCells = numPatterns * stepsPerPattern * numPlayableSlots; // 1920

    struct Cell
    {
        std::atomic<bool> trigger { false };
        std::atomic<bool> open { false };
    };

    static constexpr int cellIndex (int pattern, int step, int slot) noexcept
    {
        return pattern * stepsPerPattern * numPlayableSlots + step * numPlayableSlots + slot;
    }

    std::atomic<bool> sequencerOn { false };
    std::atomic<int> playMode { 0 }; // 1 = loop, anything else = one shot
    std::atomic<float> shuffle { 0.0f }; // swing, 0..1
    std::atomic<bool> pagePlay { false }; // started from the sequencer page ("autoplay")
    std::array<Cell, numCells> cells {};
    /** Where playback is, for the sequencer page: the pattern playing (-1 when
        stopped) and the position in steps. Written by the engine's clock. */
    std::atomic<int> playingPattern { -1 };
    std::atomic<float> playPosition { 0.0f };
    std::array<std::atomic<float>, numPlayableSlots> extraChance {};
    std::array<std::atomic<float>, numPlayableSlots> skipChance {};
};

} // namespace mavik
