#include "engine/AllpassReverb.h"

#include "core/ParameterIndices.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <emmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
/** A length made at 44.1 kHz in frames at `rate`: d frames there are d × rate /
    44100 frames here, and exactly d at 44.1 kHz. */
int framesAt (int frames44k, double rate) noexcept
{
    return rate == 44100.0 ? frames44k : std::max (1, (int) std::lround ((double) frames44k * rate / 44100.0));
}

/** The taps sit one frame behind the second delay of pairs 1, 4 and 7. */
constexpr bool isTapPair (int k) noexcept { return k == 1 || k == 4 || k == 7; }

} // namespace

/** Whether `width` frames (two or four) can run side by side: no delay of a chain
    lies within that many frames of another, apart from the same length twice
    between pairs, each tap and the delay it sits behind, and, four at a time, the
    inputs and the pairs' delays (four frames write their inputs first). */
bool ReverbCore::framesPairUp (const Layout& l, int width) noexcept
{
    enum Role
    {
        input,
        pairDelay,
        tap,
        damped
    };
    struct Reach
    {
        int back;
        Role role;
        int pair;
    };
    for (int c = 0; c < 2; ++c)
    {
        // Asked on the audio thread too (a rate change there), so nothing allocates.
        std::array<Reach, 21> all;
        size_t count = 0;
        all[count++] = { 0, input, -1 };
        all[count++] = { c == 0 ? l.dampA : l.dampB, damped, -1 };
        for (int k = 0; k < 8; ++k)
        {
            all[count++] = { l.u[c][k], pairDelay, k };
            all[count++] = { l.w[c][k], pairDelay, k };
            if (isTapPair (k))
                all[count++] = { l.w[c][k] + 1, tap, k };
        }
        for (size_t x = 0; x < count; ++x)
            for (size_t y = x + 1; y < count; ++y)
            {
                const Reach& m = all[x];
                const Reach& n = all[y];
                const int apart = std::abs (m.back - n.back);
                if (apart >= width)
                    continue;
                if (apart == 0 && m.role == pairDelay && n.role == pairDelay && m.pair != n.pair)
                    continue;
                if (apart == 1 && m.pair == n.pair && (m.role == tap) != (n.role == tap) && std::max (m.back, n.back) == l.w[c][m.pair] + 1)
                    continue;
                if (width == 4 && ((m.role == input && n.role == pairDelay) || (m.role == pairDelay && n.role == input)))
                    continue;
                return false;
            }
    }
    return true;
}

/** The network's sample, written for one frame, two or four. Each chain has its own
    ring (`a`, `b`), and every access is `back` frames behind the write position. */
struct ReverbCore::Network
{
    const Layout& l;
    double* a;
    double* b;
    unsigned mask;
    double fb, damp;

    /** One frame at write position `p`, any `p` (indices wrap). */
    void step (unsigned p, double inA, double inB, double& lpA, double& lpB, double& wetA, double& wetB) const noexcept
    {
        double* const rings[2] = { a, b };
        double taps[2] = { 0.0, 0.0 };
        for (int k = 0; k < 8; ++k)
            for (int c = 0; c < 2; ++c)
            {
                // The two delays of a pair are never one entry, so each is read once
                // and written once.
                double& w = *at<true> (rings[c], p, l.w[c][k]);
                double& u = *at<true> (rings[c], p, l.u[c][k]);
                const double atW = w;
                const double atU = u - 0.4 * atW;
                u = atU;
                w = atW + 0.4 * atU;
                if (isTapPair (k))
                    taps[c] += *at<true> (rings[c], p, l.w[c][k] + 1);
            }
        finish (*at<true> (a, p, l.dampA), *at<true> (b, p, l.dampB), taps[0], taps[1], lpA, lpB, wetA, wetB);
        *at<true> (a, p, 0) = fb * lpB + inA;
        *at<true> (b, p, 0) = fb * lpA + inB;
    }

    /** Two frames at once, at write positions `p` and `p + 1`. Chain A's two frames
        share a pair of doubles, as do chain B's; every lane does the one-frame sums in
        the one-frame order, so the sound is the same to the bit. It holds only where
        no two delays of a chain lie one frame apart (`pairsOfFrames`), so that
        neither frame touches what the other does, except the taps, which read what
        their pair wrote the frame before: for the second frame that comes from the
        first's result. Where indices may wrap (`wraps`), no delay's two frames may
        straddle the ring's end (`straddles`). */
    template <bool wraps>
    void stepTwo (unsigned p, const double* in, double* lp, double* wetA, double* wetB) const noexcept
    {
        const auto at = [&] (double* ring, int back) noexcept { return this->at<wraps> (ring, p, back); };
        const __m128d gain = _mm_set1_pd (0.4);
        __m128d tapA = _mm_setzero_pd(), tapB = _mm_setzero_pd();
        const auto pair = [&] (double* ring, int wBack, int uBack, __m128d& tap, bool taps) noexcept {
            double* const w = at (ring, wBack);
            double* const u = at (ring, uBack);
            const __m128d atW = _mm_loadu_pd (w);
            const __m128d atU = _mm_sub_pd (_mm_loadu_pd (u), _mm_mul_pd (gain, atW));
            _mm_storeu_pd (u, atU);
            const __m128d newW = _mm_add_pd (atW, _mm_mul_pd (gain, atU));
            _mm_storeu_pd (w, newW);
            if (taps)
                tap = _mm_add_pd (tap, _mm_unpacklo_pd (_mm_load_sd (at (ring, wBack + 1)), newW));
        };
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
        {
            pair (a, l.w[0][k], l.u[0][k], tapA, isTapPair (k));
            pair (b, l.w[1][k], l.u[1][k], tapB, isTapPair (k));
        }
        double tapsA[2], tapsB[2];
        _mm_storeu_pd (tapsA, tapA);
        _mm_storeu_pd (tapsB, tapB);
        for (int f = 0; f < 2; ++f)
        {
            finish (at (a, l.dampA - f)[0], at (b, l.dampB - f)[0], tapsA[f], tapsB[f], lp[0], lp[1], wetA[f], wetB[f]);
            at (a, -f)[0] = fb * lp[1] + in[2 * f];
            at (b, -f)[0] = fb * lp[0] + in[2 * f + 1];
        }
    }

#if defined(__x86_64__)
    /** Four frames at once, at write positions `p` to `p + 3`, each chain's four in
        one vector of doubles: lane by lane the one-frame sums in the one-frame order,
        so the sound is the same to the bit. The damped taps and the inputs of all
        four come first: they read only what no pair of these frames touches, and a
        pair reaching back fewer than four frames then finds the input written as it
        would have been. Otherwise it holds as `stepTwo` does, with no two delays of a
        chain within four frames (`foursOfFrames`) and, where indices may wrap, no
        delay's frames straddling the ring's end (`straddlesFour`). runFours does the
        same for runs of fours; this is for a four it cannot take, where another
        delay's frames straddle the ring's start, and indices wrap one by one. */
    __attribute__ ((target ("avx2"))) void stepFour (unsigned p, const double* in, double* lp, double* wetA, double* wetB) const noexcept
    {
        double lpA = lp[0], lpB = lp[1];
        Wrapping reach { *this, p };
        fourFrames (reach, in, lpA, lpB, wetA, wetB, damp, fb);
        lp[0] = lpA;
        lp[1] = lpB;
    }

    /** `groups` runs of four frames one after another from write position `p`, where
        each delay's frames lie on one side of the ring's start all along (runLength):
        what as many four-frame steps give. The filters'
        memories, the network's gains and where each delay sits stay in locals all
        along: the ring's vector writes may alias anything else, and each frame would
        otherwise load them all again. */
    __attribute__ ((target ("avx2"))) void runFours (unsigned p, int groups, const float* inA, const float* inB, double inputGain,
                                                     double* lp, double* wetA, double* wetB) const noexcept
    {
        switch (p >= 8 ? l.nearBack : 0)
        {
            case 1: runFoursWith<StraightNear<1>> (p, groups, inA, inB, inputGain, lp, wetA, wetB); break;
            case 2: runFoursWith<StraightNear<2>> (p, groups, inA, inB, inputGain, lp, wetA, wetB); break;
            case 3: runFoursWith<StraightNear<3>> (p, groups, inA, inB, inputGain, lp, wetA, wetB); break;
            case 4: runFoursWith<StraightNear<4>> (p, groups, inA, inB, inputGain, lp, wetA, wetB); break;
            case 5: runFoursWith<StraightNear<5>> (p, groups, inA, inB, inputGain, lp, wetA, wetB); break;
            case 6: runFoursWith<StraightNear<6>> (p, groups, inA, inB, inputGain, lp, wetA, wetB); break;
            case 7: runFoursWith<StraightNear<7>> (p, groups, inA, inB, inputGain, lp, wetA, wetB); break;
            default: runFoursWith<Straight> (p, groups, inA, inB, inputGain, lp, wetA, wetB); break;
        }
    }

    template <class Reach>
    __attribute__ ((target ("avx2"))) void runFoursWith (unsigned p, int groups, const float* inA, const float* inB, double inputGain,
                                                         double* lp, double* wetA, double* wetB) const noexcept
    {
        double lpA = lp[0], lpB = lp[1];
        const double dampK = damp, feedback = fb;
        // A delay reaching back past the ring's start reads from its end, all
        // along the run (runLength keeps each on one side).
        const auto offset = [p, frames = (std::ptrdiff_t) mask + 1] (int back) noexcept {
            return (std::ptrdiff_t) back <= (std::ptrdiff_t) p ? -(std::ptrdiff_t) back : frames - back;
        };
        Reach reach;
        for (int c = 0; c < 2; ++c)
        {
            reach.base[c] = (c == 0 ? a : b) + p;
            reach.dampOffset[c] = offset (c == 0 ? l.dampA : l.dampB);
            for (int k = 0; k < 8; ++k)
            {
                reach.wOffset[c][k] = offset (l.w[c][k]);
                reach.uOffset[c][k] = offset (l.u[c][k]);
                reach.tapOffset[c][k] = offset (l.w[c][k] + 1);
            }
        }
        reach.start();
        for (int g = 0; g < groups; ++g)
        {
            const double in[8] = { inputGain * inA[0], inputGain * inB[0], inputGain * inA[1], inputGain * inB[1],
                                   inputGain * inA[2], inputGain * inB[2], inputGain * inA[3], inputGain * inB[3] };
            fourFrames (reach, in, lpA, lpB, wetA, wetB, dampK, feedback);
            reach.base[0] += 4;
            reach.base[1] += 4;
            inA += 4;
            inB += 4;
            wetA += 4;
            wetB += 4;
        }
        lp[0] = lpA;
        lp[1] = lpB;
    }

    /** How many fours from write position `p` (up to `most`) runFours can take: each
        delay's frames all on one side of the ring's start, and none past its end. */
    [[nodiscard]] int runLength (unsigned p, int most) const noexcept
    {
        int fours = std::min (most, (int) ((mask - 3 - p) / 4) + 1);
        const auto limit = [&] (int back, int span) noexcept {
            // A delay `back` behind reads `span` frames of each four from p - back on;
            // where that starts before the ring's start, it must end there too.
            if ((unsigned) back > p)
            {
                const int room = back - (int) p - span;
                fours = std::min (fours, room < 0 ? 0 : room / 4 + 1);
            }
        };
        for (int c = 0; c < 2; ++c)
        {
            limit (c == 0 ? l.dampA : l.dampB, 4);
            for (int k = 0; k < 8; ++k)
            {
                limit (l.w[c][k], 4);
                limit (l.u[c][k], 4);
                if (isTapPair (k))
                    limit (l.w[c][k] + 1, 1);
            }
        }
        return std::max (fours, 0);
    }

    /** Where four frames at write position `p` reach, with indices wrapping. */
    struct Wrapping
    {
        const Network& n;
        unsigned p;
        double* ring (int c) const noexcept { return c == 0 ? n.a : n.b; }
        double* damped (int c, int f) const noexcept { return n.at<true> (ring (c), p, (c == 0 ? n.l.dampA : n.l.dampB) - f); }
        double* input (int c, int f) const noexcept { return n.at<true> (ring (c), p, -f); }
        double* w (int c, int k) const noexcept { return n.at<true> (ring (c), p, n.l.w[c][k]); }
        double* u (int c, int k) const noexcept { return n.at<true> (ring (c), p, n.l.u[c][k]); }
        double* tap (int c, int k) const noexcept { return n.at<true> (ring (c), p, n.l.w[c][k] + 1); }
        void holdInputs (const double*, const double*) noexcept {}
        __attribute__ ((target ("avx2"), always_inline)) __m256d readU (int c, int k) const noexcept { return _mm256_loadu_pd (u (c, k)); }
    };

    /** The same where nothing wraps: each chain's write position and how far back
        from it each delay sits. */
    struct Straight
    {
        double* base[2];
        std::ptrdiff_t dampOffset[2], wOffset[2][8], uOffset[2][8], tapOffset[2][8];
        double* damped (int c, int f) const noexcept { return base[c] + dampOffset[c] + f; }
        double* input (int c, int f) const noexcept { return base[c] + f; }
        double* w (int c, int k) const noexcept { return base[c] + wOffset[c][k]; }
        double* u (int c, int k) const noexcept { return base[c] + uOffset[c][k]; }
        double* tap (int c, int k) const noexcept { return base[c] + tapOffset[c][k]; }
        void start() noexcept {}
        void holdInputs (const double*, const double*) noexcept {}
        __attribute__ ((target ("avx2"), always_inline)) __m256d readU (int c, int k) const noexcept { return _mm256_loadu_pd (u (c, k)); }
    };

    /** Straight, with pair 1's first delay `near` frames back (see nearBack): what it
        reads comes from the inputs of the last eight frames and of these four, kept
        in registers. From memory, those four doubles were stored one by one a few
        frames before, and a load that spans several stores in flight cannot be
        served from them: it waits until they reach the cache, and the loop with it. */
    template <int near>
    struct StraightNear : Straight
    {
        __m256d recent[2][2]; // per chain: the four frames' inputs before the last four, and the last four's
        __m256d nearU[2];

        __attribute__ ((target ("avx2"), always_inline)) void start() noexcept
        {
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < 2; ++j)
                    recent[c][j] = _mm256_loadu_pd (base[c] - 8 + 4 * j);
        }
        __attribute__ ((target ("avx2"), always_inline)) void holdInputs (const double* inputsA, const double* inputsB) noexcept
        {
            // Lane by lane, not a load of the four just stored: that would wait as well.
            const __m256d now[2] = { _mm256_setr_pd (inputsA[0], inputsA[1], inputsA[2], inputsA[3]),
                                     _mm256_setr_pd (inputsB[0], inputsB[1], inputsB[2], inputsB[3]) };
            for (int c = 0; c < 2; ++c)
            {
                if constexpr (near <= 4)
                    nearU[c] = windowOf<4 - near> (recent[c][1], now[c]);
                else
                    nearU[c] = windowOf<8 - near> (recent[c][0], recent[c][1]);
                recent[c][0] = recent[c][1];
                recent[c][1] = now[c];
            }
        }
        __attribute__ ((target ("avx2"), always_inline)) __m256d readU (int c, int k) const noexcept
        {
            return k == 1 ? nearU[c] : Straight::readU (c, k);
        }
    };

    /** Lanes `shift` to 3 of `x`, then lanes 0 to `shift` - 1 of `y`. */
    template <int shift>
    __attribute__ ((target ("avx2"), always_inline)) static inline __m256d windowOf (__m256d x, __m256d y) noexcept
    {
        if constexpr (shift == 0)
            return x;
        else if constexpr (shift == 2)
            return _mm256_permute2f128_pd (x, y, 0x21);
        else if constexpr (shift == 1)
            return _mm256_shuffle_pd (x, _mm256_permute2f128_pd (x, y, 0x21), 0b0101);
        else
            return _mm256_shuffle_pd (_mm256_permute2f128_pd (x, y, 0x21), y, 0b0101);
    }

    template <class Reach>
    __attribute__ ((target ("avx2"), always_inline)) static inline void
    fourFrames (Reach& at, const double* in, double& lpA, double& lpB, double* wetA, double* wetB, double dampK, double feedback) noexcept
    {
        double lpsA[4], lpsB[4], inputsA[4], inputsB[4];
        for (int f = 0; f < 4; ++f)
        {
            lpA = dampK * *at.damped (0, f) + (1.0 - dampK) * lpA;
            lpB = dampK * *at.damped (1, f) + (1.0 - dampK) * lpB;
            lpsA[f] = lpA;
            lpsB[f] = lpB;
            inputsA[f] = *at.input (0, f) = feedback * lpB + in[2 * f];
            inputsB[f] = *at.input (1, f) = feedback * lpA + in[2 * f + 1];
        }
        at.holdInputs (inputsA, inputsB);
        const __m256d gain = _mm256_set1_pd (0.4);
        __m256d taps[2] = { _mm256_setzero_pd(), _mm256_setzero_pd() };
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            for (int c = 0; c < 2; ++c)
            {
                double* const w = at.w (c, k);
                double* const u = at.u (c, k);
                const __m256d atW = _mm256_loadu_pd (w);
                const __m256d atU = _mm256_sub_pd (at.readU (c, k), _mm256_mul_pd (gain, atW));
                _mm256_storeu_pd (u, atU);
                const __m256d newW = _mm256_add_pd (atW, _mm256_mul_pd (gain, atU));
                _mm256_storeu_pd (w, newW);
                if (isTapPair (k))
                {
                    // Frame 0's tap holds what the frame before these wrote; frames 1
                    // to 3 read what frames 0 to 2 just did.
                    const __m256d before = _mm256_permute4x64_pd (newW, _MM_SHUFFLE (2, 1, 0, 0));
                    taps[c] = _mm256_add_pd (taps[c], _mm256_blend_pd (before, _mm256_broadcast_sd (at.tap (c, k)), 1));
                }
            }
        double tapsA[4], tapsB[4];
        _mm256_storeu_pd (tapsA, taps[0]);
        _mm256_storeu_pd (tapsB, taps[1]);
        for (int f = 0; f < 4; ++f)
        {
            wetA[f] = 0.5 * tapsB[f] + lpsA[f];
            wetB[f] = 0.5 * tapsA[f] + lpsB[f];
        }
    }
#endif

    template <bool wraps>
    double* at (double* ring, unsigned p, int back) const noexcept
    {
        if constexpr (wraps)
            return ring + ((p - (unsigned) back) & mask);
        else
            return ring + (p - (unsigned) back);
    }

    /** The damped taps and the wet pair of a frame. */
    void finish (double dampedA, double dampedB, double tapA, double tapB, double& lpA, double& lpB, double& wetA,
                 double& wetB) const noexcept
    {
        lpA = damp * dampedA + (1.0 - damp) * lpA;
        lpB = damp * dampedB + (1.0 - damp) * lpB;
        wetA = 0.5 * tapB + lpA;
        wetB = 0.5 * tapA + lpB;
    }
};

ReverbCore::ReverbCore()
{
    ring.assign (2u * frames, 0.0);
    setRate (44100.0, true);
}

void ReverbCore::setRate (double rate, bool mayAllocate)
{
    if (rate == layoutRate && ! (shortened && mayAllocate))
        return;
    // Entry i of a table is 3 × d frames of delay.
    auto build = [] (double r) {
        Layout l;
        for (int k = 0; k < 8; ++k)
        {
            const int i = 2 + 2 * k;
            l.u[0][k] = framesAt (3 * tableA[i], r);
            l.w[0][k] = framesAt (3 * tableA[i + 1], r);
            l.u[1][k] = framesAt (3 * tableB[i], r);
            l.w[1][k] = framesAt (3 * tableB[i + 1], r);
        }
        // The damped taps: 10851 frames back on chain A, 11337 on chain B.
        l.dampA = framesAt (10851, r);
        l.dampB = framesAt (11337, r);
        // The ring is sized as when both chains shared one, interleaved (A the even
        // entries, B the odd): its length sets how long the tail check waits.
        int entries = std::max (2 * l.dampA, 2 * l.dampB - 1);
        for (int k = 0; k < 8; ++k)
            entries = std::max ({ entries, 2 * l.u[0][k], 2 * l.w[0][k] + 2, 2 * l.u[1][k] - 1, 2 * l.w[1][k] + 1 });
        l.reachBack = entries;
        l.reachFrames = std::max (l.dampA, l.dampB);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 8; ++k)
                l.reachFrames = std::max ({ l.reachFrames, l.u[c][k], l.w[c][k] + 1 });
        l.pairsOfFrames = framesPairUp (l, 2);
        l.foursOfFrames = framesPairUp (l, 4);
        // The last eight frames' inputs stand for what pair 1's first delay reads
        // where it lies 1 to 7 frames back and nothing else writes within four frames
        // of it.
        const int nearU = l.u[0][1];
        bool nearHolds = nearU >= 1 && nearU <= 7 && l.u[1][1] == nearU;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 8; ++k)
                nearHolds = nearHolds && l.w[c][k] >= nearU + 4 && (k == 1 || l.u[c][k] >= nearU + 4);
        l.nearBack = nearHolds ? nearU : 0;
        // A delay of `back` frames has its two frames straddle the ring's end when the
        // first lands on its last entry: at write position back - 1.
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 8; ++k)
                for (const int back : { l.u[c][k], l.w[c][k] })
                    l.straddles[l.straddleCount++] = back - 1;
        std::sort (l.straddles, l.straddles + l.straddleCount);
        l.straddleCount = (int) (std::unique (l.straddles, l.straddles + l.straddleCount) - l.straddles);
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
    // Four frames of a delay straddle the ring's end at the three positions before
    // the one where two do; positions below zero wrap as indices do.
    needed.straddleFourCount = 0;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 8; ++k)
            for (const int back : { needed.u[c][k], needed.w[c][k] })
                for (int j = 1; j <= 3; ++j)
                    needed.straddlesFour[needed.straddleFourCount++] = (int) ((unsigned) (back - j) & (frames - 1));
    std::sort (needed.straddlesFour, needed.straddlesFour + needed.straddleFourCount);
    needed.straddleFourCount =
        (int) (std::unique (needed.straddlesFour, needed.straddlesFour + needed.straddleFourCount) - needed.straddlesFour);
    layout = needed;
    layoutRate = rate;
    pos = 0;
    clear();
}

void ReverbCore::processBlock (const float* inA, const float* inB, double inputGain, double* wetA, double* wetB, int count) noexcept
{
    const double fb = 0.6 * size + 0.2;
    // The damping is a one-pole low-pass set at 44.1 kHz; elsewhere its corner stays put.
    // The power only when the colour or the rate moved: this runs at every sub-block.
    if (color != dampColor || layoutRate != dampRate)
    {
        dampColor = color;
        dampRate = layoutRate;
        dampK = 0.9 * (double) color * (double) color + 0.1;
        if (layoutRate != 44100.0)
            dampK = 1.0 - std::pow (1.0 - dampK, 44100.0 / layoutRate);
    }
    const double damp = dampK;
    const Network net { layout, ring.data(), ring.data() + frames, frames - 1, fb, damp };
    const unsigned mask = frames - 1, reach = (unsigned) layout.reachFrames;
    unsigned p = pos;
    double lp[2] = { lpA, lpB };
    // The next position, at or after the write position, where a delay's two frames
    // would straddle the ring's end.
    const int* const straddles = layout.straddles;
    const int straddleCount = layout.straddleCount;
    int s = (int) (std::lower_bound (straddles, straddles + straddleCount, (int) ((p + 1) & mask)) - straddles);
    const int* const straddlesFour = layout.straddlesFour;
    const int straddleFourCount = layout.straddleFourCount;
    int s4 = (int) (std::lower_bound (straddlesFour, straddlesFour + straddleFourCount, (int) ((p + 1) & mask)) - straddlesFour);
    const bool fours = layout.foursOfFrames && processorHasAvx2();
    int i = 0;
    while (i < count)
    {
        const unsigned next = (p + 1) & mask;
        if (next == 0)
            s = s4 = 0;
        while (s < straddleCount && straddles[s] < (int) next)
            ++s;
        while (s4 < straddleFourCount && straddlesFour[s4] < (int) next)
            ++s4;
#if defined(__x86_64__)
        if (fours && i + 3 < count && next + 3 <= mask)
        {
            // As many fours as fit where no delay's frames straddle the ring's start or
            // run past its end, in one run. Away from the start nothing limits it.
            const int groups =
                next >= reach ? std::min ((count - i) / 4, (int) ((mask - 3 - next) / 4) + 1) : net.runLength (next, (count - i) / 4);
            if (groups > 0)
            {
                net.runFours (next, groups, inA + i, inB + i, inputGain, lp, wetA + i, wetB + i);
                p = next + 4 * (unsigned) groups - 1;
                i += 4 * groups;
                continue;
            }
        }
        if (fours && i + 3 < count && next + 3 <= mask && (s4 == straddleFourCount || straddlesFour[s4] != (int) next))
        {
            const double in[8] = { inputGain * inA[i],     inputGain * inB[i],     inputGain * inA[i + 1], inputGain * inB[i + 1],
                                   inputGain * inA[i + 2], inputGain * inB[i + 2], inputGain * inA[i + 3], inputGain * inB[i + 3] };
            net.stepFour (next, in, lp, wetA + i, wetB + i);
            p = next + 3;
            i += 4;
            continue;
        }
#endif
        const bool two = layout.pairsOfFrames && i + 1 < count && next < mask && (s == straddleCount || straddles[s] != (int) next);
        if (two)
        {
            const double in[4] = { inputGain * inA[i], inputGain * inB[i], inputGain * inA[i + 1], inputGain * inB[i + 1] };
            if (next >= reach)
                net.stepTwo<false> (next, in, lp, wetA + i, wetB + i);
            else
                net.stepTwo<true> (next, in, lp, wetA + i, wetB + i);
            p = next + 1;
            i += 2;
        }
        else
        {
            net.step (next, inputGain * inA[i], inputGain * inB[i], lp[0], lp[1], wetA[i], wetB[i]);
            p = next;
            ++i;
        }
    }
    pos = p;
    lpA = lp[0];
    lpB = lp[1];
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

    // Read at every sub-block: what takes a power or an exponential only when it changes.
    // The output high-pass is set at 44.1 kHz; at other rates its corner stays put,
    // as the ducking's recovery keeps its time.
    const double rate = ProcessWide::sampleRateD.load();
    const float gate = (float) q[ReverbParam::gate];
    if (rate != madeForRate)
    {
        hpK = rate == 44100.0 ? 0.003644 : 1.0 - std::pow (1.0 - 0.003644, 44100.0 / rate);
        duckRecovery = rate == 44100.0 ? 0.9998f : (float) std::pow (0.9998, 44100.0 / rate);
        duckRise = rate == 44100.0 ? 0.0002f : 1.0f - duckRecovery;
    }
    if (rate != madeForRate || gate != madeForGate)
        gateK = onePoleCoefficient (gate + 1.0f);
    madeForRate = rate;
    madeForGate = gate;
    gateThreshold = 0.25f * gate * gate * gate;
    duckCeiling = 0.6f - 0.45f * (float) q[ReverbParam::ducking];
    duckSense = 2.0f * (float) q[ReverbParam::ducking];
}

bool AllpassReverb::tailIsOver (double hpLeft, double hpRight) const noexcept
{
    return core.loudestHeld() < silenceLevel && std::abs (hpLeft) < silenceLevel && std::abs (hpRight) < silenceLevel;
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
    // The stage's state in locals while the samples are written: the writes could
    // otherwise alias it, and every step would wait on a store and a load.
    double hpLeft = hpA, hpRight = hpB;
    int open = gateOpen, held = gateHold, quiet = quietSamples;
    float gate = gateEnv, duck = duckGain;
    // Whether sample i, with the wet pair the network made of it, is below hearing
    // (asked of the input before it is replaced).
    auto isQuiet = [&] (int i, double wetA, double wetB) {
        return left[i] == 0.0f && right[i] == 0.0f && std::abs (wetA) < silenceLevel && std::abs (wetB) < silenceLevel;
    };
    // After the network: high-pass, ducking, gate; false once the tail is over.
    // `watch`: whether the tail may end here (else the quiet is counted apart).
    auto finishSample = [&] (int i, double wetA, double wetB, auto watch) {
        const float dryL = left[i];
        bool quietHere = false;
        if constexpr (decltype (watch)::value)
            quietHere = isQuiet (i, wetA, wetB);
        hpLeft = (1.0 - hpK) * hpLeft + hpK * wetA;
        hpRight = (1.0 - hpK) * hpRight + hpK * wetB;
        const float hA = (float) (wetA - hpLeft);
        const float hB = (float) (wetB - hpRight);

        const float l = std::abs (hA);
        // Never below 0 (a sum of magnitudes), so only the top is limited.
        const float m = std::min (std::abs (dryL) * duckSense + l, 1.0f);
        if (m > duckCeiling && duck > duckCeiling / m)
            duck = duckCeiling / m;
        if (held > 0)
            --held;
        if (l > gateThreshold)
        {
            open = 1;
            held = gateHoldLength;
        }
        else if (held <= 0)
        {
            open = 0;
        }
        duck = duck * duckRecovery + duckRise;
        gate += ((float) open - gate) * (open == 1 ? 10.0f * gateK : gateK);

        left[i] = duck * gate * hA;
        right[i] = gate * duck * hB;

        // The tail ends on a sample of its own, whatever the blocks: once the input
        // and the wet signal have been below hearing for as long as a sound can
        // travel round the ring, and nothing louder is left in it.
        if (quietHere)
        {
            if (++quiet >= core.ringSpan())
            {
                if (tailIsOver (hpLeft, hpRight))
                    return false;
                quiet = 0;
            }
        }
        else if constexpr (decltype (watch)::value)
        {
            quiet = 0;
        }
        return true;
    };

    // The samples up to the one the tail ended on, if it did: on a call's last
    // sample too, so that the reverb rests from there whatever the blocks.
    int sounding = count;
    bool ended = false;
    constexpr int chunk = 256;
    double wetA[chunk], wetB[chunk];
    for (int from = 0; from < count && ! ended; from += chunk)
    {
        const int n = std::min (chunk, count - from);
        if (quiet + n < core.ringSpan())
        {
            // No tail check can fall in this stretch, so the network runs ahead of
            // the rest: it never reads what comes after it.
            core.processBlock (left + from, right + from, 0.25, wetA, wetB, n);
            // Only how long the quiet has lasted at the stretch's end counts here.
            int trailing = 0;
            while (trailing < n && isQuiet (from + n - 1 - trailing, wetA[n - 1 - trailing], wetB[n - 1 - trailing]))
                ++trailing;
            quiet = trailing == n ? quiet + n : trailing;
            for (int i = 0; i < n; ++i)
                finishSample (from + i, wetA[i], wetB[i], std::false_type {});
            continue;
        }
        for (int i = from; i < from + n; ++i)
        {
            double a = 0.0, b = 0.0;
            core.processBlock (left + i, right + i, 0.25, &a, &b, 1);
            if (! finishSample (i, a, b, std::true_type {}))
            {
                sounding = i + 1;
                ended = true;
                break;
            }
        }
    }

    hpA = hpLeft;
    hpB = hpRight;
    gateOpen = open;
    gateHold = held;
    quietSamples = quiet;
    gateEnv = gate;
    duckGain = duck;
    CeilingLimiter::processPair (outputLimiterL, outputLimiterR, left, right, sounding, 1.0f, 1.0f);
    if (ended)
    {
        comeToRest();
        juce::FloatVectorOperations::clear (left + sounding, count - sounding);
        juce::FloatVectorOperations::clear (right + sounding, count - sounding);
    }
}

} // namespace mavik
