// One crowded host block through each built plug-in bundle: the wrappers' event
// intake must cost the same per event however many share the block. The VST3 is
// hosted by JUCE's own classes; the LV2 by our small host, since JUCE's LV2 host
// itself spends the square of the events on the way in.

#include "../tests/Lv2TestHost.h"
#include "engine/MidiAppend.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadBundle (juce::AudioPluginFormatManager& manager, const juce::String& formatName)
{
    for (auto* format : manager.getFormats())
    {
        if (format->getName() != formatName)
            continue;
        juce::OwnedArray<juce::PluginDescription> found;
        if (formatName == "LV2")
        {
            for (const auto& uri : format->searchPathsForPlugins (juce::FileSearchPath (MAVIK_LV2_FOLDER), false, false))
                if (uri == MAVIK_LV2_URI)
                    format->findAllTypesForFile (found, uri);
        }
        else
        {
            format->findAllTypesForFile (found, MAVIK_VST3_BUNDLE);
        }
        juce::String error;
        if (! found.isEmpty())
            return manager.createPluginInstance (*found[0], 44100.0, 256, error);
    }
    return {};
}

/** arg 0: 0 = VST3, 1 = LV2; arg 1: note-offs in the block, all on one sample (as
    a controller script or a broken clip can send them): the instrument does next
    to nothing with each, so the figure is the wrappers' intake. */
void CrowdedBlockThroughTheWrapper (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int events = (int) state.range (1);
    if (state.range (0) == 1)
    {
        state.SetLabel ("LV2");
        mavik::test::Lv2TestHost host (juce::File (MAVIK_LV2_FOLDER).getChildFile ("VemoMavik2.lv2"), MAVIK_LV2_URI, 44100.0, 256);
        if (! host.ok())
        {
            state.SkipWithError (host.error().toRawUTF8());
            return;
        }
        for (auto _ : state)
        {
            for (int i = 0; i < events; ++i)
                host.midi (0, { 0x89, (uint8_t) (48 + i % 12), 0 });
            host.run (256);
        }
    }
    else
    {
        state.SetLabel ("VST3");
        juce::AudioPluginFormatManager manager;
        manager.addDefaultFormats();
        auto plugin = loadBundle (manager, "VST3");
        if (plugin == nullptr)
        {
            state.SkipWithError ("the bundle could not be loaded");
            return;
        }
        plugin->prepareToPlay (44100.0, 256);
        juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        for (int i = 0; i < events; ++i)
        {
            const juce::uint8 noteOff[] = { 0x89, (juce::uint8) (48 + i % 12), 0 };
            mavik::appendMidiEvent (midi, noteOff, 3, 0);
        }
        for (auto _ : state)
        {
            auto copy = midi;
            plugin->processBlock (buffer, copy);
        }
        plugin->releaseResources();
    }
    state.counters["seconds_per_event"] =
        benchmark::Counter ((double) events, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (CrowdedBlockThroughTheWrapper)
    ->ArgsProduct ({ { 0, 1 }, { 1000, 10000, 65535 } })
    ->Unit (benchmark::kMillisecond)
    ->MinTime (0.5);
