#pragma once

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

    /** Re-renders both tables if the points, length or rate changed. Message thread. */
    void update();
};

} // namespace mavik
