#pragma once

#include "voices/BaseVoice.h"
#include "samples/ThumpPlayer.h"
#include "dsp/Distortion.h"
#include "dsp/HitEnvelope.h"
#include "dsp/Limiters.h"
#include "dsp/WarmEq.h"

#include <array>
#include <memory>

namespace mavik
{

/** One kick hit: a sine body gliding from a start to an end pitch, an optional
    sub oscillator that modulates it, a band-limited noise burst and the thump
    attack, then warm EQ, drive limiter, distortion and peak limiter. Mono: the
    same signal goes to both channels. */
class KickVoice : public BaseVoice
{
public:
    static constexpr int maxBlock = 4096;

    KickVoice (int slotIndex, ParamValue* allParams, std::shared_ptr<ThumpPlayer> thumpPlayer);

    void startNote (int, float velocity, juce::SynthesiserSound*, int) override;
    void stopNote (float, bool allowTailOff) override;
    void renderNextBlock (juce::AudioBuffer<float>& out, int start, int count) override;
    void setDefaultParameters() override;
    /** The kick defaults of slot `slotIndex` (they differ a little from slot to slot). */
    static void writeDefaults (ParamValue* slotParams, int slotIndex);
    void releaseVoiceResources() override;
    [[nodiscard]] bool endsOnNextTailOff() const override;
    void sampleRateChanged() override;

    void setBufferMaker (bool isMaker) noexcept { bufferMaker = isMaker; }
    [[nodiscard]] bool isBufferMaker() const noexcept { return bufferMaker; }
    [[nodiscard]] std::shared_ptr<ThumpPlayer> getThumpPlayer() const;
    /** Held around every start, stop and render; the kick-buffer worker renders under it too. */
    juce::CriticalSection& getVoiceLock() noexcept { return lock; }

private:
    float nextNoise() noexcept;
    void renderPiece (juce::AudioBuffer<float>& out, int start, int count) noexcept;

    mutable juce::CriticalSection lock;
    std::shared_ptr<ThumpPlayer> thumpPlayer;
    bool bufferMaker = false;
    bool ended = false;
    KickFade fade;

    float rate = 44100.0f;
    WarmEq eq;
    Distortion distortion;
    DriveLimiter driveLimiter;
    PeakLimiter peakLimiter { HoldLengths::kickOutput };

    float bodyPhase = 0.0f, subPhase = 0.0f, increment = 0.0f, endIncrement = 0.0f;
    float glide1 = 0.0f, glide3a = 0.0f, glide3b = 0.0f, glide3c = 0.0f, glideK = 0.0f, glideK3 = 0.0f;
    float level = 0.0f, target = 0.0f, levelK = 0.01f, decayStep = 0.0f;
    int hold = 0;
    bool modOn = false;
    float modEnv = 1.0f, modEnvStep = 0.0f, modEnvMin = 0.0f;
    float noiseAmp = 0.0f, noiseAmpSmooth = 0.0f, noiseDecayK = 0.0f, noiseColorK = 0.0f, noiseLp1 = 0.0f, noiseLp2 = 0.0f;
    float duckPhase = 0.0f, eqMakeup = 1.0f, gain = 1.0f, thumpSeconds = 0.01f;
    uint32_t noiseSeed = 22222u;
    std::array<float, maxBlock> thump {};
    std::array<float, maxBlock> mono {};
};

} // namespace mavik
