#pragma once

namespace mavik
{

/** A draw from a normal distribution with mean 0.5 and deviation 0.25, drawn
    again until it lies in [0, 1]. One generator for the whole process, safe to
    call from the audio thread and the message thread at once. */
[[nodiscard]] float gaussRandom01() noexcept;

} // namespace mavik
