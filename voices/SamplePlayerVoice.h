#pragma once

#include "core/ProcessWide.h"
#include "voices/BaseVoice.h"
#include "samples/SampleSource.h"
#include "dsp/Distortion.h"
#include "dsp/HitEnvelope.h"
#include "dsp/WarmEq.h"

namespace mavik
{

/** Plays the slot's sample once per hit, shaped by its baked curve, then warm EQ
    and distortion. All voices of the slot share one SampleSource. */
class SamplePlayerVoice final : public BaseVoice
{
public:
    SamplePlayerVoice (int slotIndex, ParamValue* allParams, std::shared_ptr<SampleSource> source);

    void startNote (int, float velocity, juce::SynthesiserSound*, int) override;
    void stopNote (float, bool allowTailOff) override;
    [[nodiscard]] bool endsOnNextTailOff() const override { return tail.nextRequestEnds(); }
    void renderNextBlock (juce::AudioBuffer<float>& out, int start, int count) override;
    void setDefaultParameters() override;
    /** This kind's defaults for a slot's 50 parameters (what setDefaultParameters writes). */
    static void writeDefaults (ParamValue* slotParams);
    void sampleRateChanged() override;

    [[nodiscard]] const std::shared_ptr<SampleSource>& getSource() const noexcept { return source; }

private:
    std::shared_ptr<SampleSource> source;
    std::shared_ptr<const SampleSource::Baked> playing; // taken at note start
    int readPos = 0;
    HitEnvelope envelope[2];
    TailOff tail;
    float gain = 1.0f;
    WarmEq eq[2];
    Distortion distortion[2];
    juce::AudioBuffer<float> work { 2, engineBlockSize };
};

} // namespace mavik
