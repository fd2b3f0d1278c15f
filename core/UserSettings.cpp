/*
 * Loads settings from an XML file into a map of strings, answers reads from that map and writes
 * the whole file back when a value changes. Holders get their instance from shared(), and one
 * re-entrant lock guards the map, the flags and the folder override. The dirty flag marks values
 * not yet on disk: a failed write leaves it set, so save(), the next change or the destructor
 * tries again.
 */
#include "core/UserSettings.h"

#include <atomic>
#include <cstdlib>

namespace mavik
{
namespace
{
constexpr const char* fileName = "Mavik.settings";

juce::File& folderOverride()
{
    static juce::File folder;
    return folder;
}

// Weak, so this entry does not keep the settings open: the last holder's release runs the
// destructor, which writes unsaved changes.
std::weak_ptr<UserSettings>& sharedInstance()
{
    static std::weak_ptr<UserSettings> instance;
    return instance;
}

std::atomic<bool> problemReported { false };

bool isInteger (const juce::String& text)
{
    const auto t = text.trim();
    const auto digits = t.startsWithChar ('-') ? t.substring (1) : t;
    // Nine digits at most keep the value inside a 32-bit int: 999999999 passes, while 9999999999,
    // which would overflow, does not. A lone minus sign leaves no digits and fails.
    return digits.isNotEmpty() && digits.length() <= 9 && digits.containsOnly ("0123456789");
}
} // namespace

juce::CriticalSection& UserSettings::settingsLock()
{
    static juce::CriticalSection lock;
    return lock;
}

std::shared_ptr<UserSettings> UserSettings::shared()
{
    // Held across lookup and construction, so two threads cannot each create an instance. The
    // constructor takes the same lock again, which juce::CriticalSection allows on one thread.
    const juce::ScopedLock sl (settingsLock());
    if (auto existing = sharedInstance().lock())
        return existing;
    std::shared_ptr<UserSettings> created (new UserSettings());
    sharedInstance() = created;
    return created;
}

void UserSettings::setFolder (const juce::File& folder)
{
    const juce::ScopedLock sl (settingsLock());
    // An instance already open keeps its path, since target is fixed at construction.
    folderOverride() = folder;
}

juce::File UserSettings::currentFile()
{
    const juce::ScopedLock sl (settingsLock());
    if (folderOverride() != juce::File())
        return folderOverride().getChildFile (fileName);
    // The environment's choice first, as every desktop program reads it (an absolute path only).
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    if (const char* configHome = std::getenv ("XDG_CONFIG_HOME"); configHome != nullptr && juce::File::isAbsolutePath (configHome))
        folder = juce::File (configHome);
    return folder.getChildFile ("Mavik").getChildFile (fileName);
}

juce::File UserSettings::oldFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Mavik").getChildFile (fileName);
}

UserSettings::UserSettings() : target (currentFile())
{
    const juce::ScopedLock sl (settingsLock());
    // With exists(), a folder standing at this path also reaches readFrom, which reports it, and
    // writing is then blocked.
    if (target.exists())
        targetUnreadable = ! readFrom (target);
    else if (folderOverride() == juce::File() && oldFile().existsAsFile())
        readFrom (oldFile()); // moved: the next write goes to the new place
}

UserSettings::~UserSettings()
{
    const juce::ScopedLock sl (settingsLock());
    if (dirty)
        writeLocked();
}

bool UserSettings::readFrom (const juce::File& source)
{
    const auto name = source.getFullPathName();
    if (! source.existsAsFile())
    {
        trouble = "the settings file " + name + " is not a file; settings are not saved";
        return false;
    }
    // Checked before reading: a huge file would take minutes to parse.
    if (source.getSize() > maximumFileBytes)
    {
        trouble =
            "the settings file " + name + " is larger than a megabyte and was not read; it is kept as it is and settings are not saved";
        return false;
    }
    juce::FileInputStream in (source);
    if (! in.openedOk())
    {
        trouble = "the settings file " + name + " cannot be read (" + in.getStatus().getErrorMessage()
            + "); it is kept as it is and settings are not saved";
        return false;
    }
    const auto xml = juce::parseXML (in.readEntireStreamAsString());
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
    {
        trouble = "the settings file " + name + " is damaged; it is kept as it is and settings are not saved";
        return false;
    }
    // Filled apart from values, so the failed returns above leave the old ones in place. Where a
    // name occurs twice, the last entry wins.
    std::map<juce::String, juce::String> read;
    for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
        if (const auto key = e->getStringAttribute ("name"); key.isNotEmpty())
            read[key] = e->getStringAttribute ("val");
    values = std::move (read);
    return true;
}

bool UserSettings::writeLocked()
{
    // The change stays in memory with dirty still set.
    if (targetUnreadable)
        return false;
    juce::XmlElement doc ("PROPERTIES");
    for (const auto& [key, value] : values)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", value);
    }
    const auto text = doc.toString();

    // One attempt, no waiting: the lock for a moment if it is free, a sibling file
    // renamed over the old one.
    const bool locked = processLock.enter (50);
    // Placed beside the target, so the final move is a rename within one folder.
    const auto temporary = target.getSiblingFile (juce::String (fileName) + ".new").getNonexistentSibling (false);
    bool written = target.getParentDirectory().createDirectory().wasOk();
    if (written)
    {
        juce::FileOutputStream out (temporary);
        written = out.openedOk() && out.setPosition (0) && out.truncate().wasOk() && out.writeText (text, false, false, "\n");
        // Buffered bytes may fail only when they reach the disk, so the status is read after the
        // flush. The scope's end closes the stream before the move.
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    written = written && temporary.moveFileTo (target);
    if (locked)
        processLock.exit();
    if (! written)
    {
        temporary.deleteFile();
        if (trouble.isEmpty())
            trouble = "the settings file " + target.getFullPathName() + " cannot be written; settings last until the program ends";
        return false;
    }
    dirty = false;
    return true;
}

int UserSettings::getInt (const char* key, int fallback) const
{
    const juce::ScopedLock sl (settingsLock());
    const auto found = values.find (key);
    if (found == values.end())
        return fallback;
    return isInteger (found->second) ? found->second.getIntValue() : fallback;
}

bool UserSettings::contains (const char* key) const
{
    const juce::ScopedLock sl (settingsLock());
    const auto found = values.find (key);
    return found != values.end() && isInteger (found->second);
}

void UserSettings::setInt (const char* key, int value)
{
    const juce::ScopedLock sl (settingsLock());
    auto& stored = values[key];
    const auto text = juce::String (value);
    // A key just added has no text yet, so even 0 counts as a change. Setting 100 over a stored
    // "100" touches no file.
    if (stored == text)
        return;
    stored = text;
    dirty = true;
    writeLocked();
}

void UserSettings::reload()
{
    const juce::ScopedLock sl (settingsLock());
    // Unsaved changes stay; a file that cannot be read now leaves the values as they are.
    if (dirty || targetUnreadable || ! target.existsAsFile())
        return;
    // A failure here also blocks later writes and reloads by this instance, so the damaged file
    // stays as found.
    targetUnreadable = ! readFrom (target);
}

void UserSettings::save()
{
    const juce::ScopedLock sl (settingsLock());
    if (dirty)
        writeLocked();
}

juce::String UserSettings::problem() const
{
    const juce::ScopedLock sl (settingsLock());
    return trouble;
}

juce::String UserSettings::takeProblemToReport()
{
    const juce::ScopedLock sl (settingsLock());
    // The order matters: with no trouble the exchange is skipped, so asking early does not use up
    // the single report.
    if (trouble.isEmpty() || problemReported.exchange (true))
        return {};
    return trouble;
}

} // namespace mavik
