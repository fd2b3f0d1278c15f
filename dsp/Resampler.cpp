#include "dsp/Resampler.h"

#include "dsp/VectorMath.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mavik
{
namespace
{
constexpr int inexactPhases = 1024;
constexpr juce::int64 mostExactPhases = 4096;

struct Design
{
    int halfTaps;
    double beta, cutoff;
};

Design designOf (SincKernel::Quality quality, bool up) noexcept
{
    // The cutoff is a share of the lower Nyquist frequency. Going up, nothing above
    // the input's Nyquist exists to alias, so the band reaches it and only the
    // images above are cut: a hi-hat keeps all its air. Going down, the band stops
    // short of the output's Nyquist so that what lies above it does not fold back.
    if (quality == SincKernel::Quality::live)
        return { 40, 6.0, up ? 0.995 : 0.95 };
    return { 64, 9.0, up ? 0.99 : 0.95 };
}

double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1.0e-12)
            break;
    }
    return sum;
}
} // namespace

struct KernelMaker
{
    static std::shared_ptr<const SincKernel> make (double inRate, double outRate, SincKernel::Quality quality)
    {
        return std::shared_ptr<const SincKernel> (new SincKernel (inRate, outRate, quality));
    }
};

SincKernel::SincKernel (double inRate, double outRate, Quality quality)
{
    const auto design = designOf (quality, outRate >= inRate);
    halfTaps = design.halfTaps;
    step = inRate / outRate;
    const auto a = (juce::int64) std::llround (inRate), b = (juce::int64) std::llround (outRate);
    if ((double) a == inRate && (double) b == outRate && a > 0 && b > 0)
    {
        const auto g = std::gcd (a, b);
        if (b / g <= mostExactPhases)
        {
            exact = true;
            numerator = a / g;
            denominator = b / g;
        }
    }
    phases = exact ? (int) denominator : inexactPhases;

    // Cycles per input sample: half the lower rate's worth, times the quality's share.
    const double cutoff = 0.5 * std::min (1.0, outRate / inRate) * design.cutoff;
    const int taps = 2 * halfTaps;
    constexpr size_t lineFloats = 64 / sizeof (float);
    rows.assign ((size_t) (phases + 1) * (size_t) taps + lineFloats, 0.0f);
    firstRow = (lineFloats - (size_t) (reinterpret_cast<uintptr_t> (rows.data()) / sizeof (float)) % lineFloats) % lineFloats;
    const double window0 = besselI0 (design.beta);
    for (int p = 0; p <= phases; ++p)
    {
        const double frac = (double) p / (double) phases;
        double sum = 0.0;
        std::vector<double> h ((size_t) taps);
        for (int t = 0; t < taps; ++t)
        {
            // Tap t reads the input sample (t - (halfTaps - 1)) samples from the
            // one before the centre, which lies `frac` further on.
            const double x = (double) (t - (halfTaps - 1)) - frac;
            const double r = x / (double) halfTaps;
            const double w = std::abs (r) >= 1.0 ? 0.0 : besselI0 (design.beta * std::sqrt (1.0 - r * r)) / window0;
            const double arg = 2.0 * cutoff * x;
            const double sinc =
                std::abs (arg) < 1.0e-12 ? 1.0 : std::sin (juce::MathConstants<double>::pi * arg) / (juce::MathConstants<double>::pi * arg);
            h[(size_t) t] = 2.0 * cutoff * sinc * w;
            sum += h[(size_t) t];
        }
        // Each row passes a constant unchanged.
        for (int t = 0; t < taps; ++t)
            rows[firstRow + (size_t) p * (size_t) taps + (size_t) t] = (float) (h[(size_t) t] / sum);
    }
}

std::shared_ptr<const SincKernel> SincKernel::get (double inRate, double outRate, Quality quality)
{
    static std::mutex lock;
    static std::map<std::tuple<double, double, int>, std::weak_ptr<const SincKernel>> made;
    const std::lock_guard<std::mutex> g (lock);
    auto& slot = made[{ inRate, outRate, (int) quality }];
    if (auto kernel = slot.lock())
        return kernel;
    auto kernel = KernelMaker::make (inRate, outRate, quality);
    slot = kernel;
    return kernel;
}

//==============================================================================
void StreamResampler::prepare (double inRate, double outRate, SincKernel::Quality quality, int maxInputBlock)
{
    kernel = SincKernel::get (inRate, outRate, quality);
    for (auto& h : history)
        h.assign ((size_t) (4 * kernel->halfTaps + maxInputBlock + 8), 0.0f);
    reset();
}

void StreamResampler::reset() noexcept
{
    if (kernel == nullptr)
        return;
    // halfTaps - 1 samples of silence before the first input sample, which the
    // first output is centred on.
    filled = kernel->halfTaps - 1;
    for (auto& h : history)
        std::fill (h.begin(), h.begin() + filled, 0.0f);
    index = 0;
    phase = 0;
    fraction = 0.0;
}

int StreamResampler::inputNeeded (int outputs) const noexcept
{
    if (kernel == nullptr || outputs <= 0)
        return 0;
    // The last output's centre, and the taps to its right.
    juce::int64 lastIndex;
    if (kernel->exact)
    {
        const auto advance = phase + (juce::int64) (outputs - 1) * kernel->numerator;
        lastIndex = index + advance / kernel->denominator;
    }
    else
    {
        lastIndex = index + (juce::int64) std::floor (fraction + (double) (outputs - 1) * kernel->step);
    }
    const auto needed = lastIndex + 2 * kernel->halfTaps - (juce::int64) filled;
    return (int) std::max<juce::int64> (0, needed);
}

namespace
{
#if defined(__x86_64__)
/** The eight lanes' sum as the narrow loop adds its two halves and then its four. */
__attribute__ ((target ("avx2"), always_inline)) inline float sumOfLanes (__m256 a) noexcept
{
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, _mm_add_ps (_mm256_castps256_ps128 (a), _mm256_extractf128_ps (a, 1)));
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

/** The sums of eight accumulators, each as sumOfLanes adds its lanes (the same
    pairs in the same order), in the order a0, a2, a4, a6, a1, a3, a5, a7. */
__attribute__ ((target ("avx2"), always_inline)) inline __m256 sumsOfLanes (const __m256* a) noexcept
{
    __m256 halves[4];
    for (int i = 0; i < 4; ++i)
        halves[i] =
            _mm256_add_ps (_mm256_permute2f128_ps (a[2 * i], a[2 * i + 1], 0x20), _mm256_permute2f128_ps (a[2 * i], a[2 * i + 1], 0x31));
    return _mm256_hadd_ps (_mm256_hadd_ps (halves[0], halves[1]), _mm256_hadd_ps (halves[2], halves[3]));
}

/** The same for four accumulators, in the order a0, a2, a1, a3. */
__attribute__ ((target ("avx2"), always_inline)) inline __m128 sumsOfLanes4 (const __m256* a) noexcept
{
    __m256 halves[2];
    for (int i = 0; i < 2; ++i)
        halves[i] =
            _mm256_add_ps (_mm256_permute2f128_ps (a[2 * i], a[2 * i + 1], 0x20), _mm256_permute2f128_ps (a[2 * i], a[2 * i + 1], 0x31));
    const __m256 h = _mm256_hadd_ps (halves[0], halves[1]);
    // Lanes 0, 1 hold a0, a2 and lanes 4, 5 hold a1, a3.
    const __m256 sums = _mm256_hadd_ps (h, h);
    return _mm_castpd_ps (_mm_unpacklo_pd (_mm_castps_pd (_mm256_castps256_ps128 (sums)), _mm_castps_pd (_mm256_extractf128_ps (sums, 1))));
}

/** Where the exact-phase walk goes: the whole samples and the numerator units of
    one step, so that a step needs no division. */
struct ExactWalk
{
    juce::int64 whole, part, denominator;

    __attribute__ ((always_inline)) void step (juce::int64& index, juce::int64& phase) const noexcept
    {
        index += whole;
        phase += part;
        if (phase >= denominator)
        {
            phase -= denominator;
            ++index;
        }
    }
};

/** The exact-phase outputs of `produce` on a unit eight floats wide. Its lanes are
    the narrow loop's two accumulators of four side by side, each summing the same
    taps in the same order, and its halves are added as those two are: the same
    samples to the bit. (No fused multiply-add: that would round differently.)
    Outputs are made four at a time, so that each output's chain of additions runs
    beside the others' instead of after them. `fixedVectors`, where it is not 0,
    is the kernel's width in vectors, known when compiled so that the taps' loop
    unrolls. Two channels unroll by two only: further, the compiler runs out of
    registers and spills the sums. */
template <int fixedVectors>
__attribute__ ((target ("avx2"))) void produceExactWide (const SincKernel& k, const float* const* history, float* const* out, int channels,
                                                         int outputs, juce::int64& index, juce::int64& phase) noexcept
{
    const int vectors = fixedVectors > 0 ? fixedVectors : 2 * k.halfTaps / 8;
    const ExactWalk walk { k.numerator / k.denominator, k.numerator % k.denominator, k.denominator };
    juce::int64 at = index, ph = phase;
    int j = 0;
    if (channels == 2)
    {
        const float* const h0 = history[0];
        const float* const h1 = history[1];
        for (; j + 4 <= outputs; j += 4)
        {
            const float* rows[4];
            const float* x0[4];
            const float* x1[4];
            for (int g = 0; g < 4; ++g)
            {
                rows[g] = k.row ((int) ph);
                x0[g] = h0 + at;
                x1[g] = h1 + at;
                walk.step (at, ph);
            }
            // Accumulator 2g is output g's first channel, 2g + 1 its second.
            __m256 a[8];
            for (auto& v : a)
                v = _mm256_setzero_ps();
#pragma GCC unroll 2
            for (int v = 0; v < vectors; ++v)
                for (int g = 0; g < 4; ++g)
                {
                    const __m256 r = _mm256_loadu_ps (rows[g] + 8 * v);
                    a[2 * g] = _mm256_add_ps (a[2 * g], _mm256_mul_ps (r, _mm256_loadu_ps (x0[g] + 8 * v)));
                    a[2 * g + 1] = _mm256_add_ps (a[2 * g + 1], _mm256_mul_ps (r, _mm256_loadu_ps (x1[g] + 8 * v)));
                }
            // The sums come as outputs 0 to 3 of the first channel, then of the second.
            const __m256 sums = sumsOfLanes (a);
            _mm_storeu_ps (out[0] + j, _mm256_castps256_ps128 (sums));
            _mm_storeu_ps (out[1] + j, _mm256_extractf128_ps (sums, 1));
        }
    }
    else if (channels == 1)
    {
        const float* const h0 = history[0];
        for (; j + 4 <= outputs; j += 4)
        {
            // Accumulators in the order that makes the sums come out as outputs 0 to 3.
            constexpr int accumulatorOf[4] = { 0, 2, 1, 3 };
            const float* rows[4];
            const float* x[4];
            for (int g = 0; g < 4; ++g)
            {
                rows[accumulatorOf[g]] = k.row ((int) ph);
                x[accumulatorOf[g]] = h0 + at;
                walk.step (at, ph);
            }
            __m256 a[4];
            for (auto& v : a)
                v = _mm256_setzero_ps();
#pragma GCC unroll 16
            for (int v = 0; v < vectors; ++v)
                for (int g = 0; g < 4; ++g)
                    a[g] = _mm256_add_ps (a[g], _mm256_mul_ps (_mm256_loadu_ps (rows[g] + 8 * v), _mm256_loadu_ps (x[g] + 8 * v)));
            _mm_storeu_ps (out[0] + j, sumsOfLanes4 (a));
        }
    }
    for (; j < outputs; ++j)
    {
        const float* row = k.row ((int) ph);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* x = history[ch] + at;
            __m256 a = _mm256_setzero_ps();
            for (int v = 0; v < vectors; ++v)
                a = _mm256_add_ps (a, _mm256_mul_ps (_mm256_loadu_ps (row + 8 * v), _mm256_loadu_ps (x + 8 * v)));
            out[ch][j] = sumOfLanes (a);
        }
        walk.step (at, ph);
    }
    index = at;
    phase = ph;
}
#endif

std::atomic<bool> wideUnitAllowed { true };
} // namespace

void StreamResampler::allowWideUnit (bool allowed) noexcept { wideUnitAllowed = allowed; }

void StreamResampler::produce (float* const* out, int channels, int outputs) noexcept
{
    const auto& k = *kernel;
#if defined(__x86_64__)
    if (k.exact && processorHasAvx2() && 2 * k.halfTaps % 8 == 0 && wideUnitAllowed.load (std::memory_order_relaxed))
    {
        const float* const rows[maxChannels] = { history[0].data(), history[1].data() };
        // The live kernel's width is known here, so that its loop unrolls.
        if (2 * k.halfTaps == 80)
            produceExactWide<10> (k, rows, out, channels, outputs, index, phase);
        else
            produceExactWide<0> (k, rows, out, channels, outputs, index, phase);
    }
    else
#endif
        produceNarrow (out, channels, outputs);
    dropWhatNoOutputReaches();
}

void StreamResampler::produceNarrow (float* const* out, int channels, int outputs) noexcept
{
    const auto& k = *kernel;
    const int taps = 2 * k.halfTaps;
    for (int j = 0; j < outputs; ++j)
    {
        const float* row;
        float lower = 1.0f;
        const float* upperRow = nullptr;
        if (k.exact)
        {
            row = k.row ((int) phase);
        }
        else
        {
            const double position = fraction * (double) k.phases;
            const int p = std::min ((int) position, k.phases - 1);
            row = k.row (p);
            upperRow = k.row (p + 1);
            lower = (float) (1.0 - (position - (double) p));
        }
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* x = history[(size_t) ch].data() + index;
            // Four sums side by side, so the taps need not wait on one another.
            float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
            if (upperRow == nullptr)
            {
#if defined(__SSE2__)
                __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps();
                for (int t = 0; t < taps; t += 8)
                {
                    a0 = _mm_add_ps (a0, _mm_mul_ps (_mm_loadu_ps (row + t), _mm_loadu_ps (x + t)));
                    a1 = _mm_add_ps (a1, _mm_mul_ps (_mm_loadu_ps (row + t + 4), _mm_loadu_ps (x + t + 4)));
                }
                alignas (16) float lanes[4];
                _mm_store_ps (lanes, _mm_add_ps (a0, a1));
                s0 = lanes[0];
                s1 = lanes[1];
                s2 = lanes[2];
                s3 = lanes[3];
#else
                for (int t = 0; t < taps; t += 4)
                {
                    s0 += row[t] * x[t];
                    s1 += row[t + 1] * x[t + 1];
                    s2 += row[t + 2] * x[t + 2];
                    s3 += row[t + 3] * x[t + 3];
                }
#endif
            }
            else
            {
                const float upper = 1.0f - lower;
                for (int t = 0; t < taps; t += 4)
                {
                    s0 += (lower * row[t] + upper * upperRow[t]) * x[t];
                    s1 += (lower * row[t + 1] + upper * upperRow[t + 1]) * x[t + 1];
                    s2 += (lower * row[t + 2] + upper * upperRow[t + 2]) * x[t + 2];
                    s3 += (lower * row[t + 3] + upper * upperRow[t + 3]) * x[t + 3];
                }
            }
            out[ch][j] = (s0 + s1) + (s2 + s3);
        }
        if (k.exact)
        {
            phase += k.numerator;
            index += phase / k.denominator;
            phase %= k.denominator;
        }
        else
        {
            fraction += k.step;
            const double whole = std::floor (fraction);
            index += (juce::int64) whole;
            fraction -= whole;
        }
    }
}

void StreamResampler::dropWhatNoOutputReaches() noexcept
{
    // What the next output can still reach stays; the rest is dropped.
    const auto keepFrom = (int) std::min<juce::int64> (index, filled);
    if (keepFrom > 0)
    {
        for (int ch = 0; ch < maxChannels; ++ch)
        {
            auto& h = history[(size_t) ch];
            std::memmove (h.data(), h.data() + keepFrom, sizeof (float) * (size_t) (filled - keepFrom));
        }
        filled -= keepFrom;
        index -= keepFrom;
    }
}

juce::AudioBuffer<float> resampleWhole (const juce::AudioBuffer<float>& source, int length, double inRate, double outRate)
{
    length = juce::jlimit (0, source.getNumSamples(), length);
    const int channels = source.getNumChannels();
    const int outLength = std::max (1, (int) std::floor ((double) length * outRate / inRate));
    juce::AudioBuffer<float> result (channels, outLength);
    result.clear();
    if (length == 0)
        return result;
    constexpr int outputsPerRound = 1024;
    const int inputsPerRound = (int) std::ceil (outputsPerRound * inRate / outRate) + 8;
    for (int ch0 = 0; ch0 < channels; ch0 += StreamResampler::maxChannels)
    {
        const int n = std::min (StreamResampler::maxChannels, channels - ch0);
        StreamResampler r;
        r.prepare (inRate, outRate, SincKernel::Quality::offline, inputsPerRound);
        int read = 0;
        for (int written = 0; written < outLength; written += outputsPerRound)
        {
            const int outputs = std::min (outputsPerRound, outLength - written);
            const int needed = r.inputNeeded (outputs);
            for (int c = 0; c < n; ++c)
            {
                // Past its end the sound is silent.
                float* dst = r.inputSpace (c);
                const int from = std::min (read, length), fromSource = std::min (needed, length - from);
                std::copy (source.getReadPointer (ch0 + c) + from, source.getReadPointer (ch0 + c) + from + fromSource, dst);
                std::fill (dst + fromSource, dst + needed, 0.0f);
            }
            r.inputWritten (needed);
            read += needed;
            float* outs[StreamResampler::maxChannels] {};
            for (int c = 0; c < n; ++c)
                outs[c] = result.getWritePointer (ch0 + c, written);
            r.produce (outs, n, outputs);
        }
    }
    return result;
}

} // namespace mavik
