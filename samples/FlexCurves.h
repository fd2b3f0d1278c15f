#pragma once

#include "core/ProcessWide.h"
#include "dsp/SplineEnvelope.h"

#include <atomic>

namespace mavik
{

/** What the flex voices of one slot share: the drawn curves, their tables and the
    length and pitch range. Setting the length or range on one voice sets it for all. */
struct FlexCurves
{
    PointArray ampPoints {}, pitchPoints {};
    SplineEnvelope ampEnvelope, pitchEnvelope;
    std::atomic<float> lengthSeconds { 0.1f };
    std::atomic<int> lengthSamples { 4410 };
    std::atomic<float> pitchRange { 1000.0f };
    /** Where the last hit is, 0-1 of the length, or -1 when none sounds. */
    std::atomic<float> playPosition { -1.0f };
    /** The instance it was built in: edits from its page run at that instance's rate. */
    InstanceClock* const clock = ScopedInstanceClock::current();

    /** Re-renders both tables if the points, length or rate changed. Message thread. */
    void update();
    /** 0.01 to 2 s; re-renders when it changed. Message thread. */
    void setLength (float seconds);
};

} // namespace mavik
