#pragma once

#include <cstddef>
#include <thread>

namespace mavik
{

/** Zero-filled memory for long lines (megabytes), for objects built while a host
    waits: mapped without being written, so building one costs no megabytes of
    zeros. The pages are then made resident by a helper thread (the kernel fills
    them and the contents never change, so it cannot disturb a thread already
    using the block), and the audio thread's first writes do not fault. Where the
    kernel cannot do that, the block is written at construction instead. */
class ZeroedBlock
{
public:
    explicit ZeroedBlock (size_t bytes);
    ~ZeroedBlock();
    ZeroedBlock (const ZeroedBlock&) = delete;
    ZeroedBlock& operator= (const ZeroedBlock&) = delete;

    [[nodiscard]] void* data() const noexcept { return memory; }
    [[nodiscard]] size_t size() const noexcept { return bytes; }
    /** Waits until the pages are resident (for measurements and tests). */
    void waitUntilResident();

private:
    void* memory = nullptr;
    size_t bytes = 0;
    bool mapped = false;
    std::thread populating;
};

/** A ZeroedBlock seen as `count` values of T (a type for which all-zero bytes are 0). */
template <typename T>
class ZeroedArray
{
public:
    explicit ZeroedArray (size_t count) : block (count * sizeof (T)), count (count) {}
    [[nodiscard]] T* data() const noexcept { return static_cast<T*> (block.data()); }
    [[nodiscard]] size_t size() const noexcept { return count; }
    T& operator[] (size_t i) noexcept { return data()[i]; }
    const T& operator[] (size_t i) const noexcept { return data()[i]; }
    void waitUntilResident() { block.waitUntilResident(); }

private:
    ZeroedBlock block;
    size_t count;
};

} // namespace mavik
