#include "dsp/VectorMath.h"

#include <cmath>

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

} // namespace mavik
