#pragma once

#include "core/EventHub.h"
#include "core/ProcessWide.h"
#include "plugin/VemoMavikAudioProcessor.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace mavik::test
{

/** Puts the process-wide sample rate and tempo back to their start values when a
    test ends, however it ends: instances share them, so one test's rate must not
    leak into the next. */
struct ProcessWideGuard
{
    ProcessWideGuard() = default;
    explicit ProcessWideGuard (double rate) { ProcessWide::storeSampleRate (rate); }
    ~ProcessWideGuard()
    {
        ProcessWide::storeSampleRate (44100.0);
        ProcessWide::hostBpm = 120.0;
    }
    ProcessWideGuard (const ProcessWideGuard&) = delete;
    ProcessWideGuard& operator= (const ProcessWideGuard&) = delete;
};

/** Prepares a processor the way a host does. */
inline void prepare (VemoMavikAudioProcessor& p, double rate = 44100.0, int block = 512)
{
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
}

/** A prepared processor that renders blocks with note-ons at absolute sample positions. */
struct ProcessorRig
{
    explicit ProcessorRig (int blockSize = 512, double rate = 44100.0) { prepare (processor, rate, blockSize); }

    std::vector<juce::AudioBuffer<float>> render (int blocks, int blockSize, const std::vector<std::pair<int, int>>& notes = {},
                                                  juce::uint8 velocity = 127)
    {
        std::vector<juce::AudioBuffer<float>> out;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer (32, blockSize);
            juce::MidiBuffer midi;
            for (auto [sample, note] : notes)
                if (sample >= b * blockSize && sample < (b + 1) * blockSize)
                    midi.addEvent (juce::MidiMessage::noteOn (10, note, velocity), sample - b * blockSize);
            processor.processBlock (buffer, midi);
            out.push_back (std::move (buffer));
        }
        return out;
    }

    /** One channel of consecutive blocks as one signal. */
    static std::vector<float> join (const std::vector<juce::AudioBuffer<float>>& blocks, int channel)
    {
        std::vector<float> v;
        for (const auto& b : blocks)
            v.insert (v.end(), b.getReadPointer (channel), b.getReadPointer (channel) + b.getNumSamples());
        return v;
    }

    ProcessWideGuard guard; // outlives the processor
    VemoMavikAudioProcessor processor;
};

/** Counts the events a hub delivers, by id. A hub delivers on the thread that
    publishes (a kick's render worker, say), so the record is locked. */
class EventCounter : public EventListener
{
public:
    EventCounter (std::shared_ptr<EventHub> hub, std::initializer_list<int> ids) : EventListener (hub)
    {
        for (int id : ids)
            hub->subscribe (id, this);
    }
    void onEvent (int id, int value) override
    {
        const std::lock_guard<std::mutex> g (lock);
        received.emplace_back (id, value);
    }
    int count (int id, int value = -1) const
    {
        const std::lock_guard<std::mutex> g (lock);
        return (int) std::count_if (received.begin(), received.end(),
                                    [&] (auto& e) { return e.first == id && (value < 0 || e.second == value); });
    }
    [[nodiscard]] size_t size() const
    {
        const std::lock_guard<std::mutex> g (lock);
        return received.size();
    }
    void clear()
    {
        const std::lock_guard<std::mutex> g (lock);
        received.clear();
    }
    /** Room for n events, so that recording them never allocates. */
    void reserve (size_t n)
    {
        const std::lock_guard<std::mutex> g (lock);
        received.reserve (n);
    }

private:
    mutable std::mutex lock;
    std::vector<std::pair<int, int>> received;
};

} // namespace mavik::test
