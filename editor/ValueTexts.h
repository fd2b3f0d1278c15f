#pragma once

#include "core/DrumKind.h"
#include "core/ParameterStore.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace mavik::ValueTexts
{

/** The pitch class of n mod 12 (C, C#, … B) and the octave n / 12 − 1: note 60 is "C4". */
[[nodiscard]] juce::String noteName (int note);
/** A slot's kind as the editor names it: the drum's word, "empty" for a slot without one. */
[[nodiscard]] juce::String slotKindLabel (DrumKind kind);
/** The first note of the note table above `frequency`, or note 0 when none is. */
[[nodiscard]] int firstNoteAbove (float frequency);

/** What the readout says of local `local` of a `kind` slot at `value`, in the unit
    its sound uses (the parameter sheet says which); `block` is the slot's 50 values,
    read for context such as a pitch locked to a note. Empty for a local the kind
    does not use. At most 63 characters. */
[[nodiscard]] juce::String readout (DrumKind kind, int local, float value, const ParamValue* block);

/** The value at which local `local`'s readout says what the user typed, in the
    readout's unit or one of its relatives ("120 hz", "1.2 khz", "35 ms", "0.4 s",
    "-6 db", "50 %", "3 claps", "tube", "cut 0.5"); a bare number is taken in the
    readout's own unit. A number beyond the control's reach gives the nearest end.
    Nothing for text that names no such value (another unit, no number, a kind
    that does not use the local). */
[[nodiscard]] std::optional<float> valueFromText (DrumKind kind, int local, const juce::String& typed, const ParamValue* block);

} // namespace mavik::ValueTexts
