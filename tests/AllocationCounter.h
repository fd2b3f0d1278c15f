#pragma once

#include <cstddef>

namespace mavik::test
{

/** Counts heap allocations made on the calling thread while alive.
    The test binary replaces the global operator new to make this possible. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    [[nodiscard]] std::size_t count() const;

private:
    std::size_t start;
};

} // namespace mavik::test
