#pragma once

#include "core/DrumKind.h"

#include <juce_core/juce_core.h>

namespace mavik::ValueTexts
{

/** The pitch class of n mod 12 (C, C#, … B) and the octave n / 12 − 1: note 60 is "C4". */
[[nodiscard]] juce::String noteName (int note);
/** A slot's kind as the editor names it: the drum's word, "empty" for a slot without one. */
[[nodiscard]] juce::String slotKindLabel (DrumKind kind);
/** The first note of the note table above `frequency`, or note 0 when none is. */
[[nodiscard]] int firstNoteAbove (float frequency);

/** "%.1f hz" of the kick's start pitch 100 + 2400·s² Hz at sample rate r. */
[[nodiscard]] juce::String kickStartPitch (float stored, float rate);
/** The end pitch 24 + 46·s Hz; locked to a note it reads with the note above. */
[[nodiscard]] juce::String kickEndPitch (float stored, bool lockToNote, float rate);
/** "no filter", or the low-pass or high-pass corner of the thump's colour. */
[[nodiscard]] juce::String thumpColour (float value);
/** "+/- 0", "boost x" or "cut x" with six decimals. */
[[nodiscard]] juce::String eq (float value);
[[nodiscard]] juce::String phaseMod (float value);
/** "1 oct down", "in tune" or "1/x frequency" of the stored tune. */
[[nodiscard]] juce::String subTune (float stored);
/** "no envelope", "fade out x" or "fade in x". */
[[nodiscard]] juce::String subEnvelope (float value);
/** The tom's (and snare's) tune 32 + 265·t² Hz, with its note when locked. */
/** The frequency a tom or snare body plays, with the nearest note and how far from it. */
[[nodiscard]] juce::String tomTune (float stored, bool withNoteName);
/** "%.3f" */
[[nodiscard]] juce::String plain (float value);

} // namespace mavik::ValueTexts
