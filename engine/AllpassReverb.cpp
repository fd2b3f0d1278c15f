#include "engine/AllpassReverb.h"

#include "core/ParameterIndices.h"

#include <emmintrin.h>

namespace mavik
{
namespace
{
// Allpass lengths; each entry d is 3 × d samples of delay. Entries 0 and 1 are unused.
constexpr int tableA[18] = { 7, 108, 180, 361, 1, 372, 377, 568, 801, 1078, 377, 1457, 1888, 2355, 2384, 2437, 2450, 3559 };
constexpr int tableB[18] = { 9, 116, 140, 333, 1, 346, 351, 574, 813, 1106, 351, 1503, 1900, 2363, 2400, 2471, 2448, 3599 };
} // namespace

namespace
{
/** The ring entry `offset` places from the write position `e`. Where every offset
    of a step lands inside the ring without wrapping, it is read straight; else it
    wraps. Both give the same entry. */
template <bool wraps>
struct RingAt
{
    double* r;
    unsigned e, mask;
    double& operator() (int offset) const noexcept
    {
        if constexpr (wraps)
            return r[(e + (unsigned) offset) & mask];
        else
            return r[(std::ptrdiff_t) e + offset];
    }
};

/** One sample of the network: both chains of allpass pairs, the damped taps and
    the cross-fed input, around write position `e`. The chains touch separate ring
    entries (A the even ones, B the odd), so they run side by side, chain A in the
    low lane and chain B in the high lane of each pair of doubles: every lane does
    the scalar sums in the scalar order, so the sound is the same to the bit. */
template <bool wraps>
inline void networkStep (RingAt<wraps> at, const ReverbCore::Layout& layout, double fb, double damp, double inA, double inB, double& lpA,
                         double& lpB, double& wetA, double& wetB) noexcept
{
    const auto both = [] (const double& a, const double& b) noexcept { return _mm_loadh_pd (_mm_load_sd (&a), &b); };
    const __m128d gain = _mm_set1_pd (0.4);
    __m128d tap = _mm_setzero_pd();
    for (int k = 0; k < 8; ++k)
    {
        // The two entries of a pair are never one (no pair has equal lengths), so
        // each is read once and written once.
        double& wA = at (layout.w[0][k]);
        double& wB = at (layout.w[1][k]);
        double& uA = at (layout.u[0][k]);
        double& uB = at (layout.u[1][k]);
        const __m128d atW = both (wA, wB);
        const __m128d atU = _mm_sub_pd (both (uA, uB), _mm_mul_pd (gain, atW));
        _mm_store_sd (&uA, atU);
        _mm_storeh_pd (&uB, atU);
        const __m128d newW = _mm_add_pd (atW, _mm_mul_pd (gain, atU));
        _mm_store_sd (&wA, newW);
        _mm_storeh_pd (&wB, newW);
        if (k == 1 || k == 4 || k == 7)
            tap = _mm_add_pd (tap, both (at (layout.w[0][k] - 2), at (layout.w[1][k] - 2)));
    }
    double taps[2];
    _mm_storeu_pd (taps, tap);
    const double tapA = taps[0], tapB = taps[1];

    lpA = damp * at (layout.dampA) + (1.0 - damp) * lpA;
    lpB = damp * at (layout.dampB) + (1.0 - damp) * lpB;

    at (0) = fb * lpB + inA;
    at (1) = fb * lpA + inB;

    wetA = 0.5 * tapB + lpA;
    wetB = 0.5 * tapA + lpB;
}

/** A length made at 44.1 kHz in frames at `rate`: d frames there are d × rate /
    44100 frames here, and exactly d at 44.1 kHz. */
int framesAt (int frames44k, double rate) noexcept
{
    return rate == 44100.0 ? frames44k : std::max (1, (int) std::lround ((double) frames44k * rate / 44100.0));
}
} // namespace

ReverbCore::ReverbCore()
{
    ring.assign (2u * frames, 0.0);
    setRate (44100.0, true);
}

void ReverbCore::setRate (double rate, bool mayAllocate)
{
    if (rate == layoutRate && ! (shortened && mayAllocate))
        return;
    // Entry i of a table is 3 × d frames of delay; chain A reads the even entries
    // of the interleaved ring, chain B the odd ones.
    auto build = [] (double r) {
        Layout l;
        int reach = 0;
        for (int k = 0; k < 8; ++k)
        {
            const int i = 2 + 2 * k;
            l.u[0][k] = -2 * framesAt (3 * tableA[i], r);
            l.w[0][k] = -2 * framesAt (3 * tableA[i + 1], r);
            l.u[1][k] = 1 - 2 * framesAt (3 * tableB[i], r);
            l.w[1][k] = 1 - 2 * framesAt (3 * tableB[i + 1], r);
            reach = std::max ({ reach, -l.u[0][k], -l.w[0][k] + 2, -l.u[1][k], -l.w[1][k] + 2 });
        }
        // The damped taps: 10851 frames back on chain A, 11337 on chain B.
        l.dampA = -2 * framesAt (10851, r);
        l.dampB = 1 - 2 * framesAt (11337, r);
        l.reachBack = std::max ({ reach, -l.dampA, -l.dampB });
        return l;
    };
    auto needed = build (rate);
    shortened = false;
    unsigned neededFrames = 32768;
    while ((int) (2 * neededFrames) < needed.reachBack + 4)
        neededFrames *= 2;
    if (neededFrames > frames)
    {
        if (mayAllocate)
        {
            frames = neededFrames;
            ring.assign (2u * frames, 0.0);
        }
        else
        {
            // The longest lengths the ring holds, until a rate change off the audio
            // thread makes room.
            double r = rate;
            while (build (r).reachBack + 4 > (int) (2 * frames))
                r *= 0.98;
            needed = build (r);
            shortened = true;
        }
    }
    entryMask = 2 * frames - 1;
    layout = needed;
    layoutRate = rate;
    pos = 0;
    clear();
}

void ReverbCore::processBlock (const float* inA, const float* inB, double inputGain, double* wetA, double* wetB, int count) noexcept
{
    const double fb = 0.6 * size + 0.2;
    // The damping is a one-pole low-pass set at 44.1 kHz; elsewhere its corner stays put.
    double damp = 0.9 * (double) color * (double) color + 0.1;
    if (layoutRate != 44100.0)
        damp = 1.0 - std::pow (1.0 - damp, 44100.0 / layoutRate);
    double* r = ring.data();
    unsigned p = pos;
    double a = lpA, b = lpB;
    const unsigned frameMask = frames - 1, reachBack = (unsigned) layout.reachBack;
    for (int i = 0; i < count; ++i)
    {
        p = (p + 1) & frameMask;
        const unsigned e = 2u * p;
        if (e >= reachBack)
            networkStep (RingAt<false> { r, e, entryMask }, layout, fb, damp, inputGain * inA[i], inputGain * inB[i], a, b, wetA[i],
                         wetB[i]);
        else
            networkStep (RingAt<true> { r, e, entryMask }, layout, fb, damp, inputGain * inA[i], inputGain * inB[i], a, b, wetA[i],
                         wetB[i]);
    }
    pos = p;
    lpA = a;
    lpB = b;
}

double ReverbCore::loudestHeld() const noexcept
{
    double loudest = std::max (std::abs (lpA), std::abs (lpB));
    for (const double v : ring)
        loudest = std::max (loudest, std::abs (v));
    return loudest;
}

void ReverbCore::clear() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0);
    lpA = lpB = 0.0;
}

//==============================================================================
AllpassReverb::AllpassReverb (const ParamValue* block)
    : q (block), inputLimiter (50, onePoleCoefficient (500.0f)), outputLimiterL (50, onePoleCoefficient (500.0f)),
      outputLimiterR (50, onePoleCoefficient (500.0f))
{
    readParameters();
}

void AllpassReverb::readParameters() noexcept
{
    core.setSize ((float) q[ReverbParam::size]);
    core.setColor ((float) q[ReverbParam::color]);

    // The output high-pass is set at 44.1 kHz; at other rates its corner stays put,
    // as the ducking's recovery keeps its time.
    const double rate = ProcessWide::sampleRateD.load();
    hpK = rate == 44100.0 ? 0.003644 : 1.0 - std::pow (1.0 - 0.003644, 44100.0 / rate);
    duckRecovery = rate == 44100.0 ? 0.9998f : (float) std::pow (0.9998, 44100.0 / rate);
    duckRise = rate == 44100.0 ? 0.0002f : 1.0f - duckRecovery;

    const float gate = (float) q[ReverbParam::gate];
    gateK = onePoleCoefficient (gate + 1.0f);
    gateThreshold = 0.25f * gate * gate * gate;
    duckCeiling = 0.6f - 0.45f * (float) q[ReverbParam::ducking];
    duckSense = 2.0f * (float) q[ReverbParam::ducking];
}

bool AllpassReverb::tailIsOver() const noexcept
{
    return core.loudestHeld() < silenceLevel && std::abs (hpA) < silenceLevel && std::abs (hpB) < silenceLevel;
}

void AllpassReverb::comeToRest() noexcept
{
    // The state a long silence leads to, reached exactly: nothing held, the gate
    // closed, no ducking. From here silence in is silence out with nothing changing.
    core.clear();
    hpA = hpB = 0.0;
    gateOpen = 0;
    gateHold = 0;
    gateEnv = 0.0f;
    duckGain = 1.0f;
    inputLimiter.reset();
    outputLimiterL.reset();
    outputLimiterR.reset();
    quietSamples = 0;
    resting = true;
}

void AllpassReverb::process (juce::AudioBuffer<float>& bus, int start, int count) noexcept
{
    float* left = bus.getWritePointer (0, start);
    float* right = bus.getWritePointer (1, start);
    if (resting)
    {
        if (isSilent (left, count) && isSilent (right, count))
            return; // silence in, silence out
        resting = false;
    }
    inputLimiter.process (left, count, 1.0f, 1.0f);

    const int gateHoldLength = (int) (ProcessWide::sampleRate.load() / 30.0f);
    // After the network: high-pass, ducking, gate; false once the tail is over.
    auto finishSample = [&] (int i, double wetA, double wetB) {
        const float dryL = left[i];
        const float dryR = right[i];
        hpA = (1.0 - hpK) * hpA + hpK * wetA;
        hpB = (1.0 - hpK) * hpB + hpK * wetB;
        const float hA = (float) (wetA - hpA);
        const float hB = (float) (wetB - hpB);

        const float l = std::abs (hA);
        const float m = juce::jlimit (0.0f, 1.0f, std::abs (dryL) * duckSense + l);
        if (m > duckCeiling && duckGain > duckCeiling / m)
            duckGain = duckCeiling / m;
        if (gateHold > 0)
            --gateHold;
        if (l > gateThreshold)
        {
            gateOpen = 1;
            gateHold = gateHoldLength;
        }
        else if (gateHold <= 0)
        {
            gateOpen = 0;
        }
        duckGain = duckGain * duckRecovery + duckRise;
        gateEnv += ((float) gateOpen - gateEnv) * (gateOpen == 1 ? 10.0f * gateK : gateK);

        left[i] = duckGain * gateEnv * hA;
        right[i] = gateEnv * duckGain * hB;

        // The tail ends on a sample of its own, whatever the blocks: once the input
        // and the wet signal have been below hearing for as long as a sound can
        // travel round the ring, and nothing louder is left in it.
        if (dryL == 0.0f && dryR == 0.0f && std::abs (wetA) < silenceLevel && std::abs (wetB) < silenceLevel)
        {
            if (++quietSamples >= core.ringSpan())
            {
                if (tailIsOver())
                    return false;
                quietSamples = 0;
            }
        }
        else
        {
            quietSamples = 0;
        }
        return true;
    };

    int sounding = count;
    constexpr int chunk = 256;
    double wetA[chunk], wetB[chunk];
    for (int from = 0; from < count && sounding == count; from += chunk)
    {
        const int n = std::min (chunk, count - from);
        if (quietSamples + n < core.ringSpan())
        {
            // No tail check can fall in this stretch, so the network runs ahead of
            // the rest: it never reads what comes after it.
            core.processBlock (left + from, right + from, 0.25, wetA, wetB, n);
            for (int i = 0; i < n; ++i)
                finishSample (from + i, wetA[i], wetB[i]);
            continue;
        }
        for (int i = from; i < from + n; ++i)
        {
            double a = 0.0, b = 0.0;
            core.processBlock (left + i, right + i, 0.25, &a, &b, 1);
            if (! finishSample (i, a, b))
            {
                sounding = i + 1;
                break;
            }
        }
    }

    outputLimiterL.process (left, sounding, 1.0f, 1.0f);
    outputLimiterR.process (right, sounding, 1.0f, 1.0f);
    if (sounding < count)
    {
        comeToRest();
        juce::FloatVectorOperations::clear (left + sounding, count - sounding);
        juce::FloatVectorOperations::clear (right + sounding, count - sounding);
    }
}

} // namespace mavik
