#pragma once

#include <cstdint>

namespace mavik
{

/** A voice's own uniform random source: allocation-free and lock-free, one per
    voice so voices never share state across threads. */
class VoiceRandom
{
public:
    explicit VoiceRandom (uint32_t seed = 0x9e3779b9u) noexcept : state (seed ? seed : 1u) {}

    /** A uniform integer 0..32767. */
    int next15() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return (int) (state >> 17);
    }
    /** Uniform in [0, 1). */
    float unit() noexcept { return (float) next15() / 32768.0f; }
    /** Uniform in [lo, hi). */
    float range (float lo, float hi) noexcept { return lo + (hi - lo) * unit(); }

    static uint32_t nextSeed() noexcept;

private:
    uint32_t state;
};

} // namespace mavik
