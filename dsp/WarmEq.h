#pragma once

#include "dsp/DspCommon.h"

namespace mavik
{

/** Three-band EQ with a soft-saturating boost: bands split at 300 Hz and 800 Hz,
    controls 0..1 with 0.5 flat, 0 silencing a band, boosts capped at ±0.6. */
class WarmEq
{
public:
    WarmEq() noexcept { reset(); }

    /** Clears the filter memories and takes the coefficients from the current rate. */
    void reset() noexcept;

    void process (float* samples, int count, float low, float mid, float high) noexcept;
    /** True when the controls leave every band as it is: process then does nothing. */
    [[nodiscard]] static bool isFlat (float low, float mid, float high) noexcept { return low == 0.5f && mid == 0.5f && high == 0.5f; }

    /** True when a silent sample would come out silent with the filters unchanged. */
    [[nodiscard]] bool restsOnSilence (float low, float mid, float high) const noexcept
    {
        auto next = *this;
        float x = 0.0f;
        next.process (&x, 1, low, mid, high);
        return x == 0.0f && next.lowSplit.sameState (lowSplit) && next.midSplit.sameState (midSplit);
    }

private:
    TwoStageAveragedLowPass<double> lowSplit, midSplit;
    double k300 = 0.0, k800 = 0.0;
};

} // namespace mavik
