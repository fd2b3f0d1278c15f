#pragma once

#include "dsp/DspCommon.h"

#include <algorithm>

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

    /** Whether the next request would end the hit (the slot then fades it out itself). */
    [[nodiscard]] bool nextRequestEnds() const noexcept { return tail1 && tail2; }
};

/** A sound that stops high would end its hit with a click; its last few
    milliseconds fade out instead. The length of that fade for a sound of `length` samples. */
[[nodiscard]] inline int endFadeLength (int length) noexcept
{
    return std::min (length / 2, (int) std::ceil (0.003 * ProcessWide::sampleRate.load (std::memory_order_relaxed)));
}

/** The end fade's gain with `samplesLeft` samples of the sound still to play (1 on its last). */
[[nodiscard]] inline float endFadeGain (int samplesLeft, int fadeLength) noexcept
{
    return samplesLeft > fadeLength ? 1.0f : 0.5f - 0.5f * std::cos (pi * (float) samplesLeft / (float) (fadeLength + 1));
}

/** How a kick hit fades when its slot is hit again, the same for the live and the
    pre-rendered hit: its level falls by a 15 Hz multiplier from the first request
    and by a 60 Hz one from the second, always from where it is, never back up; the
    hit is over once the smoothed level is below 1 %. */
struct KickFade
{
    HitEnvelope envelope;
    int requests = 0;
    float firstMul = 0.0f, laterMul = 0.0f;

    /** A new hit: no fade, multipliers for the current rate. */
    void restart() noexcept
    {
        envelope.restart();
        requests = 0;
        firstMul = decayMultiplier (15.0f);
        laterMul = decayMultiplier (60.0f);
    }
    void request() noexcept { requests = std::min (requests + 1, 2); }
    [[nodiscard]] bool fading() const noexcept { return requests > 0; }
    /** The third request ends the hit. */
    [[nodiscard]] bool nextRequestEnds() const noexcept { return requests >= 2; }
    /** One sample of the fade; returns the gain for that sample. */
    float advance() noexcept
    {
        envelope.advance (requests > 1 ? laterMul : firstMul);
        return envelope.level;
    }
    [[nodiscard]] bool over() const noexcept { return envelope.smooth <= 0.01f; }
};

} // namespace mavik
