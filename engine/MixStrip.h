#pragma once

#include "engine/MixDynamics.h"
#include "core/ParameterStore.h"
#include "dsp/Distortion.h"
#include "dsp/WarmEq.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace mavik
{

/** A mixer strip: the two group strips (drive, distortion, limiter) and the main
    strip (drive, EQ, distortion, compressor, limiter), reading one parameter block. */
class MixStrip
{
public:
    MixStrip (const ParamValue* block, bool isMain);

    /** Takes the strip's values from its parameter block. Audio thread. */
    void readParameters() noexcept;
    /** Asks for readParameters before the next sub-block; safe from any thread. */
    void markParametersChanged() noexcept { parametersChanged = true; }
    /** Re-reads the parameters if they were marked changed. Audio thread. */
    void refreshIfChanged() noexcept;

    void processGroup (juce::AudioBuffer<float>& bus, int start, int count) noexcept;
    /** Both group strips on their buses, as processGroup would run each, with their
        distortions side by side. */
    static void processGroups (MixStrip& first, juce::AudioBuffer<float>& firstBus, MixStrip& second, juce::AudioBuffer<float>& secondBus,
                               int start, int count) noexcept;
    void processMain (juce::AudioBuffer<float>& bus, int start, int count) noexcept;

    /** True when a silent sub-block would pass through silent and leave every
        memory of the strip as it is, so it can be skipped. Audio thread. */
    [[nodiscard]] bool restsOnSilence() noexcept;
    /** Stands in for processing a silent sub-block of a strip that rests. */
    void skipSilentSubBlock() noexcept;

    /** Forgets everything the strip holds (after it made a sample that is not a number). */
    void reset() noexcept;

    [[nodiscard]] float getMakeup() const noexcept { return makeup; }
    [[nodiscard]] float getCeiling() const noexcept { return ceiling; }

private:
    void limit (juce::AudioBuffer<float>& bus, int start, int count) noexcept;
    void applyGroupGain (juce::AudioBuffer<float>& bus, int start, int count) const noexcept;
    [[nodiscard]] bool groupLimiterInUse() const noexcept { return ! (previousCeiling == 1.0f && ceiling == 1.0f && makeup == 1.0f); }

    const ParamValue* p;
    bool isMain;
    std::atomic<bool> parametersChanged { false };

    float inputGain = 1.0f;
    float makeup = 1.0f;
    float ceiling = 1.0f;
    float previousCeiling = 1.0f;
    float distType = 0.0f;
    float eqLow = 0.5f, eqMid = 0.5f, eqHigh = 0.5f;
    float compAmount = 0.0f;
    bool resting = false; // proven at rest since the last sound or parameter change

    Distortion distortion[2];
    WarmEq eq[2];
    StripCompressor compressor[2];
    CeilingLimiter limiter[2];
};

} // namespace mavik
