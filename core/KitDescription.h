#pragma once

#include "core/DrumKind.h"

#include <array>
#include <atomic>

namespace mavik
{

constexpr int numEngineSlots = 12;
constexpr int numPlayableSlots = 10;
constexpr int noteRange = 24;

/** The kit: the drum kind of every engine slot and the first note of each playable slot.

    Kinds change on the message thread (kit changes, state loads) and are read by
    the audio thread, hence atomics; each is a single aligned int. */
struct KitDescription
{
    std::array<std::atomic<DrumKind>, numEngineSlots> kinds {};
    std::array<std::atomic<int>, numPlayableSlots> firstNote {};

    /** kick, kick, kick, hihat, hihat, tom, tom, tom, snare, cymbal; hidden slots tom. */
    void setDefaults() noexcept;
    [[nodiscard]] DrumKind kindOf (int slot) const noexcept { return kinds[(size_t) slot].load(); }
};

} // namespace mavik
