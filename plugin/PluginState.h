#pragma once

#include <juce_core/juce_core.h>

namespace mavik
{

class VemoMavikAudioProcessor;

/** Writes the instance's state document ("Mavik" root) into destData, replacing it. */
void writePluginState (VemoMavikAudioProcessor& processor, juce::MemoryBlock& destData);

/** Restores a state document. Returns false, changing nothing, when the bytes are
    not a whole document. */
bool readPluginState (VemoMavikAudioProcessor& processor, const void* data, int sizeInBytes);

} // namespace mavik
