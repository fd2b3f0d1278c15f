#pragma once

#include <juce_core/juce_core.h>

namespace mavik
{

class VemoMavikAudioProcessor;

/** Writes the instance's state document ("Mavik" root) into destData, replacing it. */
void writePluginState (VemoMavikAudioProcessor& processor, juce::MemoryBlock& destData);

/** Restores a state document. Returns false, changing nothing, when no XML element
    can be parsed from the bytes. */
bool readPluginState (VemoMavikAudioProcessor& processor, const void* data, int sizeInBytes);

/** A double in general notation with 20 significant digits and no trailing zeros
    (0.5 → "0.5", 0.01 → "0.010000000000000000208"). */
[[nodiscard]] juce::String formatStateNumber (double value);

} // namespace mavik
