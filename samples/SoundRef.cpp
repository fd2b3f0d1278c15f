/*
 * Makes, copies and compares records that point to a sound's bytes, name a file, or both. Bytes
 * come from the embedded table, which is only pointed at, or from a block the record holds by
 * shared pointer. Copies share that block, so copying a record never duplicates audio.
 */
#include "samples/SoundRef.h"

#include "samples/EmbeddedResources.h"

namespace mavik
{

SoundRef::SoundRef (const juce::String& n, const unsigned char* d, int s, const juce::String& p)
    : name (n), data (d), size (d != nullptr ? s : 0), path (p)
{
    // A record with only a path is named after its file: "/kits/snare.wav" gives "snare".
    if (name.isEmpty() && path.isNotEmpty())
        name = juce::File::createFileWithoutCheckingPath (path).getFileNameWithoutExtension();
}

SoundRef SoundRef::withOwnedData (const juce::String& n, juce::MemoryBlock bytes, const juce::String& p)
{
    auto block = std::make_shared<const juce::MemoryBlock> (std::move (bytes));
    SoundRef t (n, static_cast<const unsigned char*> (block->getData()), (int) block->getSize(), p);
    if (block->getSize() == 0)
        t.data = nullptr;
    // Moving the pointer leaves the bytes where they are, so `t.data` stays valid, but `block` is
    // null from here on.
    t.ownedBytes = std::move (block);
    t.ownsData = true;
    return t;
}

SoundRef SoundRef::fromResource (const juce::String& resourceName, const juce::String& displayName)
{
    const auto* resource = findEmbeddedResource (resourceName.toRawUTF8());
    const auto name = displayName.isNotEmpty() ? displayName : resourceName.upToFirstOccurrenceOf ("_wav", false, false);
    // An unknown resource still yields a named record, with null data and no path.
    if (resource == nullptr)
        return SoundRef (name, nullptr, 0, {});
    return SoundRef (name, resource->data, resource->size, {});
}

// Holding `ownedBytes` keeps `data` valid after the original is gone, even though `ownsData` is
// false in a copy.
SoundRef::SoundRef (const SoundRef& o)
    : name (o.name), data (o.data), size (o.size), path (o.path), ownsData (false), copied (true), ownedBytes (o.ownedBytes)
{
}

SoundRef& SoundRef::operator= (const SoundRef& o)
{
    if (this != &o)
    {
        name = o.name;
        data = o.data;
        size = o.size;
        path = o.path;
        ownedBytes = o.ownedBytes;
        ownsData = false;
        copied = true;
    }
    return *this;
}

bool SoundRef::isValid() const noexcept { return (name.isNotEmpty() && hasData()) || path.isNotEmpty(); }

// One match is enough, tried as name, data address, then path; the bytes themselves are not
// compared.
bool SoundRef::isSameSound (const SoundRef& o) const noexcept
{
    if (name == o.name)
        return true;
    if (hasData() && o.hasData() && data == o.data)
        return true;
    return path.isNotEmpty() && path == o.path;
}

juce::String SoundRef::toString() const
{
    if (! isValid())
        return "bad SoundRef";
    auto text = "name " + name + " - path " + path;
    if (hasData())
        text << " size " << size << " data " << juce::String::formatted ("%p", (const void*) data);
    return text;
}

} // namespace mavik
