#pragma once

#include <cstdint>

namespace mavik
{

/** sin and tanh of every element of an array, in place, four at a time with the C
    library's vector maths. Each result is within a few units in the last place of
    std::sin or std::tanh and depends on its own input alone, never on its
    neighbours or its place in the array, so a voice gives the same samples however
    the host cuts its blocks. */
void sinInPlace (float* x, int count) noexcept;
void tanhInPlace (float* x, int count) noexcept;

/** dst[i] += src[i], dst[i] += src[i] * gain and x[i] *= gain, element by element.
    Each element is rounded as JUCE's FloatVectorOperations round it (a product, then
    a sum: never fused), so the samples are the same as theirs on every processor;
    where AVX2 is there, eight at a time instead of four. */
void addSamples (float* dst, const float* src, int count) noexcept;
void addScaledSamples (float* dst, const float* src, float gain, int count) noexcept;
void scaleSamples (float* x, float gain, int count) noexcept;

/** Whether JUCE's FloatVectorOperations::findMinAndMax of the samples lies within
    -limit to limit: the same answer, without making the range. */
[[nodiscard]] bool allWithin (const float* x, int count, float limit) noexcept;

/** The bits of infinity: a magnitude's bits at or above them are infinite or not a number. */
inline constexpr std::int32_t infiniteMagnitudeBits = 0x7f800000;

/** The largest magnitude's bits (a positive float's bits order as integers do), at
    or above infiniteMagnitudeBits when a sample is infinite or not a number. Integer
    compares alone, eight at a time where AVX2 is there: one pass serves a finite
    check and a meter's peak. */
[[nodiscard]] std::int32_t largestMagnitudeBits (const float* samples, int count) noexcept;

/** True when no sample is infinite or not a number. */
[[nodiscard]] inline bool allFinite (const float* samples, int count) noexcept
{
    return largestMagnitudeBits (samples, count) < infiniteMagnitudeBits;
}

/** Whether the processor has AVX2, for the loops that have a wider way there. Read
    once when the library loads, so the audio thread never meets a guarded first call. */
[[nodiscard]] bool processorHasAvx2() noexcept;

} // namespace mavik
