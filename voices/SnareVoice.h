#pragma once

#include "samples/GrainCloud.h"
#include "voices/TomVoice.h"
#include "dsp/WarmEq.h"

namespace mavik
{

/** A snare: the tom's body with a grain layer from its own grain cloud, a rattle
    gated by the body's peaks, white noise, hand-clap bursts and the warm EQ. */
class SnareVoice final : public TomVoice
{
public:
    SnareVoice (int slotIndex, ParamValue* allParams, std::shared_ptr<GrainCloud> grains, std::shared_ptr<Scratch> scratch = nullptr);

    void startNote (int, float velocity, juce::SynthesiserSound*, int) override;
    void renderNextBlock (juce::AudioBuffer<float>& out, int start, int count) override;
    void setDefaultParameters() override;
    /** This kind's defaults for a slot's 50 parameters (what setDefaultParameters writes). */
    static void writeDefaults (ParamValue* slotParams);

    [[nodiscard]] const std::shared_ptr<GrainCloud>& grainBuffer() const noexcept { return grains; }

protected:
    void setupDecay() override;
    void setupNoiseBand (float frequency) override;
    /** Adds the claps to work() and returns how many samples the hit still sounds;
        `ended` tells whether it ends there (the body done from sample `bodyEnd` on,
        no clap left and the first channel's clap faded). */
    int renderClaps (int channels, int count, int bodyEnd, bool& ended);

private:
    void startClap (int ch);
    static float whiteNoise (VoiceRandom& source) noexcept { return (float) source.next15() / 16383.5f - 1.0f; }

    std::shared_ptr<GrainCloud> grains;
    std::shared_ptr<const GrainCloud::Cloud> cloud; // taken at note start, held for the hit
    int grainStart[2] {};
    float rattle[2] {}, rattleMul = 0.0f;
    bool bodyFinished = false;
    WarmEq eq[2];
    int clapCount[2] {};
    float clapEnv[2] {}, clapTimer[2] {}, clapDecayK[2] {};
    int clapBase = 0;
    OnePoleTpt clapFilter[2];
    VoiceRandom clapRandom[2]; // each channel's claps draw from their own source
    StateVariableFilter clapSvf[2];
};

} // namespace mavik
