#pragma once

#include "dsp/DspCommon.h"

namespace mavik
{

/** m(f) = exp(−2π·f / rate): the per-sample multiplier of a decay with corner f. */
[[nodiscard]] inline float decayMultiplier (float frequency) noexcept
{
    return std::exp (-twoPi * frequency / ProcessWide::sampleRate.load (std::memory_order_relaxed));
}

/** A hit's level: `level` falls by a per-sample multiplier and `smooth` follows
    it through a one-pole with the same multiplier, rounding off the start of the fall. */
struct HitEnvelope
{
    float level = 0.0f, smooth = 0.0f;

    void restart() noexcept { level = smooth = 1.0f; }
    /** One sample with multiplier m; returns the smoothed level. */
    float advance (float m) noexcept
    {
        level *= m;
        smooth = (1.0f - m) * level + m * smooth;
        return smooth;
    }
};

/** Restarts the envelopes of both channels. */
inline void restartAll (HitEnvelope (&envelopes)[2]) noexcept
{
    for (auto& e : envelopes)
        e.restart();
}

/** The drums' shared answer to a new hit of their slot: the first tail-off request
    fades the old hit with a 30 Hz multiplier, the second with 100 Hz, the third
    stops it at once. */
struct TailOff
{
    bool tail1 = false, tail2 = false;
    float tail1Mul = 0.0f, tail2Mul = 0.0f;

    TailOff() noexcept { updateRates(); }
    void updateRates() noexcept
    {
        tail1Mul = decayMultiplier (30.0f);
        tail2Mul = decayMultiplier (100.0f);
    }
    void clear() noexcept { tail1 = tail2 = false; }
    [[nodiscard]] bool active() const noexcept { return tail1 || tail2; }

    /** Records a request; true when this one asks for a hard stop. */
    [[nodiscard]] bool request() noexcept
    {
        if (! tail1)
            tail1 = true;
        else if (! tail2)
            tail2 = true;
        else
            return true;
        return false;
    }

    /** What a voice's stopNote does with a request: true when the hit must end now
        (no tail-off allowed, or the third request). */
    [[nodiscard]] bool endsNow (bool allowTailOff) noexcept { return ! allowTailOff || request(); }

    /** The multiplier to use now: the tail's once one was requested. */
    [[nodiscard]] float multiplier (float whilePlaying) const noexcept { return tail2 ? tail2Mul : (tail1 ? tail1Mul : whilePlaying); }
};

} // namespace mavik
