#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace mavik
{

/** A named sound: an embedded WAV image, bytes held in memory, or a file on disk. */
class SoundRef
{
public:
    SoundRef() = default;
    /** An empty name with a path takes the file name (without extension) as name. */
    SoundRef (const juce::String& name, const unsigned char* data, int size, const juce::String& path);
    /** A record that keeps its own copy of the bytes (a sample restored from a state). */
    static SoundRef withOwnedData (const juce::String& name, juce::MemoryBlock bytes, const juce::String& path);
    /** The embedded resource `resourceName`, named `displayName` or the resource name cut before "_wav". */
    static SoundRef fromResource (const juce::String& resourceName, const juce::String& displayName = {});

    SoundRef (const SoundRef& other);
    SoundRef& operator= (const SoundRef& other);
    SoundRef (SoundRef&&) noexcept = default;
    SoundRef& operator= (SoundRef&&) noexcept = default;

    /** A non-empty name with data, or a non-empty path. */
    [[nodiscard]] bool isValid() const noexcept;
    /** Equal names, or the same data, or the same non-empty path. */
    [[nodiscard]] bool isSameSound (const SoundRef& other) const noexcept;
    /** "name N - path P" (+ " size S data 0x…"), or "bad SoundRef". */
    [[nodiscard]] juce::String toString() const;

    [[nodiscard]] bool hasData() const noexcept { return data != nullptr && size > 0; }

    juce::String name;
    const unsigned char* data = nullptr;
    int size = 0;
    juce::String path;
    bool ownsData = false;
    bool copied = false;

private:
    // Keeps owned bytes alive for every copy; copies never count as owners.
    std::shared_ptr<const juce::MemoryBlock> ownedBytes;
};

} // namespace mavik
