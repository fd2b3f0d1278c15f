#pragma once

#include <atomic>

namespace mavik
{

/** The longest stretch the engine renders at once. Every bus, slot buffer and
    voice scratch block holds this many samples, allocated when built. */
constexpr int engineBlockSize = 8096;

/** The sample rate one instance runs at (44100 until a host announces one), with
    its ratio to 44100. Read without locks from any thread. */
struct InstanceClock
{
    std::atomic<float> sampleRate { 44100.0f };
    std::atomic<double> sampleRateD { 44100.0 };
    std::atomic<float> rateRatio { 1.0f };

    void store (double rate) noexcept
    {
        sampleRateD = rate;
        sampleRate = (float) rate;
        rateRatio = (float) rate / 44100.0f;
    }
};

/** Makes an instance's clock the one the calling thread's code reads, until it
    goes out of scope: every way into an instance (the host's calls, the hub's
    deliveries, its timers and worker threads) sets it, so that two instances
    running at different rates in one process never read each other's. */
class ScopedInstanceClock
{
public:
    explicit ScopedInstanceClock (InstanceClock* clock) noexcept : previous (slot())
    {
        if (clock != nullptr)
            slot() = clock;
    }
    explicit ScopedInstanceClock (InstanceClock& clock) noexcept : ScopedInstanceClock (&clock) {}
    ~ScopedInstanceClock() { slot() = previous; }
    ScopedInstanceClock (const ScopedInstanceClock&) = delete;
    ScopedInstanceClock& operator= (const ScopedInstanceClock&) = delete;

    /** The calling thread's instance clock, or none. */
    [[nodiscard]] static InstanceClock* current() noexcept { return slot(); }

private:
    static InstanceClock*& slot() noexcept
    {
        thread_local InstanceClock* clock = nullptr;
        return clock;
    }
    InstanceClock* previous;
};

/** The sample rate the calling code runs at: its instance's (see ScopedInstanceClock),
    or, outside any instance, the rate last stored by any (the process-wide value
    tools and tests set). The host tempo stays one for the process. */
struct ProcessWide
{
    /** Reads or writes one of the clock's values, wherever the calling thread's clock is. */
    template <typename T, std::atomic<T> InstanceClock::*member>
    struct Value
    {
        T load (std::memory_order order = std::memory_order_seq_cst) const noexcept { return (clock().*member).load (order); }
        operator T() const noexcept { return load(); }
    };

    static inline Value<float, &InstanceClock::sampleRate> sampleRate;
    static inline Value<double, &InstanceClock::sampleRateD> sampleRateD;
    static inline Value<float, &InstanceClock::rateRatio> rateRatio;
    static inline std::atomic<double> hostBpm { 120.0 };

    /** Stores the rate in the calling thread's instance clock, and as the value
        read outside any instance. */
    static void storeSampleRate (double rate) noexcept
    {
        if (auto* c = ScopedInstanceClock::current())
            c->store (rate);
        outside().store (rate);
    }

    /** The clock read outside any instance. */
    static InstanceClock& outside() noexcept
    {
        static InstanceClock c;
        return c;
    }

private:
    static InstanceClock& clock() noexcept
    {
        auto* c = ScopedInstanceClock::current();
        return c != nullptr ? *c : outside();
    }
};

} // namespace mavik
