/*
 * Keeps a private sound list, the texts shown for it and a selection held as a float choice value.
 * Each edit of the list ends in dropInvalidAndRecomputeTexts, so texts[i] keeps describing
 * list[i]. Adding sounds does not move the selection. The last folder is shared by all models in
 * the process.
 */
#include "samples/ThumpChooserModel.h"

#include "core/ParameterSheet.h"

#include <algorithm>
#include <mutex>

namespace mavik
{
namespace
{
std::mutex folderLock;
juce::String lastFolder;
} // namespace

ThumpChooserModel::ThumpChooserModel (const SoundList& source) : list (source) { dropInvalidAndRecomputeTexts(); }

juce::String ThumpChooserModel::lastThumpFolder()
{
    // The returned copy is made before the guard is released, so a concurrent folder change cannot
    // touch it.
    const std::lock_guard<std::mutex> g (folderLock);
    return lastFolder;
}

int ThumpChooserModel::selectedIndex() const noexcept { return choiceIndex (value); }

SoundRef ThumpChooserModel::selected() const
{
    if (list.empty())
        return {};
    // A negative index counts as 0 and one past the end wraps: index 7 in a list of 5 gives record
    // 2. The empty check above also keeps the modulo from dividing by zero.
    const int index = std::max (0, selectedIndex());
    return list[(size_t) index % list.size()];
}

void ThumpChooserModel::dropInvalidAndRecomputeTexts()
{
    list.erase (std::remove_if (list.begin(), list.end(), [] (const SoundRef& t) { return ! t.isValid(); }), list.end());
    texts.clear();
    for (const auto& t : list)
    {
        auto text = (t.hasData() || t.size > 0) ? t.name : juce::File::createFileWithoutCheckingPath (t.path).getFileNameWithoutExtension();
        // "_stretched" has 10 characters, so shorter texts cannot hold it. "cymbal1_stretched" is
        // shown as "cymbal1", while the record keeps its full name for selectByName.
        if (text.length() >= 10)
            if (const int at = text.indexOf ("_stretched"); at >= 0)
                text = text.replaceSection (at, 10, {});
        texts.add (text);
    }
}

void ThumpChooserModel::addFileOrFolder (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;
    const juce::File target (path);
    if (! target.exists())
        return;

    if (target.isDirectory())
    {
        {
            // The inner scope frees the lock before the directory scan, which may be slow.
            const std::lock_guard<std::mutex> g (folderLock);
            lastFolder = target.getFullPathName();
        }
        // Only records with bytes in memory stay, so single files added earlier go as well.
        list.erase (std::remove_if (list.begin(), list.end(), [] (const SoundRef& t) { return ! t.hasData(); }), list.end());
        for (const auto& entry : juce::RangedDirectoryIterator (target, false, "*.wav;*.Wav;*.WAV", juce::File::findFiles))
            list.emplace_back (juce::String(), nullptr, 0, entry.getFile().getFullPathName());
    }
    else
    {
        list.emplace_back (target.getFileNameWithoutExtension(), nullptr, 0, target.getFullPathName());
    }
    dropInvalidAndRecomputeTexts();
}

bool ThumpChooserModel::selectByName (const juce::String& name)
{
    if (name.isEmpty())
        return false;

    bool any = false;
    for (size_t i = 0; i < list.size(); ++i)
    {
        // The scan goes on after a partial match, as an exact one may follow: for "kick_2",
        // "kick_20" is selected first, then replaced by "kick_2". Without an exact match the last
        // partial one stays.
        if (list[i].name.contains (name))
        {
            select (i);
            any = true;
            if (list[i].name == name)
                return true;
        }
    }
    if (any)
        return true;

    const bool hasPrefix = name.containsChar ('_');
    // Only the part up to the first underscore goes: "my_kick_3" is searched as "kick_3".
    const auto stripped = name.fromFirstOccurrenceOf ("_", false, false);
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].name.contains (hasPrefix ? stripped : name))
        {
            select (i);
            any = true;
            if (! hasPrefix)
                break;
        }
    }
    return any;
}

void ThumpChooserModel::selectByPath (const juce::String& path)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].path.contains (path))
        {
            select (i);
            return;
        }
    }
}

void ThumpChooserModel::refuseSelected (const SoundRef& playing)
{
    // Unlike selected(), this does not wrap: an index outside the list removes nothing.
    if (const int index = selectedIndex(); index >= 0 && (size_t) index < list.size())
        list.erase (list.begin() + index);
    const auto isPlaying = [&playing] (const SoundRef& r) {
        // Files by their path (two folders may hold the same name), built-in sounds by name.
        return playing.path.isNotEmpty() ? r.path == playing.path : (r.path.isEmpty() && r.name == playing.name);
    };
    auto found = std::find_if (list.begin(), list.end(), isPlaying);
    if (found == list.end() && playing.isValid())
        found = list.insert (list.end(), playing);
    dropInvalidAndRecomputeTexts();
    // Searched again because the cleanup may erase records, which shifts positions and invalidates
    // the earlier iterator.
    found = std::find_if (list.begin(), list.end(), isPlaying);
    if (found != list.end() && playing.isValid())
        select ((size_t) (found - list.begin()));
    else
        select (list.size()); // past the last item: none
}

void ThumpChooserModel::reset()
{
    dropInvalidAndRecomputeTexts();
    value = 0.0f;
}

} // namespace mavik
