#include "core/UserSettings.h"

namespace mavik
{
namespace
{
juce::File& folderOverride()
{
    static juce::File folder;
    return folder;
}

std::weak_ptr<UserSettings>& sharedInstance()
{
    static std::weak_ptr<UserSettings> instance;
    return instance;
}

juce::PropertiesFile::Options fileOptions (juce::InterProcessLock& lock)
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Mavik";
    o.filenameSuffix = ".settings";
    o.folderName = "Mavik";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = &lock;
    return o;
}

bool isInteger (const juce::String& text)
{
    const auto t = text.trim();
    const auto digits = t.startsWithChar ('-') ? t.substring (1) : t;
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
    folderOverride() = folder;
}

juce::File UserSettings::currentFile()
{
    const juce::ScopedLock sl (settingsLock());
    juce::InterProcessLock unused ("propertyFileLock");
    const auto options = fileOptions (unused);
    if (folderOverride() != juce::File())
        return folderOverride().getChildFile (options.applicationName + options.filenameSuffix);
    return options.getDefaultFile();
}

UserSettings::UserSettings()
{
    const auto target = currentFile();
    file = std::make_unique<juce::PropertiesFile> (target, fileOptions (processLock));
}

UserSettings::~UserSettings()
{
    const juce::ScopedLock sl (settingsLock());
    file.reset();
}

int UserSettings::getInt (const char* key, int fallback) const
{
    const juce::ScopedLock sl (settingsLock());
    if (! file->containsKey (key))
        return fallback;
    const auto text = file->getValue (key);
    return isInteger (text) ? text.getIntValue() : fallback;
}

bool UserSettings::contains (const char* key) const
{
    const juce::ScopedLock sl (settingsLock());
    return file->containsKey (key) && isInteger (file->getValue (key));
}

void UserSettings::setInt (const char* key, int value)
{
    const juce::ScopedLock sl (settingsLock());
    file->setValue (key, value);
    file->saveIfNeeded();
}

void UserSettings::reload()
{
    const juce::ScopedLock sl (settingsLock());
    file->reload();
}

void UserSettings::save()
{
    const juce::ScopedLock sl (settingsLock());
    file->save();
}

} // namespace mavik
