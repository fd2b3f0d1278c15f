#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// What the plug-in format wrappers call instead of a few JUCE routines, through the
// copies of their sources made at configure time (see cmake/JuceWrapperPatches.cmake):
// the places where a host's data reaches the plug-in before the processor sees it.

namespace mavik
{

/** Decodes a state stored as JUCE's "size.base64" text into `block`. The size is
    checked against the text before anything is allocated, so a damaged session
    (a size of -1, or four billion) is refused instead of aborting the host.
    False, with `block` empty, when the text is not such a state. */
[[nodiscard]] bool decodeStateText (const juce::String& text, juce::MemoryBlock& block) noexcept;

/** Adds a host's MIDI event to `buffer` as JUCE's addEvent does (the message cut
    to its real length), but in constant time while events come in time order:
    `lastTime` is the time of the last event added (start it with
    `buffer.getLastEventTime()`). An event earlier than that is put in its place. */
void addHostMidiEvent (juce::MidiBuffer& buffer, const void* data, int maxBytes, int time, int& lastTime);

/** The LV2 wrapper's new processor, already building its kit for the host's rate
    (see VemoMavikAudioProcessor::beginFirstBuild) while the wrapper sets itself up. */
std::unique_ptr<juce::AudioProcessor> beginBuildingAt (std::unique_ptr<juce::AudioProcessor> processor, double sampleRate);

/** What the LV2 wrapper keeps of its parameters for the host, in place of JUCE's
    cache of the same shape (a value and three change bits each: value, gesture
    begun, gesture ended): and one flag more, set with any bit, so that a block in
    which nothing changed asks one flag, not all 256 words of bits. */
class ParameterChangeFlags
{
public:
    explicit ParameterChangeFlags (size_t count) : values (count), words ((count + perWord - 1) / perWord) {}

    [[nodiscard]] size_t size() const noexcept { return values.size(); }
    void setValue (size_t index, float value) noexcept { values[index].store (value, std::memory_order_relaxed); }
    void setBits (size_t index, uint32_t bits) noexcept
    {
        words[index / perWord].fetch_or ((bits & groupMask) << (groupBits * (index % perWord)), std::memory_order_acq_rel);
        // After the bits: a reader that sees the flag sees them too.
        anySet.store (true, std::memory_order_release);
    }
    void setValueAndBits (size_t index, float value, uint32_t bits) noexcept
    {
        setValue (index, value);
        setBits (index, bits);
    }
    [[nodiscard]] float get (size_t index) const noexcept { return values[index].load (std::memory_order_relaxed); }

    /** Calls `callback (index, value, bits)` for each parameter with bits set since the
        last call, and clears them. Bits set while it runs are reported now or next time. */
    template <class Callback>
    void ifSet (Callback&& callback)
    {
        if (! anySet.load (std::memory_order_relaxed))
            return;
        // Cleared before the words are read: a bit set from here on sets it again.
        anySet.exchange (false, std::memory_order_acq_rel);
        for (size_t w = 0; w < words.size(); ++w)
        {
            if (words[w].load (std::memory_order_relaxed) == 0)
                continue;
            const auto set = words[w].exchange (0, std::memory_order_acq_rel);
            for (size_t g = 0; g < perWord; ++g)
                if (const auto bits = (set >> (groupBits * g)) & groupMask; bits != 0)
                    callback (w * perWord + g, get (w * perWord + g), bits);
        }
    }

private:
    static constexpr uint32_t groupBits = 4, groupMask = 0x7;
    static constexpr size_t perWord = 32 / groupBits;
    std::vector<std::atomic<float>> values;
    std::vector<std::atomic<uint32_t>> words;
    std::atomic<bool> anySet { false };
};

/** Lets a wrapper render a block straight into the host's output buffers, where it
    would render into its own buffer and copy every channel out after (LV2's does,
    32 channels a block). For the block, the buffer's channels point at the host's,
    then back at its own. Only where there are no audio inputs (the buffer would
    carry them in) and every output has a buffer of its own, none overlapping
    another for the block's length; otherwise the wrapper does as before. */
class OutputsInPlace
{
public:
    /** Off the audio thread: room for a buffer of `channels` output channels. */
    void prepare (int channels);

    /** Points `buffer`'s channels at `hostOutput (i)`, i = 0 to its channels - 1; false,
        with it left as it was, where that cannot be done. The buffer is marked as
        holding sound, so that a processor clearing it clears the host's buffers. */
    template <class HostOutput>
    bool pointAt (juce::AudioBuffer<float>& buffer, int inputChannels, HostOutput&& hostOutput) noexcept
    {
        const auto channels = (size_t) buffer.getNumChannels();
        if (inputChannels != 0 || channels == 0 || channels != own.size())
            return false;
        bool moved = false;
        for (size_t i = 0; i < channels; ++i)
        {
            float* const p = hostOutput ((int) i);
            moved = moved || p != host[i];
            host[i] = p;
        }
        if (moved || buffer.getNumSamples() != checkedLength)
            checkHost (buffer.getNumSamples());
        if (! hostUsable)
            return false;
        // The channel list is the buffer's own memory; it is only read through a
        // const view, and written back before anything else uses the buffer.
        auto** list = const_cast<float**> (buffer.getArrayOfWritePointers());
        for (size_t i = 0; i < channels; ++i)
        {
            own[i] = list[i];
            list[i] = host[i];
        }
        pointed = true;
        return true;
    }

    /** Points the channels back at the buffer's own memory after pointAt. It is
        marked as holding sound: what a processor cleared was not that memory. */
    void pointBack (juce::AudioBuffer<float>& buffer) noexcept;

private:
    void checkHost (int length) noexcept;

    std::vector<float*> own, host;
    std::vector<std::uintptr_t> sorted;
    int checkedLength = -1;
    bool hostUsable = false, pointed = false;
};

} // namespace mavik
