#pragma once

#include "core/DrumKind.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace mavik::render
{

/** The longest render, whatever gives the length (24 hours). */
constexpr double maximumRenderSeconds = 24.0 * 3600.0;

/** One timed MIDI message given on the command line. */
struct TimedEvent
{
    double seconds = 0.0;
    int kind = 0; // 0 note, 1 controller
    int number = 0;
    int value = 0;
};

enum class SampleFormat
{
    int16,
    int24,
    float32
};

struct RenderOptions
{
    juce::String midiFile;
    std::vector<TimedEvent> events;
    std::optional<double> seconds;
    int blockSize = 512;
    double sampleRate = 44100.0;
    std::optional<double> bpm;
    bool transportPlaying = true;
    juce::String outFile;
    SampleFormat format = SampleFormat::int24;
    bool allBuses = false;
    juce::String stateFile;
    juce::String kitName;
    juce::String saveStateFile;
    juce::String exportPatternsDir;
    std::vector<std::pair<int, float>> parameterSets;
    std::vector<std::pair<int, DrumKind>> kindSets;
    std::vector<std::pair<int, juce::String>> samples;
    std::optional<int> sequencerPattern;
    bool loop = false;
    std::optional<float> shuffle;
    struct Step
    {
        int pattern, step, slot;
        bool open;
    };
    std::vector<Step> steps;
    bool listParams = false;
    bool listKits = false;
    bool stats = false;
    bool demo = false;
    bool showHelp = false;
};

/** Parses the command line (without the program name). On failure returns
    nothing and sets `error` to one line that says what is wrong. */
[[nodiscard]] std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error);

[[nodiscard]] juce::String renderUsage();

} // namespace mavik::render
