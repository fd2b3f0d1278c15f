#pragma once

#include <atomic>

namespace mavik
{

/** The longest stretch the engine renders at once. Every bus, slot buffer and
    voice scratch block holds this many samples, allocated when built. */
constexpr int engineBlockSize = 8096;

/** Values every instance loaded in the process shares: the current sample rate
    (44100 until a host announces one), its ratio to 44100 and the host tempo.
    Read without locks from any thread. */
struct ProcessWide
{
    static inline std::atomic<float> sampleRate { 44100.0f };
    static inline std::atomic<double> sampleRateD { 44100.0 };
    static inline std::atomic<float> rateRatio { 1.0f };
    static inline std::atomic<double> hostBpm { 120.0 };

    /** Stores the rate in all three rate values. */
    static void storeSampleRate (double rate) noexcept
    {
        sampleRateD = rate;
        sampleRate = (float) rate;
        rateRatio = (float) rate / 44100.0f;
    }
};

} // namespace mavik
