#include "OutputTarget.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mavik::render
{
namespace
{
/** Follows a chain of symlinks to the path they end at (which may not exist yet). */
bool followLinks (juce::File& file, juce::String& error)
{
    for (int depth = 0; depth < 40; ++depth)
    {
        struct stat info
        {
        };
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return true;
        file = file.getLinkedTarget();
    }
    error = "too many levels of symbolic links";
    return false;
}

bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= (size_t) written;
    }
    return true;
}

bool copyInto (const juce::File& from, int fd)
{
    juce::FileInputStream in (from);
    if (! in.openedOk())
        return false;
    juce::HeapBlock<char> chunk (1 << 16);
    for (;;)
    {
        const int n = in.read (chunk.get(), 1 << 16);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (! writeAll (fd, chunk.get(), (size_t) n))
            return false;
    }
}
} // namespace

std::unique_ptr<OutputTarget> OutputTarget::open (const juce::String& name, const juce::File& workingFolder, juce::String& error)
{
    std::unique_ptr<OutputTarget> out (new OutputTarget());
    auto tempIn = [&out, &error] (const juce::File& folder) {
        // Named and created in one step (O_EXCL): renders writing into one folder
        // at once must never share a temporary file, or one renames the other's.
        static std::atomic<int> counter { 0 };
        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            const auto candidate =
                folder.getChildFile (".mavik-render-" + juce::String ((int) ::getpid()) + "-" + juce::String (++counter) + ".tmp");
            const int fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0)
            {
                ::close (fd);
                out->temp = candidate;
                return true;
            }
            if (errno != EEXIST)
                break;
        }
        error = "cannot create a file in '" + folder.getFullPathName() + "'";
        return false;
    };

    if (name == "-")
    {
        out->toStandardOutput = out->inPlace = true;
        return tempIn (juce::File::getSpecialLocation (juce::File::tempDirectory)) ? std::move (out) : nullptr;
    }
    if (name.isEmpty())
    {
        error = "no file name given";
        return nullptr;
    }

    out->target = workingFolder.getChildFile (name);
    if (! followLinks (out->target, error))
        return nullptr;

    struct stat info
    {
    };
    if (::stat (out->target.getFullPathName().toRawUTF8(), &info) == 0)
    {
        if (S_ISDIR (info.st_mode))
        {
            error = "it is a folder";
            return nullptr;
        }
        if (! S_ISREG (info.st_mode))
        {
            // FIFOs and devices: written in place, never replaced.
            if (::access (out->target.getFullPathName().toRawUTF8(), W_OK) != 0)
            {
                error = juce::String ("it cannot be written: ") + juce::String (std::strerror (errno));
                return nullptr;
            }
            out->inPlace = true;
            return tempIn (juce::File::getSpecialLocation (juce::File::tempDirectory)) ? std::move (out) : nullptr;
        }
        if (::access (out->target.getFullPathName().toRawUTF8(), W_OK) != 0)
        {
            error = juce::String ("it cannot be written: ") + juce::String (std::strerror (errno));
            return nullptr;
        }
    }
    else if (! out->target.getParentDirectory().isDirectory())
    {
        error = "its folder does not exist";
        return nullptr;
    }
    // Next to the target, so the final rename stays on one file system.
    return tempIn (out->target.getParentDirectory()) ? std::move (out) : nullptr;
}

OutputTarget::~OutputTarget()
{
    if (temp != juce::File())
        temp.deleteFile();
}

bool OutputTarget::commit (juce::String& error)
{
    if (! inPlace)
    {
        // rename() replaces in one step: a reader sees the old file or the new one.
        if (::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        {
            temp = juce::File();
            return true;
        }
        error = "cannot replace '" + target.getFullPathName() + "': " + juce::String (std::strerror (errno));
        return false;
    }

    int fd = STDOUT_FILENO;
    if (! toStandardOutput)
    {
        fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
        {
            error = "cannot open '" + target.getFullPathName() + "': " + juce::String (std::strerror (errno));
            return false;
        }
    }
    const bool ok = copyInto (temp, fd);
    if (! toStandardOutput)
        ::close (fd);
    if (! ok)
        error = "writing " + description() + " failed";
    return ok;
}

juce::String OutputTarget::description() const { return toStandardOutput ? juce::String ("standard output") : target.getFullPathName(); }

} // namespace mavik::render
