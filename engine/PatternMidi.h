#pragma once

#include "core/KitDescription.h"
#include "engine/SequencerData.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace mavik
{

/** The sequencer's patterns as standard MIDI files, for a host's track. */
namespace PatternMidi
{
/** Ticks per quarter note: fine enough that a step lands within a sample or two of
    where the sequencer plays it. */
constexpr int ticksPerQuarter = 9600;

/** One pass of `pattern` at `bpm`: for each cell with a trigger, a note-on at full
    velocity of the note its slot answers to (the slot's first note, one higher for
    an open hat, in the octave from C3), timed as the sequencer times the step when
    it starts the pattern from rest, shuffle included; each note lasts a step. The
    tempo and a 4/4 signature stand at the start. The extra and skip chances are
    drawn anew at each pass, so the file holds the cells as set. */
[[nodiscard]] juce::MidiFile patternFile (const SequencerData& data, const KitDescription& kit, int pattern, double bpm);

/** "pattern-00.mid" … "pattern-11.mid". */
[[nodiscard]] juce::String fileName (int pattern);

/** Writes the pattern's file; false when it cannot be written. */
bool write (const juce::MidiFile& file, const juce::File& to);
} // namespace PatternMidi

} // namespace mavik
