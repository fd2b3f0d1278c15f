// libFuzzer target: arbitrary bytes as what a host sends in a run of blocks:
// parameter values (any float, out of range and not-a-number included), note-ons,
// controllers and tempo changes. Whatever they hold, every output sample stays a
// number and the main pair within full scale.

#include "core/ParameterStore.h"
#include "core/ProcessWide.h"
#include "plugin/VemoMavikAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
mavik::VemoMavikAudioProcessor& processor()
{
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

/** Reads the input a few bytes at a time; zeros once it runs out. */
struct Reader
{
    const uint8_t* data;
    size_t size, pos = 0;

    template <typename T>
    T next()
    {
        T value {};
        const size_t n = std::min (sizeof (T), size - pos);
        std::memcpy (&value, data + pos, n);
        pos += n;
        return value;
    }
    [[nodiscard]] bool more() const { return pos < size; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    static juce::MemoryBlock kit = [] {
        juce::MemoryBlock m;
        processor().getStateInformation (m);
        return m;
    }();
    // Each input starts from the same kit, so a finding replays alone.
    p.setStateInformation (kit.getData(), (int) kit.getSize());

    Reader in { data, size };
    juce::AudioBuffer<float> buffer (32, 256);
    juce::MidiBuffer midi;
    auto& params = p.getParameters();
    for (int block = 0; block < 64 && in.more(); ++block)
    {
        midi.clear();
        const int actions = in.next<uint8_t>() % 16;
        for (int a = 0; a < actions; ++a)
        {
            const auto kind = in.next<uint8_t>() % 4;
            const int at = in.next<uint8_t>();
            if (kind == 0)
            {
                const int index = in.next<uint16_t>() % mavik::numParameters;
                params[index]->setValue (in.next<float>());
            }
            else if (kind == 1)
            {
                midi.addEvent (juce::MidiMessage::noteOn (10, in.next<uint8_t>() % 128, (juce::uint8) (in.next<uint8_t>() % 128)), at);
            }
            else if (kind == 2)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (10, in.next<uint8_t>() % 128, in.next<uint8_t>() % 128), at);
            }
            else
            {
                mavik::ProcessWide::hostBpm = (double) in.next<float>();
            }
        }
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)) || (ch < 2 && std::abs (buffer.getSample (ch, i)) > 1.0f))
                    std::abort();
    }
    mavik::ProcessWide::hostBpm = 120.0;
    return 0;
}
