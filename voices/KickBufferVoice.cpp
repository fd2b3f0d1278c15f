#include "voices/KickBufferVoice.h"

#include "voices/BaseVoice.h"
#include "core/ProcessWide.h"

namespace mavik
{

KickBufferVoice::KickBufferVoice (int slot, std::shared_ptr<KickBuffer> b, ParamValue* all)
    : slotIndex (slot), buffer (std::move (b)), allParams (all),
      fadeK ((float) std::exp (-2.0 * juce::MathConstants<double>::pi * 15.0 / ProcessWide::sampleRate.load()))
{
}

void KickBufferVoice::startNote (int, float velocity, juce::SynthesiserSound*, int)
{
    position = 0;
    fading = false;
    restartAll (fade);
    gain = velocityGain (velocity, allParams);
}

void KickBufferVoice::stopNote (float, bool allowTailOff)
{
    // Only the level restarts: the smoothing carries on from where it is.
    fade[0].level = fade[1].level = 1.0f;
    if (! allowTailOff)
    {
        clearCurrentNote();
        position = 0;
        return;
    }
    if (fading)
    {
        if (fadeMarked)
        {
            clearCurrentNote();
            position = 0;
            return;
        }
        fadeMarked = true;
    }
    fading = true;
}

void KickBufferVoice::renderNextBlock (juce::AudioBuffer<float>& out, int start, int count)
{
    const int length = buffer->length.load();
    const int n = juce::jlimit (0, count, length - position);
    bool ended = length - position < count || length - position < 1;

    for (int ch = 0; ch < std::min (2, out.getNumChannels()); ++ch)
    {
        const float* src = buffer->audio.getReadPointer (ch, std::min (position, KickBuffer::capacity - 1));
        float* dst = out.getWritePointer (ch, start);
        if (! fading)
        {
            juce::FloatVectorOperations::addWithMultiply (dst, src, gain, n);
            continue;
        }
        auto e = fade[ch];
        for (int i = 0; i < n; ++i)
        {
            e.advance (fadeK);
            dst[i] += e.level * gain * src[i];
        }
        fade[ch] = e;
        if (e.smooth <= 0.01f)
            ended = true;
    }

    position += n;
    if (ended)
        clearCurrentNote();
}

} // namespace mavik
