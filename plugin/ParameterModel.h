#pragma once

#include "core/DrumKind.h"
#include "core/KitDescription.h"
#include "core/ParameterSheet.h"
#include "core/ParameterStore.h"

#include <juce_core/juce_core.h>

namespace mavik
{

/** Name of a slot-local entry for a drum kind, or an empty text when the kind has none. */
[[nodiscard]] juce::String localParameterName (int local, DrumKind kind);

/** Host name of a parameter index given the kinds of the twelve slots
    ("1.kick start pitch", "4.hihatvolume", "param15_3", "group 1 4", "empty param"). */
[[nodiscard]] juce::String parameterName (int index, const KitDescription& kit);

/** The value text a host shows: four decimals, no unit. */
[[nodiscard]] juce::String parameterText (double value);

/** Fills the array with the construction-time values: 0.5 everywhere, then the
    stereo widths, strips and reverb. Slot kinds add their own defaults later. */
void applyParameterDefaults (ParameterArray& params) noexcept;

} // namespace mavik
