#pragma once

#include "core/ProcessWide.h"
#include "samples/FlexCurves.h"
#include "voices/BaseVoice.h"
#include "dsp/Distortion.h"
#include "dsp/HitEnvelope.h"
#include "dsp/WarmEq.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace mavik
{

/** The flex drum: a sine whose frequency follows the drawn pitch curve (0 to the
    pitch range) and whose level follows the drawn amplitude curve, over the chosen
    length, then warm EQ and distortion. */
class FlexVoice final : public BaseVoice, private juce::Timer
{
public:
    FlexVoice (int slotIndex, ParamValue* allParams, std::shared_ptr<FlexCurves> curves);
    ~FlexVoice() override;

    void startNote (int, float velocity, juce::SynthesiserSound*, int) override;
    void stopNote (float, bool allowTailOff) override;
    [[nodiscard]] bool endsOnNextTailOff() const override { return tail.nextRequestEnds(); }
    void renderNextBlock (juce::AudioBuffer<float>& out, int start, int count) override;
    void setDefaultParameters() override;
    /** This kind's defaults for a slot's 50 parameters (what setDefaultParameters writes). */
    static void writeDefaults (ParamValue* slotParams);
    void releaseVoiceResources() override;
    void sampleRateChanged() override;

    /** 0.01 to 2 s; shared by the slot's voices. */
    void setLength (float seconds);

private:
    void timerCallback() override;

    std::shared_ptr<FlexCurves> curves;
    int readPos = 0;
    float phase[2] {};
    HitEnvelope envelope[2];
    TailOff tail;
    float gain = 1.0f;
    WarmEq eq[2];
    Distortion distortion[2];
    juce::AudioBuffer<float> work { 2, engineBlockSize };
};

} // namespace mavik
