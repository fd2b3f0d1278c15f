// libFuzzer target: arbitrary bytes as a saved plug-in state. Whatever they hold,
// loading must not crash, and the instrument must still render finite audio.

#include "plugin/VemoMavikAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>

namespace
{
mavik::VemoMavikAudioProcessor& processor()
{
    // One instance for the whole run: building a kit takes far longer than a load.
    static auto* juceSetUp = new juce::ScopedJuceInitialiser_GUI();
    static auto* p = [] {
        auto* instance = new mavik::VemoMavikAudioProcessor();
        instance->setRateAndBufferSizeDetails (44100.0, 256);
        instance->prepareToPlay (44100.0, 256);
        return instance;
    }();
    juce::ignoreUnused (juceSetUp);
    return *p;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) std::min<size_t> (size, 1 << 24));

    juce::AudioBuffer<float> buffer (32, 256);
    juce::MidiBuffer midi;
    for (int note = 48; note < 60; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 100), note - 48);
    for (int block = 0; block < 4; ++block)
    {
        p.processBlock (buffer, midi);
        midi.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)) || std::abs (buffer.getSample (ch, i)) > 1.0f)
                    std::abort(); // the protected main outputs never leave full scale
    }
    return 0;
}
