#include "plugin/WrapperBoundary.h"

#include "engine/MidiAppend.h"
#include "plugin/VemoMavikAudioProcessor.h"

namespace mavik
{

bool decodeStateText (const juce::String& text, juce::MemoryBlock& block) noexcept
{
    block.reset();
    const int dot = text.indexOfChar ('.');
    if (dot <= 0 || dot > 10)
        return false;
    const auto digits = text.substring (0, dot);
    if (! digits.containsOnly ("0123456789"))
        return false;
    // Four characters carry three bytes; a size the text cannot hold is damage.
    const auto claimed = (juce::uint64) digits.getLargeIntValue();
    const auto characters = (juce::uint64) (text.length() - dot - 1);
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
    return 0;
}
} // namespace

void addHostMidiEvent (juce::MidiBuffer& buffer, const void* data, int maxBytes, int time, int& lastTime)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    const int length = eventLength (bytes, maxBytes);
    if (length <= 0)
        return;
    if (time < lastTime)
    {
        buffer.addEvent (bytes, length, time);
        return;
    }
    appendMidiEvent (buffer, bytes, length, time);
    lastTime = time;
}

std::unique_ptr<juce::AudioProcessor> beginBuildingAt (std::unique_ptr<juce::AudioProcessor> processor, double sampleRate)
{
    if (auto* ours = dynamic_cast<VemoMavikAudioProcessor*> (processor.get()))
        ours->beginFirstBuild (sampleRate);
    return processor;
}

} // namespace mavik
