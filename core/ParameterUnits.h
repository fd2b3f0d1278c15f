#pragma once

#include <algorithm>
#include <cmath>

namespace mavik
{

/** What a stored 0..1 value means to the sound, one small function per mapping.
    The voice that plays a value and the readout that names it call the same
    function, so a readout cannot drift from what is heard.

    Each function keeps the exact float operations the voices always used: a kit
    renders the same samples through them. */
namespace ParamUnits
{
/** The reference rate the readouts name times at (and the rate hold lengths were fixed from). */
constexpr float referenceRate = 44100.0f;
constexpr double twoPiDouble = 6.283185307179586;

//==============================================================================
// Kick

/** The body's pitch at the start of the glide, Hz. */
[[nodiscard]] constexpr float kickStartPitchHz (float s) noexcept { return 100.0f + 2400.0f * s * s; }
/** The body's pitch at the end of the glide, Hz (before locking to a note). */
[[nodiscard]] constexpr float kickEndPitchHz (float s) noexcept { return 24.0f + 46.0f * s; }
/** How far the body's level falls per second once its hold is over (from 0.93). */
[[nodiscard]] inline float kickFallPerSecond (float t) noexcept { return (30.0f - 29.0f * std::sqrt (t)) - std::max (0.0f, t - 0.7f); }
/** How long the body holds its level before it falls, in samples at `rate`. */
[[nodiscard]] inline float kickHoldSamples (float t, float rate) noexcept
{
    float holdSamples = rate * t / 12.0f + 200.0f;
    if (t > 0.7f)
        holdSamples += (t - 0.7f) * rate / 12.0f;
    return holdSamples;
}
/** The glide's one-pole coefficient between the slowest and the fastest sweep. */
[[nodiscard]] constexpr float kickGlideCoefficient (float speed, float slow, float fast) noexcept
{
    return slow + (fast - slow) * speed * speed;
}
/** The corners of the slowest and the fastest glide, Hz. */
constexpr float kickGlideSlowHz = 1.0528889f, kickGlideFastHz = 84.73422f;
/** Where in its cycle the body starts, in cycles. */
[[nodiscard]] constexpr float kickClickCycles (float v) noexcept { return 0.24f * v; }
/** The noise burst's starting amplitude. */
[[nodiscard]] inline float kickNoiseLevel (float v) noexcept { return std::pow (v, 1.5f); }
/** The noise burst's per-sample decay coefficient between the shortest (a) and the longest (b). */
[[nodiscard]] inline float kickNoiseDecayCoefficient (float v, float shortest, float longest) noexcept
{
    return shortest - (shortest - longest) * std::pow (v, 0.01f);
}
constexpr float kickNoiseShortestHz = 739.498f, kickNoiseLongestHz = 3.510245f;
/** The corner of a colour knob's low-pass (the kick's noise), Hz. */
[[nodiscard]] constexpr float noiseColourHz (float color) noexcept { return color * color * 9950.0f + 50.0f; }
/** How long the thump plays (and ducks the body), seconds. */
[[nodiscard]] constexpr float thumpLengthSeconds (float v) noexcept { return 0.07f * v + 0.001f; }

//==============================================================================
// Tom and snare body

/** The body's frequency for a tune value (its random spread already applied), Hz. */
[[nodiscard]] constexpr float tomTuneHz (float t) noexcept { return t * t * 265.0f + 32.0f; }
/** The corner of the tom's decay, Hz (higher is shorter). */
[[nodiscard]] constexpr float tomDecayCornerHz (float d) noexcept { return 6.0f - 4.5f * d; }
/** The corner of the snare body's decay, Hz. */
[[nodiscard]] constexpr float snareDecayCornerHz (float d) noexcept { return 14.0f - 9.5f * d; }
/** How many claps a hit starts with. */
[[nodiscard]] constexpr int clapCount (float v) noexcept { return (int) (4.0f * v + 1.0f); }
/** The corner of one clap's decay, Hz (before its random spread). */
[[nodiscard]] constexpr float clapDecayCornerHz (float v) noexcept { return 40.0f - 35.0f * v; }
/** The distance from one clap to the next, in samples at `rate` (before its random spread, times two). */
[[nodiscard]] constexpr float clapSpacingSamples (float v, float rate) noexcept { return rate / 150.0f * v + rate / 200.0f; }
/** The centre of the claps' band, Hz. */
[[nodiscard]] constexpr float clapToneHz (float tone) noexcept { return 800.0f + 1200.0f * tone; }

//==============================================================================
// Hi-hat and cymbal

/** How long an open hat or a cymbal holds before it decays, in samples at `rate`. */
[[nodiscard]] constexpr float metalHoldSamples (float d, float rate) noexcept { return rate * d / 10.0f; }
/** The corner of an open hat's decay with the part's base corner, Hz. */
[[nodiscard]] constexpr float openHatCornerHz (float d, float base) noexcept { return base - 2.0f * d; }
/** The corner of a closed hat's decay, Hz. */
[[nodiscard]] constexpr float closedHatCornerHz (float d) noexcept { return 10.0f - 5.0f * d; }
/** The corner of a cymbal's decay, Hz. */
[[nodiscard]] constexpr float cymbalCornerHz (float d) noexcept { return 2.0f - 1.5f * d; }
/** The corner of the hold, Hz: a hat barely fades while it holds. */
constexpr float metalHoldCornerHz = 1.5f;
/** The open hat's base corners: its grain and its oscillators. */
constexpr float openHatGrainBaseHz = 4.0f, openHatAnalogBaseHz = 3.5f;
/** The corner of the metal noise's low-pass, Hz. */
[[nodiscard]] constexpr float metalNoiseCornerHz (float color, bool cymbal) noexcept
{
    return color * color * (cymbal ? 14000.0f : 17000.0f) + (cymbal ? 2100.0f : 5000.0f);
}
/** How many of the bank's oscillators ring. */
constexpr int maxMetalOscillators = 8;
[[nodiscard]] constexpr int metalOscillatorCount (float complexity) noexcept
{
    return std::clamp ((int) (7.0f * complexity + 1.0f), 1, maxMetalOscillators);
}

//==============================================================================
// Flex drum

/** The length the drawn curves are played over, seconds. */
[[nodiscard]] constexpr float flexLengthSeconds (float v) noexcept { return 0.01f + 1.99f * v; }
/** The frequency at the top of the pitch curve, Hz; the cube is taken of the stored double. */
[[nodiscard]] inline float flexTopPitchHz (double v) noexcept { return 100.0f + 19900.0f * (float) std::pow (v, 3.0); }

//==============================================================================
// Times the readouts name

/** The per-sample multiplier of a decay with corner f at the reference rate. */
[[nodiscard]] inline double referenceMultiplier (double cornerHz) noexcept
{
    return std::exp (-twoPiDouble * cornerHz / (double) referenceRate);
}

/** Seconds a hit's envelope takes to fall to -60 dB: it holds for `holdSeconds`
    with corner `holdCornerHz`, then falls with `cornerHz`; `smoothed`, its audible
    level follows through one more pole of the same corner (a tom's, a snare's, a
    cymbal's), else it is the falling level itself (a hat's). Walked at 1 kHz: the
    corners are slow beside it, and a readout stays cheap enough to follow a knob's
    drag. At most 30 s. */
[[nodiscard]] inline double envelopeSeconds (double holdSeconds, double holdCornerHz, double cornerHz, bool smoothed) noexcept
{
    constexpr double step = 0.001;
    const double hold = std::exp (-twoPiDouble * holdCornerHz * step), fall = std::exp (-twoPiDouble * std::max (cornerHz, 0.01) * step);
    double level = 1.0, smooth = 1.0, t = 0.0;
    while (t < 30.0)
    {
        const double m = t < holdSeconds ? hold : fall;
        level *= m;
        smooth = (1.0 - m) * level + m * smooth;
        t += step;
        if ((smoothed ? smooth : level) <= 0.001)
            break;
    }
    return t;
}

/** Seconds a one-pole coefficient k (at the reference rate) takes to cover 1 - 1/e of its way. */
[[nodiscard]] inline double timeConstantSeconds (double k) noexcept
{
    return k <= 0.0 ? 30.0 : (k >= 1.0 ? 0.0 : -1.0 / ((double) referenceRate * std::log (1.0 - k)));
}

/** The one-pole coefficient of corner f at the reference rate. */
[[nodiscard]] inline float referenceCoefficient (float cornerHz) noexcept
{
    return 1.0f - (float) std::exp (-twoPiDouble * (double) cornerHz / (double) referenceRate);
}

} // namespace ParamUnits
} // namespace mavik
