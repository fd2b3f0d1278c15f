#pragma once

#include "core/KitDescription.h"

namespace mavik
{

/** For each note modulo 24, the playable slot 0-9 it starts, or -1. */
using NoteSlotMap = std::array<std::atomic<int>, noteRange>;

/** Recomputes the first note of every playable slot from the kinds (hi-hats take
    two consecutive notes, every other kind one) and the note-to-slot map. */
void computeNoteMap (KitDescription& kit, NoteSlotMap& noteSlot) noexcept;

} // namespace mavik
