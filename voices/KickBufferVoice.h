#pragma once

#include "dsp/HitEnvelope.h"
#include "voices/KickBuffer.h"
#include "core/ParameterStore.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace mavik
{

/** Plays a kick slot's pre-rendered buffer, scaled by velocity; a tail-off fades
    it out as a live kick fades (KickFade). */
class KickBufferVoice final : public juce::SynthesiserVoice
{
public:
    KickBufferVoice (int slotIndex, std::shared_ptr<KickBuffer> buffer, ParamValue* allParams);

    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int, float velocity, juce::SynthesiserSound*, int) override;
    void stopNote (float, bool allowTailOff) override;
    void renderNextBlock (juce::AudioBuffer<float>& out, int start, int count) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    using juce::SynthesiserVoice::renderNextBlock;
    /** Whether the next tail-off request ends the hit (its slot then fades it out). */
    [[nodiscard]] bool endsOnNextTailOff() const noexcept { return fade.nextRequestEnds(); }

private:
    int slotIndex;
    std::shared_ptr<KickBuffer> buffer;
    ParamValue* allParams;
    int position = 0;
    float gain = 1.0f;
    KickFade fade;
};

} // namespace mavik
