#pragma once

namespace mavik
{

/** The first note frequency strictly above `frequency` (Hz), or note 0 when none
    is; `noteIndex`, when given, receives the chosen note. */
[[nodiscard]] double snapUpToNote (double frequency, int* noteIndex = nullptr) noexcept;

/** The same for a per-sample phase increment (frequency / sample rate) at the
    current process-wide rate. */
[[nodiscard]] double snapIncrementUpToNote (double increment, int* noteIndex = nullptr) noexcept;

} // namespace mavik
