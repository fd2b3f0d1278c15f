#pragma once

#include "dsp/VoiceRandom.h"

namespace mavik
{

/** A draw from a normal distribution with mean 0.5 and deviation 0.25, drawn
    again until it lies in [0, 1], from the voice's own random source. */
[[nodiscard]] float gaussRandom01 (VoiceRandom& random) noexcept;

} // namespace mavik
