#include "samples/ThumpPlayer.h"

#include "core/ParameterIndices.h"
#include "core/ParameterUnits.h"

#include "core/ProcessWide.h"
#include "samples/SoundLibrary.h"
#include "samples/WavDecoding.h"
#include "dsp/DspCommon.h"
#include "dsp/Resampler.h"

namespace mavik
{
namespace
{
std::atomic<int> playerCounter { 0 };
} // namespace

ThumpPlayer::ThumpPlayer (ParamValue* allParams, std::shared_ptr<EventHub> hub, const juce::String& suffix, int slotIndex)
    : EventListener (std::move (hub), "ThumpPlayer"), playerName ("ThumpPlayer" + juce::String (++playerCounter) + suffix),
      slotParams (allParams + (size_t) slotIndex * parametersPerBlock), slot (slotIndex), source (1, minimumLength),
      filtered (1, minimumLength)
{
    source.clear();
    filtered.clear();
    const auto kicks = kickThumps();
    if (! kicks->empty())
        load (kicks->front());
    start();
}

ThumpPlayer::~ThumpPlayer() { unload(); }

void ThumpPlayer::start() noexcept
{
    const juce::ScopedLock sl (lock);
    phase = 0.0f;
    position = 0.0;
    gain = (float) slotParams[KickParam::thumpVolume];
    lengthSeconds = ParamUnits::thumpLengthSeconds ((float) slotParams[KickParam::thumpLength]);
    finished = false;
    needsFilter = true;
}

void ThumpPlayer::runColourFilter() noexcept
{
    const int length = source.getNumSamples();
    const float c = (float) slotParams[KickParam::thumpColor];
    const float* in = source.getReadPointer (0);
    float* out = filtered.getWritePointer (0);
    if (c == 0.5f)
    {
        juce::FloatVectorOperations::copy (out, in, length);
        return;
    }
    const bool lowPass = c < 0.5f;
    const float shape = lowPass ? 2.0f * c : 2.0f * (c - 0.5f);
    const float k = onePoleCoefficient (ParamUnits::noiseColourHz (shape));
    float s = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        s = k * in[i] + (1.0f - k) * s;
        out[i] = juce::jlimit (-1.0f, 1.0f, lowPass ? s : in[i] - s);
    }
}

int ThumpPlayer::render (float* out, int count) noexcept
{
    // Once the fade is over nothing more is written; otherwise every later call
    // would add one faded sample at its block start, so the sound would depend on
    // the block size.
    if (! loaded.load() || finished.load())
        return 0;

    const juce::ScopedLock sl (lock);
    if (needsFilter.exchange (false))
        runColourFilter();

    const int length = filtered.getNumSamples();
    const float* sound = filtered.getReadPointer (0);
    const float rate = ProcessWide::sampleRate.load (std::memory_order_relaxed);

    // The sound is held at the rate it plays at (converted when it was loaded, or
    // when the rate last changed): one sample per output sample.
    if (rate == sourceRate)
    {
        auto p = (int) position;
        if (p >= length)
            return 0;
        const float delta = pi / (lengthSeconds * rate);
        for (int i = 0; i < count; ++i)
        {
            out[i] = (0.5f * std::cos (phase) + 0.5f) * sound[p] * gain;
            if (p + 1 < length && phase <= pi)
            {
                ++p;
                phase += delta;
            }
            else
            {
                finished = true;
                position = p;
                return i + 1;
            }
        }
        position = p;
        return count;
    }

    // The rate changed on the audio thread, which never converts: until the sound
    // is converted off it, it is read at its own speed from the nearest sample.
    const double step = (double) sourceRate / (double) rate;
    const float delta = pi / (lengthSeconds * sourceRate) * (float) step;
    const auto blockStart = (int) position;
    for (int i = 0; i < count; ++i)
    {
        const auto index = blockStart + (int) (i * step);
        if (index >= length || phase > pi)
        {
            finished = true;
            return i;
        }
        out[i] = (0.5f * std::cos (phase) + 0.5f) * sound[index] * gain;
        position += step;
        phase += delta;
    }
    return count;
}

bool ThumpPlayer::load (const SoundRef& record)
{
    if (! record.hasData() && record.path.isEmpty())
        return false;

    // Decoding and normalising happen without the lock; only the swap holds it.
    // Only channel 0 is ever played, and only its first samples: the fade ends
    // within 71 ms, at most 3131 source samples at any rate. The peak that
    // normalises the sound is still taken over the whole channel.
    auto decoded = decodeWav (record, maximumFrames, nullptr, 1);
    if (! decoded)
        return false;

    const auto& audio = decoded->audio;
    const float peak = audio.getMagnitude (0, 0, audio.getNumSamples());
    auto prepared = std::make_shared<juce::AudioBuffer<float>> (1, minimumLength);
    prepared->clear();
    prepared->copyFrom (0, 0, audio, 0, 0, std::min (audio.getNumSamples(), minimumLength));
    if (peak > 0.0f)
        prepared->applyGain (std::min (1.0f / peak, 2.0f));

    const SoundRef nowCurrent =
        record.hasData() ? record : SoundRef (juce::File (record.path).getFileNameWithoutExtension(), nullptr, 0, record.path);
    adopt (nowCurrent, prepared);
    // The followers take the same prepared sound: one decode for the slot.
    for (auto& follower : followers)
        if (! follower->currentThump().isSameSound (record))
            follower->adopt (nowCurrent, prepared);
    return true;
}

template <typename Extra>
void ThumpPlayer::install (const juce::AudioBuffer<float>& recordedSound, float rate, Extra&& alsoUnderLock)
{
    auto newSource = atRate (recordedSound, rate);
    juce::AudioBuffer<float> newFiltered (1, newSource.getNumSamples());
    newFiltered.clear();
    const juce::ScopedLock sl (lock);
    std::swap (source, newSource);
    std::swap (filtered, newFiltered);
    sourceRate = rate;
    runColourFilter();
    position = 0.0;
    alsoUnderLock();
}

void ThumpPlayer::adopt (const SoundRef& record, const std::shared_ptr<const juce::AudioBuffer<float>>& prepared)
{
    install (*prepared, ProcessWide::sampleRate.load(), [&] {
        recorded = prepared;
        current = record;
        loaded = true;
    });
}

juce::AudioBuffer<float> ThumpPlayer::atRate (const juce::AudioBuffer<float>& recordedSound, float rate)
{
    // Sounds are recorded at 44.1 kHz; at any other rate the player holds them
    // converted, so they keep their speed and colour.
    if (rate == 44100.0f || rate <= 0.0f)
        return recordedSound;
    return resampleWhole (recordedSound, recordedSound.getNumSamples(), 44100.0, (double) rate);
}

void ThumpPlayer::rateChanged()
{
    const float rate = ProcessWide::sampleRate.load();
    std::shared_ptr<const juce::AudioBuffer<float>> sound;
    {
        const juce::ScopedLock sl (lock);
        if (rate == sourceRate || recorded == nullptr)
            return;
        sound = recorded;
    }
    install (*sound, rate, [] {});
}

size_t ThumpPlayer::bytesHeld() const
{
    const juce::ScopedLock sl (lock);
    return sizeof (float)
        * (size_t) (source.getNumChannels() * source.getNumSamples() + filtered.getNumChannels() * filtered.getNumSamples());
}

bool ThumpPlayer::loadByName (const juce::String& name)
{
    const auto record = playerThumpByName (name);
    return record.isValid() && load (record);
}

void ThumpPlayer::choose (std::shared_ptr<const SoundRef> record)
{
    if (record == nullptr)
        return;
    chosen = record;
    if (! currentThump().isSameSound (*record))
        load (*record);
}

void ThumpPlayer::addFollower (std::shared_ptr<ThumpPlayer> follower)
{
    if (follower != nullptr && follower.get() != this)
        followers.push_back (std::move (follower));
}

void ThumpPlayer::unload()
{
    loaded = false;
    chosen.reset();
    auto detached = std::move (followers);
    followers.clear();
    for (auto& f : detached)
        f->unload();
}

SoundRef ThumpPlayer::currentThump() const
{
    const juce::ScopedLock sl (lock);
    return current;
}

juce::AudioBuffer<float> ThumpPlayer::filteredCopy() const
{
    const juce::ScopedLock sl (lock);
    return filtered;
}

std::vector<float> ThumpPlayer::filteredStart (int maxSamples) const
{
    const juce::ScopedLock sl (lock);
    const int n = juce::jlimit (0, filtered.getNumSamples(), maxSamples);
    if (n == 0 || filtered.getNumChannels() == 0)
        return {};
    const float* data = filtered.getReadPointer (0);
    return std::vector<float> (data, data + n);
}

} // namespace mavik
