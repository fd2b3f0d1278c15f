#include "engine/NoteMap.h"

#include "core/DrumKind.h"
#include "core/KitDescription.h"

namespace mavik
{

void computeNoteMap (KitDescription& kit, NoteSlotMap& noteSlot) noexcept
{
    int note = 0;
    for (int i = 0; i < numPlayableSlots; ++i)
    {
        kit.firstNote[(size_t) i] = note;
        note += kit.kinds[(size_t) i] == DrumKind::hihat ? 2 : 1;
        if (note > noteRange - 1)
            note %= noteRange;
    }

    for (int n = 0; n < noteRange; ++n)
    {
        int slot = -1;
        bool found = false;
        for (int i = 0; i < numPlayableSlots && ! found; ++i)
        {
            const int first = kit.firstNote[(size_t) i];
            if (first == n)
            {
                slot = i;
                found = true;
            }
            else if (first > n)
            {
                slot = i - 1;
                found = true;
            }
        }
        // The walk only finds a slot by the next slot's first note, so the open
        // note of a hi-hat in the last slot would fall silent; it belongs to that slot.
        const int last = numPlayableSlots - 1;
        if (! found && kit.kinds[(size_t) last] == DrumKind::hihat && n == kit.firstNote[(size_t) last] + 1)
            slot = last;
        noteSlot[(size_t) n] = slot;
    }
}

} // namespace mavik
