/*
 * Serves the embedded kits by index or name, and moves kits between files and the processor. Both
 * loaders hand raw bytes to setStateInformation, the path a host's session takes, then ask
 * lastStateLoadSucceeded for the result, as that call returns nothing. Saving runs the other way,
 * through getStateInformation.
 */
#include "plugin/KitLibrary.h"

#include "plugin/KitDocument.h"
#include "plugin/VemoMavikAudioProcessor.h"

#include <algorithm>
#include <cstring>

namespace mavik::KitLibrary
{

int size() noexcept { return numEmbeddedKits; }

const EmbeddedKit& at (int index) noexcept { return embeddedKits[std::clamp (index, 0, numEmbeddedKits - 1)]; }

int find (const juce::String& name)
{
    for (int i = 0; i < numEmbeddedKits; ++i)
        if (name == embeddedKits[i].name)
            return i;
    return -1;
}

juce::String title (int index)
{
    // An index outside the library gets the nearest end's title, since at() clamps.
    auto words = juce::StringArray::fromTokens (at (index).name, "-", "");
    for (auto& w : words)
        w = w.substring (0, 1).toUpperCase() + w.substring (1);
    return words.joinIntoString (" ");
}

bool load (VemoMavikAudioProcessor& processor, int index)
{
    // Refused here because at() would clamp a bad index, such as find's -1, to a real kit.
    if (index < 0 || index >= numEmbeddedKits)
        return false;
    const char* state = embeddedKits[index].state;
    processor.setStateInformation (state, (int) std::strlen (state));
    return processor.lastStateLoadSucceeded();
}

bool loadFile (VemoMavikAudioProcessor& processor, const juce::File& file)
{
    // The cap also keeps the size within int for the cast below.
    if (! file.existsAsFile() || file.getSize() <= 0 || file.getSize() > maximumStateBytes)
        return false;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    return processor.lastStateLoadSucceeded();
}

bool saveFile (VemoMavikAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock bytes;
    processor.getStateInformation (bytes);
    // Written beside the target first, so a failed write never leaves half a kit.
    juce::TemporaryFile temporary (file);
    if (! temporary.getFile().replaceWithData (bytes.getData(), bytes.getSize()))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace mavik::KitLibrary
