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
    int n = juce::jlimit (0, count, length - position);
    // The hit ends in the block that plays its last sample, and a fade on the sample
    // it dies away on, so when it ends never depends on how the host cut its blocks.
    bool ended = length - position <= count;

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
            if (e.smooth <= 0.01f)
            {
                ended = true;
                n = i + 1; // both channels fade alike: the second stops where the first did
                break;
            }
        }
        fade[ch] = e;
    }

    position += n;
    if (ended)
        clearCurrentNote();
}

} // namespace mavik
