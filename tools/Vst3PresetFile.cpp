#include "Vst3PresetFile.h"

namespace mavik::render
{

juce::String vst3ComponentClassId()
{
    // JUCE's VST3 wrapper builds the component's id from two fixed words and the
    // manufacturer and plug-in codes ("Vemo" 56656D6F, "Mvk2" 4D766B32).
    return "ABCDEF019182FAEB56656D6F4D766B32";
}

juce::MemoryBlock makeVst3Preset (const juce::MemoryBlock& state, const juce::String& name)
{
    // Steinberg's preset file: a header ("VST3", version 1, the class id as 32
    // characters, where the chunk list starts), the chunks, then the list naming
    // each chunk's id, offset and size. Little-endian throughout.
    juce::String meta;
    meta << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n"
         << "\t<Attr id=\"MediaType\" value=\"VstPreset\" type=\"string\" flags=\"writeProtected\"/>\n"
         << "\t<Attr id=\"PlugInName\" value=\"VemoMavik2\" type=\"string\" flags=\"writeProtected\"/>\n"
         << "\t<Attr id=\"PlugInCategory\" value=\"Instrument|Drum\" type=\"string\" flags=\"writeProtected\"/>\n"
         << "\t<Attr id=\"Name\" value=\""
         << name.replace ("&", "&amp;").replace ("\"", "&quot;").replace ("<", "&lt;").replace (">", "&gt;")
         << "\" type=\"string\" flags=\"\"/>\n</MetaInfo>\n";
    const auto metaBytes = meta.toUTF8();
    const auto metaSize = (juce::int64) meta.getNumBytesAsUTF8();

    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
    const auto stateSize = (juce::int64) state.getSize();
    const juce::int64 listOffset = headerSize + stateSize + metaSize;

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (vst3ComponentClassId().toRawUTF8(), 32);
    out.writeInt64 (listOffset);
    out.write (state.getData(), state.getSize());
    out.write (metaBytes.getAddress(), (size_t) metaSize);
    out.write ("List", 4);
    out.writeInt (2);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 (stateSize);
    out.write ("Info", 4);
    out.writeInt64 (headerSize + stateSize);
    out.writeInt64 (metaSize);
    return out.getMemoryBlock();
}

} // namespace mavik::render
