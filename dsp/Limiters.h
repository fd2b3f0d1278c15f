#pragma once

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
