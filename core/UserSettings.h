#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>

namespace mavik
{

/** Keys of the per-user settings file; every value is an integer. */
namespace SettingsKeys
{
inline constexpr const char* guiSize = "gui_size"; // percent, 25-200
inline constexpr const char* knobStyle = "knobSliderStyle"; // 4-7, a rotary drag mode
inline constexpr const char* knobVelocity = "knobVelocitySensitive"; // 0 or 1
inline constexpr const char* drawShadows = "draw_shadows"; // 0 or 1
inline constexpr const char* thinLineKnobs = "thin_line_knobs"; // 0 or 1
inline constexpr const char* colourSet = "color_set"; // 0-8, modulo 9
} // namespace SettingsKeys

/** The per-user settings shared by every instance in every host: one XML file,
    "Mavik.settings" in the user's configuration folder ($XDG_CONFIG_HOME/Mavik,
    normally ~/.config/Mavik). Where only the old ~/Mavik/Mavik.settings exists, that
    one is read, and the next write goes to the new place. Writers in different
    processes take the lock "propertyFileLock" for a moment, and a write replaces
    the file whole, so a reader never sees half of one.

    Every holder shares one file, opened by the first and closed with the last. A
    missing file reads as the defaults. A file that exists but cannot be read (not
    the settings' XML, unreadable, larger than a megabyte) is never written over:
    the defaults hold and changes last until the program ends, and problem() says
    why. A write that fails costs one attempt, never a wait. */
class UserSettings
{
public:
    /** The shared settings, opening the file when nobody holds it yet. */
    [[nodiscard]] static std::shared_ptr<UserSettings> shared();

    /** Where the file lives from the next opening on (tests, tools). An empty
        folder restores the user's configuration folder. */
    static void setFolder (const juce::File& folder);
    /** Where settings are written. */
    [[nodiscard]] static juce::File currentFile();
    /** Where settings lived before they moved to the configuration folder. */
    [[nodiscard]] static juce::File oldFile();
    /** A settings file is read whole only below this size. */
    static constexpr juce::int64 maximumFileBytes = 1 << 20;

    /** The stored integer, or `fallback` when the key is absent or not an integer. */
    [[nodiscard]] int getInt (const char* key, int fallback) const;
    [[nodiscard]] bool contains (const char* key) const;
    /** Stores and writes the file at once. */
    void setInt (const char* key, int value);
    /** Re-reads the file (another instance or host may have written it); a file
        that cannot be read now leaves the values as they are. */
    void reload();
    /** Writes the file now, if anything changed. */
    void save();

    /** Why the file could not be read or written; empty when all is well. */
    [[nodiscard]] juce::String problem() const;
    /** The problem, the first time it is asked for in this process (to be said once). */
    [[nodiscard]] juce::String takeProblemToReport();

    ~UserSettings();

private:
    UserSettings();
    static juce::CriticalSection& settingsLock();
    /** Reads `source` into the values; false (values untouched) when it exists but cannot be read. */
    bool readFrom (const juce::File& source);
    bool writeLocked();

    const juce::File target;
    std::map<juce::String, juce::String> values;
    bool dirty = false;
    bool targetUnreadable = false; // never written over
    juce::String trouble;
    juce::InterProcessLock processLock { "propertyFileLock" };
};

} // namespace mavik
