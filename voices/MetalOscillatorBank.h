#pragma once

#include "core/ParameterUnits.h"
#include "core/ProcessWide.h"
#include "core/ParameterStore.h"
#include "dsp/BandNoise.h"
#include "dsp/Filters.h"
#include "dsp/Resampler.h"
#include "dsp/VoiceRandom.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace mavik
{
struct BankLanes;

/** A slot's bank of frequency-modulated softened-square oscillators ticking at
    44.1 kHz, high-passed, plus band-filtered noise: the "analog" part of a hi-hat
    or cymbal. Shared by the slot's voices; each sounding voice renders it.

    It always runs as at 44.1 kHz, the rate its tuning was made at; at any other
    rate its output is converted (a windowed sinc), so it sounds the same. */
class MetalOscillatorBank
{
public:
    static constexpr int capacity = engineBlockSize;
    static constexpr int maxOscillators = ParamUnits::maxMetalOscillators;

    explicit MetalOscillatorBank (const ParamValue* slotParams);

    void setCymbalMode (bool cymbal) noexcept;
    [[nodiscard]] bool isCymbalMode() const noexcept { return cymbalMode.load(); }

    /** Renders `count` samples of 1 or 2 channels into out(), once per sub-block:
        every voice of the slot reads the same samples for the same stretch of time.
        False when another thread is rendering it right now. */
    bool render (int count, int channels) noexcept;
    /** A new sub-block begins: the next render makes new samples. */
    void beginSubBlock() noexcept { renderedThisSubBlock = false; }
    /** A hit starts the bank afresh: oscillator phases and noise from the hit's seed,
        filters at rest. What it plays then depends on the hit alone, not on how long
        it played before or how the host cut its blocks. */
    void restartForHit (uint32_t seed) noexcept;
    /** The oscillator stage alone (into output()), at 44.1 kHz, before its high-pass and noise. */
    void renderOscillators (int count, int channels) noexcept;
    [[nodiscard]] const juce::AudioBuffer<float>& output() const noexcept { return outputConverted ? converted : out; }

    /** Makes the converter for the current rate. Allocates: off the audio thread
        (until then a new rate plays the bank unconverted). */
    void prepareForRate();

    /** Asks for the noise and filter coefficients to be recomputed before the next render. */
    void markRatesChanged() noexcept { ratesChanged = true; }

    /** Lets the bank use the processor's wide vector unit where it has one (the
        default). The samples are the same either way; the switch exists to show it. */
    static void allowVectorPath (bool allowed) noexcept;
    /** Lets the wide loop make the noise's next passes (the default); the same
        samples either way, as above. */
    static void allowNoiseAhead (bool allowed) noexcept;

    /** Number of oscillators for an analog complexity value. */
    static int oscillatorCount (float complexity) noexcept { return ParamUnits::metalOscillatorCount (complexity); }

    /** The noise, made ahead, for the oscillators' last pass to high-pass and add
        beside its own work; `mixed` says whether it did. */
    struct NoiseInput
    {
        const float* left;
        const float* right;
        OnePoleTpt::Run highPass[2];
        BandNoise::Ahead ahead; ///< the noise's next passes, made in the same loop
        bool mixed = false;
    };

private:
    void recomputeCoefficients() noexcept;
    /** The oscillators' level before scaling, from the mix, complexity and mode. */
    [[nodiscard]] double analogAmount() const noexcept;
    /** Whether a stereo render runs the oscillators' wide loop, which can carry more. */
    [[nodiscard]] bool wideLoopRuns() const noexcept;
    /** The oscillator stage; with `withHighPass` it may run the high-pass in its last
        pass too, and says whether it did. */
    bool runOscillators (int count, int channels, bool withHighPass, NoiseInput* noise = nullptr) noexcept;
    /** The same at 44.1 kHz and below, every oscillator of both channels in one pass. */
    bool runVectorPath (int count, int channels, bool withHighPass, int n, double b, float amp, NoiseInput* noise) noexcept;
    /** Everything the bank plays, as at the rate in force, into out(). */
    void renderNative (int count, int channels) noexcept;
    int loadLanes (BankLanes& lanes, int channels, int n, double b) const noexcept;
    void storeLanes (const BankLanes& lanes, int channels, int n) noexcept;

    const ParamValue* p;
    juce::AudioBuffer<float> out { 2, capacity }, noiseBuf { 2, capacity }, converted { 2, capacity };
    StreamResampler converter;
    std::atomic<float> converterRate { 0.0f };
    int convertedChannels = 0;
    bool outputConverted = false, lastRunConverted = false;
    std::atomic<bool> busy { false }, cymbalMode { false }, ratesChanged { true };
    bool renderedThisSubBlock = false;
    int renderedChannels = 0;
    juce::int64 samplesRendered = 0;
    std::array<float, 1024> table {};
    double cph[10][2] {}, mph[10][2] {};
    StateVariableFilter svf[2];
    OnePoleTpt extraHighPass[2];
    BandNoise bandNoise[2];
    std::array<std::array<float, BandNoise::passLength>, 2> noiseAhead {}; // the noise's next passes
};

} // namespace mavik
