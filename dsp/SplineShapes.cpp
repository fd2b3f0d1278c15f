/*
 * Turns the flat array of doubles behind a drawn curve into typed point records, and evaluates
 * those records into a table of levels. convertPoints has to run first: it replaces non-finite
 * numbers and unknown kinds, so renderCurve can calculate without checking for them. sameRecords
 * compares two converted sets, which lets a caller tell whether a new render is needed.
 * renderCurve walks the points in pairs, each segment running from the previous record to the
 * current one, and inverts the levels at the end.
 */
#include "dsp/SplineShapes.h"

#include <algorithm>
#include <cmath>

namespace mavik
{
namespace
{
// Choices are stored as hundredths: 0.03 becomes 3.5 and is cut to 3. The added half keeps a value
// stored slightly under its step from dropping to the one below.
int choice (double v) noexcept
{
    if (! std::isfinite (v))
        return -1;
    // Clamped before the conversion: a value far out of range must not overflow it.
    return (int) (std::clamp (v, -1.0e6, 1.0e6) * 100.0 + 0.5);
}

float value (double v) noexcept { return std::isfinite (v) ? (float) v : 0.0f; }

// A stored 0.02 reads as quadratic, while 0.04 or a NaN ends the chain.
int segmentKind (double v) noexcept
{
    const int k = choice (v);
    return k >= firstPoint && k <= cubic ? k : endOfChain;
}
} // namespace

void convertPoints (PointArray& points, PointRecords& records) noexcept
{
    for (int k = 0; k < maxCurvePoints; ++k)
    {
        double* b = points.data() + k * pointStride;
        b[0] = 1.0;
        auto& r = records[(size_t) k];
        r.x = value (b[1]);
        r.y = value (b[2]);
        r.c1x = value (b[3]);
        r.c1y = value (b[4]);
        r.c2x = value (b[5]);
        r.c2y = value (b[6]);
        r.kind = segmentKind (b[7]);
        for (int h = 0; h < 3; ++h)
        {
            // A handle's five doubles lie in the order mode, depth, shape, speed, source, which is
            // not the struct's order, so the indices below jump. The three groups begin at 8, 13
            // and 18.
            const double* f = b + 8 + 5 * h;
            r.handles[h] = { choice (f[0]), value (f[1]) * 2.0f, value (f[3]), choice (f[4]), choice (f[2]) };
        }
    }
}

bool sameRecords (const PointRecords& a, const PointRecords& b) noexcept
{
    for (int k = 0; k < maxCurvePoints; ++k)
    {
        const auto& p = a[(size_t) k];
        const auto& q = b[(size_t) k];
        if (p.x != q.x || p.y != q.y || p.c1x != q.c1x || p.c1y != q.c1y || p.c2x != q.c2x || p.c2y != q.c2y || p.kind != q.kind)
            return false;
        for (int h = 0; h < 3; ++h)
            if (p.handles[h].mode != q.handles[h].mode || p.handles[h].speed != q.handles[h].speed
                || p.handles[h].source != q.handles[h].source || p.handles[h].shape != q.handles[h].shape)
                return false;
    }
    return true;
}

void renderCurve (const PointRecords& records, int count, float* out) noexcept
{
    if (count <= 0)
        return;
    int pos = 0;
    bool wroteAny = false;
    float last = 0.0f;
    // pos keeps counting past the end of the table while the store is skipped, so an overlong
    // segment cannot write outside it and last still follows the curve.
    auto write = [&] (float y) {
        if (pos < count)
            out[pos] = y;
        ++pos;
        last = y;
        wroteAny = true;
    };

    for (int k = 1; k < maxCurvePoints; ++k)
    {
        const auto& p = records[(size_t) k];
        if (p.kind == endOfChain || p.kind == firstPoint)
            break;
        const auto& q = records[(size_t) k - 1];
        const double span = (double) p.x - (double) q.x;
        // Garbage positions must not make absurd lengths: clamp to the table.
        const int n = (int) std::clamp (span * count, -1.0, (double) count + 1.0);
        const int segmentStart = pos;

        if (p.kind == linear)
        {
            // The end point is left to the next segment: with n = 4, going from 0 to 1, the values
            // are 0, 0.25, 0.5 and 0.75.
            const int m = std::max (n, 1);
            for (int j = 0; j < m; ++j)
                write ((float) ((1.0 - (double) j / m) * q.y + ((double) j / m) * p.y));
        }
        else
        {
            // The curve gives x and y from t, not y from x, so t moves in steps much finer than a
            // sample and a value is written once x has advanced by more than w. With n = 9, w is
            // 0.1 and a quadratic takes about 150 steps.
            const double w = 1.0 / (std::max (n, 1) + 1);
            const double h = p.kind == quadratic ? w / 15.0 : w / 12.0;
            const double delta = span != 0.0 ? span : 1.0;
            const double a = (p.c1x - q.x) / delta;
            const double b = (p.c2x - p.c1x) / delta;
            double consumed = 0.0, excess = 0.000001;
            float y = q.y;
            int written = 0;
            for (double t = 1.0; t >= 0.0 && written <= n + 2; t -= h)
            {
                const double u = 1.0 - t;
                double x;
                if (p.kind == quadratic)
                {
                    x = 2.0 * t * u * a + u * u;
                    y = (float) (t * t * q.y + 2.0 * t * u * p.c1y + u * u * p.y);
                }
                else
                {
                    x = 3.0 * t * t * u * a + 3.0 * t * u * u * b + u * u * u;
                    y = (float) (t * t * t * q.y + 3.0 * t * t * u * p.c1y + 3.0 * t * u * u * p.c2y + u * u * u * p.y);
                }
                const double d = x - consumed;
                if (d <= w)
                    continue;
                write (y);
                ++written;
                // One step can overshoot w. The surplus is saved up, and when it amounts to a
                // whole w the value is written twice, so the segment does not fall behind.
                excess += d - w;
                consumed += d;
                if (excess >= w)
                {
                    write (y);
                    ++written;
                    excess -= w;
                }
            }
            if (written < n)
                write (y);
        }
        // The next segment starts where this one's own length ends (n = 0 leaves
        // one value for the next segment to overwrite).
        pos = segmentStart + std::max (n, 0);
    }

    const int end = std::min (pos, count);
    for (int i = 0; i < count; ++i)
        out[i] = 1.0f - out[i];
    // The rest of the table holds the last value written: with a count of 8 and one line from (0,
    // 0) to (0.5, 1), samples 4 to 7 repeat the 0.25 of sample 3.
    if (wroteAny)
        for (int i = std::max (end, 0); i < count; ++i)
            out[i] = 1.0f - last;
}

} // namespace mavik
