#pragma once

#include "dsp/SplineShapes.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace mavik
{

/** A drawn curve as the editor holds it: a chain of up to 16 points in pixels of
    the drawing area, each with up to two control handles and their modulation
    settings. Plain code, so that every rule of editing is testable without a window.

    The first point sits at x 0 and the last at the width; neither moves sideways. */
class CurveModel
{
public:
    static constexpr int maxPoints = 16;

    enum Kind
    {
        first = 0,
        linear = 1,
        quadratic = 2,
        cubic = 3,
        end = 10
    };

    enum Handle
    {
        mainHandle = 0,
        control1 = 1,
        control2 = 2
    };

    /** Modulation modes of a handle. */
    enum Modulation
    {
        off = 0,
        horizontal = 1,
        vertical = 2
    };

    struct HandleState
    {
        float x = 0.0f, y = 0.0f;
        int mode = off;
        float depth = 0.0f;
        float speed = 0.0f;
        int source = 0;
        int shape = 0;
    };

    struct Point
    {
        HandleState handles[3];
        int kind = linear;

        [[nodiscard]] HandleState& h (int which) { return handles[which]; }
        [[nodiscard]] const HandleState& h (int which) const { return handles[which]; }
        [[nodiscard]] float x() const { return handles[mainHandle].x; }
        [[nodiscard]] float y() const { return handles[mainHandle].y; }
        /** Whether the segment into this point uses control `which`. */
        [[nodiscard]] bool uses (int which) const
        {
            return which == mainHandle || (which == control1 && kind >= quadratic) || (which == control2 && kind == cubic);
        }
    };

    struct Hit
    {
        int point = -1, handle = mainHandle;
        bool range = false; // the end of a modulation range, not the handle itself
        [[nodiscard]] bool found() const { return point >= 0; }
    };

    CurveModel (float width, float height, bool loopEnds = true);

    /** Builds the chain from a point array; a damaged or empty array gives the
        default curve (full level falling a little to the middle, then to silence).
        Returns false when the default was taken. */
    bool load (const PointArray& points);
    void makeDefault();
    /** The chain as a point array (every block after the last point marked as the end). */
    void write (PointArray& points) const;

    [[nodiscard]] int size() const noexcept { return (int) chain.size(); }
    [[nodiscard]] const Point& point (int i) const { return chain[(size_t) i]; }
    [[nodiscard]] float width() const noexcept { return w; }
    [[nodiscard]] float height() const noexcept { return h; }
    [[nodiscard]] bool endsAreLinked() const noexcept { return ! loopEnds; }

    /** The handle (or modulation-range end) at a position; ranges first, then handles in chain order. */
    [[nodiscard]] Hit hitTest (float x, float y) const;
    /** Moves a handle within its limits; false when nothing moved. */
    bool moveHandle (int point, int handle, float x, float y);
    /** Sets a modulation depth from a dragged range end at (x, y). */
    bool dragRange (int point, int handle, float x, float y);
    /** Double click at a handle (delete, lower the segment, or split off a control)
        or on empty space (add a control or a point). False when nothing changed. */
    bool doubleClick (float x, float y);
    /** The handle menu's "delete". */
    bool deleteHandle (int point, int handle);
    /** The handle menu's modulation modes; horizontal shrinks to fit between the neighbours. */
    void setModulation (int point, int handle, int mode);
    void setModulationSource (int point, int handle, int source);
    void setModulationShape (int point, int handle, int shape);
    void setModulationSpeed (int point, int handle, int source, float speed);
    /** Inserts a point of `kind` after `point` at a random place between its neighbours. */
    bool addAfter (int point, int kind, juce::Random& random);
    /** Stretches the curve to use the whole height; false for a flat curve. */
    bool normalize();
    void randomize (juce::Random& random);

    /** The x range a dragged main point may take (for tests and drawing). */
    [[nodiscard]] juce::Range<float> xLimits (int point) const;

private:
    void validate();
    void shrinkHorizontalRange (int point, int handle);
    [[nodiscard]] float leftmostHandleX (int point) const;
    void insertPoint (int index, Point p);

    std::vector<Point> chain;
    float w, h;
    bool loopEnds;
};

} // namespace mavik
