#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace mavik
{

/** The kind of drum a slot holds; stored as its number in the kit and the saved
    state. A saved state may carry a number outside 0-7: such a slot builds nothing. */
enum class DrumKind : int
{
    kick = 0,
    hihat = 1,
    tom = 2,
    snare = 3,
    cymbal = 4,
    sample = 5,
    flex = 6,
    empty = 7
};

constexpr int numDrumKinds = 8;

[[nodiscard]] constexpr int toInt (DrumKind kind) noexcept { return static_cast<int> (kind); }
[[nodiscard]] constexpr DrumKind drumKindFromInt (int number) noexcept { return static_cast<DrumKind> (number); }
[[nodiscard]] constexpr bool isKnownKind (DrumKind kind) noexcept { return toInt (kind) >= 0 && toInt (kind) < numDrumKinds; }

/** The sound a kind keeps beside its parameters, which a saved state names and a
    page chooses: a kick's thump, a hat's, snare's or cymbal's grain, the sample
    player's sample, the flex drum's curves. */
enum class KindSound
{
    none,
    thump,
    grain,
    sample,
    curves
};

/** What every layer needs to know of a kind, in one row per kind. */
struct DrumKindTraits
{
    DrumKind kind;
    /** The kind's word in saved states, kit files and host names. */
    const char* word;
    KindSound sound;
};

/** The sound `kind` keeps (none for unknown numbers). */
[[nodiscard]] KindSound soundOf (DrumKind kind) noexcept;

/** "kick", "hihat", … "dummy" (the empty slot's word); "unknown" for any other value. */
[[nodiscard]] juce::String drumKindName (DrumKind kind);

/** Kind for a word of drumKindName or a decimal number 0-7. */
[[nodiscard]] std::optional<DrumKind> drumKindFromText (const juce::String& text);

} // namespace mavik
