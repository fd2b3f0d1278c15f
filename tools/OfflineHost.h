#pragma once

#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace mavik::render
{

constexpr juce::int64 maximumMidiFileBytes = 64 * 1024 * 1024;

/** MIDI to play, with times in seconds, and the file's tempo map. */
struct MidiSchedule
{
    juce::MidiMessageSequence events;
    std::vector<std::pair<double, double>> tempoMap; // (seconds, bpm), ascending
    double lengthSeconds = 0.0;

    /** Tempo at a time from the map; `fallback` before the first entry or without one. */
    [[nodiscard]] double bpmAt (double seconds, double fallback) const;
};

/** Reads a Standard MIDI File (format 0 or 1) into the schedule, honouring its tempo map. */
[[nodiscard]] bool loadMidiFile (const juce::File& file, MidiSchedule& schedule, juce::String& error);

/** Adds the command-line notes and controllers (channel 10). */
void addTimedEvents (const std::vector<TimedEvent>& events, MidiSchedule& schedule);

/** A short groove on the default kit's notes, for hearing the instrument at once. */
void addDemoGroove (MidiSchedule& schedule);

/** A play head that reports the tempo and transport the offline host sets. */
class OfflinePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

struct RenderSettings
{
    double sampleRate = 44100.0;
    int blockSize = 512;
    juce::int64 totalSamples = 0;
    std::optional<double> fixedBpm;
    bool transportPlaying = true;
    int outputChannels = 2;
};

/** Plays the schedule through the processor block by block. Each rendered block's
    first `outputChannels` channels go to `sink` (which may be empty); returns false
    if the sink fails. The processor must already be prepared. */
bool renderSchedule (juce::AudioProcessor& processor, OfflinePlayHead& playHead, const MidiSchedule& schedule,
                     const RenderSettings& settings, const std::function<bool (const juce::AudioBuffer<float>&, int)>& sink,
                     const std::function<void (double)>& progress);

} // namespace mavik::render
