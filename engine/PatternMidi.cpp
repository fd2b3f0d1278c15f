/*
 * Lays one pattern out on a single MIDI track and saves MIDI files to disk. patternFile places the
 * tempo, the signature and a pair of note events for each triggered cell, then sorts them by time;
 * write goes through a temporary file.
 */
#include "engine/PatternMidi.h"

#include <cmath>

namespace mavik::PatternMidi
{

juce::MidiFile patternFile (const SequencerData& data, const KitDescription& kit, int pattern, double bpm)
{
    pattern = juce::jlimit (0, SequencerData::numPatterns - 1, pattern);
    // NaN and infinity become 120, while a finite 5 is raised to 20.
    bpm = std::isfinite (bpm) ? juce::jlimit (20.0, 999.0, bpm) : 120.0;
    constexpr double stepTicks = ticksPerQuarter / 4.0;
    // As the clock swings: odd steps come late by the swing, which it computes when an
    // even pattern starts (an odd one started from rest keeps none).
    const float shuffle = data.shuffle.load();
    // A step is 2400 ticks. A shuffle of 0.5 gives 0.4 to the power 1.4, about 0.277, so odd steps
    // come some 665 ticks late.
    const double swing = shuffle > 0.005f && pattern % 2 == 0 ? std::pow (0.8 * (double) shuffle, 1.4) * stepTicks : 0.0;

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60000000.0 / bpm)), 0.0);
    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);
    for (int step = 0; step < SequencerData::stepsPerPattern; ++step)
    {
        const double at = std::round (step * stepTicks + (step % 2 == 1 ? swing : 0.0));
        for (int slot = 0; slot < numPlayableSlots; ++slot)
        {
            const auto& cell = data.cells[(size_t) SequencerData::cellIndex (pattern, step, slot)];
            if (! cell.trigger.load())
                continue;
            const int note = 48 + kit.firstNote[(size_t) slot].load() + (cell.open.load() ? 1 : 0);
            track.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 127), at);
            // Ending a tick early, at 2399 for step 0, keeps the note-off ahead of the same note
            // on step 1.
            track.addEvent (juce::MidiMessage::noteOff (10, note), at + stepTicks - 1.0);
        }
    }
    // Marks the full pattern length, so that silent steps at the end still count.
    track.addEvent (juce::MidiMessage::endOfTrack(), SequencerData::stepsPerPattern * stepTicks);
    track.sort();
    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (track);
    return file;
}

juce::String fileName (int pattern) { return "pattern-" + juce::String (pattern).paddedLeft ('0', 2) + ".mid"; }

bool write (const juce::MidiFile& file, const juce::File& to)
{
    // The target is replaced only once everything is written; an early return leaves it as it was.
    juce::TemporaryFile temporary (to);
    {
        // The inner scope closes the stream before the file is moved into place.
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! file.writeTo (out, 1))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace mavik::PatternMidi
