/*
 * Checks what a host hands over before the processor uses it: saved state text, raw MIDI bytes and
 * output buffer pointers. The decoding and MIDI functions keep no state of their own; the caller
 * holds the last event time. OutputsInPlace does keep state: prepare sizes its lists, then each
 * block runs pointAt, which calls checkHost when needed, and pointBack.
 */
#include "plugin/WrapperBoundary.h"

#include "engine/MidiAppend.h"
#include "plugin/VemoMavikAudioProcessor.h"

#include <algorithm>

namespace mavik
{

bool decodeStateText (const juce::String& text, juce::MemoryBlock& block) noexcept
{
    block.reset();
    const int dot = text.indexOfChar ('.');
    // Rejects a missing dot (-1), an empty size (0) and more than ten digits, so the number always
    // fits 64 bits.
    if (dot <= 0 || dot > 10)
        return false;
    const auto digits = text.substring (0, dot);
    if (! digits.containsOnly ("0123456789"))
        return false;
    // Four characters carry three bytes; a size the text cannot hold is damage.
    const auto claimed = (juce::uint64) digits.getLargeIntValue();
    const auto characters = (juce::uint64) (text.length() - dot - 1);
    // The 3 spare bytes allow for rounding: 7 characters give 5 + 3, so a claimed size of 8 passes
    // and 9 fails.
    if (claimed > characters * 3 / 4 + 3 || claimed > (juce::uint64) std::numeric_limits<int>::max())
        return false;
    try
    {
        return block.fromBase64Encoding (text);
    }
    catch (...)
    {
        block.reset();
        return false;
    }
}

namespace
{
/** The length JUCE's MidiBuffer gives an event: a message cut to what its status
    byte says, a system-exclusive message to its end byte. */
int eventLength (const juce::uint8* d, int maxBytes) noexcept
{
    if (maxBytes <= 0)
        return 0;
    const unsigned int status = d[0];
    if (status == 0xf0 || status == 0xf7)
    {
        // Without an end byte the message runs to maxBytes; F0 01 F7 90 gives 3.
        int i = 1;
        while (i < maxBytes)
            if (d[i++] == 0xf7)
                break;
        return i;
    }
    if (status == 0xff)
    {
        if (maxBytes == 1)
            return 1;
        const auto var = juce::MidiMessage::readVariableLengthValue (d + 1, maxBytes - 1);
        return juce::jmin (maxBytes, var.value + 2 + var.bytesUsed);
    }
    if (status >= 0x80)
        return juce::jmin (maxBytes, juce::MidiMessage::getMessageLengthFromFirstByte ((juce::uint8) status));
    // A leading data byte has no status to size it by, so the caller drops the event.
    return 0;
}
} // namespace

void addHostMidiEvent (juce::MidiBuffer& buffer, const void* data, int maxBytes, int time, int& lastTime)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    const int length = eventLength (bytes, maxBytes);
    if (length <= 0)
        return;
    // lastTime stays put for a late event: after times 10 and 4 it is still 10, so 12 can be
    // appended but 7 cannot.
    if (time < lastTime)
    {
        buffer.addEvent (bytes, length, time);
        return;
    }
    appendMidiEvent (buffer, bytes, length, time);
    lastTime = time;
}

void OutputsInPlace::prepare (int channels)
{
    own.assign ((size_t) std::max (0, channels), nullptr);
    host.assign (own.size(), nullptr);
    sorted.assign (own.size(), 0);
    // No block has length -1, so the first pointAt runs checkHost.
    checkedLength = -1;
    hostUsable = false;
    pointed = false;
}

void OutputsInPlace::checkHost (int length) noexcept
{
    // Asked again only when the host moves a buffer or the block's length changes.
    checkedLength = length;
    hostUsable = false;
    for (size_t i = 0; i < host.size(); ++i)
    {
        if (host[i] == nullptr)
            return;
        sorted[i] = reinterpret_cast<std::uintptr_t> (host[i]);
    }
    // Once sorted, only neighbours need comparing. With 512 samples, starts less than 2048 bytes
    // apart overlap.
    std::sort (sorted.begin(), sorted.end());
    const auto bytes = (std::uintptr_t) std::max (1, length) * sizeof (float);
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i] - sorted[i - 1] < bytes)
            return;
    hostUsable = true;
}

void OutputsInPlace::pointBack (juce::AudioBuffer<float>& buffer) noexcept
{
    // Without a preceding successful pointAt, own holds no pointers worth restoring.
    if (! pointed)
        return;
    pointed = false;
    auto** list = const_cast<float**> (buffer.getArrayOfWritePointers());
    for (size_t i = 0; i < own.size(); ++i)
        list[i] = own[i];
}

std::unique_ptr<juce::AudioProcessor> beginBuildingAt (std::unique_ptr<juce::AudioProcessor> processor, double sampleRate)
{
    // Any other processor, or null, passes through unchanged.
    if (auto* ours = dynamic_cast<VemoMavikAudioProcessor*> (processor.get()))
        ours->beginFirstBuild (sampleRate);
    return processor;
}

} // namespace mavik
