#include "dsp/VectorMath.h"

#include "dsp/VoiceRandom.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MAVIK_BLOCKS_AVX2 1
#include <immintrin.h>
#else
#define MAVIK_BLOCKS_AVX2 0
#endif

#if defined(__x86_64__) && MAVIK_HAVE_LIBMVEC
#define MAVIK_VECTOR_MATHS 1
#include <emmintrin.h>

// glibc's libmvec: the four-lane SSE variants GCC itself calls when it vectorises
// std::sin and std::tanh.
extern "C" __m128 _ZGVbN4v_sinf (__m128);
extern "C" __m128 _ZGVbN4v_tanhf (__m128);
#endif

namespace mavik
{
namespace
{
#if MAVIK_VECTOR_MATHS
template <__m128 (*vector) (__m128)>
void fourAtATime (float* x, int count) noexcept
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (x + i, vector (_mm_loadu_ps (x + i)));
    if (i < count)
    {
        // The last few go through the same routine, padded: no element is worked
        // out differently for falling near the end of a stretch.
        float rest[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        for (int k = 0; i + k < count; ++k)
            rest[k] = x[i + k];
        _mm_storeu_ps (rest, vector (_mm_loadu_ps (rest)));
        for (int k = 0; i + k < count; ++k)
            x[i + k] = rest[k];
    }
}
#endif
} // namespace

void sinInPlace (float* x, int count) noexcept
{
#if MAVIK_VECTOR_MATHS
    fourAtATime<_ZGVbN4v_sinf> (x, count);
#else
    for (int i = 0; i < count; ++i)
        x[i] = std::sin (x[i]);
#endif
}

void tanhInPlace (float* x, int count) noexcept
{
#if MAVIK_VECTOR_MATHS
    fourAtATime<_ZGVbN4v_tanhf> (x, count);
#else
    for (int i = 0; i < count; ++i)
        x[i] = std::tanh (x[i]);
#endif
}

namespace
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
#else
constexpr bool hasAvx2 = false;
#endif
} // namespace

bool processorHasAvx2() noexcept { return hasAvx2; }

namespace
{
#if MAVIK_BLOCKS_AVX2
// No fused multiply-add in these: the target names AVX2 alone.
__attribute__ ((target ("avx2"))) void addWide (float* dst, const float* src, int count) noexcept
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps (dst + i, _mm256_add_ps (_mm256_loadu_ps (dst + i), _mm256_loadu_ps (src + i)));
    for (; i < count; ++i)
        dst[i] += src[i];
}

__attribute__ ((target ("avx2"))) void addScaledWide (float* dst, const float* src, float gain, int count) noexcept
{
    const __m256 g = _mm256_set1_ps (gain);
    int i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps (dst + i, _mm256_add_ps (_mm256_loadu_ps (dst + i), _mm256_mul_ps (g, _mm256_loadu_ps (src + i))));
    for (; i < count; ++i)
        dst[i] += src[i] * gain;
}

__attribute__ ((target ("avx2"))) void scaleWide (float* x, float gain, int count) noexcept
{
    const __m256 g = _mm256_set1_ps (gain);
    int i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps (x + i, _mm256_mul_ps (_mm256_loadu_ps (x + i), g));
    for (; i < count; ++i)
        x[i] *= gain;
}

/** 1 if every sample is within the limit, 0 if one is outside it, -1 if one is not
    a number (JUCE's range then depends on where it falls, so it is asked instead). */
__attribute__ ((target ("avx2"))) int withinWide (const float* x, int count, float limit) noexcept
{
    const __m256 high = _mm256_set1_ps (limit), low = _mm256_set1_ps (-limit);
    __m256 outside = _mm256_setzero_ps(), unordered = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 v = _mm256_loadu_ps (x + i);
        outside = _mm256_or_ps (outside, _mm256_or_ps (_mm256_cmp_ps (v, low, _CMP_LT_OQ), _mm256_cmp_ps (v, high, _CMP_GT_OQ)));
        unordered = _mm256_or_ps (unordered, _mm256_cmp_ps (v, v, _CMP_UNORD_Q));
    }
    bool out = _mm256_movemask_ps (outside) != 0, notANumber = _mm256_movemask_ps (unordered) != 0;
    for (; i < count; ++i)
    {
        out = out || x[i] < -limit || x[i] > limit;
        notANumber = notANumber || std::isnan (x[i]);
    }
    return notANumber ? -1 : (out ? 0 : 1);
}

// Two maxima side by side: one alone would wait on itself every vector.
__attribute__ ((target ("avx2"))) std::int32_t largestBitsWide (const float* x, int count, int& done) noexcept
{
    const __m256i magnitude = _mm256_set1_epi32 (0x7fffffff);
    __m256i most0 = _mm256_setzero_si256(), most1 = _mm256_setzero_si256();
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        most0 = _mm256_max_epi32 (most0, _mm256_and_si256 (_mm256_loadu_si256 ((const __m256i*) (x + i)), magnitude));
        most1 = _mm256_max_epi32 (most1, _mm256_and_si256 (_mm256_loadu_si256 ((const __m256i*) (x + i + 8)), magnitude));
    }
    if (i + 8 <= count)
    {
        most0 = _mm256_max_epi32 (most0, _mm256_and_si256 (_mm256_loadu_si256 ((const __m256i*) (x + i)), magnitude));
        i += 8;
    }
    const __m256i most = _mm256_max_epi32 (most0, most1);
    __m128i m = _mm_max_epi32 (_mm256_castsi256_si128 (most), _mm256_extracti128_si256 (most, 1));
    m = _mm_max_epi32 (m, _mm_shuffle_epi32 (m, 0x4e));
    m = _mm_max_epi32 (m, _mm_shuffle_epi32 (m, 0xb1));
    done = i;
    return _mm_cvtsi128_si32 (m);
}

// Eight generators side by side, lane j one step ahead of lane j - 1, each taking
// eight steps at once: the same states in the same order as one taking one at a time.
__attribute__ ((target ("avx2"))) int whiteWide (std::uint32_t& state, float* out, int count) noexcept
{
    alignas (32) std::uint32_t first[8];
    std::uint32_t s = state;
    for (auto& f : first)
        f = s = s * VoiceRandom::multiplier + VoiceRandom::increment;
    constexpr auto eight = VoiceRandom::stepOf (8);
    const __m256i times = _mm256_set1_epi32 ((int) eight.multiplier), plus = _mm256_set1_epi32 ((int) eight.increment);
    const __m256 half = _mm256_set1_ps (16383.5f), one = _mm256_set1_ps (1.0f);
    __m256i states = _mm256_load_si256 ((const __m256i*) first), used = states;
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 drawn = _mm256_cvtepi32_ps (_mm256_srli_epi32 (states, 17));
        _mm256_storeu_ps (out + i, _mm256_sub_ps (_mm256_div_ps (drawn, half), one));
        used = states;
        states = _mm256_add_epi32 (_mm256_mullo_epi32 (states, times), plus);
    }
    // The generator stands where the last value drawn left it.
    state = (std::uint32_t) _mm256_extract_epi32 (used, 7);
    return i;
}
#endif
} // namespace

void VoiceRandom::fillWhite (float* out, int count) noexcept
{
    int i = 0;
#if MAVIK_BLOCKS_AVX2
    if (hasAvx2 && count >= 8)
        i = whiteWide (state, out, count);
#endif
    for (; i < count; ++i)
        out[i] = (float) next15() / 16383.5f - 1.0f;
}

std::int32_t largestMagnitudeBits (const float* samples, int count) noexcept
{
    std::int32_t most = 0;
    int i = 0;
#if MAVIK_BLOCKS_AVX2
    if (hasAvx2)
        most = largestBitsWide (samples, count, i);
#endif
    for (; i < count; ++i)
    {
        std::int32_t bits;
        std::memcpy (&bits, samples + i, sizeof bits);
        bits &= 0x7fffffff;
        most = bits > most ? bits : most;
    }
    return most;
}

void addSamples (float* dst, const float* src, int count) noexcept
{
#if MAVIK_BLOCKS_AVX2
    if (hasAvx2)
        return addWide (dst, src, count);
#endif
    juce::FloatVectorOperations::add (dst, src, count);
}

void addScaledSamples (float* dst, const float* src, float gain, int count) noexcept
{
#if MAVIK_BLOCKS_AVX2
    if (hasAvx2)
        return addScaledWide (dst, src, gain, count);
#endif
    juce::FloatVectorOperations::addWithMultiply (dst, src, gain, count);
}

void scaleSamples (float* x, float gain, int count) noexcept
{
#if MAVIK_BLOCKS_AVX2
    if (hasAvx2)
        return scaleWide (x, gain, count);
#endif
    juce::FloatVectorOperations::multiply (x, gain, count);
}

bool allWithin (const float* x, int count, float limit) noexcept
{
#if MAVIK_BLOCKS_AVX2
    // A limit that is not a number fails every comparison JUCE's answer makes.
    if (hasAvx2 && limit >= 0.0f)
        if (const int answer = withinWide (x, count, limit); answer >= 0)
            return answer == 1;
#endif
    const auto range = juce::FloatVectorOperations::findMinAndMax (x, count);
    return range.getStart() >= -limit && range.getEnd() <= limit;
}

} // namespace mavik
