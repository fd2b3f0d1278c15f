/*
 * Holds a drawn curve as a chain of points in pixels, turns it into the flat point array and back,
 * and carries out every edit on it. load() and write() scale between pixels and the array's 0 to 1
 * values. A mouse position goes through hitTest(), whose Hit names the point and handle that the
 * editing methods then take as indices. Moves, insertions and stretches finish in validate(),
 * which restores the order the other methods rely on: ends pinned to the edges, main points rising
 * in x, and controls between the previous point and their own.
 */
#include "editor/CurveModel.h"

#include <algorithm>
#include <cmath>

namespace mavik
{
namespace
{
// Each point takes 30 doubles in the array: a used flag at 0, three x/y pairs from 1, the kind at
// 7, then five modulation fields per handle from 8. The slots after that stay 0.
constexpr int blockSize = 30;
constexpr float mainReach = 5.0f, controlReach = 4.0f;
/** What a written control-1 speed of 0 becomes, as stored states carry it. */
constexpr double defaultControlSpeed = 0.49751243781094534;

int integerField (double v) { return (int) (v * 100.0 + 0.5); }
// NaN and infinities become 0 here, so a damaged array cannot carry them into handle positions or
// modulation settings.
float clamp01 (double v) { return std::isfinite (v) ? (float) juce::jlimit (0.0, 1.0, v) : 0.0f; }
} // namespace

// A size of at least 1 keeps the divisions by width and height in write(), dragRange() and
// normalize() defined.
CurveModel::CurveModel (float width, float height, bool ends) : w (std::max (1.0f, width)), h (std::max (1.0f, height)), loopEnds (ends)
{
    makeDefault();
}

void CurveModel::makeDefault()
{
    chain.clear();
    Point a;
    a.kind = first;
    a.h (mainHandle) = { 0.0f, 0.0f };
    Point b;
    b.kind = linear;
    b.h (mainHandle) = { 0.5f * w, 0.05f * h };
    Point c;
    c.kind = cubic;
    c.h (mainHandle) = { w, h };
    c.h (control1) = { 0.7f * w, 0.1f * h };
    c.h (control2) = { 0.8f * w, 0.95f * h };
    chain = { a, b, c };
}

bool CurveModel::load (const PointArray& p)
{
    // The first two blocks must be flagged as used and their main x must differ; an array of zeros
    // therefore counts as empty.
    const bool valid = p[0] != 0.0 && p[blockSize] != 0.0 && p[1] != p[blockSize + 1];
    if (! valid)
    {
        makeDefault();
        return false;
    }
    chain.clear();
    for (int k = 0; k < maxPoints; ++k)
    {
        const auto* b = p.data() + k * blockSize;
        Point pt;
        // The stored kind of the first block is ignored, because that point has no segment leading
        // into it. In later blocks any kind outside 1 to 3, such as the end marker 10, stops the
        // reading.
        pt.kind = k == 0 ? first : integerField (b[7]);
        if (k > 0 && (pt.kind < linear || pt.kind > cubic))
            break;
        for (int handle = 0; handle < 3; ++handle)
        {
            auto& s = pt.h (handle);
            s.x = clamp01 (b[1 + 2 * handle]) * w;
            s.y = clamp01 (b[2 + 2 * handle]) * h;
            const auto* m = b + 8 + 5 * handle;
            s.mode = juce::jlimit (0, 2, integerField (clamp01 (m[0])));
            // Depth is the full span of the range as a fraction of the width or height, reaching
            // half of it to each side. It runs to 2 in the chain and is stored halved to fit 0 to
            // 1.
            s.depth = 2.0f * clamp01 (m[1]);
            s.shape = integerField (clamp01 (m[2]));
            s.speed = clamp01 (m[3]);
            s.source = integerField (clamp01 (m[4]));
        }
        chain.push_back (pt);
    }
    if (chain.size() < 2)
    {
        makeDefault();
        return false;
    }
    validate();
    return true;
}

void CurveModel::write (PointArray& p) const
{
    p.fill (0.0);
    for (int k = 0; k < maxPoints; ++k)
    {
        auto* b = p.data() + k * blockSize;
        if (k >= size())
        {
            b[7] = end / 100.0;
            continue;
        }
        const auto& pt = chain[(size_t) k];
        b[0] = 1.0;
        for (int handle = 0; handle < 3; ++handle)
        {
            const auto& s = pt.h (handle);
            b[1 + 2 * handle] = s.x / w;
            b[2 + 2 * handle] = s.y / h;
            auto* m = b + 8 + 5 * handle;
            m[0] = s.mode / 100.0;
            m[1] = s.depth / 2.0;
            m[2] = s.shape / 100.0;
            // A control-1 speed of 0 does not survive a round trip: it is written as the default
            // and loads as about 0.4975. The other two handles keep their 0.
            m[3] = (handle == control1 && s.speed == 0.0f) ? defaultControlSpeed : (double) s.speed;
            m[4] = s.source / 100.0;
        }
        b[7] = pt.kind / 100.0;
    }
}

//==============================================================================
float CurveModel::leftmostHandleX (int i) const
{
    const auto& pt = chain[(size_t) i];
    float x = pt.x();
    for (int handle : { control1, control2 })
        if (pt.uses (handle))
            x = std::min (x, pt.h (handle).x);
    return x;
}

juce::Range<float> CurveModel::xLimits (int i) const
{
    if (i <= 0)
        return { 0.0f, 0.0f };
    if (i >= size() - 1)
        return { w, w };
    const auto& prev = chain[(size_t) (i - 1)];
    float lo = prev.x();
    // The previous point's horizontal range also blocks the way: at width 200, a point at 40 with
    // depth 0.2 reaches 20 to each side, so the lower limit becomes 60.
    if (prev.h (mainHandle).mode == horizontal)
        lo += prev.h (mainHandle).depth * w / 2.0f;
    const auto& pt = chain[(size_t) i];
    for (int handle : { control1, control2 })
        if (pt.uses (handle))
            lo = std::max (lo, pt.h (handle).x);
    const float hi = leftmostHandleX (i + 1);
    // When the previous range extends past the next handle, the lower limit gives way, since
    // jlimit needs its bounds in order.
    return { std::min (lo, hi), hi };
}

CurveModel::Hit CurveModel::hitTest (float x, float y) const
{
    // All handles are tried before any range, so a handle lying inside another one's range can
    // still be grabbed. Among overlapping handles the earliest in the chain wins.
    for (int i = 0; i < size(); ++i)
        for (int handle = 0; handle < 3; ++handle)
        {
            const auto& pt = chain[(size_t) i];
            if (! pt.uses (handle))
                continue;
            const auto& s = pt.h (handle);
            const float reach = handle == mainHandle ? mainReach : controlReach;
            if (std::abs (x - s.x) <= reach && std::abs (y - s.y) <= reach)
                return { i, handle, false };
        }
    for (int i = 0; i < size(); ++i)
        for (int handle = 0; handle < 3; ++handle)
        {
            const auto& pt = chain[(size_t) i];
            const auto& s = pt.h (handle);
            if (! pt.uses (handle) || s.mode == off || s.depth <= 0.0f)
                continue;
            // The whole band around the handle counts, not just its tips: depth 0.2 at width 300
            // can be grabbed up to 30 pixels to either side.
            const bool inside = s.mode == horizontal ? std::abs (x - s.x) <= s.depth * w / 2.0f && std::abs (y - s.y) <= mainReach
                                                     : std::abs (y - s.y) <= s.depth * h / 2.0f && std::abs (x - s.x) <= mainReach;
            if (inside)
                return { i, handle, true };
        }
    return {};
}

bool CurveModel::moveHandle (int i, int handle, float x, float y)
{
    if (i < 0 || i >= size() || ! chain[(size_t) i].uses (handle))
        return false;
    auto& pt = chain[(size_t) i];
    auto& s = pt.h (handle);
    const auto before = s;
    y = juce::jlimit (0.0f, h, y);
    if (handle == mainHandle)
    {
        const auto limits = xLimits (i);
        s.x = juce::jlimit (limits.getStart(), limits.getEnd(), x);
        s.y = y;
        // With linked ends, moving one end vertically takes the other along.
        if (! loopEnds && (i == 0 || i == size() - 1))
            chain[(size_t) (i == 0 ? size() - 1 : 0)].h (mainHandle).y = y;
    }
    else
    {
        // The previous point exists here, because the first point's kind uses no controls and was
        // turned away above.
        float lo = chain[(size_t) (i - 1)].x(), hi = pt.x();
        if (handle == control1 && pt.kind == cubic)
            hi = std::min (hi, pt.h (control2).x);
        if (handle == control2)
            lo = std::max (lo, pt.h (control1).x);
        s.x = juce::jlimit (std::min (lo, hi), hi, x);
        s.y = y;
    }
    validate();
    return s.x != before.x || s.y != before.y;
}

bool CurveModel::dragRange (int i, int handle, float x, float y)
{
    if (i < 0 || i >= size())
        return false;
    auto& s = chain[(size_t) i].h (handle);
    if (s.mode == horizontal)
    {
        float room = w;
        if (i > 0)
            room = std::min (room, s.x - chain[(size_t) (i - 1)].x());
        if (i < size() - 1)
            room = std::min (room, chain[(size_t) (i + 1)].x() - s.x);
        // The range stays symmetric and stops at the nearer neighbour. At width 200, with the
        // handle at 100 and neighbours at 70 and 150, a drag to 145 asks for 45, gets 30, and sets
        // depth 0.3.
        const float half = std::min (std::abs (x - s.x), std::max (0.0f, room));
        s.depth = 2.0f * half / w;
        return true;
    }
    if (s.mode == vertical)
    {
        // The floor keeps a vertical range from being dragged shut; switching it off goes through
        // setModulation().
        s.depth = std::max (0.05f, 2.0f * std::abs (y - s.y) / h);
        return true;
    }
    return false;
}

//==============================================================================
void CurveModel::insertPoint (int index, Point p)
{
    chain.insert (chain.begin() + index, p);
    validate();
}

bool CurveModel::deleteHandle (int i, int handle)
{
    if (i <= 0 || i >= size())
        return false;
    auto& pt = chain[(size_t) i];
    if (handle == control1 && pt.kind >= quadratic)
    {
        // The remaining control must move into slot 1, the only one a quadratic uses.
        if (pt.kind == cubic)
            pt.h (control1) = pt.h (control2);
        pt.kind -= 1;
        return true;
    }
    if (handle == control2 && pt.kind == cubic)
    {
        pt.kind = quadratic;
        return true;
    }
    if (handle != mainHandle)
        return false;

    // Deleting a main handle lowers the segment one step at a time: the point moves onto its last
    // control, and only a linear point is erased. The last point takes over just the height, as
    // its x is fixed. The main handle's modulation settings stay.
    const bool isLast = i == size() - 1;
    switch (pt.kind)
    {
        case linear:
            if (isLast)
                return false; // the curve always ends at the right edge
            chain.erase (chain.begin() + i);
            break;
        case quadratic:
            if (! isLast)
                pt.h (mainHandle).x = pt.h (control1).x;
            pt.h (mainHandle).y = pt.h (control1).y;
            pt.kind = linear;
            break;
        case cubic:
            if (! isLast)
                pt.h (mainHandle).x = pt.h (control2).x;
            pt.h (mainHandle).y = pt.h (control2).y;
            pt.kind = quadratic;
            break;
        default: return false;
    }
    validate();
    return true;
}

bool CurveModel::doubleClick (float x, float y)
{
    const auto hit = hitTest (x, y);
    if (hit.found() && ! hit.range)
    {
        if (hit.handle == mainHandle)
            return deleteHandle (hit.point, mainHandle);
        if (size() >= maxPoints)
            return false;
        // The control becomes a point of its own, and its segment loses it.
        const auto handle = chain[(size_t) hit.point].h (hit.handle);
        // The handle was copied first because this call may overwrite control 1. The copy carries
        // its modulation settings into the new point.
        deleteHandle (hit.point, hit.handle);
        Point p;
        p.kind = linear;
        p.h (mainHandle) = handle;
        p.h (control1) = p.h (control2) = { handle.x, handle.y };
        insertPoint (hit.point, p);
        return true;
    }
    if (hit.found() || size() >= maxPoints)
        return false;

    // Finds the segment under the mouse by its right-hand point; positions beyond the other points
    // fall to the last one.
    int i = 1;
    while (i < size() - 1 && chain[(size_t) i].x() < x)
        ++i;
    auto& pt = chain[(size_t) i];
    const HandleState at { x, juce::jlimit (0.0f, h, y) };
    switch (pt.kind)
    {
        case linear:
            pt.kind = quadratic;
            pt.h (control1) = at;
            break;
        case quadratic:
            pt.kind = cubic;
            // Controls of a cubic must run left to right, so a click left of the existing control
            // pushes that one into slot 2.
            if (at.x < pt.h (control1).x)
            {
                pt.h (control2) = pt.h (control1);
                pt.h (control1) = at;
            }
            else
                pt.h (control2) = at;
            break;
        default:
        {
            // A cubic has no free control, so a new point splits its segment. The cubic keeps its
            // controls, and validate() moves those left of the new point up to its x.
            Point p;
            p.kind = linear;
            p.h (mainHandle) = at;
            p.h (control1) = p.h (control2) = at;
            insertPoint (i, p);
            return true;
        }
    }
    validate();
    return true;
}

void CurveModel::shrinkHorizontalRange (int i, int handle)
{
    auto& s = chain[(size_t) i].h (handle);
    if (s.mode != horizontal)
        return;
    const float left = i > 0 ? chain[(size_t) (i - 1)].x() : 0.0f;
    const float right = i < size() - 1 ? chain[(size_t) (i + 1)].x() : w;
    // Shrinks by a fifth until the half-span fits. At width 200 with 10 pixels of room, depth 0.2
    // goes through 0.16, 0.128 and 0.1024 to 0.0819, which reaches 8.2. With no room, as for the
    // main handles of both end points, it drops below 0.001 and the modulation is turned off.
    while (s.depth * w / 2.0f > std::min (s.x - left, right - s.x))
    {
        s.depth *= 0.8f;
        if (s.depth < 0.001f)
        {
            s.mode = off;
            s.depth = 0.0f;
            return;
        }
    }
}

void CurveModel::setModulation (int i, int handle, int mode)
{
    if (i < 0 || i >= size())
        return;
    auto& s = chain[(size_t) i].h (handle);
    s.mode = juce::jlimit (0, 2, mode);
    s.depth = mode == off ? 0.0f : 0.2f;
    shrinkHorizontalRange (i, handle);
}

void CurveModel::setModulationSource (int i, int handle, int source)
{
    if (i >= 0 && i < size())
        chain[(size_t) i].h (handle).source = source;
}

void CurveModel::setModulationShape (int i, int handle, int shape)
{
    if (i < 0 || i >= size())
        return;
    auto& s = chain[(size_t) i].h (handle);
    s.shape = shape;
    // A wave shape is an LFO of its own unless the source already is one.
    if (s.source != 0 && s.source != 1 && s.source != 8)
        s.source = 0;
}

void CurveModel::setModulationSpeed (int i, int handle, int source, float speed)
{
    if (i < 0 || i >= size())
        return;
    auto& s = chain[(size_t) i].h (handle);
    s.source = source;
    s.speed = speed;
}

bool CurveModel::addAfter (int i, int kind, juce::Random& random)
{
    // The last point is refused because the new one needs a neighbour on its right.
    if (i < 0 || i >= size() - 1 || size() >= maxPoints)
        return false;
    const float left = chain[(size_t) i].x(), right = chain[(size_t) (i + 1)].x();
    Point p;
    p.kind = juce::jlimit ((int) linear, (int) cubic, kind);
    const float x = left + random.nextFloat() * (right - left);
    p.h (mainHandle) = { x, random.nextFloat() * h };
    float c1 = left + random.nextFloat() * (x - left), c2 = left + random.nextFloat() * (x - left);
    if (c1 > c2)
        std::swap (c1, c2);
    p.h (control1) = { c1, random.nextFloat() * h };
    p.h (control2) = { c2, random.nextFloat() * h };
    insertPoint (i + 1, p);
    return true;
}

bool CurveModel::normalize()
{
    float lo = h, hi = 0.0f;
    for (const auto& pt : chain)
        for (int handle = 0; handle < 3; ++handle)
        {
            if (! pt.uses (handle))
                continue;
            const auto& s = pt.h (handle);
            // Vertical ranges count towards the extent, so that they also fit after stretching. At
            // height 100, a handle at 30 with depth 0.2 starts at 20; if the lowest handle is at
            // 60, the scale is 2.5, and it lands at 25 with depth 0.5, touching 0.
            const float reach = s.mode == vertical ? s.depth * h / 2.0f : 0.0f;
            lo = std::min (lo, s.y - reach);
            hi = std::max (hi, s.y + reach);
        }
    // A flat curve has no extent to divide by.
    if (! (hi > lo))
        return false;
    const float scale = h / (hi - lo);
    for (auto& pt : chain)
        for (auto& s : pt.handles)
        {
            s.y = (s.y - lo) * scale;
            if (s.mode == vertical)
                s.depth *= scale;
        }
    validate();
    return true;
}

void CurveModel::randomize (juce::Random& random)
{
    // Working left to right, each point is drawn between its already moved predecessor and its not
    // yet moved successor, which keeps the order. Kinds and the number of points stay.
    for (int i = 1; i < size(); ++i)
    {
        auto& pt = chain[(size_t) i];
        const float left = chain[(size_t) (i - 1)].x();
        const float right = i < size() - 1 ? chain[(size_t) (i + 1)].x() : w;
        if (i < size() - 1)
            pt.h (mainHandle).x = left + random.nextFloat() * (right - left);
        float c1 = left + random.nextFloat() * (pt.x() - left), c2 = left + random.nextFloat() * (pt.x() - left);
        if (c1 > c2)
            std::swap (c1, c2);
        pt.h (control1).x = c1;
        pt.h (control2).x = c2;
    }
    for (auto& pt : chain)
        for (auto& s : pt.handles)
            s.y = random.nextFloat() * h;
    if (! loopEnds)
        chain.front().h (mainHandle).y = chain.back().y();
    // Both linked ends get the same scaling, so they stay equal.
    normalize();
    // The neighbours have moved, so horizontal ranges that fitted before may now be too wide.
    for (int i = 0; i < size(); ++i)
        for (int handle = 0; handle < 3; ++handle)
            shrinkHorizontalRange (i, handle);
}

void CurveModel::validate()
{
    if (chain.empty())
        return;
    chain.front().kind = first;
    chain.front().h (mainHandle).x = 0.0f;
    chain.back().h (mainHandle).x = w;
    // Goes left to right because each point is limited by the final x of the one before it.
    for (size_t i = 1; i < chain.size(); ++i)
    {
        auto& pt = chain[i];
        const float left = chain[i - 1].x();
        pt.kind = juce::jlimit ((int) linear, (int) cubic, pt.kind);
        if (i < chain.size() - 1)
            pt.h (mainHandle).x = juce::jlimit (left, w, pt.x());
        for (int handle : { control1, control2 })
            pt.h (handle).x = juce::jlimit (left, std::max (left, pt.x()), pt.h (handle).x);
        // Only the x values are exchanged; heights and modulation settings stay with their slots.
        if (pt.h (control2).x < pt.h (control1).x && pt.kind == cubic)
            std::swap (pt.h (control1).x, pt.h (control2).x);
    }
    for (auto& pt : chain)
        for (auto& s : pt.handles)
            s.y = juce::jlimit (0.0f, h, s.y);
}

} // namespace mavik
