/*
 * Builds five lists of embedded sounds, each on first request, and hands out shared pointers to
 * them. Each list function keeps its own static slot and passes it, with a build function, to one
 * helper that fills an empty slot under a single lock. A filled slot is never reset, so later
 * calls return the same immutable list.
 */
#include "samples/SoundLibrary.h"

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

// The lock is held while `build` runs and is not recursive, so a build function must not ask for
// another of these lists.
SharedSoundList buildOnce (SharedSoundList& slot, const std::function<SoundList()>& build)
{
    const std::lock_guard<std::mutex> g (listLock());
    if (slot == nullptr)
        slot = std::make_shared<const SoundList> (build());
    return slot;
}

/** Resources whose name contains `tag`, named without the "_wav" and the first "…_". */
SoundList groupList (const char* tag)
{
    SoundList list;
    for (int i = 0; i < numEmbeddedResources; ++i)
    {
        const juce::String resourceName (embeddedResourceTable[i].name);
        if (! resourceName.contains (tag))
            continue;
        // "x_hat1_wav" becomes "x_hat1", then "hat1". Without a "_" the result is empty, and
        // `fromResource` falls back to the name before "_wav".
        const auto shortName = resourceName.upToFirstOccurrenceOf ("_wav", false, false).fromFirstOccurrenceOf ("_", false, false);
        list.push_back (SoundRef::fromResource (resourceName, shortName));
    }
    return list;
}
} // namespace

SharedSoundList kickThumps()
{
    static SharedSoundList list;
    return buildOnce (list, [] {
        SoundList l;
        auto addRange = [&l] (const char* prefix, int count) {
            for (int i = 1; i <= count; ++i)
                l.push_back (SoundRef::fromResource (juce::String (prefix) + juce::String (i) + "_wav"));
        };
        // Order fixes the indices: "hihat_1" is 0, "kick_1" is 5, "misc_1" is 27.
        addRange ("hihat_", 5);
        addRange ("kick_", 22);
        addRange ("misc_", 7);
        addRange ("snare_", 11);
        return l;
    });
}

SharedSoundList hihatThumps()
{
    static SharedSoundList list;
    return buildOnce (list, [] { return groupList ("hihatthump"); });
}

SharedSoundList snareThumps()
{
    static SharedSoundList list;
    return buildOnce (list, [] { return groupList ("snarethump"); });
}

SharedSoundList cymbalThumps()
{
    static SharedSoundList list;
    return buildOnce (list, [] { return groupList ("cymbalthump"); });
}

SharedSoundList allSounds()
{
    static SharedSoundList list;
    return buildOnce (list, [] {
        SoundList l;
        for (int i = 0; i < numEmbeddedResources; ++i)
            l.push_back (SoundRef::fromResource (embeddedResourceTable[i].name));
        return l;
    });
}

SoundRef playerThumpByName (const juce::String& name)
{
    // The static slot keeps the list alive after the returned temporary pointer is gone.
    for (const auto& t : *allSounds())
        if (t.name == name)
            return t;
    return {};
}

} // namespace mavik
