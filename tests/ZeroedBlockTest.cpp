#include "core/ZeroedBlock.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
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

TEST (ZeroedBlock, IsResidentOnceTheHelperIsDone)
{
    const size_t bytes = 8u << 20;
    ZeroedBlock block (bytes);
    block.waitUntilResident();
    const auto page = (size_t) sysconf (_SC_PAGESIZE);
    const size_t pages = (bytes + page - 1) / page;
    std::vector<unsigned char> resident (pages);
    // An unaligned calloc block is resident already; a mapping must be made so.
    const auto start = reinterpret_cast<uintptr_t> (block.data()) & ~(uintptr_t) (page - 1);
    ASSERT_EQ (mincore (reinterpret_cast<void*> (start), bytes, resident.data()), 0);
    size_t count = 0;
    for (auto r : resident)
        count += (r & 1u);
    EXPECT_EQ (count, pages);
}
