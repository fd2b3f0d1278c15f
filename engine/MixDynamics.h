#pragma once

#include "dsp/DspCommon.h"

namespace mavik
{

/** Limiter with a threshold that may move linearly across a sub-block: an over is
    cut at once, the gain holds, recovers at release/16 in the hold's second half
    and at the full release after it. */
class CeilingLimiter
{
public:
    CeilingLimiter (int holdLength, float release) noexcept : holdLength (holdLength), halfHold (holdLength / 2), release (release) {}

    void process (float* samples, int count, float fromThreshold, float toThreshold) noexcept
    {
        const float step = count > 0 ? (toThreshold - fromThreshold) / (float) count : 0.0f;
        for (int i = 0; i < count; ++i)
        {
            const float threshold = fromThreshold + (float) i * step;
            // Held at 0 once the hold is over, so hours of silence never wrap it.
            hold = hold > 0 ? hold - 1 : 0;
            if (hold <= 0)
                gain += (1.0f - gain) * release;
            else if (hold < halfHold)
                gain += (1.0f - gain) * release * 0.0625f;

            const float a = std::abs (samples[i]);
            if (a > threshold && gain > threshold / a)
            {
                gain = threshold / a;
                hold = holdLength;
            }
            samples[i] *= gain;
        }
    }

    /** True when silence would pass through without changing anything: the
        hold is over and the gain has settled where its recovery no longer moves it. */
    [[nodiscard]] bool restsOnSilence() const noexcept { return hold <= 0 && gain + (1.0f - gain) * release == gain; }
    /** Back to the state it was built in: full gain, no hold. */
    void reset() noexcept
    {
        gain = 1.0f;
        hold = 0;
    }

private:
    int holdLength, halfHold;
    float release;
    float gain = 1.0f;
    int hold = 0;
};

/** The main strip's compressor: feed-forward gain riding with a smoothed envelope. */
class StripCompressor
{
public:
    void setAmount (float a) noexcept
    {
        inputGain = 1.0f + a;
        attack = onePoleCoefficient (4.0f + 4.0f * a);
        releaseK = onePoleCoefficient (2.5f + 1.5f * a);
        smoothK = onePoleCoefficient (12.0f);
        threshold = std::max (0.1f, 1.0f - 0.9f * std::sqrt (a));
    }

    void process (float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const float y = samples[i] * inputGain;
            const float m = std::abs (y);
            if (m > threshold)
            {
                if (env > threshold / m)
                    target = threshold / m;
                env += (target - env) * attack;
            }
            else
            {
                target = 1.0f;
                env += (1.0f - env) * releaseK;
            }
            smooth += (env - smooth) * smoothK;
            samples[i] = y * smooth;
        }
    }

    /** True when silence would leave every memory as it is (with the coefficients held). */
    [[nodiscard]] bool restsOnSilence() const noexcept
    {
        return target == 1.0f && env + (1.0f - env) * releaseK == env && smooth + (env - smooth) * smoothK == smooth;
    }

private:
    float inputGain = 1.0f, env = 1.0f, smooth = 1.0f, target = 1.0f;
    float attack = 0.0f, releaseK = 0.0f, smoothK = 0.0f, threshold = 1.0f;
};

} // namespace mavik
