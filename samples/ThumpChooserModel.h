#pragma once

#include "core/ParameterSheet.h"
#include "samples/SoundLibrary.h"

#include <juce_core/juce_core.h>

namespace mavik
{

/** What a thump chooser holds and does, apart from drawing: its own copy of a
    sound list extended by the user's files, the texts it shows and the selection,
    stored as a choice value (index / 100). */
class ThumpChooserModel
{
public:
    explicit ThumpChooserModel (const SoundList& list);

    [[nodiscard]] const SoundList& records() const noexcept { return list; }
    [[nodiscard]] const juce::StringArray& itemTexts() const noexcept { return texts; }

    [[nodiscard]] float getValue() const noexcept { return value; }
    void setValue (float v) noexcept { value = v; }
    /** The choice index of the value: (int) (value × 100 + 0.5). */
    [[nodiscard]] int selectedIndex() const noexcept;
    /** The selected record; wraps round the list; an empty record when there is none. */
    [[nodiscard]] SoundRef selected() const;

    /** Adds a WAV file, or replaces the user's files with those of a folder. */
    void addFileOrFolder (const juce::String& path);
    /** Selects by name (exact, then containing, then without its "prefix_"). */
    bool selectByName (const juce::String& name);
    /** Selects the first record whose path contains `path`. */
    void selectByPath (const juce::String& path);
    /** The selected sound could not be loaded: it leaves the list, and `playing` (the
        sound still in use) is selected, listed again if a folder replaced it. An
        invalid `playing` leaves nothing selected. */
    void refuseSelected (const SoundRef& playing);
    /** Drops invalid records and selects the first item. */
    void reset();

    /** The folder the user last added (process-wide). */
    [[nodiscard]] static juce::String lastThumpFolder();

private:
    void dropInvalidAndRecomputeTexts();
    void select (size_t index) noexcept { value = (float) choiceValue ((int) index); }

    SoundList list;
    juce::StringArray texts;
    float value = 0.0f;
};

} // namespace mavik
