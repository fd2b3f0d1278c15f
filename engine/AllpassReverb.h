#pragma once

#include "engine/MixDynamics.h"
#include "core/ParameterStore.h"
#include "core/ProcessWide.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <limits>
#include <vector>

namespace mavik
{

/** Two cross-fed chains of eight allpass pairs, each with its own ring. Its
    delay lengths are times: made at 44.1 kHz, they scale with the rate, so the
    room sounds the same at any rate. */
class ReverbCore
{
public:
    ReverbCore();

    void setSize (float s) noexcept { size = s; }
    void setColor (float c) noexcept { color = c; }
    /** Sets the delay lengths for a rate. A rate that needs a longer ring than the
        one held gets one when `mayAllocate`, else the lengths it can hold. Anything
        ringing is silenced (the lengths no longer match it). */
    void setRate (double rate, bool mayAllocate);
    [[nodiscard]] double getRate() const noexcept { return layoutRate; }
    /** Whether the lengths are shorter than the rate's (no room could be made). */
    [[nodiscard]] bool isShortened() const noexcept { return shortened; }

    /** `count` input pairs, each scaled by `inputGain`, in; as many wet pairs out. */
    void processBlock (const float* inA, const float* inB, double inputGain, double* wetA, double* wetB, int count) noexcept;

    /** The loudest value anywhere in the network. */
    [[nodiscard]] double loudestHeld() const noexcept;
    /** Silences the whole network. */
    void clear() noexcept;
    /** Samples a sound takes to travel through the ring, the longest it can hide in it. */
    [[nodiscard]] int ringSpan() const noexcept { return (int) frames; }

    /** How far behind the write position, in frames, each delay of the network
        reads and writes: per chain, the two delays of each of eight pairs. */
    struct Layout
    {
        int u[2][8] {}, w[2][8] {};
        int dampA = 0, dampB = 0;
        int reachFrames = 0; ///< the farthest back anything reaches
        int reachBack = 0; ///< the same in entries of an interleaved ring, which sizes it
        bool pairsOfFrames = false;
        int straddles[32] {}; ///< sorted write positions where a delay's two frames would wrap
        int straddleCount = 0;
        bool foursOfFrames = false;
        int straddlesFour[96] {}; ///< the same for four frames
        int straddleFourCount = 0;
        /// Pair 1's first delay on both chains where it is 1 to 7 frames and no
        /// other delay writes near it (four frames at once then keep what it reads
        /// in registers), else 0.
        int nearBack = 0;
    };

private:
    struct Network;
    static bool framesPairUp (const Layout&, int width) noexcept;

    std::vector<double> ring; // chain A's frames, then chain B's
    unsigned frames = 32768;
    Layout layout;
    double layoutRate = 0.0;
    bool shortened = false;
    unsigned pos = 0;
    double lpA = 0.0, lpB = 0.0;
    float size = 0.0f, color = 0.0f;
    double dampK = 0.0, dampRate = 0.0; // the damping for dampColor at dampRate
    float dampColor = std::numeric_limits<float>::quiet_NaN();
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

    /** The delay lengths for the current rate (see ReverbCore::setRate). */
    void rateChanged (bool mayAllocate)
    {
        core.setRate (ProcessWide::sampleRateD.load(), mayAllocate);
        comeToRest();
    }
    /** Whether the lengths in use are not the rate's (a rate change the audio thread
        saw, with no room to make for it there). */
    [[nodiscard]] bool needsRoomForRate() const noexcept { return core.getRate() != ProcessWide::sampleRateD.load() || core.isShortened(); }

    /** Below this the tail is no longer heard: about -120 dBFS. */
    static constexpr double silenceLevel = 1.0e-6;

private:
    /** Whether the tail is over (with the high-passes' memories given), asked after a
        quiet stretch as long as the ring. */
    bool tailIsOver (double hpLeft, double hpRight) const noexcept;
    void comeToRest() noexcept;

    const ParamValue* q;
    ReverbCore core;
    double hpA = 0.0, hpB = 0.0, hpK = 0.0;
    int gateOpen = 0;
    int gateHold = 0;
    float gateEnv = 0.0f, gateK = 0.0f, gateThreshold = 0.0f;
    float duckGain = 1.0f, duckCeiling = 0.6f, duckSense = 0.0f, duckRecovery = 0.9998f, duckRise = 0.0002f;
    double madeForRate = 0.0; // the rate and gate the coefficients above were made for
    float madeForGate = std::numeric_limits<float>::quiet_NaN();
    CeilingLimiter inputLimiter, outputLimiterL, outputLimiterR;
    int quietSamples = 0; // in a row, with silent input and a wet signal below silenceLevel
    bool resting = true;
};

} // namespace mavik
