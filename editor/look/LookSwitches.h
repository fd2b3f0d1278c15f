#pragma once

#include <atomic>

namespace mavik
{

/** The two drawing switches every instance in the process shares ("3d look" and
    "thin knob line" in the settings menu). */
struct LookSwitches
{
    static inline std::atomic<bool> drawShadows { true };
    static inline std::atomic<bool> thinLineKnobs { true };
};

} // namespace mavik
