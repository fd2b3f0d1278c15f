#pragma once

#include "engine/MixDynamics.h"
#include "core/ParameterStore.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace mavik
{

/** Two cross-fed chains of eight allpass pairs sharing one interleaved ring. */
class ReverbCore
{
public:
    ReverbCore();

    void setSize (float s) noexcept { size = s; }
    void setColor (float c) noexcept { color = c; }

    /** `count` input pairs, each scaled by `inputGain`, in; as many wet pairs out. */
    void processBlock (const float* inA, const float* inB, double inputGain, double* wetA, double* wetB, int count) noexcept;

    /** The loudest value anywhere in the network. */
    [[nodiscard]] double loudestHeld() const noexcept;
    /** Silences the whole network. */
    void clear() noexcept;
    /** Samples a sound takes to travel through the ring, the longest it can hide in it. */
    static constexpr unsigned ringSize = 65536;
    static constexpr int ringSpan = (int) (ringSize / 2);

private:
    static constexpr unsigned ringMask = ringSize - 1;

    std::vector<double> ring;
    unsigned pos = 0;
    double lpA = 0.0, lpB = 0.0;
    float size = 0.0f, color = 0.0f;
};

/** The mixer's reverb: input limiter, core, high-pass, gate, ducking under the dry
    signal, output limiters. Reads parameter block 15 (size, color, gate, ducking). */
class AllpassReverb
{
public:
    explicit AllpassReverb (const ParamValue* block);

    void readParameters() noexcept;
    /** Replaces the bus contents [start, start + count) with the wet signal. */
    void process (juce::AudioBuffer<float>& bus, int start, int count) noexcept;

    /** True once the tail has died away below -120 dBFS and everything is back at
        rest: a silent input then leaves the bus silent without processing. */
    [[nodiscard]] bool isResting() const noexcept { return resting; }
    /** Silences the tail at once and puts everything back at rest. */
    void reset() noexcept { comeToRest(); }

    /** Below this the tail is no longer heard: about -120 dBFS. */
    static constexpr double silenceLevel = 1.0e-6;

private:
    /** Whether the tail is over, asked after a quiet stretch as long as the ring. */
    bool tailIsOver() const noexcept;
    void comeToRest() noexcept;

    const ParamValue* q;
    ReverbCore core;
    double hpA = 0.0, hpB = 0.0, hpK = 0.0;
    int gateOpen = 0;
    int gateHold = 0;
    float gateEnv = 0.0f, gateK = 0.0f, gateThreshold = 0.0f;
    float duckGain = 1.0f, duckCeiling = 0.6f, duckSense = 0.0f;
    CeilingLimiter inputLimiter, outputLimiterL, outputLimiterR;
    int quietSamples = 0; // in a row, with silent input and a wet signal below silenceLevel
    bool resting = true;
};

} // namespace mavik
