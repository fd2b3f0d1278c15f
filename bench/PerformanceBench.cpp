// The figures a session with a dozen instances depends on: the reference groove,
// its worst block, making an instance ready to play, and one block full of events.
// The idle kit is EngineSilentKitOneSecond. Grooves come from MAVIK_GROOVE or the
// reference groove next to the project; without either, the built-in demo.

#include "core/ProcessWide.h"
#include "dsp/DspCommon.h"
#include "engine/MidiAppend.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "tools/OfflineHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <ctime>
#include <fstream>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace mavik;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 256;

double threadSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

double residentMiB()
{
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

/** The reference groove, or the built-in demo where it cannot be read; `label`
    says which, since their figures differ. */
render::MidiSchedule referenceGroove (std::string& label)
{
    render::MidiSchedule schedule;
    juce::String error;
    const char* given = std::getenv ("MAVIK_GROOVE");
    const juce::File file = given != nullptr ? juce::File (given) : juce::File (MAVIK_SOURCE_DIR "/../shared/grooves/reference.mid");
    label = file.getFileName().toStdString();
    if (! file.existsAsFile() || ! render::loadMidiFile (file, schedule, error))
    {
        schedule = {};
        render::addDemoGroove (schedule);
        label = "built-in demo groove";
    }
    return schedule;
}

void prepare (VemoMavikAudioProcessor& processor, bool offline)
{
    processor.setNonRealtime (offline);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
}

/** The groove once through, in 256-sample blocks; arg 1 renders as a host's
    offline bounce, arg 0 as in real time. */
void GrooveRender (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::string label;
    const auto groove = referenceGroove (label);
    state.SetLabel (label);
    double worst = 0.0, total = 0.0, worstAt = 0.0;
    juce::int64 blocks = 0;
    // Each block's time in every run: a block slow in most runs is slow work; one
    // slow in a single run is the machine.
    std::vector<std::vector<double>> blockTimes;
    for (auto _ : state)
    {
        state.PauseTiming();
        VemoMavikAudioProcessor processor;
        prepare (processor, state.range (0) != 0);
        render::OfflinePlayHead playHead;
        processor.setPlayHead (&playHead);
        render::RenderSettings settings;
        settings.blockSize = blockSize;
        settings.totalSamples = (juce::int64) ((groove.lengthSeconds + 2.0) * rate);
        state.ResumeTiming();
        double last = threadSeconds();
        const bool ok = render::renderSchedule (processor, playHead, groove, settings,
                                                [&] (const juce::AudioBuffer<float>&, int) {
                                                    const double now = threadSeconds();
                                                    if (now - last > worst)
                                                    {
                                                        worst = now - last;
                                                        worstAt =
                                                            (double) (blocks % (settings.totalSamples / blockSize)) * blockSize / rate;
                                                    }
                                                    total += now - last;
                                                    const auto inRun = (size_t) (blocks % (settings.totalSamples / blockSize));
                                                    if (blockTimes.size() <= inRun)
                                                        blockTimes.resize (inRun + 1);
                                                    blockTimes[inRun].push_back (now - last);
                                                    ++blocks;
                                                    last = now;
                                                    return true;
                                                },
                                                {});
        benchmark::DoNotOptimize (ok);
        processor.setPlayHead (nullptr);
    }
    double typicalWorst = 0.0, typicalWorstAt = 0.0;
    for (size_t b = 0; b < blockTimes.size(); ++b)
    {
        auto times = blockTimes[b];
        std::nth_element (times.begin(), times.begin() + (std::ptrdiff_t) (times.size() / 2), times.end());
        if (const double median = times[times.size() / 2]; median > typicalWorst)
        {
            typicalWorst = median;
            typicalWorstAt = (double) b * blockSize / rate;
        }
    }
    const double audioSeconds = (double) blocks * blockSize / rate;
    state.counters["cpu_per_audio_second"] = total / audioSeconds;
    state.counters["mean_block_ms"] = 1.0e3 * total / (double) blocks;
    state.counters["worst_block_ms"] = 1.0e3 * worst;
    state.counters["worst_over_mean"] = worst / (total / (double) blocks);
    state.counters["worst_block_at_s"] = worstAt;
    // The slowest block by its median over the runs, against the mean block.
    state.counters["typical_worst_block_ms"] = 1.0e3 * typicalWorst;
    state.counters["typical_worst_over_mean"] = typicalWorst / (total / (double) blocks);
    state.counters["typical_worst_at_s"] = typicalWorstAt;
    ProcessWide::storeSampleRate (rate);
}

/** The groove once through as a host's offline bounce at the sample rate given:
    the cost per audio second should follow the rate. */
void GrooveAtRate (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::string label;
    const auto groove = referenceGroove (label);
    state.SetLabel (label);
    const double sampleRate = (double) state.range (0);
    double total = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        VemoMavikAudioProcessor processor;
        processor.setNonRealtime (true);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        render::OfflinePlayHead playHead;
        processor.setPlayHead (&playHead);
        render::RenderSettings settings;
        settings.sampleRate = sampleRate;
        settings.blockSize = blockSize;
        settings.totalSamples = (juce::int64) ((groove.lengthSeconds + 2.0) * sampleRate);
        state.ResumeTiming();
        const double before = threadSeconds();
        benchmark::DoNotOptimize (render::renderSchedule (processor, playHead, groove, settings, {}, {}));
        total += threadSeconds() - before;
        processor.setPlayHead (nullptr);
    }
    state.counters["cpu_per_audio_second"] = total / ((double) state.iterations() * (groove.lengthSeconds + 2.0));
}

/** What a host does to make an instance ready: construct, load the saved kit,
    prepare. Clouds shared with a live instance would be free, so none is kept. */
void Instantiation (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MemoryBlock saved;
    {
        VemoMavikAudioProcessor first;
        prepare (first, false);
        first.getStateInformation (saved);
    }
    // What one more instance holds once settled, as a host with several open sees
    // it: a second of silence played, so that the workers have rendered and every
    // line the audio thread writes is resident. A first instance stays open meanwhile.
    const auto settledInstance = [&saved] {
        auto processor = std::make_unique<VemoMavikAudioProcessor>();
        processor->setStateInformation (saved.getData(), (int) saved.getSize());
        prepare (*processor, false);
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < (int) (rate / blockSize); ++i)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        return processor;
    };
    {
        const auto first = settledInstance();
        const double before = residentMiB();
        const auto second = settledInstance();
        state.counters["settled_extra_instance_MiB"] = residentMiB() - before;
    }

    double residentGrowth = 0.0;
    for (auto _ : state)
    {
        const double before = residentMiB();
        auto processor = std::make_unique<VemoMavikAudioProcessor>();
        processor->setStateInformation (saved.getData(), (int) saved.getSize());
        prepare (*processor, false);
        residentGrowth = residentMiB() - before;
        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
    state.counters["instance_resident_MiB"] = residentGrowth;
    state.counters["process_resident_MiB"] = residentMiB();

    ProcessWide::storeSampleRate (rate);
}

/** The groove played in real time, block after block at the pace of the audio
    (and at real-time priority where the system allows it, as hosts run their audio
    threads), while another thread loads states one after another: the default kit
    and the demo kit in turn, as when a host restores presets or the user picks kits
    during playback. Each block's wall-clock time counts, and so does every time the
    audio thread had to sleep inside a block (a wait for a lock). */
void StateLoadsDuringPlayback (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::string label;
    const auto groove = referenceGroove (label);
    state.SetLabel (label);
    juce::MemoryBlock kits[2];
    {
        VemoMavikAudioProcessor first;
        prepare (first, false);
        first.getStateInformation (kits[0]);
        juce::File (MAVIK_SOURCE_DIR "/resources/demo-kit.xml").loadFileAsData (kits[1]);
    }
    sched_param realtime {};
    realtime.sched_priority = 70;
    const bool isRealtime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &realtime) == 0;

    double worst = 0.0, worstCpu = 0.0, total = 0.0;
    juce::int64 blocks = 0, waits = 0;
    std::atomic<juce::int64> loads { 0 };
    for (auto _ : state)
    {
        VemoMavikAudioProcessor processor;
        prepare (processor, false);
        render::OfflinePlayHead playHead;
        processor.setPlayHead (&playHead);
        render::RenderSettings settings;
        settings.blockSize = blockSize;
        settings.totalSamples = (juce::int64) (10.0 * rate);
        std::atomic<bool> playing { true };
        std::thread loader ([&] {
            for (int k = 0; playing.load(); ++k, ++loads)
                processor.setStateInformation (kits[k % 2].getData(), (int) kits[k % 2].getSize());
        });
        const auto period = std::chrono::duration<double> (blockSize / rate);
        auto deadline = std::chrono::steady_clock::now();
        auto started = deadline;
        double startedCpu = threadSeconds();
        rusage before {};
        getrusage (RUSAGE_THREAD, &before);
        const bool ok = render::renderSchedule (processor, playHead, groove, settings,
                                                [&] (const juce::AudioBuffer<float>&, int) {
                                                    const auto now = std::chrono::steady_clock::now();
                                                    const double seconds = std::chrono::duration<double> (now - started).count();
                                                    rusage after {};
                                                    getrusage (RUSAGE_THREAD, &after);
                                                    waits += after.ru_nvcsw - before.ru_nvcsw;
                                                    if (seconds > worst)
                                                    {
                                                        worst = seconds;
                                                        worstCpu = threadSeconds() - startedCpu;
                                                    }
                                                    total += seconds;
                                                    ++blocks;
                                                    deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                                                    std::this_thread::sleep_until (deadline);
                                                    started = std::chrono::steady_clock::now();
                                                    startedCpu = threadSeconds();
                                                    getrusage (RUSAGE_THREAD, &before);
                                                    return true;
                                                },
                                                {});
        benchmark::DoNotOptimize (ok);
        playing = false;
        loader.join();
        processor.setPlayHead (nullptr);
    }
    sched_param normal {};
    pthread_setschedparam (pthread_self(), SCHED_OTHER, &normal);
    state.counters["realtime_priority"] = isRealtime ? 1.0 : 0.0;
    state.counters["mean_block_ms"] = 1.0e3 * total / (double) blocks;
    state.counters["worst_block_ms"] = 1.0e3 * worst;
    state.counters["worst_block_cpu_ms"] = 1.0e3 * worstCpu;
    state.counters["waits_in_blocks"] = (double) waits;
    state.counters["state_loads"] = (double) loads.load();
    ProcessWide::storeSampleRate (rate);
}

/** An hour of the groove in one instance, then ten minutes of silence after one
    last hit: the CPU per block and the resident memory at the start and at the
    end of each, which must stay flat, and whether every sample was a number. */
void LongRun (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::string label;
    const auto groove = referenceGroove (label);
    state.SetLabel (label);
    for (auto _ : state)
    {
        VemoMavikAudioProcessor processor;
        prepare (processor, false);
        render::OfflinePlayHead playHead;
        processor.setPlayHead (&playHead);
        render::RenderSettings settings;
        settings.blockSize = blockSize;
        settings.totalSamples = (juce::int64) (groove.lengthSeconds * rate);
        bool finite = true;
        const int passes = (int) std::ceil (3600.0 / groove.lengthSeconds);
        double firstCpu = 0.0, lastCpu = 0.0, firstMiB = 0.0;
        for (int pass = 0; pass < passes; ++pass)
        {
            const double before = threadSeconds();
            const bool ok = render::renderSchedule (processor, playHead, groove, settings,
                                                    [&] (const juce::AudioBuffer<float>& out, int n) {
                                                        for (int ch = 0; ch < out.getNumChannels(); ++ch)
                                                            finite = finite && allFinite (out.getReadPointer (ch), n);
                                                        return true;
                                                    },
                                                    {});
            benchmark::DoNotOptimize (ok);
            const double seconds = threadSeconds() - before;
            if (pass < 10)
                firstCpu += seconds / 10.0;
            if (pass >= passes - 10)
                lastCpu += seconds / 10.0;
            if (pass == 9)
                firstMiB = residentMiB();
        }
        state.counters["groove_first_passes_ms"] = 1.0e3 * firstCpu;
        state.counters["groove_last_passes_ms"] = 1.0e3 * lastCpu;
        state.counters["groove_resident_growth_MiB"] = residentMiB() - firstMiB;

        juce::AudioBuffer<float> buffer (32, blockSize);
        juce::MidiBuffer midi;
        for (int note = 48; note < 60; ++note)
            midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 127), 0);
        const int blocksPerMinute = (int) (60.0 * rate / blockSize);
        double firstMinute = 0.0, lastMinute = 0.0;
        for (int b = 0; b < 10 * blocksPerMinute; ++b)
        {
            const double before = threadSeconds();
            processor.processBlock (buffer, midi);
            const double seconds = threadSeconds() - before;
            midi.clear();
            if (b < blocksPerMinute)
                firstMinute += seconds;
            else if (b >= 9 * blocksPerMinute)
                lastMinute += seconds;
            for (int ch = 0; ch < 32; ++ch)
                finite = finite && allFinite (buffer.getReadPointer (ch), blockSize);
        }
        state.counters["silence_first_minute_ms"] = 1.0e3 * firstMinute;
        state.counters["silence_last_minute_ms"] = 1.0e3 * lastMinute;
        state.counters["all_finite"] = finite ? 1.0 : 0.0;
        processor.setPlayHead (nullptr);
    }
    ProcessWide::storeSampleRate (rate);
}

/** A MIDI file's tempo map of arg changes, half a millisecond apart, played to its
    end: each block looks up its tempo, which must not cost the number of changes. */
void ManyTempoChanges (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    render::MidiSchedule schedule;
    const auto changes = (int) state.range (0);
    for (int i = 0; i < changes; ++i)
        schedule.tempoMap.emplace_back (0.0005 * i, 120.0 + i % 100);
    schedule.lengthSeconds = 0.0005 * changes;
    VemoMavikAudioProcessor processor;
    prepare (processor, true);
    render::OfflinePlayHead playHead;
    processor.setPlayHead (&playHead);
    render::RenderSettings settings;
    settings.blockSize = blockSize;
    settings.totalSamples = (juce::int64) (schedule.lengthSeconds * rate);
    for (auto _ : state)
        benchmark::DoNotOptimize (render::renderSchedule (processor, playHead, schedule, settings, {}, {}));
    processor.setPlayHead (nullptr);
    ProcessWide::storeSampleRate (rate);
}

/** One host block carrying thousands of note-ons on one sample. */
void ManyEventsInOneBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VemoMavikAudioProcessor processor;
    prepare (processor, false);
    juce::AudioBuffer<float> buffer (32, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < state.range (0); ++i)
    {
        const auto on = juce::MidiMessage::noteOn (10, 48 + i % 12, (juce::uint8) 100);
        appendMidiEvent (midi, on.getRawData(), on.getRawDataSize(), 0);
    }
    for (auto _ : state)
        processor.processBlock (buffer, midi);
    state.counters["events_per_second"] =
        benchmark::Counter ((double) state.iterations() * (double) state.range (0), benchmark::Counter::kIsRate);
    ProcessWide::storeSampleRate (rate);
}
} // namespace

BENCHMARK (GrooveRender)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (GrooveAtRate)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (StateLoadsDuringPlayback)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (LongRun)->Unit (benchmark::kSecond)->Iterations (1);
BENCHMARK (ManyTempoChanges)->Arg (40000)->Arg (400000)->Unit (benchmark::kMillisecond);
BENCHMARK (Instantiation)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (ManyEventsInOneBlock)->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond);
