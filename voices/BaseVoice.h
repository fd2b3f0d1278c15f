#pragma once

#include "core/ParameterIndices.h"
#include "core/ParameterStore.h"
#include "dsp/VoiceRandom.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace mavik
{

/** Gain of a hit: velocity × v + (1 − v), v being the main strip's "veloc." entry. */
[[nodiscard]] float velocityGain (double velocity, const ParamValue* allParams) noexcept;

/** The contract every drum voice fulfils. The engine starts voices with note 0 on
    channel 0 and a velocity of 0..1, and calls renderNextBlock on the slot's own
    stereo buffer, which it has cleared for the sub-block before the first voice adds. */
class BaseVoice : public juce::SynthesiserVoice
{
public:
    BaseVoice (int slotIndex, ParamValue* allParams);

    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    using juce::SynthesiserVoice::renderNextBlock;

    /** Writes this kind's defaults into the slot's 50 parameters. */
    virtual void setDefaultParameters() = 0;
    /** Called just before the slot drops the voice. */
    virtual void releaseVoiceResources() {}
    /** Recomputes rate-dependent coefficients from the process-wide sample rate. */
    virtual void sampleRateChanged() {}
    /** Whether the next tail-off request would end the hit at once. The slot then
        fades the hit out itself instead, so a hit cut for a new one never stops
        with a step. */
    [[nodiscard]] virtual bool endsOnNextTailOff() const { return false; }

    [[nodiscard]] int getSlotIndex() const noexcept { return slotIndex; }
    /** Seeds the voice's random source for the hit about to start. The engine
        derives the seed from the slot and its hit count, so the same MIDI always
        gives the same hits. */
    void seedHit (uint32_t seed) noexcept { random = VoiceRandom (seed); }
    const juce::String& getVoiceName() const noexcept { return name; }
    void setVoiceName (const juce::String& newName) { name = newName; }

protected:
    ParamValue* params;
    ParamValue* allParams;
    int slotIndex;
    juce::String name;
    VoiceRandom random;
};

/** The voice of an empty slot: plays nothing, and once started never frees itself,
    so later hits of the slot find no voice and do nothing. */
class EmptyVoice final : public BaseVoice
{
public:
    EmptyVoice (int slotIndex, ParamValue* allParams);
    void startNote (int, float, juce::SynthesiserSound*, int) override {}
    void stopNote (float, bool) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}
    void setDefaultParameters() override {}
};

/** The sound handed to every started voice; it applies to every note and channel. */
class DummySound final : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

} // namespace mavik
