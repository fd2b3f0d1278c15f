#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace mavik
{

/** Keys of the per-user settings file; every value is an integer. */
namespace SettingsKeys
{
inline constexpr const char* guiSize = "gui_size"; // percent, 1-200
inline constexpr const char* knobStyle = "knobSliderStyle"; // 4-7, a rotary drag mode
inline constexpr const char* knobVelocity = "knobVelocitySensitive"; // 0 or 1
inline constexpr const char* drawShadows = "draw_shadows"; // 0 or 1
inline constexpr const char* thinLineKnobs = "thin_line_knobs"; // 0 or 1
inline constexpr const char* colourSet = "color_set"; // 0-8, modulo 9
} // namespace SettingsKeys

/** The per-user settings shared by every instance in every host: one XML file
    ("Mavik.settings" in the user's "Mavik" application-data folder), guarded
    across processes by the lock "propertyFileLock".

    Every holder shares one file, opened by the first and closed with the last. A
    missing, unreadable or damaged file reads as the defaults; the next write
    rewrites it whole. */
class UserSettings
{
public:
    /** The shared settings, opening the file when nobody holds it yet. */
    [[nodiscard]] static std::shared_ptr<UserSettings> shared();

    /** Where the file lives from the next opening on (tests, tools). An empty
        folder restores the user's application-data folder. */
    static void setFolder (const juce::File& folder);
    [[nodiscard]] static juce::File currentFile();

    /** The stored integer, or `fallback` when the key is absent or not an integer. */
    [[nodiscard]] int getInt (const char* key, int fallback) const;
    [[nodiscard]] bool contains (const char* key) const;
    /** Stores and writes the file at once. */
    void setInt (const char* key, int value);
    /** Re-reads the file (another instance or host may have written it). */
    void reload();
    /** Writes the file now. */
    void save();

    ~UserSettings();

private:
    UserSettings();
    static juce::CriticalSection& settingsLock();

    juce::InterProcessLock processLock { "propertyFileLock" };
    std::unique_ptr<juce::PropertiesFile> file;
};

} // namespace mavik
