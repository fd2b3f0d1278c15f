#pragma once

#include <emmintrin.h>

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

/** |x| in every lane, as std::abs gives it. */
inline __m128 absLanes (__m128 x) noexcept { return _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))); }

} // namespace mavik
