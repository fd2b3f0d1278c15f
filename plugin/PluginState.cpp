#include "plugin/PluginState.h"

#include "plugin/VemoMavikAudioProcessor.h"

#include <cmath>
#include <cstring>

namespace mavik
{

juce::String formatStateNumber (double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.20g", value);
    return juce::String (text);
}

void writePluginState (VemoMavikAudioProcessor& processor, juce::MemoryBlock& destData)
{
    juce::XmlElement root ("Mavik");
    root.setAttribute ("data_version", 1);

    auto& params = processor.parameters();
    for (int i = 0; i < numParameters; ++i)
        root.setAttribute ("param_" + juce::String (i), formatStateNumber (params[(size_t) i]));

    auto& kit = processor.kit();
    auto& engine = processor.engine();
    for (int slot = 0; slot < numPlayableSlots; ++slot)
        root.setAttribute ("drum_slot_" + juce::String (slot) + "_type", kit.kinds[(size_t) slot].load());

    for (int j = 0; j < numEngineSlots; ++j)
        root.setAttribute ("instrument_buffer_to_group_" + juce::String (j), engine.instrumentBuffer (j).group.load());

    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    const auto text = root.toString (format);

    destData.reset();
    destData.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool readPluginState (VemoMavikAudioProcessor& processor, const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return false;

    // The text ends at the first zero byte, as the host may hand over a terminated block.
    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) ::strnlen (bytes, (size_t) sizeInBytes);
    if (! juce::CharPointer_UTF8::isValidString (bytes, length))
        return false;

    // A truncated or damaged document is refused whole: loading what the lenient
    // parser salvages would zero every parameter it lost.
    // The parser does not flag a start tag cut off at the end, hence the last check.
    const auto text = juce::String::fromUTF8 (bytes, length);
    juce::XmlDocument document (text);
    const auto root = document.getDocumentElement();
    if (root == nullptr || document.getLastParseError().isNotEmpty() || ! text.trimEnd().endsWithChar ('>'))
        return false;

    auto& kit = processor.kit();
    auto& engine = processor.engine();
    for (int slot = 0; slot < numPlayableSlots; ++slot)
    {
        kit.kinds[(size_t) slot] = root->getIntAttribute ("drum_slot_" + juce::String (slot) + "_type", 0);
        engine.rebuildSlotIfBuilt (slot);
        engine.blockChanged (slot);
    }

    auto& params = processor.parameters();
    for (int i = 0; i < numParameters; ++i)
    {
        const auto name = "param_" + juce::String (i);
        if (root->hasAttribute (name))
        {
            // Values outside 0..1 (or not numbers) would reach the voices as they are.
            double value = root->getDoubleAttribute (name);
            value = std::isfinite (value) ? juce::jlimit (0.0, 1.0, value) : 0.0;
            params[(size_t) i] = value;
            processor.setParameterValue (i, (float) value);
        }
        else
        {
            params[(size_t) i] = 0.0;
        }
    }

    for (int j = 0; j < numEngineSlots; ++j)
        engine.instrumentBuffer (j).group = root->getIntAttribute ("instrument_buffer_to_group_" + juce::String (j), 0) == 1 ? 1 : 0;

    engine.computeNoteMap();
    processor.hub()->publish (Events::stateLoaded, 0);
    return true;
}

} // namespace mavik
