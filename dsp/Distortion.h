#pragma once

#include "dsp/DspCommon.h"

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
    static void tickTubes (TubeRun* const* runs, float* const* channels, int count) noexcept;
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
