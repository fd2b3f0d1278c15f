#pragma once

#include "dsp/DspCommon.h"
#include "dsp/Lanes.h"

namespace mavik
{

// The sag only approaches 1 from below on any sane signal. A single sample far
// above full scale could push it past 1, after which it feeds on itself and the
// output runs off to infinity; the cap stops that and touches nothing else.
inline constexpr float maxTubeSag = 1.0f;

/** One stage of the "quad tube": the signal split at 250 Hz, each part through a
    sagging tube curve whose sag the low part drives and the high part follows. */
class TubeStage
{
public:
    TubeStage() noexcept { configure (0.0f); }

    /** Sets the amount, resets the sag to 0.4 × amount, recomputes coefficients. */
    void configure (float amount) noexcept;
    /** Two stages in series in one pass: the second stage of one sample runs beside
        the first stage of the next. */
    static void processSeries (TubeStage& first, TubeStage& second, float* samples, int count) noexcept;
    /** The same for two channels at once: four feedback chains in flight. */
    static void processSeriesPair (TubeStage& left1, TubeStage& left2, TubeStage& right1, TubeStage& right2, float* l, float* r,
                                   int count) noexcept;

    [[nodiscard]] bool sameState (const TubeStage& o) const noexcept { return sag == o.sag && split.sameState (o.split); }

private:
    struct Run;
    [[nodiscard]] Run start() const noexcept;
    void keep (const Run& run) noexcept;

    float sag = 0.0f, amount = 0.0f;
    float k250 = 0.0f, k180 = 0.0f;
    TwoStageAveragedLowPass<float> split;
};

/** The shared distortion with five kinds, chosen per call by the owner's
    "dist type" value: "dist 1", "dist 2", "tube", "crush", "quad tube". */
class Distortion
{
public:
    enum Kind
    {
        dist1 = 0,
        dist2 = 1,
        tube = 2,
        crush = 3,
        quadTube = 4
    };

    Distortion() noexcept { setAmount (0.0f); }

    /** Configures for an amount 0..1. */
    void setAmount (float amount) noexcept;
    /** Recomputes the rate-dependent coefficients for the amount held (after a
        sample-rate change). */
    void reconfigure() noexcept { setAmount (amount); }
    [[nodiscard]] float getAmount() const noexcept { return amount; }

    /** Kind from a stored choice value (index / 100); every index above 3 is "quad tube". */
    [[nodiscard]] static Kind kindFromValue (float kindValue) noexcept;

    void process (float* samples, int count, float kindValue) noexcept;
    /** A stereo pair (one distortion per channel, as `process` would run each)
        in one pass, so that the two channels' feedback chains overlap in time. */
    static void processPair (Distortion& left, Distortion& right, float* l, float* r, int count, float kindValue) noexcept;
    /** Two stereo pairs that never meet (d and channels: left and right of the
        first, then of the second; a kind value each), as processPair would run each,
        with all four feedback chains in flight at once where both are tubes. */
    static void processTwoPairs (Distortion* const* d, float* const* channels, const float* kindValues, int count) noexcept;

    /** The "tube" kind of up to four distortions, one in each lane of a vector:
        each lane does TubeRun::tick's scalar operations in its order, and both
        branches are computed and one chosen, so every sample is the same to the
        bit. Lanes without a distortion carry zeros. */
    struct TubeLanes
    {
        __m128 sag, gain, threshold, outputGain, knee, k200, recovery;

        static TubeLanes of (const Distortion* const* d, int lanes) noexcept;
        void keep (Distortion* const* d, int lanes) const noexcept;
        /** Lane `lane`'s tube in all four lanes, for four of its samples at once. */
        [[nodiscard]] TubeLanes spread (int lane) const noexcept
        {
            return { spreadLane (sag, lane),  spreadLane (gain, lane), spreadLane (threshold, lane), spreadLane (outputGain, lane),
                     spreadLane (knee, lane), spreadLane (k200, lane), spreadLane (recovery, lane) };
        }

        /** Four samples from `i` of each of the first `lanes` channels at once, each
            channel through its own lane's tube from the sag it has now (`spread`: each
            lane's tube spread, made by `spread`), into `out`. True when no sag moved, so
            that they are what four single steps give; these tubes are left as they are. */
        template <bool Blend>
        __attribute__ ((always_inline)) bool fourOfEachSettled (TubeLanes* spread, float* const* channels, int lanes, int i,
                                                                __m128* out) const noexcept
        {
            bool settled = true;
            for (int c = 0; c < lanes; ++c)
            {
                spread[c].sag = spreadLane (sag, c);
                const __m128 held = spread[c].sag;
                out[c] = spread[c].template step<Blend> (_mm_loadu_ps (channels[c] + i));
                settled = settled && sameLanes (spread[c].sag, held);
            }
            return settled;
        }

        /** One sample of every lane (Blend: see pickLanes). */
        template <bool Blend = false>
        __attribute__ ((always_inline)) __m128 step (__m128 in) noexcept
        {
            const __m128 one = _mm_set1_ps (1.0f), most = _mm_set1_ps (maxTubeSag);
            const __m128 x1 = _mm_mul_ps (_mm_mul_ps (gain, _mm_sub_ps (one, sag)), in);
            const __m128 c = absLanes (x1);
            const __m128 headroom = _mm_sub_ps (one, sag);
            // std::min (v, most) is (most < v ? most : v), which is what minps gives for (most, v).
            const __m128 rising = _mm_min_ps (
                most, _mm_add_ps (sag, _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_sub_ps (c, threshold), headroom), headroom), k200)));
            const __m128 falling = _mm_sub_ps (sag, _mm_mul_ps (_mm_mul_ps (_mm_sub_ps (threshold, c), k200), _mm_add_ps (recovery, sag)));
            sag = pickLanes<Blend> (_mm_cmpgt_ps (c, threshold), rising, falling);

            const __m128 y = _mm_mul_ps (outputGain, x1);
            // Above the knee and below it the curve divides the same way, by what it
            // divides: one division, as a lane takes one side or the other (or none).
            const __m128 aboveKnee = _mm_cmpgt_ps (y, knee);
            const __m128 past = pickLanes<Blend> (aboveKnee, _mm_sub_ps (y, knee), _mm_add_ps (y, knee));
            const __m128 bent = _mm_div_ps (past, _mm_add_ps (absLanes (past), one));
            const __m128 high = _mm_add_ps (bent, knee);
            const __m128 low = _mm_sub_ps (bent, knee);
            const __m128 negKnee = _mm_sub_ps (_mm_setzero_ps(), knee);
            return pickLanes<Blend> (aboveKnee, high, pickLanes<Blend> (_mm_cmplt_ps (y, negKnee), low, y));
        }
    };

    /** False when the amount is too small for `process` to touch the samples. */
    [[nodiscard]] bool isOn() const noexcept { return 20.0f * amount * amount > 0.001f; }

    /** True when processPair would run this pair as two tube lanes. */
    [[nodiscard]] static bool tubesInLanes (const Distortion& left, const Distortion& right, float kindValue) noexcept
    {
        return kindFromValue (kindValue) == tube && left.isOn() && right.isOn();
    }

    /** True when a silent sample would come out silent and leave every memory as
        it is: from here on, silence can skip processing and sound the same. */
    [[nodiscard]] bool restsOnSilence (float kindValue) const noexcept;

private:
    /** The "tube" kind's sag and constants in locals for a loop. */
    struct TubeRun
    {
        float sag, amount, gain, threshold, outputGain, kneeThreshold, k200;

        float tick (float x) noexcept
        {
            const float x1 = gain * (1.0f - sag) * x;
            const float c = std::abs (x1);
            if (c > threshold)
                sag = std::min (sag + (c - threshold) * (1.0f - sag) * (1.0f - sag) * k200, maxTubeSag);
            else
                sag -= (threshold - c) * k200 * (0.6f * amount + sag);
            return softKnee (outputGain * x1, kneeThreshold);
        }
    };
    template <int lanes>
    static void tickTubes (Distortion* const* d, float* const* channels, int count) noexcept;
    [[nodiscard]] TubeRun startTube() const noexcept
    {
        const float a = amount;
        return { sag, a, 1.0f + 0.6f * a, 0.9f - 0.5f * a, 1.0f + 0.2f * a * a, 0.9f - 0.2f * a, k200 };
    }

    float amount = 0.0f;
    float drive = 0.5f;
    float makeup = 0.5f;
    float sag = 0.0f;
    float k200 = 0.0f;
    TubeStage stages[2];
};

} // namespace mavik
