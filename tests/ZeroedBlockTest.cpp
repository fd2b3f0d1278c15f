#include "core/ZeroedBlock.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <thread>
#include <unistd.h>

using namespace mavik;

TEST (ZeroedBlock, StartsAtZeroAndKeepsWhatIsWrittenWhileItsPagesAreMadeResident)
{
    for (size_t count : { (size_t) 1, (size_t) 1000, (size_t) 352800, (size_t) 4 << 20 })
    {
        SCOPED_TRACE (count);
        ZeroedArray<double> line (count);
        ASSERT_EQ (line.size(), count);
        // Written at once, while the helper may still be populating the pages.
        for (size_t i = 0; i < count; i += 97)
            line[i] = (double) i + 0.5;
        line.waitUntilResident();
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ (line[i], i % 97 == 0 ? (double) i + 0.5 : 0.0) << i;
    }
}

namespace
{
size_t residentPages (const void* data, size_t bytes)
{
    const auto page = (size_t) sysconf (_SC_PAGESIZE);
    std::vector<unsigned char> resident ((bytes + page - 1) / page);
    // An unaligned calloc block is resident already; a mapping must be made so.
    const auto start = reinterpret_cast<uintptr_t> (data) & ~(uintptr_t) (page - 1);
    if (mincore (reinterpret_cast<void*> (start), bytes, resident.data()) != 0)
        return 0;
    size_t count = 0;
    for (auto r : resident)
        count += (r & 1u);
    return count;
}
} // namespace

TEST (ZeroedBlock, IsResidentOnceTheHelperIsDone)
{
    const size_t bytes = 8u << 20;
    const size_t pages = (bytes + (size_t) sysconf (_SC_PAGESIZE) - 1) / (size_t) sysconf (_SC_PAGESIZE);
    ZeroedBlock block (bytes);
    block.waitUntilResident();
    EXPECT_EQ (residentPages (block.data(), bytes), pages);

    // One made resident only on request holds nothing until asked, and reads as zeros.
    ZeroedArray<double> line (bytes / sizeof (double), ZeroedBlock::Residency::onRequest);
    EXPECT_LT (residentPages (line.data(), bytes), pages / 100);
    EXPECT_EQ (line[12345], 0.0);
    // Asked from two threads at once (a host preparing while the message thread
    // ticks): one population, no second helper.
    std::thread other ([&line] { line.makeResident(); });
    line.makeResident();
    other.join();
    line.waitUntilResident();
    EXPECT_EQ (residentPages (line.data(), bytes), pages);
    EXPECT_EQ (line[line.size() - 1], 0.0);
}
