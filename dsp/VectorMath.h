#pragma once

namespace mavik
{

/** sin and tanh of every element of an array, in place, four at a time with the C
    library's vector maths. Each result is within a few units in the last place of
    std::sin or std::tanh and depends on its own input alone, never on its
    neighbours or its place in the array, so a voice gives the same samples however
    the host cuts its blocks. */
void sinInPlace (float* x, int count) noexcept;
void tanhInPlace (float* x, int count) noexcept;

/** Whether the processor has AVX2, for the loops that have a wider way there. Read
    once when the library loads, so the audio thread never meets a guarded first call. */
[[nodiscard]] bool processorHasAvx2() noexcept;

} // namespace mavik
