/*
 * Plays a slot's prepared audio once per hit and mixes it into the host's buffer. startNote takes
 * a reference to the source's current audio and rewinds; renderNextBlock then scales one stretch
 * at a time by envelope and gain, runs the EQ and after it the distortion, and adds the result to
 * the output. The hit ends when the audio runs out, the envelope fades or stopNote cuts it. The
 * playPosition it publishes lives in the source the slot's voices share.
 */
#include "voices/SamplePlayerVoice.h"

#include "core/ParameterSheet.h"
#include "dsp/BufferMix.h"

namespace mavik
{
SamplePlayerVoice::SamplePlayerVoice (int slot, ParamValue* all, std::shared_ptr<SampleSource> s)
    : BaseVoice (slot, all), source (std::move (s))
{
    setVoiceName ("samplevoice_" + juce::String (slot));
    work.clear();
}

void SamplePlayerVoice::setDefaultParameters() { writeDefaults (params); }

void SamplePlayerVoice::writeDefaults (ParamValue* params) { writeParameterDefaults (DrumKind::sample, params, 0); }

void SamplePlayerVoice::sampleRateChanged()
{
    for (auto& d : distortion)
        d.reconfigure();
    tail.updateRates();
    // The sample itself is resampled for the new rate when the slot reloads it
    // (the engine asks the slot's source, off the audio thread).
}

void SamplePlayerVoice::startNote (int, float velocity, juce::SynthesiserSound*, int)
{
    readPos = 0;
    gain = velocityGain (velocity, allParams);
    tail.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        envelope[ch].restart();
        distortion[ch].setAmount ((float) params[CurveDrumParam::dist]);
        eq[ch].reset();
    }
    // Holding this reference keeps the audio alive for the hit, even if the source lets go of it
    // meanwhile.
    playing = source->baked();
}

void SamplePlayerVoice::stopNote (float, bool allowTailOff)
{
    if (! tail.endsNow (allowTailOff))
        return;
    restartAll (envelope);
    clearCurrentNote();
}

void SamplePlayerVoice::renderNextBlock (juce::AudioBuffer<float>& out, int start, int count)
{
    if (! isVoiceActive() || count <= 0 || count > work.getNumSamples())
        return;
    if (playing == nullptr || playing->length <= 0)
    {
        clearCurrentNote(); // nothing loaded: the hit ends at once
        return;
    }

    const float m = tail.multiplier (1.0f);
    const int left = playing->length - readPos;
    int n = std::max (0, std::min (left, count));
    bool ends = left < count;
    const int channels = std::min (2, out.getNumChannels());

    // The fade is measured from the end of the whole sound, so it carries on across blocks. With a
    // length of 1000, a fade of 100 and readPos at 896, it starts at j = 4, where 100 samples are
    // left.
    const int fadeLength = endFadeLength (playing->length);
    for (int ch = 0; ch < channels; ++ch)
    {
        const int sourceChannel = playing->channels == 1 ? 0 : std::min (ch, playing->channels - 1);
        const float* src = playing->audio.getReadPointer (sourceChannel, readPos);
        float* w = work.getWritePointer (ch);
        // A faded hit ends on its sample, whatever the block sizes.
        for (int j = 0; j < n; ++j)
        {
            envelope[ch].advance (m);
            w[j] = envelope[ch].smooth * src[j] * gain;
            if (envelope[ch].smooth <= 0.001f)
            {
                // Shortening n stops this loop and also limits the EQ, the distortion and the next
                // channel to the faded sample.
                n = j + 1;
                ends = true;
            }
        }
        // A sound that stops high would end the hit with a click.
        if (std::abs (playing->audio.getSample (sourceChannel, playing->length - 1)) > 0.0001f
            && readPos + n > playing->length - fadeLength)
            for (int j = std::max (0, playing->length - fadeLength - readPos); j < n; ++j)
                w[j] *= endFadeGain (playing->length - readPos - j, fadeLength);
        eq[ch].process (w, n, (float) params[CurveDrumParam::lowEq], (float) params[CurveDrumParam::midEq],
                        (float) params[CurveDrumParam::highEq]);
        distortion[ch].process (w, n, (float) params[CurveDrumParam::distType]);
        addInto (out, ch, start, w, n);
    }
    readPos += n;
    // A position of -1 says the hit is over; otherwise it is the fraction played.
    source->playPosition.store (ends ? -1.0f : (float) readPos / (float) playing->length, std::memory_order_relaxed);
    if (ends)
    {
        clearCurrentNote();
        playing.reset();
    }
}

} // namespace mavik
