#include "core/ZeroedBlock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <sys/mman.h>
#include <unistd.h>

namespace mavik
{
namespace
{
/** Whether this kernel can make anonymous pages resident without writing them. */
bool kernelPopulatesPages()
{
#ifdef MADV_POPULATE_WRITE
    static const bool supported = [] {
        const auto page = (size_t) sysconf (_SC_PAGESIZE);
        void* probe = mmap (nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (probe == MAP_FAILED)
            return false;
        const bool ok = madvise (probe, page, MADV_POPULATE_WRITE) == 0;
        munmap (probe, page);
        return ok;
    }();
    return supported;
#else
    return false;
#endif
}
} // namespace

ZeroedBlock::ZeroedBlock (size_t size, Residency residency) : bytes (size)
{
    if (bytes == 0)
        return;
    if (kernelPopulatesPages())
    {
        memory = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED)
        {
            mapped = true;
            if (residency == Residency::now)
                makeResident();
            return;
        }
    }
    memory = std::malloc (bytes);
    if (memory == nullptr)
        throw std::bad_alloc();
    // Written here, off the audio thread, so that its first writes find the pages resident.
    std::memset (memory, 0, bytes);
}

ZeroedBlock::~ZeroedBlock()
{
    waitUntilResident();
    if (mapped)
        munmap (memory, bytes);
    else
        std::free (memory);
}

void ZeroedBlock::makeResident()
{
    if (! mapped || populationStarted.exchange (true))
        return; // written at construction, or on its way
#ifdef MADV_POPULATE_WRITE
    try
    {
        populating = std::thread ([m = memory, n = bytes] { madvise (m, n, MADV_POPULATE_WRITE); });
    }
    catch (const std::system_error&)
    {
        madvise (memory, bytes, MADV_POPULATE_WRITE); // no thread to spare: here, then
    }
#endif
}

void ZeroedBlock::waitUntilResident()
{
    if (populating.joinable())
        populating.join();
}

} // namespace mavik
