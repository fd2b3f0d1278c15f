#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace mavik
{

/** Zero-filled memory for long lines (megabytes), for objects built while a host
    waits: mapped without being written, so building one costs no megabytes of
    zeros. The pages are then made resident by a helper thread (the kernel fills
    them and the contents never change, so it cannot disturb a thread already
    using the block), and the audio thread's first writes do not fault. Where the
    kernel cannot do that, the block is written at construction instead.

    A block made `onRequest` stays unmapped memory (it reads as zeros and costs
    nothing) until `makeResident` is called: a line that may never be used need not
    hold megabytes in every instance. */
class ZeroedBlock
{
public:
    enum class Residency
    {
        now,
        onRequest
    };

    explicit ZeroedBlock (size_t bytes, Residency residency = Residency::now);
    ~ZeroedBlock();
    ZeroedBlock (const ZeroedBlock&) = delete;
    ZeroedBlock& operator= (const ZeroedBlock&) = delete;

    [[nodiscard]] void* data() const noexcept { return memory; }
    [[nodiscard]] size_t size() const noexcept { return bytes; }
    /** Starts making the pages resident, once; later calls do nothing, from any
        thread but the audio thread (it may start a thread). */
    void makeResident();
    /** Waits until the pages are resident, if that was asked for (for measurements
        and tests). */
    void waitUntilResident();

private:
    void* memory = nullptr;
    size_t bytes = 0;
    bool mapped = false;
    // A host may prepare on its own thread while the message thread's tick asks too.
    std::atomic<bool> populationStarted { false };
    std::thread populating;
};

/** A ZeroedBlock seen as `count` values of T (a type for which all-zero bytes are 0). */
template <typename T>
class ZeroedArray
{
public:
    explicit ZeroedArray (size_t count, ZeroedBlock::Residency residency = ZeroedBlock::Residency::now)
        : block (count * sizeof (T), residency), count (count)
    {
    }
    [[nodiscard]] T* data() const noexcept { return static_cast<T*> (block.data()); }
    [[nodiscard]] size_t size() const noexcept { return count; }
    T& operator[] (size_t i) noexcept { return data()[i]; }
    const T& operator[] (size_t i) const noexcept { return data()[i]; }
    void makeResident() { block.makeResident(); }
    void waitUntilResident() { block.waitUntilResident(); }

private:
    ZeroedBlock block;
    size_t count;
};

} // namespace mavik
