/*
 * Sets the starting kit one atomic store at a time, so a concurrent reader can briefly see a mix
 * of old and new slots.
 */
#include "core/KitDescription.h"

namespace mavik
{

void KitDescription::setDefaults() noexcept
{
    using K = DrumKind;
    constexpr DrumKind defaults[numEngineSlots] = { K::kick, K::kick, K::kick,  K::hihat,  K::hihat, K::tom,
                                                    K::tom,  K::tom,  K::snare, K::cymbal, K::tom,   K::tom };
    for (int i = 0; i < numEngineSlots; ++i)
        kinds[(size_t) i] = defaults[i];
    for (auto& n : firstNote)
        n = 0;
}

} // namespace mavik
