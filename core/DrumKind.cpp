/*
 * Answers questions about a drum kind from one constant table indexed by the kind's number, and
 * turns text back into a kind by searching the same table. Lookups by kind pass through one range
 * check, so an unknown number gets a fallback rather than a read outside the table.
 */
#include "core/DrumKind.h"

namespace mavik
{
namespace
{
constexpr DrumKindTraits kinds[numDrumKinds] = {
    { DrumKind::kick, "kick", KindSound::thump },     { DrumKind::hihat, "hihat", KindSound::grain },
    { DrumKind::tom, "tom", KindSound::none },        { DrumKind::snare, "snare", KindSound::grain },
    { DrumKind::cymbal, "cymbal", KindSound::grain }, { DrumKind::sample, "sample", KindSound::sample },
    { DrumKind::flex, "flex", KindSound::curves },    { DrumKind::empty, "dummy", KindSound::none },
};

// Runs at compile time. A forgotten last row would be zero-filled, giving kind 0 where 7 is
// expected, and stop the build.
constexpr bool rowsInKindOrder()
{
    for (int k = 0; k < numDrumKinds; ++k)
        if (toInt (kinds[k].kind) != k)
            return false;
    return true;
}
static_assert (rowsInKindOrder(), "the row of a kind is found by its number");

const DrumKindTraits* traitsOf (DrumKind kind) noexcept { return isKnownKind (kind) ? &kinds[toInt (kind)] : nullptr; }
} // namespace

KindSound soundOf (DrumKind kind) noexcept
{
    const auto* t = traitsOf (kind);
    return t != nullptr ? t->sound : KindSound::none;
}

juce::String drumKindName (DrumKind kind)
{
    const auto* t = traitsOf (kind);
    return t != nullptr ? t->word : "unknown";
}

std::optional<DrumKind> drumKindFromText (const juce::String& text)
{
    // The table's words must stay lower case to match here.
    const auto t = text.trim().toLowerCase();
    for (int k = 0; k < numDrumKinds; ++k)
        if (t == kinds[k].word)
            return drumKindFromInt (k);
    // Two digits at most keeps the conversion from overflowing: "07" gives 7, "12" fails the range
    // test, "-1" and "007" never reach it.
    if (t.isNotEmpty() && t.containsOnly ("0123456789") && t.length() <= 2)
    {
        const int k = t.getIntValue();
        if (k >= 0 && k < numDrumKinds)
            return drumKindFromInt (k);
    }
    return std::nullopt;
}

} // namespace mavik
