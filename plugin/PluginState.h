#pragma once

#include <juce_core/juce_core.h>

namespace mavik
{

class VemoMavikAudioProcessor;
struct KitDocument;

/** What the instance would save, as a document: every parameter, each slot's kind
    with the sounds its kind keeps, the groups and the sequencer. */
[[nodiscard]] KitDocument captureKit (VemoMavikAudioProcessor& processor);

/** Writes the instance's state document ("Mavik" root) into destData, replacing it:
    the captured kit, serialised. */
void writePluginState (VemoMavikAudioProcessor& processor, juce::MemoryBlock& destData);

/** Restores a state document. Returns false, changing nothing, when the bytes are
    not a whole document. */
bool readPluginState (VemoMavikAudioProcessor& processor, const void* data, int sizeInBytes);

} // namespace mavik
