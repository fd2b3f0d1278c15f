#pragma once

#include <emmintrin.h>
#include <smmintrin.h> // declares the blend builtin; pickLanes only uses it where SSE4.1 is on

namespace mavik
{

/** For recursions run lane by lane in a vector, branch-free: a branch on the
    signal's level goes one way or the other as the sound does, and is mispredicted
    about as often. */

/** `yes` in the lanes where `mask` is set, `no` in the others. */
inline __m128 selectLanes (__m128 mask, __m128 yes, __m128 no) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, yes), _mm_andnot_ps (mask, no));
}

/** selectLanes, as one blend instruction where `Blend` (SSE4.1's, for loops built for
    AVX2: only ever inlined into those) and as three otherwise. The lanes are the same
    either way: every mask lane is all ones or all zeros. */
template <bool Blend>
__attribute__ ((always_inline)) inline __m128 pickLanes (__m128 mask, __m128 yes, __m128 no) noexcept
{
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
    if constexpr (Blend)
        return __builtin_ia32_blendvps (no, yes, mask);
#endif
    return selectLanes (mask, yes, no);
}

/** |x| in every lane, as std::abs gives it. */
inline __m128 absLanes (__m128 x) noexcept { return _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))); }

/** Whether every lane of `a` holds the very bits of `b`'s (so a -0 is not a 0, and a
    NaN is never the same). */
inline bool sameLanes (__m128 a, __m128 b) noexcept
{
    return _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_castps_si128 (a), _mm_castps_si128 (b)))) == 15;
}

/** Lane `lane` of `x` in all four. */
inline __m128 spreadLane (__m128 x, int lane) noexcept
{
    alignas (16) float v[4];
    _mm_store_ps (v, x);
    return _mm_set1_ps (v[lane]);
}

/** A recursion whose state has settled stays where it is sample after sample:
    then four samples of one of its lanes can run side by side, each from the same
    state, and the result is the samples one at a time would give, as long as none
    of the four moves the state. After a run that moved it, this many samples go one
    at a time before the next try, so an unsettled stretch wastes little on tries. */
inline constexpr int unsettledRun = 16;

} // namespace mavik
