#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace mavik
{

/** A windowed-sinc (Kaiser) interpolation kernel for one rate conversion, held as a
    table of phases. Rates that are whole numbers convert with exact phases (the
    ratio reduced to a/b gives b rows, each used as it is); any other ratio reads
    between 1024 rows. Kernels are shared: the same conversion is made once. */
class SincKernel
{
public:
    enum class Quality
    {
        /** 80 taps, images 60 dB down: while a sound plays (the hi-hat bank). */
        live,
        /** 128 taps, images and aliases 90 dB down: sounds converted once, at load. */
        offline
    };

    /** The kernel converting inRate to outRate at a quality. */
    [[nodiscard]] static std::shared_ptr<const SincKernel> get (double inRate, double outRate, Quality quality);

    int halfTaps = 8;
    /** Input samples per output sample: step = numerator / denominator exactly when
        `exact`, else the double `step`. */
    bool exact = false;
    juce::int64 numerator = 1, denominator = 1;
    double step = 1.0;
    int phases = 1;
    /** phases + 1 rows of 2 × halfTaps coefficients, from `firstRow` on: row p is for
        a centre p / phases of a sample past the tap at halfTaps - 1. The rows start on
        a cache line, so that a wide load of a row never straddles two. */
    std::vector<float> rows;
    size_t firstRow = 0;

    [[nodiscard]] const float* row (int p) const noexcept { return rows.data() + firstRow + (size_t) p * (size_t) (2 * halfTaps); }

private:
    SincKernel (double inRate, double outRate, Quality quality);
    friend struct KernelMaker;
};

/** Converts a stream of one or two channels from one rate to another, an output
    block at a time, pulling the input it needs. Block sizes never change what it
    gives: the position moves by the exact step per output sample. */
class StreamResampler
{
public:
    static constexpr int maxChannels = 2;

    /** Makes the kernel and room for `maxInputBlock` input samples at a time.
        Allocates: call off the audio thread. */
    void prepare (double inRate, double outRate, SincKernel::Quality quality, int maxInputBlock);
    [[nodiscard]] bool isPrepared() const noexcept { return kernel != nullptr; }
    /** Silence before the next input, and the position at its first sample. */
    void reset() noexcept;

    /** How many more input samples producing `outputs` output samples needs. */
    [[nodiscard]] int inputNeeded (int outputs) const noexcept;
    /** Where the caller writes the input it was asked for (`count` <= what
        inputNeeded said, and at most the prepared block), channel by channel. */
    [[nodiscard]] float* inputSpace (int channel) noexcept { return history[(size_t) channel].data() + filled; }
    void inputWritten (int count) noexcept { filled += count; }
    /** Writes `outputs` samples per channel, using the input written so far. */
    void produce (float* const* out, int channels, int outputs) noexcept;

    /** Lets conversions use the processor's wide vector unit where it has one (the
        default). The samples are the same either way; the switch exists to show it. */
    static void allowWideUnit (bool allowed) noexcept;

private:
    void produceNarrow (float* const* out, int channels, int outputs) noexcept;
    void dropWhatNoOutputReaches() noexcept;

    std::shared_ptr<const SincKernel> kernel;
    std::vector<float> history[maxChannels];
    int filled = 0; // input samples held, oldest first
    juce::int64 index = 0; // the tap at halfTaps - 1 of the next output
    juce::int64 phase = 0; // exact: numerator units of a sample past `index`
    double fraction = 0.0; // inexact: a part of a sample past `index`
};

/** A whole sound at another rate, converted at the offline quality; the length
    follows the rates (a second stays a second). */
[[nodiscard]] juce::AudioBuffer<float> resampleWhole (const juce::AudioBuffer<float>& source, int length, double inRate, double outRate);

} // namespace mavik
