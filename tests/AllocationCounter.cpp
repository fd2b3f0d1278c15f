/*
 * Replaces the global operator new and delete with versions built on malloc, aligned_alloc and
 * free, which add to a per-thread tally while a counting scope is open on that thread. A scope
 * notes the tally when it is constructed, and count() returns how far the tally has moved since,
 * so scopes can nest and other threads' allocations stay out of the result.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// A depth and not a flag, so that closing an inner scope leaves the outer one counting.
thread_local int countingDepth = 0;
thread_local std::size_t allocations = 0;

void* allocate (std::size_t size)
{
    if (countingDepth > 0)
        ++allocations;
    // malloc (0) may return null, which would pass for a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::size_t alignment)
{
    if (countingDepth > 0)
        ++allocations;
    // aligned_alloc wants a multiple of the alignment: 20 bytes at alignment 16 become 32.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    if (void* p = std::aligned_alloc (alignment, rounded == 0 ? alignment : rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, (std::size_t) a); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (countingDepth > 0)
        ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    if (countingDepth > 0)
        ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace mavik::test
{
ScopedAllocationCounter::ScopedAllocationCounter() : start (allocations) { ++countingDepth; }
ScopedAllocationCounter::~ScopedAllocationCounter() { --countingDepth; }
std::size_t ScopedAllocationCounter::count() const { return allocations - start; }
} // namespace mavik::test
