#pragma once

#include <juce_core/juce_core.h>

namespace mavik
{

/** The kind of drum a slot holds; stored as int in the kit and the saved state. */
enum DrumKind : int
{
    kick = 0,
    hihat = 1,
    tom = 2,
    snare = 3,
    cymbal = 4,
    sample = 5,
    flex = 6,
    dummy = 7
};

constexpr int numDrumKinds = 8;

/** "kick", "hihat", … "dummy"; "unknown" for any other value. */
[[nodiscard]] juce::String drumKindName (int kind);

/** Kind for a word of drumKindName or a decimal number 0-7; -1 when neither. */
[[nodiscard]] int drumKindFromText (const juce::String& text);

} // namespace mavik
