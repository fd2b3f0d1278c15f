#pragma once

#include "voices/BaseVoice.h"
#include "samples/GrainCloud.h"
#include "voices/MetalOscillatorBank.h"
#include "dsp/HitEnvelope.h"
#include "dsp/VoiceRandom.h"

namespace mavik
{

/** The analog and noise part of a hi-hat hit, read from the slot's oscillator bank. */
class AnalogHiHatVoice final : public juce::SynthesiserVoice
{
public:
    AnalogHiHatVoice (const ParamValue* slotParams, const ParamValue* allParams, std::shared_ptr<MetalOscillatorBank> bank);

    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int, float velocity, juce::SynthesiserSound*, int) override;
    void stopNote (float, bool allowTailOff) override;
    void renderNextBlock (juce::AudioBuffer<float>& out, int start, int count) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    using juce::SynthesiserVoice::renderNextBlock;

    void setOpen (bool open, VoiceRandom& random);
    /** Sets the hold and the decay directly (the cymbal's single decay). */
    void setHoldAndDecay (int holdSamples, float decayMultiplier) noexcept;
    void setUseSmooth (bool shouldSmooth) noexcept { useSmooth = shouldSmooth; }
    void recomputeRates() noexcept;
    /** Starts the note without going through a synthesiser (the hi-hat voice owns it). */
    void begin (float velocity);
    [[nodiscard]] bool isSounding() const noexcept { return sounding; }

private:
    const ParamValue* p;
    const ParamValue* allParams;
    std::shared_ptr<MetalOscillatorBank> bank;
    float gain = 1.0f, ramp = 0.0f;
    HitEnvelope envelope;
    int hold = 0;
    float holdMul = 0.0f, decayMul = 0.0f;
    TailOff tail;
    bool useSmooth = false, sounding = false;
};

/** A hi-hat hit: the grain part from the slot's grain cloud, plus its embedded
    analog voice. Open or closed is chosen by setOpen right after the note starts. */
class HiHatVoice : public BaseVoice
{
public:
    HiHatVoice (int slotIndex, ParamValue* allParams, std::shared_ptr<GrainCloud> grains, std::shared_ptr<MetalOscillatorBank> bank);

    void startNote (int, float velocity, juce::SynthesiserSound*, int) override;
    void stopNote (float, bool allowTailOff) override;
    [[nodiscard]] bool endsOnNextTailOff() const override { return tail.nextRequestEnds(); }
    void renderNextBlock (juce::AudioBuffer<float>& out, int start, int count) override;
    void setDefaultParameters() override;
    /** This kind's defaults for a slot's 50 parameters (what setDefaultParameters writes). */
    static void writeDefaults (ParamValue* slotParams);
    void releaseVoiceResources() override;
    /** A new sample rate: rates and the bank's coefficients are recomputed by the
        audio thread at the next note. */
    void sampleRateChanged() override;

    virtual void renderGrain (juce::AudioBuffer<float>& out, int start, int count);
    virtual void setOpen (bool open);
    virtual void recomputeRates();
    [[nodiscard]] virtual const std::shared_ptr<GrainCloud>& grainBuffer() const noexcept { return grains; }

protected:
    float p (int local) const noexcept { return (float) params[local]; }
    [[nodiscard]] bool isStereo() const noexcept { return p (SlotParam::stereo) > 0.0f; }
    void resetForNote (float velocity);

    std::shared_ptr<GrainCloud> grains;
    std::shared_ptr<const GrainCloud::Cloud> cloud;
    std::shared_ptr<MetalOscillatorBank> bank;
    AnalogHiHatVoice analog;
    float gain = 1.0f;
    int grainPos[2] {};
    HitEnvelope envelope;
    int hold = 0;
    float holdMul = 0.0f, decayMul = 0.0f;
    TailOff tail;
    bool open = false, useSmooth = false, grainOver = false;
    std::atomic<bool> ratesChanged { false };
};

/** A cymbal: a hi-hat with one decay, the bank in cymbal tuning, a longer cloud
    read from its first 512 samples, and smoothed envelopes. */
class CymbalVoice final : public HiHatVoice
{
public:
    using HiHatVoice::HiHatVoice;

    void startNote (int, float velocity, juce::SynthesiserSound*, int) override;
    void setOpen (bool) override {}
    void setDefaultParameters() override;
    /** This kind's defaults for a slot's 50 parameters (what setDefaultParameters writes). */
    static void writeDefaults (ParamValue* slotParams);
};

} // namespace mavik
