#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/DspCommon.h"

#include <algorithm>

namespace mavik
{

/** Output limiter: an over is cut to full scale at once, the gain holds for H
    samples, recovers slowly (r2) in the hold's second half and quickly (r1) after. */
class PeakLimiter
{
public:
    explicit PeakLimiter (int holdLength = HoldLengths::snareTomOutput, float recovery = 0.01f, float slowRecovery = 0.000625f) noexcept
        : holdLength (holdLength), halfHold (holdLength / 2), recovery (recovery), slowRecovery (slowRecovery)
    {
    }

    void setTiming (int newHoldLength, float newRecovery, float newSlowRecovery) noexcept
    {
        holdLength = newHoldLength;
        halfHold = newHoldLength / 2;
        recovery = newRecovery;
        slowRecovery = newSlowRecovery;
    }

    void reset() noexcept
    {
        gain = 1.0f;
        hold = 0;
    }

    float process (float x) noexcept
    {
        // Held at 0 once the hold is over, so a long life never wraps it.
        hold = hold > 0 ? hold - 1 : 0;
        if (hold <= 0)
            gain += (1.0f - gain) * recovery;
        else if (hold < halfHold)
            gain += (1.0f - gain) * slowRecovery;

        const float a = std::abs (x);
        if (a > 1.0f && gain > 1.0f / a)
        {
            hold = holdLength;
            gain = 1.0f / a;
        }
        return gain * x;
    }

    /** What process gives, to the bit, choosing each way without a branch: for a
        signal that crosses full scale every few samples (a cloud being built),
        where a branch on it is mispredicted as often as not. */
    float processWithoutBranches (float x) noexcept
    {
        hold = hold > 0 ? hold - 1 : 0;
        // Adding (1 - gain) * 0 leaves the gain as it is.
        const float rate = hold <= 0 ? recovery : (hold < halfHold ? slowRecovery : 0.0f);
        gain += (1.0f - gain) * rate;

        const float a = std::abs (x);
#if defined(__SSE2__)
        // Compilers turn a plain select that needs the division back into a branch.
        const __m128 level = _mm_set_ss (a), current = _mm_set_ss (gain);
        const __m128 ceiling = _mm_div_ss (_mm_set_ss (1.0f), level);
        const __m128 over = _mm_and_ps (_mm_cmpgt_ss (level, _mm_set_ss (1.0f)), _mm_cmpgt_ss (current, ceiling));
        gain = _mm_cvtss_f32 (_mm_or_ps (_mm_and_ps (over, ceiling), _mm_andnot_ps (over, current)));
        hold = _mm_cvtsi128_si32 (_mm_castps_si128 (over)) != 0 ? holdLength : hold;
#else
        if (a > 1.0f && gain > 1.0f / a)
        {
            hold = holdLength;
            gain = 1.0f / a;
        }
#endif
        return gain * x;
    }

    [[nodiscard]] float currentGain() const noexcept { return gain; }

private:
    int holdLength, halfHold; // half the hold, divided once rather than per sample
    float recovery, slowRecovery;
    float gain = 1.0f;
    int hold = 0;
};

/** The kick's limiter before its distortion: catches peaks above 0.93 and
    smooths the gain so the drive stage never sees a hard step. */
class DriveLimiter
{
public:
    void reset() noexcept
    {
        gain = 1.0f;
        smoothGain = 1.0f;
        hold = 0;
    }

    float process (float x) noexcept
    {
        constexpr int holdLength = HoldLengths::kickDrive;
        hold = hold > 0 ? hold - 1 : 0;
        if (hold <= 0)
            gain += (1.0f - gain) * 0.008f;
        else if (hold < holdLength / 2)
            gain += (1.0f - gain) * 0.0005f;

        const float a = std::abs (x);
        if (a > 0.93f)
        {
            gain = std::min (gain, 1.0f / a);
            hold = holdLength;
        }
        smoothGain += (gain - smoothGain) * 0.008f;
        return smoothGain * x;
    }

    [[nodiscard]] float currentGain() const noexcept { return smoothGain; }

private:
    float gain = 1.0f;
    float smoothGain = 1.0f;
    int hold = 0;
};

} // namespace mavik
