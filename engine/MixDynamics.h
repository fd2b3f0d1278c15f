#pragma once

#include "dsp/DspCommon.h"
#include "dsp/Lanes.h"
#include "dsp/VectorMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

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
        if (passesUntouched (samples, count, fromThreshold, toThreshold))
        {
            applyRestingGain (samples, count);
            return;
        }
        auto run = start();
        const float step = count > 0 ? (toThreshold - fromThreshold) / (float) count : 0.0f;
        for (int i = 0; i < count; ++i)
            samples[i] = run.tick (samples[i], fromThreshold + (float) i * step);
        keep (run);
    }

    /** Both channels of a pair in one pass: their gain chains overlap in time.
        Each comes out as `process` would leave it. */
    static void processPair (CeilingLimiter& left, CeilingLimiter& right, float* l, float* r, int count, float fromThreshold,
                             float toThreshold) noexcept
    {
        if (left.passesUntouched (l, count, fromThreshold, toThreshold) && right.passesUntouched (r, count, fromThreshold, toThreshold))
        {
            left.applyRestingGain (l, count);
            right.applyRestingGain (r, count);
            return;
        }
        auto a = left.start(), b = right.start();
        const float step = count > 0 ? (toThreshold - fromThreshold) / (float) count : 0.0f;
        for (int i = 0; i < count; ++i)
        {
            const float threshold = fromThreshold + (float) i * step;
            l[i] = a.tick (l[i], threshold);
            r[i] = b.tick (r[i], threshold);
        }
        left.keep (a);
        right.keep (b);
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
    /** At rest, under a steady threshold that no sample goes over, the gain stays
        where it is: then only that gain needs applying. */
    [[nodiscard]] bool passesUntouched (const float* samples, int count, float fromThreshold, float toThreshold) const noexcept
    {
        if (fromThreshold != toThreshold || ! restsOnSilence())
            return false;
        return allWithin (samples, count, fromThreshold);
    }
    void applyRestingGain (float* samples, int count) const noexcept
    {
        if (gain != 1.0f)
            scaleSamples (samples, gain, count);
    }

    /** The state in locals for a loop, where writing the samples cannot alias it. */
    struct Run
    {
        int holdLength, halfHold;
        float release, gain;
        int hold;

        float tick (float x, float threshold) noexcept
        {
            // Held at 0 once the hold is over, so hours of silence never wrap it.
            hold = hold > 0 ? hold - 1 : 0;
            if (hold <= 0)
                gain += (1.0f - gain) * release;
            else if (hold < halfHold)
                gain += (1.0f - gain) * release * 0.0625f;

            const float a = std::abs (x);
            if (a > threshold && gain > threshold / a)
            {
                gain = threshold / a;
                hold = holdLength;
            }
            return x * gain;
        }
    };
    [[nodiscard]] Run start() const noexcept { return { holdLength, halfHold, release, gain, hold }; }
    void keep (const Run& run) noexcept
    {
        gain = run.gain;
        hold = run.hold;
    }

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
        // Asked at every sub-block: the coefficients' exponentials only when they change.
        const float rate = ProcessWide::sampleRate.load (std::memory_order_relaxed);
        if (a == amountSet && rate == rateSet)
            return;
        amountSet = a;
        rateSet = rate;
        inputGain = 1.0f + a;
        attack = onePoleCoefficient (4.0f + 4.0f * a);
        releaseK = onePoleCoefficient (2.5f + 1.5f * a);
        smoothK = onePoleCoefficient (12.0f);
        threshold = std::max (0.1f, 1.0f - 0.9f * std::sqrt (a));
    }

    void process (float* samples, int count) noexcept
    {
        auto run = start();
        tickBlock (run, samples, count);
        keep (run);
    }

    /** Both channels of a pair in one pass, each as `process` would leave it. */
    static void processPair (StripCompressor& left, StripCompressor& right, float* l, float* r, int count) noexcept
    {
        auto a = left.start(), b = right.start();
        tickPair (a, b, l, r, count);
        left.keep (a);
        right.keep (b);
    }

    /** Both channels of a pair as lanes 0 and 1 of a vector (2 and 3 repeat them and
        are dropped), so that a loop can run them beside another stage: each lane does
        Run::tick's operations in its order, both branches computed and one chosen,
        so each sample is the same to the bit. */
    struct PairLanes
    {
        __m128 inputGain, attack, releaseK, smoothK, threshold, env, smooth, target;

        /** Blend: see pickLanes. */
        template <bool Blend = false>
        __attribute__ ((always_inline)) __m128 step (__m128 x) noexcept
        {
            const __m128 one = _mm_set1_ps (1.0f);
            const __m128 y = _mm_mul_ps (x, inputGain);
            const __m128 m = absLanes (y);
            const __m128 limit = _mm_div_ps (threshold, m);
            // The envelope moves toward either target, both worked out and one taken:
            // the choice then waits on the envelope beside the arithmetic, not before it.
            const __m128 toLimit = _mm_cmpgt_ps (env, limit);
            const __m128 overTarget = pickLanes<Blend> (toLimit, limit, target);
            const __m128 overEnv = pickLanes<Blend> (toLimit, _mm_add_ps (env, _mm_mul_ps (_mm_sub_ps (limit, env), attack)),
                                                     _mm_add_ps (env, _mm_mul_ps (_mm_sub_ps (target, env), attack)));
            const __m128 underEnv = _mm_add_ps (env, _mm_mul_ps (_mm_sub_ps (one, env), releaseK));
            const __m128 over = _mm_cmpgt_ps (m, threshold);
            target = pickLanes<Blend> (over, overTarget, one);
            env = pickLanes<Blend> (over, overEnv, underEnv);
            smooth = _mm_add_ps (smooth, _mm_mul_ps (_mm_sub_ps (env, smooth), smoothK));
            return _mm_mul_ps (y, smooth);
        }
    };

    /** Lane `lane`'s compressor of a pair in all four lanes, for four of its samples at once. */
    [[nodiscard]] static PairLanes spread (const PairLanes& pair, int lane) noexcept
    {
        return { spreadLane (pair.inputGain, lane), spreadLane (pair.attack, lane),    spreadLane (pair.releaseK, lane),
                 spreadLane (pair.smoothK, lane),   spreadLane (pair.threshold, lane), spreadLane (pair.env, lane),
                 spreadLane (pair.smooth, lane),    spreadLane (pair.target, lane) };
    }

    [[nodiscard]] static PairLanes lanesOf (const StripCompressor& left, const StripCompressor& right) noexcept
    {
        const auto both = [&] (auto field) { return _mm_setr_ps (left.*field, right.*field, left.*field, right.*field); };
        return { both (&StripCompressor::inputGain), both (&StripCompressor::attack),    both (&StripCompressor::releaseK),
                 both (&StripCompressor::smoothK),   both (&StripCompressor::threshold), both (&StripCompressor::env),
                 both (&StripCompressor::smooth),    both (&StripCompressor::target) };
    }

    static void keepLanes (const PairLanes& lanes, StripCompressor& left, StripCompressor& right) noexcept
    {
        float v[3][4];
        _mm_storeu_ps (v[0], lanes.env);
        _mm_storeu_ps (v[1], lanes.smooth);
        _mm_storeu_ps (v[2], lanes.target);
        for (int c = 0; c < 2; ++c)
        {
            auto& k = c == 0 ? left : right;
            k.env = v[0][c];
            k.smooth = v[1][c];
            k.target = v[2][c];
        }
    }

    /** True when silence would leave every memory as it is (with the coefficients held). */
    [[nodiscard]] bool restsOnSilence() const noexcept
    {
        return target == 1.0f && env + (1.0f - env) * releaseK == env && smooth + (env - smooth) * smoothK == smooth;
    }

private:
    struct Run
    {
        float inputGain, attack, releaseK, smoothK, threshold;
        float env, smooth, target;

        float tick (float x) noexcept
        {
            const float y = x * inputGain;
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
            return y * smooth;
        }
    };
    [[nodiscard]] Run start() const noexcept { return { inputGain, attack, releaseK, smoothK, threshold, env, smooth, target }; }
    void keep (const Run& run) noexcept
    {
        env = run.env;
        smooth = run.smooth;
        target = run.target;
    }

    float inputGain = 1.0f, env = 1.0f, smooth = 1.0f, target = 1.0f;
    float amountSet = std::numeric_limits<float>::quiet_NaN(), rateSet = 0.0f; // what the coefficients were made for
    float attack = 0.0f, releaseK = 0.0f, smoothK = 0.0f, threshold = 1.0f;
};

} // namespace mavik
