#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace mavik::render
{

/** A Standard MIDI File read as the standard says: running status for channel
    messages only (sysex and meta events cancel it), 0xF0 and 0xF7 events skipped by
    their length, tempo maps in every track of a format 1 file, SMPTE divisions.
    Every failure names what is wrong and where. */
struct MidiFileContents
{
    int format = 0;
    /** Channel messages stamped in seconds, in time order. */
    std::vector<juce::MidiMessage> events;
    /** (seconds, beats per minute), ascending. */
    std::vector<std::pair<double, double>> tempoMap;
    /** The time of the last event of any kind, in seconds. */
    double lengthSeconds = 0.0;
};

/** Reads the bytes of a MIDI file. Files whose events lie past `maximumSeconds`
    are refused (their length is what a render would take). */
[[nodiscard]] bool readMidiFile (const void* data, size_t size, MidiFileContents& out, juce::String& error, double maximumSeconds);

} // namespace mavik::render
