#include "samples/SampleSource.h"

#include "core/ProcessWide.h"
#include "samples/WavDecoding.h"
#include "dsp/Resampler.h"

namespace mavik
{

SampleSource::SampleSource() { publish (std::make_shared<const Baked>()); }

void SampleSource::publish (std::shared_ptr<const Baked> next)
{
    auto previous = std::atomic_exchange (&current, std::move (next));
    // A hit may still hold the previous sound; it is freed here once nobody does,
    // never on the audio thread.
    retired.erase (std::remove_if (retired.begin(), retired.end(), [] (const auto& b) { return b.use_count() == 1; }), retired.end());
    if (previous != nullptr && previous.use_count() > 1)
        retired.push_back (std::move (previous));
}

void SampleSource::clearSample()
{
    const ScopedInstanceClock instance (clock);
    loaded = {};
    sampleLength = 0;
    publish (std::make_shared<const Baked>());
}

bool SampleSource::loadSample (const SoundRef& record, bool force)
{
    const ScopedInstanceClock instance (clock);
    if (! force && record.name == loaded.name && record.path == loaded.path && record.data == loaded.data)
        return sampleLength > 0;
    if (! record.hasData() && record.path.isEmpty())
        return false;

    loaded = record;
    // A voice plays two channels at most: the others are never decoded.
    auto decoded = decodeWav (record, maxFrames, nullptr, 2);
    if (! decoded)
    {
        sampleLength = 0;
        publish (std::make_shared<const Baked>());
        return false;
    }

    const auto& source = decoded->audio;
    const int n = source.getNumSamples();
    const double fileRate = decoded->fileSampleRate;
    const double rate = ProcessWide::sampleRateD.load();
    if (fileRate <= 0.0 || std::abs (fileRate - rate) <= 0.01)
    {
        sample = source;
        sampleLength = n;
    }
    else
    {
        // Converted with a long windowed sinc, once, here: the sample keeps its
        // pitch and length at the host rate, with no spur a listener could hear.
        sample = resampleWhole (source, n, fileRate, rate);
        sampleLength = std::min (sample.getNumSamples(), maxFrames);
    }

    envelope.update (points, sampleLength);
    bake();
    return true;
}

void SampleSource::setUseEnvelope (bool on)
{
    const ScopedInstanceClock instance (clock);
    if (on == envelopeOn)
        return;
    envelopeOn = on;
    bake();
}

void SampleSource::curveChanged()
{
    const ScopedInstanceClock instance (clock);
    if (sampleLength > 0)
        envelope.update (points, sampleLength);
    bake();
}

void SampleSource::bake()
{
    auto next = std::make_shared<Baked>();
    next->length = sampleLength;
    next->channels = sample.getNumChannels();
    if (sampleLength <= 0)
    {
        publish (std::move (next));
        return;
    }
    next->audio.makeCopyOf (sample);

    if (envelopeOn && envelope.hasTable())
    {
        // The curve is baked on this thread: wait for a render in flight, then take it.
        envelope.waitUntilIdle();
        envelope.takeOverRender();
        const int tableLength = std::min (envelope.length(), sampleLength);
        const float* table = envelope.samples();
        for (int ch = 0; ch < next->channels; ++ch)
        {
            float* s = next->audio.getWritePointer (ch);
            juce::FloatVectorOperations::multiply (s, table, tableLength);
            if (tableLength < sampleLength)
                juce::FloatVectorOperations::clear (s + tableLength, sampleLength - tableLength);
        }
    }
    publish (std::move (next));
}

} // namespace mavik
