#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace mavik::render
{

/** Where a tool writes a file the user named. Everything is first written to a
    temporary file, so a failed render leaves what was there untouched. Then:
    - a regular file, or a new name, is replaced by renaming the temporary file over it;
    - a symlink is followed, and its final target is replaced the same way (the link stays);
    - a FIFO, a device or "-" (standard output) is written in place, byte by byte,
      because renaming over them would replace the node with a plain file. */
class OutputTarget
{
public:
    /** Checks the name can be written before any work is done; nothing on failure, with `error` saying why. */
    [[nodiscard]] static std::unique_ptr<OutputTarget> open (const juce::String& name, const juce::File& workingFolder,
                                                             juce::String& error);

    ~OutputTarget();

    /** Where the bytes go until `commit`. */
    [[nodiscard]] const juce::File& temporaryFile() const { return temp; }

    /** Moves or copies the temporary file's bytes to the target. */
    [[nodiscard]] bool commit (juce::String& error);

    [[nodiscard]] bool isStandardOutput() const { return toStandardOutput; }
    /** The name to report: the final path, or "standard output". */
    [[nodiscard]] juce::String description() const;

private:
    OutputTarget() = default;

    juce::File target;
    juce::File temp;
    bool inPlace = false;
    bool toStandardOutput = false;
};

} // namespace mavik::render
