#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// What the plug-in format wrappers call instead of a few JUCE routines, through the
// copies of their sources made at configure time (see cmake/JuceWrapperPatches.cmake):
// the places where a host's data reaches the plug-in before the processor sees it.

namespace mavik
{

/** Decodes a state stored as JUCE's "size.base64" text into `block`. The size is
    checked against the text before anything is allocated, so a damaged session
    (a size of -1, or four billion) is refused instead of aborting the host.
    False, with `block` empty, when the text is not such a state. */
[[nodiscard]] bool decodeStateText (const juce::String& text, juce::MemoryBlock& block) noexcept;

/** Adds a host's MIDI event to `buffer` as JUCE's addEvent does (the message cut
    to its real length), but in constant time while events come in time order:
    `lastTime` is the time of the last event added (start it with
    `buffer.getLastEventTime()`). An event earlier than that is put in its place. */
void addHostMidiEvent (juce::MidiBuffer& buffer, const void* data, int maxBytes, int time, int& lastTime);

/** The LV2 wrapper's new processor, already building its kit for the host's rate
    (see VemoMavikAudioProcessor::beginFirstBuild) while the wrapper sets itself up. */
std::unique_ptr<juce::AudioProcessor> beginBuildingAt (std::unique_ptr<juce::AudioProcessor> processor, double sampleRate);

} // namespace mavik
