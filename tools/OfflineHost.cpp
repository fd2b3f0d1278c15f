/*
 * Gathers MIDI from a file, from timed events or from a built-in pattern into one MidiSchedule,
 * then plays it through an audio processor in blocks. Each source adds to the events already
 * there, raises lengthSeconds where its own end is later, and sorts, because renderSchedule walks
 * the events once, forwards. For each block it collects the events that fall inside, fills the
 * play head, calls the processor and hands the result to the sink.
 */
#include "OfflineHost.h"

#include <algorithm>

#include "MidiFileReader.h"
#include "engine/MidiAppend.h"

#include <cmath>

namespace mavik::render
{

double MidiSchedule::bpmAt (double seconds, double fallback) const
{
    // The last change at or before the time; looked up by halves, since a block asks
    // once and a file may hold hundreds of thousands of changes.
    const auto after =
        std::upper_bound (tempoMap.begin(), tempoMap.end(), seconds, [] (double t, const auto& change) { return t < change.first; });
    // upper_bound finds the first change later than the time, so the one before it holds. With
    // changes at 0 s (120) and 10 s (90), 9.9 s gives 120 and exactly 10 s gives 90.
    return after == tempoMap.begin() ? fallback : std::prev (after)->second;
}

bool loadMidiFile (const juce::File& file, MidiSchedule& schedule, juce::String& error)
{
    const auto name = "MIDI file '" + file.getFullPathName() + "'";
    if (! file.existsAsFile())
    {
        error = "cannot read " + name + ": it does not exist or is not a file";
        return false;
    }
    // Checked before loading, so an oversized file is never read into memory.
    if (file.getSize() > maximumMidiFileBytes)
    {
        error = "cannot read " + name + ": it is larger than 64 MB";
        return false;
    }
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        error = "cannot read " + name;
        return false;
    }
    MidiFileContents contents;
    juce::String why;
    // The schedule is untouched up to here, so any failure leaves it as it was.
    if (! readMidiFile (bytes.getData(), bytes.getSize(), contents, why, maximumRenderSeconds))
    {
        error = "cannot play " + name + ": " + why;
        return false;
    }
    // The tempo map replaces the schedule's own, whereas events and length are merged with what is
    // there.
    schedule.tempoMap = std::move (contents.tempoMap);
    for (const auto& m : contents.events)
        schedule.events.addEvent (m);
    schedule.lengthSeconds = juce::jmax (schedule.lengthSeconds, contents.lengthSeconds);
    schedule.events.sort();
    return true;
}

void addTimedEvents (const std::vector<TimedEvent>& events, MidiSchedule& schedule)
{
    for (const auto& e : events)
    {
        // Kind 0 is a note-on and any other kind a controller. The cast picks the noteOn overload
        // that takes a velocity of 0 to 127; the float one expects 0 to 1.
        auto m = e.kind == 0 ? juce::MidiMessage::noteOn (10, e.number, (juce::uint8) e.value)
                             : juce::MidiMessage::controllerEvent (10, e.number, e.value);
        m.setTimeStamp (e.seconds);
        schedule.events.addEvent (m);
        schedule.lengthSeconds = juce::jmax (schedule.lengthSeconds, e.seconds);
    }
    schedule.events.sort();
}

void addDemoGroove (MidiSchedule& schedule)
{
    // Two bars at 120 bpm, played four times, on the default kit:
    // 48 kick, 51/52 hi-hat closed/open, 55-57 toms, 58 snare, 59 cymbal.
    constexpr double sixteenth = 0.125;
    struct Hit
    {
        int step, note, velocity;
    };
    static const Hit pattern[] = {
        { 0, 48, 120 },  { 0, 59, 90 },  { 2, 51, 70 },   { 4, 58, 110 },  { 4, 51, 80 },   { 6, 51, 60 },   { 7, 48, 90 },
        { 8, 48, 115 },  { 8, 51, 80 },  { 10, 48, 100 }, { 10, 51, 65 },  { 12, 58, 115 }, { 12, 51, 80 },  { 14, 52, 85 },
        { 16, 48, 120 }, { 18, 51, 70 }, { 20, 58, 110 }, { 20, 51, 80 },  { 22, 51, 60 },  { 24, 48, 110 }, { 25, 48, 80 },
        { 26, 51, 70 },  { 27, 58, 60 }, { 28, 57, 105 }, { 29, 56, 100 }, { 30, 55, 110 }, { 31, 55, 90 },
    };
    constexpr int stepsPerLoop = 32;
    for (int loop = 0; loop < 4; ++loop)
    {
        for (const auto& hit : pattern)
        {
            // Step 4 of the second loop falls at (32 + 4) * 0.125 = 4.5 s.
            const double t = (loop * stepsPerLoop + hit.step) * sixteenth;
            auto on = juce::MidiMessage::noteOn (10, hit.note, (juce::uint8) hit.velocity);
            on.setTimeStamp (t);
            schedule.events.addEvent (on);
            auto off = juce::MidiMessage::noteOff (10, hit.note);
            // Half a step long, so a note ends before the same note is struck on the next step, as
            // 55 is on steps 30 and 31.
            off.setTimeStamp (t + sixteenth * 0.5);
            schedule.events.addEvent (off);
            schedule.lengthSeconds = juce::jmax (schedule.lengthSeconds, t + sixteenth * 0.5);
        }
    }
    schedule.events.sort();
}

bool renderSchedule (juce::AudioProcessor& processor, OfflinePlayHead& playHead, const MidiSchedule& schedule,
                     const RenderSettings& settings, const std::function<bool (const juce::AudioBuffer<float>&, int)>& sink,
                     const std::function<void (double)>& progress)
{
    // Wide enough for both sides: the processor gets all its output channels and the sink can read
    // outputChannels of them.
    const int numChannels = juce::jmax (processor.getTotalNumOutputChannels(), settings.outputChannels);
    juce::AudioBuffer<float> buffer (numChannels, settings.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    int nextEvent = 0;
    const int numEvents = schedule.events.getNumEvents();
    juce::int64 position = 0;

    while (position < settings.totalSamples)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 give 512, then 488.
        const int n = (int) juce::jmin ((juce::int64) settings.blockSize, settings.totalSamples - position);
        buffer.setSize (numChannels, n, false, false, true);

        midi.clear();
        while (nextEvent < numEvents)
        {
            const auto& m = schedule.events.getEventPointer (nextEvent)->message;
            const auto sample = (juce::int64) std::llround (m.getTimeStamp() * settings.sampleRate);
            // Left for the next block, with nextEvent unmoved. At 44100 Hz an event at 0.0116 s
            // rounds to sample 512, so it misses the first block of 512 and opens the second at
            // offset 0.
            if (sample >= position + n)
                break;
            // Appended in time order: each event costs the same however many share the block.
            appendMidiEvent (midi, m.getRawData(), m.getRawDataSize(), (int) (sample - position));
            ++nextEvent;
        }

        const double seconds = (double) position / settings.sampleRate;
        // A fixed tempo wins over the map. The map is read once, at the block's start, so a change
        // inside a block counts from the next one.
        const double bpm = settings.fixedBpm ? *settings.fixedBpm : schedule.bpmAt (seconds, 120.0);
        // Filled before processBlock, which is when a processor asks for its position. The caller
        // must have attached this play head to the processor.
        playHead.info.setBpm (bpm);
        playHead.info.setIsPlaying (settings.transportPlaying);
        playHead.info.setTimeInSamples (position);
        playHead.info.setTimeInSeconds (seconds);
        playHead.info.setPpqPosition (seconds * bpm / 60.0);
        playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });

        processor.processBlock (buffer, midi);

        if (sink && ! sink (buffer, n))
            return false;

        position += n;
        // Reported after the position moves on, so the last call gets exactly 1.
        if (progress)
            progress ((double) position / (double) settings.totalSamples);
    }
    return true;
}

} // namespace mavik::render
