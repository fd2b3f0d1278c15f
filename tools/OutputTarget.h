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
    /** The file the bytes end up in (links followed); none for standard output. */
    [[nodiscard]] const juce::File& finalFile() const { return target; }
    /** The name to report: the final path, or "standard output". */
    [[nodiscard]] juce::String description() const;

    /** Removes every temporary file still open when the process is interrupted
        (Ctrl-C, SIGTERM, SIGHUP, SIGPIPE), then lets the signal end it as usual. */
    static void removeTemporariesOnSignals();

private:
    OutputTarget() = default;

    juce::File target;
    juce::File temp;
    bool inPlace = false;
    bool toStandardOutput = false;
    int registered = -1; // its place among the files removed on a signal
};

/** Whether two names are one file: the same device and inode where they exist
    (links and other names of it included), else the same path once the folder's
    links are resolved. */
[[nodiscard]] bool sameFile (const juce::File& a, const juce::File& b);

/** Whether standard output is open (a closed one would be taken by the next
    descriptor the process opens, and the audio would go there). */
[[nodiscard]] bool standardOutputIsOpen();

/** Whether standard output is (a name of) this file. */
[[nodiscard]] bool standardOutputIs (const juce::File& file);

} // namespace mavik::render
