#include "samples/GrainCloud.h"

#include "core/ProcessWide.h"
#include "samples/SoundLibrary.h"
#include "samples/WavDecoding.h"
#include "dsp/Filters.h"
#include "dsp/Limiters.h"
#include "dsp/VoiceRandom.h"

#include <array>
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

void limitChannels (juce::AudioBuffer<float>& b, int holdLength, float recovery, float slowRecovery)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
    {
        PeakLimiter limiter (std::max (1, holdLength), recovery, slowRecovery);
        auto* s = b.getWritePointer (ch);
        for (int i = 0; i < b.getNumSamples(); ++i)
            s[i] = limiter.process (s[i]);
    }
}

void highPassChannels (juce::AudioBuffer<float>& b, double corner)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        HighPass2::process (b.getWritePointer (ch), b.getNumSamples(), corner);
}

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

void tptHighPassChannels (juce::AudioBuffer<float>& b, float corner)
{
    const float k = onePoleCoefficient (corner);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
    {
        OnePoleTpt filter;
        filter.setCoefficients (0.1f, k);
        filter.highPass (b.getWritePointer (ch), b.getNumSamples());
    }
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
    if (! firstPending)
        return;
    firstPending = false;
    current = pendingFirst;
    const auto built = makeCloud (current, ! isLayer);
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

    auto decoded = decodeWav (record, maximumSourceFrames);
    if (! decoded || ! prepareSource (decoded->audio))
        return nullptr;
    const bool hat6Or7 = isHat6Or7 (record);
    auto built = std::make_shared<Cloud> (1, cloudLength);
    buildCloud (*built, decoded->audio, seedOfPass (0), hat6Or7);
    if (layered)
    {
        // Four more passes of the same sound, mixed in quietly: their random
        // spacing differs, which thickens the cloud.
        Cloud pass (1, cloudLength);
        for (int i = 1; i <= 4; ++i)
        {
            buildCloud (pass, decoded->audio, seedOfPass (i), hat6Or7);
            built->addFrom (0, 0, pass, 0, 0, cloudLength, 0.2f);
        }
        highPassChannels (*built, 200.0);
        if (hat6Or7)
            tptHighPassChannels (*built, 1500.0f);
        limitChannels (*built, (int) (ProcessWide::sampleRate.load() / 40.0f), 0.01f, 0.000625f);
        built->applyGain (normalisingGain (built->getReadPointer (0), cloudLength));
    }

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
    const auto built = makeCloud (record, false);
    ready = built != nullptr;
    if (built != nullptr)
        publish (built);
    for (auto& f : followers)
        f->load (record);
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
    highPassChannels (source, 300.0);
    const float peak = source.getMagnitude (0, 0, frames);
    const float gain = peak > 0.0f ? std::min (1.0f / peak, 1000.0f) : 1000.0f;
    if (peak <= 0.0f || gain > 150.0f)
        return false;
    source.applyGain (gain);
    const float rate = ProcessWide::sampleRate.load();
    source.applyGain (1.5f);
    limitChannels (source, (int) (rate / 100.0f), 0.005f, 0.0003125f);
    source.applyGain (2.5f);
    limitChannels (source, (int) (rate / 50.0f), 0.01f, 0.000625f);
    return true;
}

void GrainCloud::buildCloud (Cloud& target, const juce::AudioBuffer<float>& source, unsigned seed, bool hat6Or7) const
{
    target.clear();
    // The window read at the grain's own length, once rather than per sample.
    static const auto window = [] {
        std::array<float, grainSize> w {};
        for (int k = 0; k < grainSize; ++k)
            w[(size_t) k] = hannWindow()[(size_t) (k * 4096 / grainSize)];
        return w;
    }();
    const float* src = source.getReadPointer (0);
    const int range = source.getNumSamples() - grainSize;
    float* out = target.getWritePointer (0);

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

    highPassChannels (target, 450.0);
    tptHighPassChannels (target, 1000.0f);
    if (hat6Or7)
        tptHighPassChannels (target, 1500.0f);
    target.applyGain (1.3f);
    limitChannels (target, (int) (ProcessWide::sampleRate.load() / 1000.0f), 0.01f, 0.000625f);
}

} // namespace mavik
