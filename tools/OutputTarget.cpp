#include "OutputTarget.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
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

/** The temporary files in use, as plain C strings a signal handler may read. A
    slot is in use while its flag is set; the path is written before the flag. */
struct TemporaryRegistry
{
    static constexpr size_t slots = 8;
    std::array<std::array<char, PATH_MAX>, slots> paths {};
    std::array<std::atomic<bool>, slots> inUse {};

    int add (const juce::String& path)
    {
        const auto* utf8 = path.toRawUTF8();
        if (std::strlen (utf8) >= PATH_MAX)
            return -1;
        for (size_t i = 0; i < slots; ++i)
        {
            bool expected = false;
            if (inUse[i].load() || ! claimed[i].compare_exchange_strong (expected, true))
                continue;
            std::strcpy (paths[i].data(), utf8);
            inUse[i].store (true);
            return (int) i;
        }
        return -1;
    }
    void remove (int slot)
    {
        if (slot < 0)
            return;
        inUse[(size_t) slot].store (false);
        claimed[(size_t) slot].store (false);
    }
    void unlinkAll() noexcept
    {
        for (size_t i = 0; i < slots; ++i)
            if (inUse[i].load())
                ::unlink (paths[i].data());
    }

private:
    std::array<std::atomic<bool>, slots> claimed {};
};

TemporaryRegistry& temporaries()
{
    static TemporaryRegistry registry;
    return registry;
}

void removeTemporariesAndDie (int signal)
{
    temporaries().unlinkAll();
    std::signal (signal, SIG_DFL);
    std::raise (signal);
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
            // Registered before it exists: a signal between the two would otherwise
            // leave the file behind. The name holds this process's id, so what the
            // registry could remove is never another render's file.
            const int registered = temporaries().add (candidate.getFullPathName());
            const int fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0)
            {
                ::close (fd);
                out->temp = candidate;
                out->registered = registered;
                return true;
            }
            const int reason = errno;
            temporaries().remove (registered);
            if (reason != EEXIST)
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
    temporaries().remove (registered);
}

void OutputTarget::removeTemporariesOnSignals()
{
    temporaries(); // made now, not inside a handler
    for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
        std::signal (signal, removeTemporariesAndDie);
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa
    {
    }, sb {};
    const bool aExists = ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0;
    const bool bExists = ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0;
    if (aExists && bExists)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (aExists != bExists)
        return false;
    // Neither exists yet: the same name in the same folder, however it was reached.
    auto resolved = [] (const juce::File& f) {
        char buffer[PATH_MAX];
        const auto parent = f.getParentDirectory().getFullPathName();
        if (::realpath (parent.toRawUTF8(), buffer) == nullptr)
            return f.getFullPathName();
        return juce::String (buffer) + "/" + f.getFileName();
    };
    return resolved (a) == resolved (b);
}

bool standardOutputIsOpen() { return ::fcntl (STDOUT_FILENO, F_GETFD) != -1; }

bool standardOutputIs (const juce::File& file)
{
    struct stat out
    {
    }, f {};
    return ::fstat (STDOUT_FILENO, &out) == 0 && S_ISREG (out.st_mode) && ::stat (file.getFullPathName().toRawUTF8(), &f) == 0
        && out.st_dev == f.st_dev && out.st_ino == f.st_ino;
}

bool OutputTarget::commit (juce::String& error)
{
    if (! inPlace)
    {
        // rename() replaces in one step: a reader sees the old file or the new one.
        if (::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        {
            temp = juce::File();
            temporaries().remove (registered);
            registered = -1;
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
