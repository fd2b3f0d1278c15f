#include "engine/AllpassReverb.h"

#include "core/ParameterIndices.h"

namespace mavik
{
namespace
{
// Allpass lengths; each entry d is 3 × d samples of delay. Entries 0 and 1 are unused.
constexpr int tableA[18] = { 7, 108, 180, 361, 1, 372, 377, 568, 801, 1078, 377, 1457, 1888, 2355, 2384, 2437, 2450, 3559 };
constexpr int tableB[18] = { 9, 116, 140, 333, 1, 346, 351, 574, 813, 1106, 351, 1503, 1900, 2363, 2400, 2471, 2448, 3599 };
} // namespace

ReverbCore::ReverbCore() : ring (ringMask + 1, 0.0) {}

namespace
{
constexpr unsigned mask = ReverbCore::ringSize - 1u;
// The furthest back the network reaches from the write position (the second
// damped tap, 42863 ahead, is 22673 behind), and the furthest ahead (+1).
constexpr int reachBack = 22673;

/** The ring entry `offset` places from the write position `e`. Where every offset
    of a step lands inside the ring without wrapping, it is read straight; else it
    wraps. Both give the same entry. */
template <bool wraps>
struct RingAt
{
    double* r;
    unsigned e;
    double& operator() (int offset) const noexcept
    {
        if constexpr (wraps)
            return r[(e + (unsigned) offset) & mask];
        else
            return r[(std::ptrdiff_t) e + offset];
    }
};

/** One sample of the network: both chains of allpass pairs, the damped taps and
    the cross-fed input, around write position `e`. */
template <bool wraps>
inline void networkStep (RingAt<wraps> at, double fb, double damp, double inA, double inB, double& lpA, double& lpB, double& wetA,
                         double& wetB) noexcept
{
    double tapA = 0.0, tapB = 0.0;
    auto chain = [at] (int base, const int* table, double& tap) {
        for (int i = 2; i <= 16; i += 2)
        {
            const int u = base - 6 * table[i];
            const int w = base - 6 * table[i + 1];
            // The two entries of a pair are never one (no pair has equal lengths), so
            // each is read once and written once.
            const double atW = at (w);
            const double atU = at (u) - 0.4 * atW;
            at (u) = atU;
            at (w) = atW + 0.4 * atU;
            if (i == 4 || i == 10 || i == 16)
                tap += at (w - 2);
        }
    };
    chain (0, tableA, tapA);
    chain (1, tableB, tapB);

    lpA = damp * at (43834 - (int) ReverbCore::ringSize) + (1.0 - damp) * lpA;
    lpB = damp * at (42863 - (int) ReverbCore::ringSize) + (1.0 - damp) * lpB;

    at (0) = fb * lpB + inA;
    at (1) = fb * lpA + inB;

    wetA = 0.5 * tapB + lpA;
    wetB = 0.5 * tapA + lpB;
}

} // namespace

void ReverbCore::processBlock (const float* inA, const float* inB, double inputGain, double* wetA, double* wetB, int count) noexcept
{
    const double fb = 0.6 * size + 0.2;
    const double damp = 0.9 * (double) color * (double) color + 0.1;
    double* r = ring.data();
    unsigned p = pos;
    double a = lpA, b = lpB;
    for (int i = 0; i < count; ++i)
    {
        p = (p + 1) & 32767u;
        const unsigned e = 2u * p;
        if (e >= (unsigned) reachBack)
            networkStep (RingAt<false> { r, e }, fb, damp, inputGain * inA[i], inputGain * inB[i], a, b, wetA[i], wetB[i]);
        else
            networkStep (RingAt<true> { r, e }, fb, damp, inputGain * inA[i], inputGain * inB[i], a, b, wetA[i], wetB[i]);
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

    // Tuned for the two common rate families; other rates keep the last value.
    const float rate = ProcessWide::sampleRate.load();
    if (rate > 40000.0f && rate < 80000.0f)
        hpK = 0.003644;
    else if (rate > 80000.0f)
        hpK = 0.002122;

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
        duckGain = duckGain * 0.9998f + 0.0002f;
        gateEnv += ((float) gateOpen - gateEnv) * (gateOpen == 1 ? 10.0f * gateK : gateK);

        left[i] = duckGain * gateEnv * hA;
        right[i] = gateEnv * duckGain * hB;

        // The tail ends on a sample of its own, whatever the blocks: once the input
        // and the wet signal have been below hearing for as long as a sound can
        // travel round the ring, and nothing louder is left in it.
        if (dryL == 0.0f && dryR == 0.0f && std::abs (wetA) < silenceLevel && std::abs (wetB) < silenceLevel)
        {
            if (++quietSamples >= ReverbCore::ringSpan)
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
        if (quietSamples + n < ReverbCore::ringSpan)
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
