#pragma once

#include <cstdint>

namespace mavik
{

/** A voice's own uniform random source: allocation-free and lock-free. Each hit
    seeds it from the hit itself (its slot and its count), never from the clock or
    from a source shared with other voices, so a render is the same whatever the
    block size, the machine or the order voices are drawn in. */
class VoiceRandom
{
public:
    explicit VoiceRandom (uint32_t seed = 0x9e3779b9u) noexcept : state (seed ? seed : 1u) {}

    /** A uniform integer 0..32767. */
    int next15() noexcept
    {
        state = state * multiplier + increment;
        return (int) (state >> 17);
    }
    /** Uniform in [0, 1). */
    float unit() noexcept { return (float) next15() / 32768.0f; }
    /** Uniform in [lo, hi). */
    float range (float lo, float hi) noexcept { return lo + (hi - lo) * unit(); }
    /** `count` values of next15() / 16383.5 - 1 in turn: white noise in [-1, 1), the
        same to the bit as drawn one by one, eight at a time where AVX2 is there. */
    void fillWhite (float* out, int count) noexcept;
    /** Uniform in [0, 1) with 30 bits. */
    double unitFine() noexcept { return ((double) next15() * 32768.0 + (double) next15()) / 1073741824.0; }

    /** A well-mixed seed from a few numbers (for example a slot and its hit count). */
    static constexpr uint32_t seedFrom (uint32_t a, uint32_t b) noexcept
    {
        uint64_t z = ((uint64_t) a << 32 | b) + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return (uint32_t) (z ^ (z >> 31));
    }

    /** The generator's step, and the step of `n` of them at once: state × multiplier
        + increment, modulo 2^32, `n` times over, is one step by these. */
    static constexpr uint32_t multiplier = 1664525u, increment = 1013904223u;
    struct Step
    {
        uint32_t multiplier, increment;
    };
    static constexpr Step stepOf (int n) noexcept
    {
        Step s { 1u, 0u };
        for (int i = 0; i < n; ++i)
            s = { s.multiplier * VoiceRandom::multiplier, s.increment * VoiceRandom::multiplier + VoiceRandom::increment };
        return s;
    }

private:
    uint32_t state;
};

} // namespace mavik
