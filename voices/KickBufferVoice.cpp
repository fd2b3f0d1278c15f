#include "voices/KickBufferVoice.h"

#include "voices/BaseVoice.h"
#include "core/ProcessWide.h"

namespace mavik
{

KickBufferVoice::KickBufferVoice (int slot, std::shared_ptr<KickBuffer> b, ParamValue* all)
    : slotIndex (slot),
      buffer (std::move (b)),
      allParams (all),
      fadeK ((float) std::exp (-2.0 * juce::MathConstants<double>::pi * 15.0 / ProcessWide::sampleRate.load()))
{
}

void KickBufferVoice::startNote (int, float velocity, juce::SynthesiserSound*, int)
{
    position = 0;
    fading = false;
    fadeGain[0] = fadeGain[1] = fadeSmooth[0] = fadeSmooth[1] = 1.0f;
    gain = velocityGain (velocity, allParams);
}

void KickBufferVoice::stopNote (float, bool allowTailOff)
{
    fadeGain[0] = fadeGain[1] = 1.0f;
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
        float g = fadeGain[ch], s = fadeSmooth[ch];
        for (int i = 0; i < n; ++i)
        {
            g *= fadeK;
            s = (1.0f - fadeK) * g + fadeK * s;
            dst[i] += g * gain * src[i];
        }
        fadeGain[ch] = g;
        fadeSmooth[ch] = s;
        if (s <= 0.01f)
            ended = true;
    }

    position += n;
    if (ended)
        clearCurrentNote();
}

} // namespace mavik
