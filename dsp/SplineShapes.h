#pragma once

#include <array>

namespace mavik
{

/** The stored form of a drawn curve: 16 points of 30 doubles in 1024 doubles. */
using PointArray = std::array<double, 1024>;

constexpr int maxCurvePoints = 16;
constexpr int pointStride = 30;

/** Segment kinds; any other value read from data ends the chain like `endOfChain`. */
enum SegmentKind
{
    firstPoint = 0,
    linear = 1,
    quadratic = 2,
    cubic = 3,
    endOfChain = 10
};

/** A point as the evaluation uses it. */
struct PointRecord
{
    float x = 0, c1x = 0, c2x = 0, y = 0, c1y = 0, c2y = 0;
    int kind = endOfChain;
    struct Handle
    {
        int mode = 0;
        float depth = 0, speed = 0;
        int source = 0, shape = 0;
    } handles[3];
};

using PointRecords = std::array<PointRecord, maxCurvePoints>;

/** Converts the 16 point blocks (writing 1 into each block's "present" field). */
void convertPoints (PointArray& points, PointRecords& records) noexcept;

/** Equal positions, kinds and handle mode/speed/source/shape; depths are not compared. */
[[nodiscard]] bool sameRecords (const PointRecords& a, const PointRecords& b) noexcept;

/** Evaluates the chain into out[0, count) as levels 0..1 (1 − y), holding the final level. */
void renderCurve (const PointRecords& records, int count, float* out) noexcept;

} // namespace mavik
