#include "samples/GrainCloud.h"

#include "core/ProcessWide.h"
#include "dsp/Resampler.h"
#include "samples/SoundLibrary.h"
#include "samples/WavDecoding.h"
#include "dsp/Filters.h"
#include "dsp/Limiters.h"
#include "dsp/VoiceRandom.h"

#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <map>
#include <mutex>
#include <random>

namespace mavik
{
namespace
{
const std::array<float, 4096>& hannWindow()
{
    static const auto table = [] {
        std::array<float, 4096> w {};
        for (size_t i = 0; i < w.size(); ++i)
            w[i] = (float) (0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / 4096.0)));
        return w;
    }();
    return table;
}

float normalisingGain (const float* s, int n) noexcept
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (s, n);
    const float peak = range.getEnd() > -range.getStart() ? range.getEnd() : -range.getStart();
    return peak > 0.0f ? std::min (1.0f / peak, 1000.0f) : 1000.0f;
}

// A cloud's filters and limiters are each a recursion along the samples. Run one
// after another over a whole buffer, each waits on its own previous sample; run
// together, sample by sample, several recursions are in flight at once. Each stage
// computes what its block form computes, so the cloud is the same to the bit.

/** juce::IIRFilter's high-pass (fresh, over one whole buffer), one sample at a time. */
struct HighPassStage
{
    explicit HighPassStage (double cornerHz) noexcept
    {
        const double rate = ProcessWide::sampleRateD.load (std::memory_order_relaxed);
        active = cornerHz > 0.0 && cornerHz < rate * 0.5;
        if (active)
        {
            const auto c = juce::IIRCoefficients::makeHighPass (rate, cornerHz);
            c0 = c.coefficients[0];
            c1 = c.coefficients[1];
            c2 = c.coefficients[2];
            c3 = c.coefficients[3];
            c4 = c.coefficients[4];
        }
    }
    float process (float in) noexcept
    {
        if (! active)
            return in;
        const float out = c0 * in + v1;
        v1 = c1 * in - c3 * out + v2;
        v2 = c2 * in - c4 * out;
        return out;
    }
    bool active = false;
    float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f, v1 = 0.0f, v2 = 0.0f;
};

PeakLimiter cloudLimiter (int holdLength, float recovery, float slowRecovery) noexcept
{
    return PeakLimiter (std::max (1, holdLength), recovery, slowRecovery);
}

/** The filters and limiter each pass of a cloud ends with, one sample at a time.
    Alone, a pass is one long recursion and a branch in its limiter costs less than
    a select; side by side with others, the select keeps them all in flight. */
template <bool sideBySide>
struct PassFilters
{
    explicit PassFilters (bool hat) noexcept : hat6Or7 (hat) {}
    float process (float x) noexcept
    {
        const float y = tpt.highPass (highPass.process (x));
        const float z = (hat6Or7 ? hatTpt.highPass (y) : y) * 1.3f;
        return sideBySide ? limiter.processWithoutBranches (z) : limiter.process (z);
    }
    bool hat6Or7;
    HighPassStage highPass { 450.0 };
    OnePoleTpt::Run tpt = OnePoleTpt::fresh (onePoleCoefficient (1000.0f)), hatTpt = OnePoleTpt::fresh (onePoleCoefficient (1500.0f));
    PeakLimiter limiter = cloudLimiter ((int) (ProcessWide::sampleRate.load() / 1000.0f), 0.01f, 0.000625f);
};

#if defined(__SSE2__)
/** Four passes' PassFilters<true>, one pass a lane: each lane does the scalar
    operations in the scalar order (the limiter choosing without branches, as
    processWithoutBranches does), so each pass is the same to the bit. */
struct FourPassFilters
{
    explicit FourPassFilters (bool hat) noexcept : hat6Or7 (hat)
    {
        const HighPassStage highPass (450.0);
        active = highPass.active;
        c0 = _mm_set1_ps (highPass.c0);
        c1 = _mm_set1_ps (highPass.c1);
        c2 = _mm_set1_ps (highPass.c2);
        c3 = _mm_set1_ps (highPass.c3);
        c4 = _mm_set1_ps (highPass.c4);
        ratio = _mm_set1_ps (OnePoleTpt::fresh (onePoleCoefficient (1000.0f)).ratio);
        hatRatio = _mm_set1_ps (OnePoleTpt::fresh (onePoleCoefficient (1500.0f)).ratio);
        const int length = std::max (1, (int) (ProcessWide::sampleRate.load() / 1000.0f));
        holdLength = _mm_set1_epi32 (length);
        halfHold = _mm_set1_epi32 (length / 2);
    }

    __m128 process (__m128 x) noexcept
    {
        __m128 y = x;
        if (active)
        {
            const __m128 out = _mm_add_ps (_mm_mul_ps (c0, x), v1);
            v1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (c1, x), _mm_mul_ps (c3, out)), v2);
            v2 = _mm_sub_ps (_mm_mul_ps (c2, x), _mm_mul_ps (c4, out));
            y = out;
        }
        y = highPassTpt (y, state, ratio);
        if (hat6Or7)
            y = highPassTpt (y, hatState, hatRatio);
        const __m128 z = _mm_mul_ps (y, _mm_set1_ps (1.3f));

        // PeakLimiter::processWithoutBranches, lane by lane.
        const __m128i zero = _mm_setzero_si128();
        hold = _mm_and_si128 (_mm_sub_epi32 (hold, _mm_set1_epi32 (1)), _mm_cmpgt_epi32 (hold, zero));
        const __m128 resting = _mm_castsi128_ps (_mm_cmpeq_epi32 (hold, zero)); // hold <= 0: it never goes below
        const __m128 late = _mm_castsi128_ps (_mm_cmplt_epi32 (hold, halfHold));
        const __m128 rate =
            _mm_or_ps (_mm_and_ps (resting, _mm_set1_ps (0.01f)), _mm_andnot_ps (resting, _mm_and_ps (late, _mm_set1_ps (0.000625f))));
        const __m128 one = _mm_set1_ps (1.0f);
        gain = _mm_add_ps (gain, _mm_mul_ps (_mm_sub_ps (one, gain), rate));
        const __m128 level = _mm_and_ps (z, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
        const __m128 ceiling = _mm_div_ps (one, level);
        const __m128 over = _mm_and_ps (_mm_cmpgt_ps (level, one), _mm_cmpgt_ps (gain, ceiling));
        gain = _mm_or_ps (_mm_and_ps (over, ceiling), _mm_andnot_ps (over, gain));
        const __m128i overs = _mm_castps_si128 (over);
        hold = _mm_or_si128 (_mm_and_si128 (overs, holdLength), _mm_andnot_si128 (overs, hold));
        return _mm_mul_ps (gain, z);
    }

    static __m128 highPassTpt (__m128 x, __m128& state, __m128 ratio) noexcept
    {
        // OnePoleTpt::Run::highPass: the low-pass taken away.
        const __m128 v = _mm_mul_ps (_mm_sub_ps (x, state), ratio);
        const __m128 lp = _mm_add_ps (state, v);
        state = _mm_add_ps (lp, v);
        return _mm_sub_ps (x, lp);
    }

    bool hat6Or7, active = false;
    __m128 c0, c1, c2, c3, c4, v1 = _mm_setzero_ps(), v2 = _mm_setzero_ps();
    __m128 ratio, hatRatio, state = _mm_setzero_ps(), hatState = _mm_setzero_ps();
    __m128 gain = _mm_set1_ps (1.0f);
    __m128i hold = _mm_setzero_si128(), holdLength, halfHold;
};
#endif

/** Clouds built in this process, by sound and shape, for every slot and instance. */
struct CloudCache
{
    std::mutex lock;
    std::map<juce::String, std::weak_ptr<const juce::AudioBuffer<float>>> clouds;
    /** Held by whoever builds a cloud, per key: slots built side by side that want
        the same cloud wait for the one build rather than each making it. */
    std::map<juce::String, std::shared_ptr<std::mutex>> building;
};

CloudCache& cloudCache()
{
    static CloudCache cache;
    return cache;
}

/** What makes two records the same sound: the bytes (hashed) or the file as it is now. */
juce::String soundIdentity (const SoundRef& r)
{
    if (r.hasData())
    {
        juce::uint64 hash = 14695981039346656037ull;
        for (int i = 0; i < r.size; ++i)
            hash = (hash ^ r.data[i]) * 1099511628211ull;
        return r.name + "|data|" + juce::String (r.size) + "|" + juce::String::toHexString ((juce::int64) hash);
    }
    const juce::File f (r.path);
    return r.name + "|file|" + r.path + "|" + juce::String (f.getSize()) + "|"
        + juce::String (f.getLastModificationTime().toMilliseconds());
}

} // namespace

GrainCloud::GrainCloud (std::shared_ptr<EventHub> h, const SoundRef& record, bool layer, int length, float step, bool deferred)
    : hub (std::move (h)), cloudLength (length), positionStep (step), isLayer (layer)
{
    publish (std::make_shared<const Cloud> (1, cloudLength));
    pendingFirst = (record.hasData() || record.path.isNotEmpty()) ? record : SoundRef::fromResource ("DD_Hat45_wav");
    firstPending = true;
    if (! deferred)
        ensureBuilt();
}

void GrainCloud::ensureBuilt()
{
    const ScopedInstanceClock instance (hub != nullptr ? hub->getClock() : nullptr);
    if (! firstPending)
        return;
    firstPending = false;
    current = pendingFirst;
    currentLayered = ! isLayer;
    cloudRate = ProcessWide::sampleRate.load();
    const auto built = makeCloud (current, currentLayered);
    ready = built != nullptr;
    if (built != nullptr)
        publish (built);
    for (auto& f : followers)
        f->load (current);
}

unsigned GrainCloud::seedOfPass (int pass) const noexcept
{
    // From the cloud's shape alone: the same sound makes the same cloud in every
    // instance and every render, and each layer differs from the others.
    return VoiceRandom::seedFrom ((uint32_t) cloudLength * 16u + (uint32_t) pass, (uint32_t) std::lround (positionStep * 1000.0f));
}

std::shared_ptr<const GrainCloud::Cloud> GrainCloud::makeCloud (const SoundRef& record, bool layered) const
{
    const auto key = soundIdentity (record) + "|" + juce::String (cloudLength) + "|" + juce::String (positionStep, 6) + "|"
        + juce::String (spacing, 6) + "|" + (layered ? "layered" : "plain") + "|" + juce::String (ProcessWide::sampleRate.load());
    auto& cache = cloudCache();
    std::shared_ptr<std::mutex> keyLock;
    {
        const std::lock_guard<std::mutex> g (cache.lock);
        if (auto found = cache.clouds[key].lock())
            return found;
        auto& slot = cache.building[key];
        if (slot == nullptr)
            slot = std::make_shared<std::mutex>();
        keyLock = slot;
    }
    const std::lock_guard<std::mutex> building (*keyLock);
    {
        // Whoever held the key before may have built it meanwhile.
        const std::lock_guard<std::mutex> g (cache.lock);
        if (auto found = cache.clouds[key].lock())
            return found;
    }

    // The cloud is made as at 44.1 kHz, the rate its sounds are recorded at, and
    // then converted for the host: its grains keep their speed and colour at any rate.
    const double hostRate = ProcessWide::sampleRateD.load();
    std::shared_ptr<Cloud> built;
    {
        static InstanceClock recorded;
        const ScopedInstanceClock asRecorded (recorded);
        built = makeRecordedCloud (record, layered);
    }
    if (built == nullptr)
        return nullptr;
    if (hostRate != 44100.0)
        built = std::make_shared<Cloud> (resampleWhole (*built, built->getNumSamples(), 44100.0, hostRate));

    const std::lock_guard<std::mutex> g (cache.lock);
    // Entries whose clouds are gone are dropped as new ones come.
    for (auto it = cache.clouds.begin(); it != cache.clouds.end();)
        it = it->second.expired() ? cache.clouds.erase (it) : std::next (it);
    cache.clouds[key] = built;
    // A key lock nobody else holds or waits for goes too (the map keeps one, we another).
    if (auto it = cache.building.find (key); it != cache.building.end() && it->second.use_count() <= 2)
        cache.building.erase (it);
    return built;
}

std::shared_ptr<GrainCloud::Cloud> GrainCloud::makeRecordedCloud (const SoundRef& record, bool layered) const
{
    auto decoded = decodeWav (record, maximumSourceFrames, nullptr, 1);
    if (! decoded || ! prepareSource (decoded->audio))
        return nullptr;
    const bool hat6Or7 = isHat6Or7 (record);
    auto built = std::make_shared<Cloud> (1, cloudLength);
    spreadGrains (*built, decoded->audio, seedOfPass (0));
    if (! layered)
    {
        PassFilters<false> filters (hat6Or7);
        float* b = built->getWritePointer (0);
        for (int i = 0; i < cloudLength; ++i)
            b[i] = filters.process (b[i]);
    }
    else
    {
        // Four more passes of the same sound, mixed in quietly: their random
        // spacing differs, which thickens the cloud. Each pass's filters are a
        // recursion along its samples; run side by side, five are in flight at once.
        constexpr int layers = 4;
        Cloud passes (layers, cloudLength);
        for (int i = 1; i <= layers; ++i)
            spreadGrains (passes, decoded->audio, seedOfPass (i), i - 1);
        float *b0 = built->getWritePointer (0), *b1 = passes.getWritePointer (0), *b2 = passes.getWritePointer (1),
              *b3 = passes.getWritePointer (2), *b4 = passes.getWritePointer (3);
        PassFilters<true> f0 (hat6Or7);
#if defined(__SSE2__)
        // The four passes side by side in the lanes of one vector, four samples of
        // each turned into four steps of all, the first pass beside them.
        FourPassFilters four (hat6Or7);
        int i = 0;
        for (; i + 4 <= cloudLength; i += 4)
        {
            __m128 s0 = _mm_loadu_ps (b1 + i), s1 = _mm_loadu_ps (b2 + i), s2 = _mm_loadu_ps (b3 + i), s3 = _mm_loadu_ps (b4 + i);
            _MM_TRANSPOSE4_PS (s0, s1, s2, s3);
            b0[i] = f0.process (b0[i]);
            s0 = four.process (s0);
            b0[i + 1] = f0.process (b0[i + 1]);
            s1 = four.process (s1);
            b0[i + 2] = f0.process (b0[i + 2]);
            s2 = four.process (s2);
            b0[i + 3] = f0.process (b0[i + 3]);
            s3 = four.process (s3);
            _MM_TRANSPOSE4_PS (s0, s1, s2, s3);
            _mm_storeu_ps (b1 + i, s0);
            _mm_storeu_ps (b2 + i, s1);
            _mm_storeu_ps (b3 + i, s2);
            _mm_storeu_ps (b4 + i, s3);
        }
        for (; i < cloudLength; ++i)
        {
            b0[i] = f0.process (b0[i]);
            float step[4];
            _mm_storeu_ps (step, four.process (_mm_setr_ps (b1[i], b2[i], b3[i], b4[i])));
            b1[i] = step[0];
            b2[i] = step[1];
            b3[i] = step[2];
            b4[i] = step[3];
        }
#else
        // Five filter sets as locals, not an array, so that their states stay in registers.
        PassFilters<true> f1 (hat6Or7), f2 (hat6Or7), f3 (hat6Or7), f4 (hat6Or7);
        for (int i = 0; i < cloudLength; ++i)
        {
            b0[i] = f0.process (b0[i]);
            b1[i] = f1.process (b1[i]);
            b2[i] = f2.process (b2[i]);
            b3[i] = f3.process (b3[i]);
            b4[i] = f4.process (b4[i]);
        }
#endif
        for (int i = 0; i < layers; ++i)
            built->addFrom (0, 0, passes, i, 0, cloudLength, 0.2f);

        float* b = built->getWritePointer (0);
        HighPassStage highPass (200.0);
        auto hatTpt = OnePoleTpt::fresh (onePoleCoefficient (1500.0f));
        auto limiter = cloudLimiter ((int) (ProcessWide::sampleRate.load() / 40.0f), 0.01f, 0.000625f);
        for (int i = 0; i < cloudLength; ++i)
        {
            const float y = highPass.process (b[i]);
            b[i] = limiter.process (hat6Or7 ? hatTpt.highPass (y) : y);
        }
        built->applyGain (normalisingGain (built->getReadPointer (0), cloudLength));
    }
    return built;
}

void GrainCloud::publish (std::shared_ptr<const Cloud> next)
{
    auto previous = std::atomic_exchange (&currentCloud, next);
    // A voice may still hold the previous cloud; keep it until nobody does, so
    // that it is freed here and never on the audio thread.
    retired.erase (std::remove_if (retired.begin(), retired.end(), [] (const auto& c) { return c.use_count() == 1; }), retired.end());
    if (previous != nullptr && previous.use_count() > 1)
        retired.push_back (std::move (previous));
}

void GrainCloud::load (const SoundRef& record)
{
    const ScopedInstanceClock instance (hub != nullptr ? hub->getClock() : nullptr);
    if (firstPending)
    {
        // The first sound is built only if it is the one asked for now.
        if (record.name == pendingFirst.name && record.path == pendingFirst.path)
        {
            ensureBuilt();
            return;
        }
        firstPending = false;
    }
    if (record.name == current.name && record.path == current.path && current.isValid())
        return;
    current = record;
    // Loads after the first are plain clouds, whatever the first was.
    currentLayered = false;
    cloudRate = ProcessWide::sampleRate.load();
    const auto built = makeCloud (record, false);
    ready = built != nullptr;
    if (built != nullptr)
        publish (built);
    for (auto& f : followers)
        f->load (record);
}

void GrainCloud::rateChanged()
{
    const ScopedInstanceClock instance (hub != nullptr ? hub->getClock() : nullptr);
    const float rate = ProcessWide::sampleRate.load();
    if (firstPending || ! current.isValid() || cloudRate == rate)
        return;
    cloudRate = rate;
    if (const auto built = makeCloud (current, currentLayered))
        publish (built);
}

bool GrainCloud::loadByName (const juce::String& name)
{
    const auto all = allSounds();
    const SoundRef* match = nullptr;
    for (const auto& t : *all)
        if (t.name == name)
        {
            match = &t;
            break;
        }
    if (match == nullptr)
        for (const auto& t : *all)
            if (t.name.contains (name))
            {
                match = &t;
                break;
            }
    if (match == nullptr)
        return false;
    load (*match);
    return true;
}

void GrainCloud::addFollower (std::shared_ptr<GrainCloud> follower)
{
    if (follower != nullptr && follower.get() != this)
        followers.push_back (std::move (follower));
}

bool GrainCloud::prepareSource (juce::AudioBuffer<float>& source)
{
    const int frames = source.getNumSamples();
    // Too short to cut a single grain from: rejected rather than read out of range.
    if (frames <= grainSize)
        return false;
    // Grains are cut from the first channel only.
    float* s = source.getWritePointer (0);
    HighPassStage highPass (300.0);
    for (int i = 0; i < frames; ++i)
        s[i] = highPass.process (s[i]);
    const float peak = source.getMagnitude (0, 0, frames);
    const float gain = peak > 0.0f ? std::min (1.0f / peak, 1000.0f) : 1000.0f;
    if (peak <= 0.0f || gain > 150.0f)
        return false;
    const float rate = ProcessWide::sampleRate.load();
    auto first = cloudLimiter ((int) (rate / 100.0f), 0.005f, 0.0003125f);
    auto second = cloudLimiter ((int) (rate / 50.0f), 0.01f, 0.000625f);
    for (int i = 0; i < frames; ++i)
        s[i] = second.process (first.process (s[i] * gain * 1.5f) * 2.5f);
    return true;
}

void GrainCloud::spreadGrains (Cloud& target, const juce::AudioBuffer<float>& source, unsigned seed, int channel) const
{
    target.clear (channel, 0, target.getNumSamples());
    // The window read at the grain's own length, once rather than per sample.
    static const auto window = [] {
        std::array<float, grainSize> w {};
        for (int k = 0; k < grainSize; ++k)
            w[(size_t) k] = hannWindow()[(size_t) (k * 4096 / grainSize)];
        return w;
    }();
    const float* src = source.getReadPointer (0);
    const int range = source.getNumSamples() - grainSize;
    float* out = target.getWritePointer (channel);

    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> spread ((float) grainSize / 1.03f, (float) grainSize / 0.97f);
    std::array<float, grainSize> grain {};

    auto takeGrain = [&] (int start) {
        for (int k = 0; k < grainSize; ++k)
            grain[(size_t) k] = src[start + k] * window[(size_t) k];
        const float g = normalisingGain (grain.data(), grainSize);
        juce::FloatVectorOperations::multiply (grain.data(), g, grainSize);
        return g;
    };

    int last = 0;
    float t = 0.0f;
    while ((float) (cloudLength - grainSize) > t)
    {
        int start = (int) ((float) grainSize * positionStep + (float) last) % range;
        float g = takeGrain (start);
        // Near-silent slices are skipped over; a sound that passed the whole-sound
        // check always has a loud enough slice, the bound only guards odd input.
        for (int retries = range / 150 + 2; g > 150.0f && retries > 0; --retries)
        {
            start = (start + 150) % range;
            g = takeGrain (start);
            HighPass2::process (grain.data(), grainSize, 100.0);
        }
        juce::FloatVectorOperations::add (out + (int) t, grain.data(), grainSize);
        t += (float) (int) (spacing * spread (rng));
        last = start;
    }
}

} // namespace mavik
