// Saving and loading a whole kit, as hosts do on every project save and load:
// the default kit with a 5-second stereo sample in a sample slot.

#include "core/DrumKind.h"
#include "core/ProcessWide.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/SampleSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

using namespace mavik;

namespace
{
struct KitWithSample
{
    // Members are built in this order and destroyed in reverse, so JUCE is running before the
    // processor exists and until after it is gone.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File wav = juce::File::createTempFile (".wav");
    VemoMavikAudioProcessor processor;

    KitWithSample()
    {
        {
            // The writer lives only in this inner block: its destructor completes the WAV file and
            // closes it before loadSample opens it below.
            juce::WavAudioFormat format;
            auto stream = std::make_unique<juce::FileOutputStream> (wav);
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
            // The writer now owns the stream and deletes it, so the unique_ptr has to let go to
            // avoid a second delete.
            stream.release();
            juce::AudioBuffer<float> audio (2, 5 * 44100);
            // The left channel advances 0.01 radians a sample, about 70 Hz at 44100, and the right
            // twice that. The peak of 0.5 stays clear of clipping.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    audio.setSample (ch, i, 0.5f * (float) std::sin (i * 0.01 * (ch + 1)));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        processor.setRateAndBufferSizeDetails (44100.0, 512);
        processor.prepareToPlay (44100.0, 512);
        // The slot becomes a sample slot first, because the next line dereferences its sample
        // source.
        processor.changeSlotKind (2, DrumKind::sample);
        processor.engine().slot (2).sampleSource()->loadSample (SoundRef ({}, nullptr, 0, wav.getFullPathName()));
    }
    ~KitWithSample()
    {
        wav.deleteFile();
        ProcessWide::storeSampleRate (44100.0);
    }
};

void StateSave (benchmark::State& state)
{
    KitWithSample kit;
    juce::MemoryBlock data;
    for (auto _ : state)
        kit.processor.getStateInformation (data);
    state.counters["state_MiB"] = (double) data.getSize() / (1024.0 * 1024.0);
}

// The state is saved once before the loop, so only loading is timed, onto a kit that already holds
// the same content.
void StateLoad (benchmark::State& state)
{
    KitWithSample kit;
    juce::MemoryBlock data;
    kit.processor.getStateInformation (data);
    for (auto _ : state)
        kit.processor.setStateInformation (data.getData(), (int) data.getSize());
}
} // namespace

BENCHMARK (StateSave)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (StateLoad)->Unit (benchmark::kMillisecond)->Iterations (10);
