#pragma once

#include "core/ProcessWide.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace mavik
{

constexpr float pi = 3.14159265f;
constexpr float twoPi = 6.2831855f;

/** Coefficient k of a one-pole smoothing y += (target - y) * k with corner f Hz
    at the current process-wide rate, in single precision. */
[[nodiscard]] inline float onePoleCoefficient (float frequency) noexcept
{
    return 1.0f - std::exp (-twoPi * frequency / ProcessWide::sampleRate.load (std::memory_order_relaxed));
}

/** Hold lengths in samples. They were fixed from 44100 Hz once and are not
    recomputed at other rates: the limiters' timing is part of the sound. */
namespace HoldLengths
{
constexpr int kickOutput = 44100 / 30;
constexpr int kickDrive = 44100 / 20;
constexpr int snareTomOutput = 44100 / 40;
} // namespace HoldLengths

/** True when every sample is exactly 0. */
[[nodiscard]] inline bool isSilent (const float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (samples[i] != 0.0f)
            return false;
    return true;
}

/** Soft saturation above |threshold|; never exceeds threshold + 1 in magnitude. */
[[nodiscard]] inline float softKnee (float x, float threshold) noexcept
{
    if (x > threshold)
        return (x - threshold) / (std::abs (x - threshold) + 1.0f) + threshold;
    if (x < -threshold)
        return (x + threshold) / (std::abs (x + threshold) + 1.0f) - threshold;
    return x;
}

/** Runs a stage's `tick` over a block, and two channels' stages over theirs in one
    pass: the two feedback chains then overlap in time. A Run holds the stage's
    state in locals, where writing the samples cannot alias it. */
template <typename Run>
inline void tickBlock (Run& run, float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        samples[i] = run.tick (samples[i]);
}

template <typename Run>
inline void tickPair (Run& left, Run& right, float* l, float* r, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        l[i] = left.tick (l[i]);
        r[i] = right.tick (r[i]);
    }
}

/** Two averaged one-pole low-passes in series:
    y[n] = (x[n] + x[n-1]) * k/2 + (1 - k) * y[n-1], the second fed by the first. */
template <typename T>
struct TwoStageAveragedLowPass
{
    T previousInput = 0;
    T firstOutput = 0;
    T previousFirstOutput = 0;
    T secondOutput = 0;

    void reset() noexcept { previousInput = firstOutput = previousFirstOutput = secondOutput = 0; }

    [[nodiscard]] bool sameState (const TwoStageAveragedLowPass& o) const noexcept
    {
        return previousInput == o.previousInput && firstOutput == o.firstOutput && previousFirstOutput == o.previousFirstOutput
            && secondOutput == o.secondOutput;
    }

    T process (T x, T k) noexcept
    {
        const T halfK = k * T (0.5);
        firstOutput = (x + previousInput) * halfK + (T (1) - k) * firstOutput;
        secondOutput = (firstOutput + previousFirstOutput) * halfK + (T (1) - k) * secondOutput;
        previousInput = x;
        previousFirstOutput = firstOutput;
        return secondOutput;
    }
};

} // namespace mavik
