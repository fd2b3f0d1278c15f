// The whole engine rendering the default kit with nothing playing: every slot
// rendered, the group strips, reverb, echo and main strip running.

#include "core/ProcessWide.h"
#include "plugin/VemoMavikAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <unistd.h>

using namespace mavik;

namespace
{
double residentMiB()
{
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

void EngineSilentKitOneSecond (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double before = residentMiB();
    VemoMavikAudioProcessor processor;
    constexpr int blockSize = 256;
    processor.setRateAndBufferSizeDetails (44100.0, blockSize);
    processor.prepareToPlay (44100.0, blockSize);
    const double after = residentMiB();

    // Reverb sends are on by default; turn the echo on as well.
    processor.setParameterValue (parameterIndex (ParamBlocks::group1, 1), 0.3f);
    processor.setParameterValue (parameterIndex (ParamBlocks::group2, 1), 0.3f);

    juce::AudioBuffer<float> buffer (32, blockSize);
    juce::MidiBuffer midi;
    constexpr int blocksPerSecond = 44100 / blockSize;
    for (auto _ : state)
        for (int b = 0; b < blocksPerSecond; ++b)
            processor.processBlock (buffer, midi);

    state.counters["cpu_per_audio_second"] =
        benchmark::Counter ((double) state.iterations() * (double) blocksPerSecond * blockSize / 44100.0,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["processor_resident_MiB"] = after - before;
    ProcessWide::storeSampleRate (44100.0);
}
} // namespace

BENCHMARK (EngineSilentKitOneSecond)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
