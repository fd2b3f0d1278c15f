#pragma once

#include "dsp/VectorMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace mavik
{

/** True when silence would pass through protectOutput leaving `gain` as it is. */
[[nodiscard]] inline bool protectionRestsOnSilence (float gain) noexcept { return (float) ((double) gain * 0.9999 + 0.0001) == gain; }

/** Keeps the main outputs at or below full scale.

    An over is cut back to 1.0 at once; the gain then recovers toward 1 by a
    factor of 0.9999 per sample (a 10000-sample time constant). One gain per
    channel, kept across blocks. */
inline void protectOutput (float* samples, int count, float& gain) noexcept
{
    float g = gain;
    if (protectionRestsOnSilence (g))
    {
        // At rest the gain stays where it is until a sample goes over, so a block
        // without an over only needs that gain applied: no per-sample recursion.
        if (allWithin (samples, count, 1.0f))
        {
            if (g != 1.0f)
                scaleSamples (samples, g, count);
            return;
        }
    }
    for (int i = 0; i < count; ++i)
    {
        float x = samples[i];
        const float a = x < 0.0f ? -x : x;
        if (a > 1.0f && g > 1.0f / a)
            g = 1.0f / a;
        samples[i] = x * g;
        g = (float) ((double) g * 0.9999 + 0.0001);
    }
    gain = g;
}

} // namespace mavik
