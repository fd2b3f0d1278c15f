#include "voices/KickBufferVoice.h"

#include "voices/BaseVoice.h"
#include "core/ProcessWide.h"
#include "dsp/VectorMath.h"

namespace mavik
{

KickBufferVoice::KickBufferVoice (int slot, std::shared_ptr<KickBuffer> b, ParamValue* all)
    : slotIndex (slot), buffer (std::move (b)), allParams (all)
{
}

void KickBufferVoice::startNote (int, float velocity, juce::SynthesiserSound*, int)
{
    position = 0;
    fade.restart();
    gain = velocityGain (velocity, allParams);
}

void KickBufferVoice::stopNote (float, bool allowTailOff)
{
    if (! allowTailOff)
    {
        clearCurrentNote();
        position = 0;
        return;
    }
    fade.request();
}

void KickBufferVoice::renderNextBlock (juce::AudioBuffer<float>& out, int start, int count)
{
    const int length = buffer->length.load();
    int n = juce::jlimit (0, count, length - position);
    // The hit ends in the block that plays its last sample, and a fade on the sample
    // it dies away on, so when it ends never depends on how the host cut its blocks.
    bool ended = length - position <= count;

    const float* src = buffer->audio.getReadPointer (0, std::min (position, KickBuffer::capacity - 1));
    const int channels = std::min (2, out.getNumChannels());
    if (! fade.fading())
    {
        for (int ch = 0; ch < channels; ++ch)
            addScaledSamples (out.getWritePointer (ch, start),
                              buffer->audio.getReadPointer (ch, std::min (position, KickBuffer::capacity - 1)), gain, n);
    }
    else
    {
        // The kick is mono: both channels of the buffer are one signal, and one fade serves both.
        float* dst0 = out.getWritePointer (0, start);
        float* dst1 = out.getWritePointer (channels > 1 ? 1 : 0, start);
        // The fade in a local: the samples' writes could otherwise alias it.
        auto f = fade;
        for (int i = 0; i < n; ++i)
        {
            const float v = f.advance() * gain * src[i];
            dst0[i] += v;
            if (channels > 1)
                dst1[i] += v;
            if (f.over())
            {
                ended = true;
                n = i + 1;
                break;
            }
        }
        fade = f;
    }

    position += n;
    if (ended)
        clearCurrentNote();
}

} // namespace mavik
