#include "voices/MetalOscillatorBank.h"

#include "core/ParameterIndices.h"
#include "core/ParameterUnits.h"
#include "dsp/BufferMix.h"
#include "dsp/VectorMath.h"

#include <cstring>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MAVIK_BANK_AVX2 1
#include <immintrin.h>
#else
#define MAVIK_BANK_AVX2 0
#endif

namespace mavik
{
/** Every chain of the bank (an oscillator on a channel) as one lane of a four-lane
    vector: its phases and per-sample increments. Stereo lanes go oscillator by
    oscillator, left then right; mono lanes are the oscillators in order. */
struct BankLanes
{
    alignas (32) double c[16], m[16], lc[16], lm[16];
};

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

/** One sample of both channels into the output, through the high-passes when the
    pass runs them. */
template <bool Filter>
inline void writeStereo (float* o0, float* o1, int i, float l, float r, StateVariableFilter& left, StateVariableFilter& right,
                         float& unfilteredLast) noexcept
{
    if constexpr (Filter)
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

#if MAVIK_BANK_AVX2

/** The table at four phases (each truncated and wrapped as tableIndex does). Four
    plain loads: a gather of four costs more on some processors (the oscillators
    took a fifth longer with it on the one measured) and gives the same values. */
__attribute__ ((target ("avx2"), always_inline)) inline __m128 lookUp (const float* tab, __m256d phase) noexcept
{
    const __m128i at = _mm_and_si128 (_mm256_cvttpd_epi32 (phase), _mm_set1_epi32 (1023));
    // Unsigned, as the mask leaves them: an extracted lane is then an index as it
    // stands, with no sign extension per lookup.
    alignas (16) unsigned i[4];
    _mm_store_si128 ((__m128i*) i, at);
    return _mm_setr_ps (tab[i[0]], tab[i[1]], tab[i[2]], tab[i[3]]);
}

/** Four chains one step on: what OscillatorPhase::next does, lane by lane and
    operation for operation (no fused multiply-add, the same floor and wrap). `tm`
    is the table at the modulator phases; the step returns it at the new ones, which
    the next step's carriers read, so each is looked up once. The chains' output
    (laneOutput) is a step of its own, so that a loop may take it later. */
struct LaneStep
{
    __m256d c, m;
    __m128 tm;
};

__attribute__ ((target ("avx2"), always_inline)) inline LaneStep stepLanes (const float* tab, __m256d c, __m256d m, __m128 tm,
                                                                            const double* lc, const double* lm) noexcept
{
    const __m256d k1024 = _mm256_set1_pd (1024.0);
    const __m256d step = _mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (_mm256_set1_pd (20.0), _mm256_cvtps_pd (tm)), _mm256_set1_pd (1.0)),
                                        _mm256_load_pd (lc));
    c = _mm256_add_pd (c, step);
    const __m256d turns = _mm256_round_pd (_mm256_mul_pd (c, _mm256_set1_pd (1.0 / 1024.0)), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    c = _mm256_sub_pd (c, _mm256_mul_pd (k1024, turns));
    m = _mm256_add_pd (m, _mm256_load_pd (lm));
    m = _mm256_sub_pd (m, _mm256_and_pd (_mm256_cmp_pd (m, k1024, _CMP_GE_OQ), k1024));
    return { c, m, lookUp (tab, m) };
}

/** The four chains' samples at the phases a step left: `tm` is the table at its
    modulator phases. */
__attribute__ ((target ("avx2"), always_inline)) inline __m128 laneOutput (const float* tab, __m256d c, __m128 tm, float amp) noexcept
{
    const __m128 tc = lookUp (tab, c);
    return _mm_mul_ps (
        _mm_mul_ps (_mm_sub_ps (_mm_mul_ps (_mm_add_ps (tm, _mm_set1_ps (1.0f)), _mm_set1_ps (2.5f)), _mm_set1_ps (1.5f)), tc),
        _mm_set1_ps (amp));
}

/** The phases of the first V vectors of lanes, and the table at their modulators. */
template <int V>
__attribute__ ((target ("avx2"), always_inline)) inline void loadPhases (const float* tab, const BankLanes& lanes, __m256d* c, __m256d* m,
                                                                         __m128* tm) noexcept
{
    for (int j = 0; j < V; ++j)
    {
        c[j] = _mm256_load_pd (lanes.c + 4 * j);
        m[j] = _mm256_load_pd (lanes.m + 4 * j);
        tm[j] = lookUp (tab, m[j]);
    }
}

/** The whole bank in one pass, four chains per instruction; each sample adds the
    oscillators in the scalar loops' order, so the samples are the same to the bit
    and only the number of passes differs. */
template <int V, bool Stereo, bool Filter, bool Noise = false>
__attribute__ ((target ("avx2"))) void runBankVectors (const float* tab, BankLanes& lanes, int n, float amp, float* o0, float* o1,
                                                       int count, StateVariableFilter* svf, float& unfilteredLast,
                                                       MetalOscillatorBank::NoiseInput* noise = nullptr) noexcept
{
    OnePoleTpt::Run noiseLeft {}, noiseRight {};
    BandNoise::Ahead ahead;
    if constexpr (Noise)
    {
        noiseLeft = noise->highPass[0];
        noiseRight = noise->highPass[1];
        ahead = noise->ahead;
    }
    __m256d c[V], m[V];
    __m128 tm[V];
    loadPhases<V> (tab, lanes, c, m, tm);
    // Terms of the last vector that carry an oscillator; the rest are padding.
    const int lastTerms = Stereo ? n - 2 * (V - 1) : n - 4 * (V - 1);
    StateVariableFilter left, right;
    if constexpr (Filter)
    {
        left = svf[0];
        right = svf[1];
    }
    // Each sample's oscillators are added in the scalar loops' order.
    const auto sumOf = [lastTerms](const __m128* y) __attribute__ ((always_inline))
    {
        __m128 s = _mm_setzero_ps();
        for (int j = 0; j < V; ++j)
        {
            const int terms = j + 1 < V ? (Stereo ? 2 : 4) : lastTerms;
            if constexpr (Stereo)
            {
                s = _mm_add_ps (s, y[j]);
                if (terms > 1)
                    s = _mm_add_ps (s, _mm_movehl_ps (y[j], y[j]));
            }
            else
            {
                s = _mm_add_ss (s, y[j]);
                if (terms > 1)
                    s = _mm_add_ss (s, _mm_shuffle_ps (y[j], y[j], 1));
                if (terms > 2)
                    s = _mm_add_ss (s, _mm_movehl_ps (y[j], y[j]));
                if (terms > 3)
                    s = _mm_add_ss (s, _mm_shuffle_ps (y[j], y[j], 3));
            }
        }
        return s;
    };
    const auto finish = [&](int i, __m128 s) __attribute__ ((always_inline))
    {
        if constexpr (Stereo)
            writeStereo<Filter> (o0, o1, i, _mm_cvtss_f32 (s), _mm_cvtss_f32 (_mm_shuffle_ps (s, s, 1)), left, right, unfilteredLast);
        else if constexpr (Filter)
            o0[i] = (float) left.processHigh (_mm_cvtss_f32 (s));
        else
            o0[i] = _mm_cvtss_f32 (s);
        if constexpr (Noise)
        {
            // The noise's high-pass waits on itself every sample; here it runs in the
            // oscillators' time. Added after the filtered oscillators, as a second pass would.
            const float l = noiseLeft.highPass (noise->left[i]), r = noiseRight.highPass (noise->right[i]);
            o0[i] += l;
            o1[i] += r;
            // The next noise passes are chains of the same kind, and ride along too.
            ahead.step();
        }
    };
    // A sample goes through four stages, each a sample behind the one before: the
    // oscillators' phases, their output, their sum, and the filters and the write.
    // A sample's whole chain (the step, the lookups, the sum, the high-passes that
    // wait on themselves) is longer than the processor can look ahead; cut in
    // four, the stages of neighbouring samples run side by side. Every sample
    // still meets the same operations in the same order.
    __m256d phased[V];
    __m128 phasedTm[V], output[V];
    for (int j = 0; j < V; ++j)
    {
        phased[j] = _mm256_setzero_pd();
        phasedTm[j] = output[j] = _mm_setzero_ps();
    }
    __m128 summed = _mm_setzero_ps();
    // Stages 2 to 4 for the samples behind i (those that exist).
    const auto later = [&](int i) __attribute__ ((target ("avx2"), always_inline))
    {
        if (i >= 3)
            finish (i - 3, summed);
        if (i >= 2 && i - 2 < count)
            summed = sumOf (output);
        if (i >= 1 && i - 1 < count)
            for (int j = 0; j < V; ++j)
                output[j] = laneOutput (tab, phased[j], phasedTm[j], amp);
    };
    for (int i = 0; i < count; ++i)
    {
        for (int j = 0; j < V; ++j)
        {
            const auto next = stepLanes (tab, c[j], m[j], tm[j], lanes.lc + 4 * j, lanes.lm + 4 * j);
            c[j] = next.c;
            m[j] = next.m;
            tm[j] = next.tm;
        }
        later (i);
        for (int j = 0; j < V; ++j)
        {
            phased[j] = c[j];
            phasedTm[j] = tm[j];
        }
    }
    for (int i = count; i < count + 3; ++i)
        later (i);
    if constexpr (Noise)
    {
        noise->highPass[0] = noiseLeft;
        noise->highPass[1] = noiseRight;
        noise->ahead = ahead;
        noise->mixed = true;
    }
    if constexpr (Filter)
    {
        svf[0] = left;
        svf[1] = right;
    }
    for (int j = 0; j < V; ++j)
    {
        _mm256_store_pd (lanes.c + 4 * j, c[j]);
        _mm256_store_pd (lanes.m + 4 * j, m[j]);
    }
}
#endif

std::atomic<bool> vectorPathAllowed { true }, noiseAheadAllowed { true };

/** Below this level the oscillators are not run at all. */
constexpr double silentAnalogAmount = 0.0001;

bool vectorPathUsable() noexcept
{
#if MAVIK_BANK_AVX2
    return processorHasAvx2() && vectorPathAllowed.load (std::memory_order_relaxed);
#else
    return false;
#endif
}

} // namespace

void MetalOscillatorBank::allowVectorPath (bool allowed) noexcept { vectorPathAllowed = allowed; }

void MetalOscillatorBank::allowNoiseAhead (bool allowed) noexcept { noiseAheadAllowed = allowed; }

bool MetalOscillatorBank::wideLoopRuns() const noexcept
{
    return noiseAheadAllowed.load (std::memory_order_relaxed) && vectorPathUsable() && analogAmount() > silentAnalogAmount;
}

double MetalOscillatorBank::analogAmount() const noexcept
{
    const int n = oscillatorCount ((float) p[HiHatParam::analogComplexity]);
    const double a = (1.2 - n / 10.0) * (double) p[HiHatParam::analogMix];
    return cymbalMode.load() ? a * 0.6 : a;
}

MetalOscillatorBank::MetalOscillatorBank (const ParamValue* slotParams) : p (slotParams)
{
    const double pi = juce::MathConstants<double>::pi;
    for (size_t i = 0; i < table.size(); ++i)
    {
        const double x = 2.0 * pi * (double) i / 1024.0;
        table[i] =
            (float) (4.0 / pi * (std::sin (x) + std::sin (3 * x) / 3.0 + 0.6 * std::sin (5 * x) / 5.0 + 0.2 * std::sin (7 * x) / 7.0));
    }
    for (int ch = 0; ch < 2; ++ch)
        bandNoise[ch].provideAheadSpace (noiseAhead[(size_t) ch].data());
    restartForHit (0);
    out.clear();
    noiseBuf.clear();
    recomputeCoefficients();
    prepareForRate();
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
    for (auto& s : svf)
        s.reset();
    converter.reset();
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
    const float corner = ParamUnits::metalNoiseCornerHz (color, cymbal);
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

    const float rate = ProcessWide::sampleRate.load (std::memory_order_relaxed);
    const bool convert = rate != 44100.0f && converterRate.load() == rate;
    if (convert != lastRunConverted)
        ratesChanged = true; // the coefficients are for 44.1 kHz when converting
    lastRunConverted = convert;
    if (! convert)
    {
        // At 44.1 kHz, or at a rate the converter is not made for yet.
        renderNative (count, channels);
        outputConverted = false;
    }
    else
    {
        if (channels != convertedChannels)
        {
            converter.reset();
            convertedChannels = channels;
        }
        // The bank as at 44.1 kHz, as much as each stretch of output needs.
        static InstanceClock recorded;
        for (int done = 0; done < count;)
        {
            int outputs = count - done;
            while (outputs > 1 && converter.inputNeeded (outputs) > capacity)
                outputs /= 2;
            if (const int needed = converter.inputNeeded (outputs); needed > 0)
            {
                {
                    const ScopedInstanceClock asRecorded (recorded);
                    renderNative (needed, channels);
                }
                for (int ch = 0; ch < channels; ++ch)
                    std::copy (out.getReadPointer (ch), out.getReadPointer (ch) + needed, converter.inputSpace (ch));
                converter.inputWritten (needed);
            }
            float* dst[2] = { converted.getWritePointer (0, done), converted.getWritePointer (1, done) };
            converter.produce (dst, channels, outputs);
            done += outputs;
        }
        outputConverted = true;
    }
    renderedThisSubBlock = true;
    renderedChannels = channels;
    busy = false;
    return true;
}

void MetalOscillatorBank::prepareForRate()
{
    const float rate = ProcessWide::sampleRate.load();
    if (rate == 44100.0f || rate == converterRate.load())
        return;
    // The converter is made while nothing renders: the audio thread skips a bank
    // that is busy (its voices then stay silent for that stretch).
    while (busy.exchange (true))
        std::this_thread::yield();
    converter.prepare (44100.0, rate, SincKernel::Quality::live, capacity);
    convertedChannels = 0;
    converterRate = rate;
    busy = false;
}

void MetalOscillatorBank::renderNative (int count, int channels) noexcept
{
    samplesRendered += count;
    if (ratesChanged.exchange (false) || samplesRendered > 20000)
        recomputeCoefficients();
    const float noise = (float) p[HiHatParam::noise];
    const bool stereoNoise = noise > 0.001f && channels == 2;
    NoiseInput noiseInput { noiseBuf.getReadPointer (0), noiseBuf.getReadPointer (1), {}, {}, false };
    if (stereoNoise)
    {
        // Made first: the oscillators' last pass may mix it in, and make the noise's
        // next passes there too, where the wide loop runs.
        BandNoise::readPair (bandNoise[0], bandNoise[1], noiseBuf.getWritePointer (0), noiseBuf.getWritePointer (1), count, noise / 2.0f,
                             wideLoopRuns());
        noiseInput.highPass[0] = extraHighPass[0].beginHighPass();
        noiseInput.highPass[1] = extraHighPass[1].beginHighPass();
        noiseInput.ahead = BandNoise::aheadOf (bandNoise[0], bandNoise[1]);
    }
    const bool filtered = runOscillators (count, channels, true, stereoNoise ? &noiseInput : nullptr);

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

    if (noiseInput.mixed)
    {
        extraHighPass[0].finish (noiseInput.highPass[0]);
        extraHighPass[1].finish (noiseInput.highPass[1]);
        BandNoise::keepAhead (noiseInput.ahead, bandNoise[0], bandNoise[1]);
    }
    else if (stereoNoise)
    {
        float* left = noiseBuf.getWritePointer (0);
        float* right = noiseBuf.getWritePointer (1);
        OnePoleTpt::highPassPair (extraHighPass[0], extraHighPass[1], left, right, count);
        addInto (out, 0, 0, left, count);
        addInto (out, 1, 0, right, count);
    }
    else if (noise > 0.001f)
    {
        float* nz = noiseBuf.getWritePointer (0);
        bandNoise[0].read (nz, count, noise / 2.0f);
        extraHighPass[0].highPass (nz, count);
        addInto (out, 0, 0, nz, count);
    }
}

void MetalOscillatorBank::renderOscillators (int count, int channels) noexcept { runOscillators (count, channels, false); }

bool MetalOscillatorBank::runOscillators (int count, int channels, bool withHighPass, NoiseInput* noise) noexcept
{
    count = juce::jlimit (0, capacity, count);
    channels = juce::jlimit (1, 2, channels);
    out.clear (0, count);
    const bool cymbal = cymbalMode.load();
    const double b = cymbal ? 0.522 : 1.0;
    const int n = oscillatorCount ((float) p[HiHatParam::analogComplexity]);
    const double a = analogAmount();
    if (a <= silentAnalogAmount)
        return false;

    const float amp = (float) (0.045 * a);
    const float* const tab = table.data();
    {
#if MAVIK_BANK_AVX2
        if (count > 0 && vectorPathUsable())
            return runVectorPath (count, channels, withHighPass, n, b, amp, noise);
#endif
        // Every sample steps every chain. Each phase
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
                    writeStereo<decltype (withFilter)::value> (o0, o1, i, l, r, left, right, unfilteredLast);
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
        return filtered;
    }
}

#if MAVIK_BANK_AVX2
int MetalOscillatorBank::loadLanes (BankLanes& lanes, int channels, int n, double b) const noexcept
{
    const bool stereo = channels == 2;
    for (int q = 0; q < 16; ++q)
    {
        const int k = std::min (stereo ? q / 2 : q, n - 1), ch = stereo ? q % 2 : 0;
        lanes.c[q] = cph[k][ch];
        lanes.m[q] = mph[k][ch];
        lanes.lc[q] = carriers[k] * b * 1024.0 / 44100.0;
        lanes.lm[q] = modulators[k] * 3.5 * b * 1024.0 / 44100.0;
    }
    return stereo ? 2 * n : n;
}

void MetalOscillatorBank::storeLanes (const BankLanes& lanes, int channels, int n) noexcept
{
    const bool stereo = channels == 2;
    for (int q = 0; q < (stereo ? 2 * n : n); ++q)
    {
        const int k = stereo ? q / 2 : q, ch = stereo ? q % 2 : 0;
        cph[k][ch] = lanes.c[q];
        mph[k][ch] = lanes.m[q];
    }
}

#endif

bool MetalOscillatorBank::runVectorPath (int count, int channels, bool withHighPass, int n, double b, float amp, NoiseInput* noise) noexcept
{
#if MAVIK_BANK_AVX2
    BankLanes lanes {};
    const bool stereo = channels == 2;
    const int lanesUsed = loadLanes (lanes, channels, n, b);
    float* o0 = out.getWritePointer (0);
    float* o1 = out.getWritePointer (channels - 1);
    const float* tab = table.data();
    float unfilteredLast = 0.0f;
    // One channel's high-pass runs in the oscillators' loop too, where its chain,
    // which waits on itself every sample, overlaps theirs.
    const bool filter = withHighPass;
    const int vectors = (lanesUsed + 3) / 4;
    const bool withNoise = stereo && filter && noise != nullptr;
    switch ((stereo ? (filter ? (withNoise ? 40 : 10) : 20) : (filter ? 50 : 30)) + vectors)
    {
        case 51: runBankVectors<1, false, true> (tab, lanes, n, amp, o0, o1, count, svf, unfilteredLast); break;
        case 52: runBankVectors<2, false, true> (tab, lanes, n, amp, o0, o1, count, svf, unfilteredLast); break;
        case 41: runBankVectors<1, true, true, true> (tab, lanes, n, amp, o0, o1, count, svf, unfilteredLast, noise); break;
        case 42: runBankVectors<2, true, true, true> (tab, lanes, n, amp, o0, o1, count, svf, unfilteredLast, noise); break;
        case 43: runBankVectors<3, true, true, true> (tab, lanes, n, amp, o0, o1, count, svf, unfilteredLast, noise); break;
        case 44: runBankVectors<4, true, true, true> (tab, lanes, n, amp, o0, o1, count, svf, unfilteredLast, noise); break;
        case 11: runBankVectors<1, true, true> (tab, lanes, n, amp, o0, o1, count, svf, unfilteredLast); break;
        case 12: runBankVectors<2, true, true> (tab, lanes, n, amp, o0, o1, count, svf, unfilteredLast); break;
        case 13: runBankVectors<3, true, true> (tab, lanes, n, amp, o0, o1, count, svf, unfilteredLast); break;
        case 14: runBankVectors<4, true, true> (tab, lanes, n, amp, o0, o1, count, svf, unfilteredLast); break;
        case 21: runBankVectors<1, true, false> (tab, lanes, n, amp, o0, o1, count, svf, unfilteredLast); break;
        case 22: runBankVectors<2, true, false> (tab, lanes, n, amp, o0, o1, count, svf, unfilteredLast); break;
        case 23: runBankVectors<3, true, false> (tab, lanes, n, amp, o0, o1, count, svf, unfilteredLast); break;
        case 24: runBankVectors<4, true, false> (tab, lanes, n, amp, o0, o1, count, svf, unfilteredLast); break;
        case 31: runBankVectors<1, false, false> (tab, lanes, n, amp, o0, o1, count, svf, unfilteredLast); break;
        default: runBankVectors<2, false, false> (tab, lanes, n, amp, o0, o1, count, svf, unfilteredLast); break;
    }
    storeLanes (lanes, channels, n);
    return filter;
#else
    juce::ignoreUnused (count, channels, withHighPass, n, b, amp, noise);
    return false;
#endif
}

} // namespace mavik
