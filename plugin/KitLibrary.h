#pragma once

#include <juce_core/juce_core.h>

namespace mavik
{

class VemoMavikAudioProcessor;

/** A designed kit shipped inside the plug-in: a saved state with a name (one word,
    lower case with hyphens, as the renderer's --kit takes it) and one line saying
    what it sounds like. */
struct EmbeddedKit
{
    const char* name;
    const char* description;
    const char* state;
};

extern const EmbeddedKit embeddedKits[];
extern const int numEmbeddedKits;

namespace KitLibrary
{
[[nodiscard]] int size() noexcept;
/** The kit at `index`, clamped into the library. */
[[nodiscard]] const EmbeddedKit& at (int index) noexcept;
/** The index of the kit with this name, or -1. */
[[nodiscard]] int find (const juce::String& name);
/** The name as a menu shows it: "deep-night" -> "Deep Night". */
[[nodiscard]] juce::String title (int index);

/** Loads a kit as a state load does. */
bool load (VemoMavikAudioProcessor& processor, int index);

/** Kit files are saved states; a file larger than a state may be is refused unread. */
bool loadFile (VemoMavikAudioProcessor& processor, const juce::File& file);
bool saveFile (VemoMavikAudioProcessor& processor, const juce::File& file);
} // namespace KitLibrary

} // namespace mavik
