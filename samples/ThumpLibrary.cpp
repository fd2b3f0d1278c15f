/*
 * Builds lists of embedded sounds on first request and hands every caller the same immutable copy.
 * Each list function owns a static slot, filled through buildOnce under one common mutex.
 */
#include "samples/ThumpLibrary.h"

#include "samples/EmbeddedResources.h"

#include <mutex>

namespace mavik
{
namespace
{
std::mutex& listLock()
{
    static std::mutex m;
    return m;
}

// Building happens under the lock, so simultaneous first callers get one list. The mutex is not
// recursive: a build function must not ask for another of these lists. If building throws, the
// slot stays null and the next call tries again.
SharedThumpList buildOnce (SharedThumpList& slot, const std::function<ThumpList()>& build)
{
    const std::lock_guard<std::mutex> g (listLock());
    if (slot == nullptr)
        slot = std::make_shared<const ThumpList> (build());
    return slot;
}

/** Resources whose name contains `tag`, named without the "_wav" and the first "…_". */
ThumpList groupList (const char* tag)
{
    ThumpList list;
    for (int i = 0; i < numEmbeddedResources; ++i)
    {
        const juce::String resourceName (embeddedResourceTable[i].name);
        if (! resourceName.contains (tag))
            continue;
        // "cymbalthump_cymbal1_stretched_wav" would become "cymbal1_stretched": only the first
        // underscore cuts.
        const auto shortName = resourceName.upToFirstOccurrenceOf ("_wav", false, false).fromFirstOccurrenceOf ("_", false, false);
        list.push_back (ThumpData::fromResource (resourceName, shortName));
    }
    return list;
}
} // namespace

SharedThumpList kickThumps()
{
    static SharedThumpList list;
    return buildOnce (list, [] {
        ThumpList l;
        auto addRange = [&l] (const char* prefix, int count) {
            for (int i = 1; i <= count; ++i)
                l.push_back (ThumpData::fromResource (juce::String (prefix) + juce::String (i) + "_wav"));
        };
        // Order matters: ThumpPlayer's constructor loads the front record, here "hihat_1".
        // Numbering starts at 1 and includes the count.
        addRange ("hihat_", 5);
        addRange ("kick_", 22);
        addRange ("misc_", 7);
        addRange ("snare_", 11);
        return l;
    });
}

SharedThumpList hihatThumps()
{
    static SharedThumpList list;
    return buildOnce (list, [] { return groupList ("hihatthump"); });
}

SharedThumpList snareThumps()
{
    static SharedThumpList list;
    return buildOnce (list, [] { return groupList ("snarethump"); });
}

SharedThumpList cymbalThumps()
{
    static SharedThumpList list;
    return buildOnce (list, [] { return groupList ("cymbalthump"); });
}

SharedThumpList allSounds()
{
    static SharedThumpList list;
    return buildOnce (list, [] {
        ThumpList l;
        for (int i = 0; i < numEmbeddedResources; ++i)
            l.push_back (ThumpData::fromResource (embeddedResourceTable[i].name));
        return l;
    });
}

ThumpData playerThumpByName (const juce::String& name)
{
    // The static slot keeps the list alive after the temporary pointer is gone.
    for (const auto& t : *allSounds())
        if (t.name == name)
            return t;
    return {};
}

} // namespace mavik
