#include "voices/MetalOscillatorBank.h"

#include "core/ParameterIndices.h"

#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mavik
{
namespace
{
constexpr double carriers[8] = { 2713, 3191, 3607, 4657, 5261, 5779, 6271, 3947 };
constexpr double modulators[8] = { 1699, 2819, 821, 1151, 1283, 953, 1231, 1657 };

inline int tableIndex (double phase) noexcept { return ((int) phase) & 1023; }

/** std::floor for the few turns a phase step can add, without a library call or a
    branch: whether a step went below zero follows the sound, so a branch on it is
    mispredicted as often as not. Subtracting 0 leaves a value as it is. */
inline double floorOfSmall (double x) noexcept
{
    const double t = (double) (long long) x;
#if defined(__SSE2__)
    const __m128d below = _mm_cmpgt_sd (_mm_set_sd (t), _mm_set_sd (x));
    return t - _mm_cvtsd_f64 (_mm_and_pd (below, _mm_set_sd (1.0)));
#else
    return t > x ? t - 1.0 : t;
#endif
}

/** One oscillator's carrier and modulator phases on one channel, stepped once per sample. */
struct OscillatorPhase
{
    double c, m;

    float next (const float* tab, double lc, double lm, float amp) noexcept
    {
        c += (20.0 * tab[tableIndex (m)] + 1.0) * lc;
        c -= 1024.0 * floorOfSmall (c / 1024.0);
        m += lm;
        if (m >= 1024.0)
            m -= 1024.0;
        return ((tab[tableIndex (m)] + 1.0f) * 2.5f - 1.5f) * tab[tableIndex (c)] * amp;
    }
};
} // namespace

MetalOscillatorBank::MetalOscillatorBank (const ParamValue* slotParams) : p (slotParams)
{
    const double pi = juce::MathConstants<double>::pi;
    for (size_t i = 0; i < table.size(); ++i)
    {
        const double x = 2.0 * pi * (double) i / 1024.0;
        table[i] =
            (float) (4.0 / pi * (std::sin (x) + std::sin (3 * x) / 3.0 + 0.6 * std::sin (5 * x) / 5.0 + 0.2 * std::sin (7 * x) / 7.0));
    }
    restartForHit (0);
    out.clear();
    noiseBuf.clear();
    recomputeCoefficients();
}

void MetalOscillatorBank::restartForHit (uint32_t seed) noexcept
{
    VoiceRandom random (seed);
    for (int k = 0; k < 10; ++k)
    {
        // The channels start apart, so a stereo hit is wide from its first sample.
        cph[k][0] = random.unit() * 1024.0;
        mph[k][0] = k + random.unit() * 1024.0;
        cph[k][1] = 20.0 * k + random.unit() * 1024.0;
        mph[k][1] = 1.0 + 31.0 * k + random.unit() * 1024.0;
    }
    tick = held = 0.0f;
    for (auto& s : svf)
        s.reset();
    for (int ch = 0; ch < 2; ++ch)
        bandNoise[ch].restart (VoiceRandom::seedFrom (seed, (uint32_t) ch));
    for (auto& h : extraHighPass)
        h.reset();
    renderedThisSubBlock = false;
}

void MetalOscillatorBank::setCymbalMode (bool cymbal) noexcept
{
    if (cymbalMode.exchange (cymbal) != cymbal)
        ratesChanged = true;
}

void MetalOscillatorBank::recomputeCoefficients() noexcept
{
    const bool cymbal = cymbalMode.load();
    const float color = (float) p[HiHatParam::noiseColor];
    const float corner = color * color * (cymbal ? 14000.0f : 17000.0f) + (cymbal ? 2100.0f : 5000.0f);
    for (auto& b : bandNoise)
        b.filter().setCoefficients (onePoleCoefficient (corner), onePoleCoefficient (corner / 2.0f));
    extraHighPass[0].setCoefficients (0.1f, onePoleCoefficient (cymbal ? 910.0f : 1500.0f));
    const double f = onePoleCoefficient (cymbal ? 3500.0f : 5000.0f);
    const double q = cymbal ? 1.0 - 0.95 * 0.3 : 1.0 - 0.95 * 0.6;
    for (auto& s : svf)
        s.setCoefficients (f, q);
}

bool MetalOscillatorBank::render (int count, int channels) noexcept
{
    if (count <= 0 || count > capacity)
        return false;
    if (renderedThisSubBlock && channels <= renderedChannels)
        return true;
    if (busy.exchange (true))
        return false;

    samplesRendered += count;
    if (ratesChanged.exchange (false) || samplesRendered > 20000)
        recomputeCoefficients();
    const bool filtered = runOscillators (count, channels, true);

    if (filtered)
    {
        // The oscillators' last pass ran the high-pass too.
    }
    else if (channels == 2)
    {
        // Both channels' filters in one pass: their feedback chains overlap in time.
        auto left = svf[0], right = svf[1];
        float* l = out.getWritePointer (0);
        float* r = out.getWritePointer (1);
        for (int i = 0; i < count; ++i)
        {
            l[i] = (float) left.processHigh (l[i]);
            r[i] = (float) right.processHigh (r[i]);
        }
        svf[0] = left;
        svf[1] = right;
    }
    else
    {
        float* o = out.getWritePointer (0);
        for (int i = 0; i < count; ++i)
            o[i] = (float) svf[0].processHigh (o[i]);
    }

    const float noise = (float) p[HiHatParam::noise];
    if (noise > 0.001f && channels == 2)
    {
        float* left = noiseBuf.getWritePointer (0);
        float* right = noiseBuf.getWritePointer (1);
        BandNoise::readPair (bandNoise[0], bandNoise[1], left, right, count, noise / 2.0f);
        OnePoleTpt::highPassPair (extraHighPass[0], extraHighPass[1], left, right, count);
        out.addFrom (0, 0, left, count);
        out.addFrom (1, 0, right, count);
    }
    else if (noise > 0.001f)
    {
        float* nz = noiseBuf.getWritePointer (0);
        bandNoise[0].read (nz, count, noise / 2.0f);
        extraHighPass[0].highPass (nz, count);
        out.addFrom (0, 0, nz, count);
    }
    renderedThisSubBlock = true;
    renderedChannels = channels;
    busy = false;
    return true;
}

void MetalOscillatorBank::renderOscillators (int count, int channels) noexcept { runOscillators (count, channels, false); }

bool MetalOscillatorBank::runOscillators (int count, int channels, bool withHighPass) noexcept
{
    count = juce::jlimit (0, capacity, count);
    channels = juce::jlimit (1, 2, channels);
    out.clear (0, count);
    const bool cymbal = cymbalMode.load();
    const double b = cymbal ? 0.522 : 1.0;
    const int n = oscillatorCount ((float) p[HiHatParam::analogComplexity]);
    double a = (1.2 - n / 10.0) * (double) p[HiHatParam::analogMix];
    if (cymbal)
        a *= 0.6;
    const float tickStep = 44100.0f / ProcessWide::sampleRate.load (std::memory_order_relaxed);

    if (a <= 0.0001)
        return false;

    const float amp = (float) (0.045 * a);
    const float* const tab = table.data();
    float t = tick;
    if (tickStep >= 1.0f)
    {
        // At 44.1 kHz and below every sample ticks and nothing is held. Each phase
        // is a long chain of dependent steps, so two oscillators on both channels
        // advance in one loop, four chains side by side; every output sample still
        // adds the oscillators in the same order, so the result is the same to the bit.
        float* o0 = out.getWritePointer (0);
        float* o1 = out.getWritePointer (channels - 1);
        bool filtered = false;
        float unfilteredLast = 0.0f;
        for (int k = 0; k < n; k += 2)
        {
            const bool pair = k + 1 < n;
            const int k2 = pair ? k + 1 : k;
            const double lcA = carriers[k] * b * 1024.0 / 44100.0, lmA = modulators[k] * 3.5 * b * 1024.0 / 44100.0;
            const double lcB = carriers[k2] * b * 1024.0 / 44100.0, lmB = modulators[k2] * 3.5 * b * 1024.0 / 44100.0;
            OscillatorPhase a0 { cph[k][0], mph[k][0] }, a1 { cph[k][1], mph[k][1] };
            OscillatorPhase b0 { cph[k2][0], mph[k2][0] }, b1 { cph[k2][1], mph[k2][1] };
            // Both channels: the second oscillator of the pair, if any, and on the
            // last pass the high-passes, whose feedback chains then overlap the
            // oscillators' instead of following them.
            auto stereoPass = [&] (auto withSecond, auto withFilter) {
                auto left = svf[0], right = svf[1];
                for (int i = 0; i < count; ++i)
                {
                    const float y0 = a0.next (tab, lcA, lmA, amp), y1 = a1.next (tab, lcA, lmA, amp);
                    float l = o0[i] + y0, r = o1[i] + y1;
                    if constexpr (decltype (withSecond)::value)
                    {
                        l += b0.next (tab, lcB, lmB, amp);
                        r += b1.next (tab, lcB, lmB, amp);
                    }
                    if constexpr (decltype (withFilter)::value)
                    {
                        o0[i] = (float) left.processHigh (l);
                        o1[i] = (float) right.processHigh (r);
                        unfilteredLast = r;
                    }
                    else
                    {
                        o0[i] = l;
                        o1[i] = r;
                    }
                }
                if constexpr (decltype (withFilter)::value)
                {
                    svf[0] = left;
                    svf[1] = right;
                    filtered = true;
                }
            };
            const bool filterHere = withHighPass && k + 2 >= n;
            if (channels == 2 && pair)
                filterHere ? stereoPass (std::true_type {}, std::true_type {}) : stereoPass (std::true_type {}, std::false_type {});
            else if (channels == 2)
                filterHere ? stereoPass (std::false_type {}, std::true_type {}) : stereoPass (std::false_type {}, std::false_type {});
            else if (pair)
                for (int i = 0; i < count; ++i)
                {
                    const float y0 = a0.next (tab, lcA, lmA, amp), z0 = b0.next (tab, lcB, lmB, amp);
                    o0[i] = (o0[i] + y0) + z0;
                }
            else
                for (int i = 0; i < count; ++i)
                    o0[i] += a0.next (tab, lcA, lmA, amp);

            cph[k][0] = a0.c;
            mph[k][0] = a0.m;
            if (channels == 2)
            {
                cph[k][1] = a1.c;
                mph[k][1] = a1.m;
            }
            if (pair)
            {
                cph[k2][0] = b0.c;
                mph[k2][0] = b0.m;
                if (channels == 2)
                {
                    cph[k2][1] = b1.c;
                    mph[k2][1] = b1.m;
                }
            }
        }
        held = filtered ? unfilteredLast : o1[count - 1];
        // The tick counter moves as it did one step per oscillator and sample.
        if (! (tickStep == 1.0f && t == 0.0f))
            for (int step = n * channels * count; --step >= 0;)
            {
                t += tickStep;
                t -= 1.0f;
            }
        tick = t;
        return filtered;
    }

    for (int k = 0; k < n; ++k)
    {
        const double lc = carriers[k] * b * 1024.0 / 44100.0;
        const double lm = modulators[k] * 3.5 * b * 1024.0 / 44100.0;
        for (int ch = 0; ch < channels; ++ch)
        {
            float* o = out.getWritePointer (ch);
            double c = cph[k][ch], m = mph[k][ch];
            for (int i = 0; i < count; ++i)
            {
                t += tickStep;
                if (t >= 1.0f)
                {
                    t -= 1.0f;
                    c += (20.0 * tab[tableIndex (m)] + 1.0) * lc;
                    c -= 1024.0 * std::floor (c / 1024.0);
                    m += lm;
                    if (m >= 1024.0)
                        m -= 1024.0;
                    o[i] += ((tab[tableIndex (m)] + 1.0f) * 2.5f - 1.5f) * tab[tableIndex (c)] * amp;
                    held = o[i];
                }
                else
                {
                    o[i] = held;
                }
            }
            cph[k][ch] = c;
            mph[k][ch] = m;
        }
    }
    tick = t;
    return false;
}

} // namespace mavik
