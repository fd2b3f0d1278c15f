/*
 * Checks the editor's model of a curve, a list of points in pixels that is loaded from and written
 * to a stored array. The array has 30 numbers per point, with x and y as fractions of the width
 * and height, so the tests convert with the size below. They load, drag, double-click, modulate
 * and stretch curves, and check that the points stay in order and within their number.
 */
#include "editor/CurveModel.h"

#include <gtest/gtest.h>

using namespace mavik;

namespace
{
constexpr float width = 420.0f, height = 120.0f;
}

TEST (CurveModelTest, AFreshArrayGetsTheDefaultCurveAndItRoundTrips)
{
    CurveModel curve (width, height);
    PointArray points {};
    // A failed load still leaves a usable model: the three-point default curve.
    EXPECT_FALSE (curve.load (points)) << "all zeros hold no curve";
    ASSERT_EQ (curve.size(), 3);
    EXPECT_EQ (curve.point (1).x(), 0.5f * width);
    EXPECT_EQ (curve.point (2).kind, CurveModel::cubic);
    curve.write (points);
    EXPECT_EQ (points[0], 1.0);
    // Index 31 is the x of point 1: 210 of 420 pixels, stored as 0.5.
    EXPECT_DOUBLE_EQ (points[30 + 1], 0.5);
    EXPECT_NEAR (points[30 + 2], 0.05, 1e-6);
    EXPECT_DOUBLE_EQ (points[3 * 30 + 7], 0.1) << "after the last point the chain is marked ended";

    CurveModel again (width, height);
    EXPECT_TRUE (again.load (points));
    ASSERT_EQ (again.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR (again.point (i).x(), curve.point (i).x(), 1e-3f);
        EXPECT_NEAR (again.point (i).y(), curve.point (i).y(), 1e-3f);
        EXPECT_EQ (again.point (i).kind, curve.point (i).kind);
    }
}

TEST (CurveModelTest, EndsStayAtTheEdgesAndPointsStayBetweenTheirNeighbours)
{
    CurveModel curve (width, height, false);
    EXPECT_FALSE (curve.moveHandle (0, CurveModel::mainHandle, 100.0f, 0.0f)) << "the first point cannot move sideways";
    EXPECT_EQ (curve.point (0).x(), 0.0f);
    // The x of 100 is ignored for an end point, but the height still changes.
    curve.moveHandle (0, CurveModel::mainHandle, 100.0f, 60.0f);
    EXPECT_EQ (curve.point (0).y(), 60.0f);
    EXPECT_EQ (curve.point (2).y(), 60.0f) << "with linked ends the last follows";
    curve.moveHandle (1, CurveModel::mainHandle, 1000.0f, 20.0f);
    EXPECT_LE (curve.point (1).x(), curve.point (2).h (CurveModel::control1).x) << "left of the next point's handles";
    curve.moveHandle (1, CurveModel::mainHandle, -50.0f, 20.0f);
    EXPECT_EQ (curve.point (1).x(), 0.0f);
}

TEST (CurveModelTest, DoubleClicksAddAndRemoveUpToSixteenPoints)
{
    CurveModel curve (width, height);
    // The first segment is linear: a double click on it adds a control, then a second.
    EXPECT_TRUE (curve.doubleClick (100.0f, 60.0f));
    EXPECT_EQ (curve.point (1).kind, CurveModel::quadratic);
    EXPECT_TRUE (curve.doubleClick (40.0f, 30.0f));
    EXPECT_EQ (curve.point (1).kind, CurveModel::cubic);
    EXPECT_LE (curve.point (1).h (CurveModel::control1).x, curve.point (1).h (CurveModel::control2).x) << "controls in order";
    // On a cubic segment a double click inserts a point.
    const int before = curve.size();
    EXPECT_TRUE (curve.doubleClick (300.0f, 100.0f));
    EXPECT_EQ (curve.size(), before + 1);

    // A fixed seed makes the added points the same in each run.
    juce::Random random (1);
    while (curve.size() < CurveModel::maxPoints)
        ASSERT_TRUE (curve.addAfter (0, CurveModel::linear, random));
    float emptyX = -1.0f;
    // Looks for a spot that touches no handle; on a handle the double click would act on that
    // point instead of trying to insert a new one.
    for (float x = 1.0f; x < width; x += 7.0f)
        if (! curve.hitTest (x, height / 2.0f).found())
        {
            emptyX = x;
            break;
        }
    ASSERT_GE (emptyX, 0.0f);
    EXPECT_FALSE (curve.doubleClick (emptyX, height / 2.0f)) << "16 points block a 17th";
    EXPECT_EQ (curve.size(), CurveModel::maxPoints);
    EXPECT_FALSE (curve.addAfter (0, CurveModel::linear, random));

    // A double click on a linear point deletes it.
    int linear = -1;
    // Leaves out both end points, so that the point found is one that may be deleted.
    for (int i = 1; i < curve.size() - 1 && linear < 0; ++i)
        if (curve.point (i).kind == CurveModel::linear)
            linear = i;
    ASSERT_GT (linear, 0);
    // A copy, because the double click removes the point it was read from.
    const auto p = curve.point (linear);
    EXPECT_TRUE (curve.doubleClick (p.x(), p.y()));
    EXPECT_EQ (curve.size(), CurveModel::maxPoints - 1);
}

TEST (CurveModelTest, HorizontalModulationShrinksToFitOrTurnsOff)
{
    CurveModel curve (width, height);
    curve.setModulation (1, CurveModel::mainHandle, CurveModel::horizontal);
    EXPECT_FLOAT_EQ (curve.point (1).h (CurveModel::mainHandle).depth, 0.2f) << "room enough in the middle";

    curve.setModulation (1, CurveModel::mainHandle, CurveModel::off);
    juce::Random random (3);
    curve.addAfter (1, CurveModel::linear, random);
    // Leaves only 3 pixels between the new point and its left neighbour.
    curve.moveHandle (2, CurveModel::mainHandle, curve.point (1).x() + 3.0f, 50.0f);
    curve.setModulation (2, CurveModel::mainHandle, CurveModel::horizontal);
    const auto& squeezed = curve.point (2).h (CurveModel::mainHandle);
    EXPECT_TRUE (squeezed.mode == CurveModel::off || squeezed.depth < 0.2f);
    if (squeezed.mode == CurveModel::horizontal)
    {
        // A depth spans its share of the width, half to each side: 0.2 would reach 42 pixels,
        // while 3 pixels allow about 0.014.
        EXPECT_LE (squeezed.depth * width / 2.0f, 3.0f + 1e-3f);
    }
}

TEST (CurveModelTest, NormalizeStretchesACurveButLeavesAFlatOne)
{
    CurveModel curve (width, height);
    PointArray flat {};
    // Two points at the same height, the second one linear, make a flat line.
    for (int k = 0; k < 2; ++k)
    {
        flat[(size_t) (30 * k)] = 1.0;
        flat[(size_t) (30 * k + 1)] = k;
        flat[(size_t) (30 * k + 2)] = 0.4;
        flat[(size_t) (30 * k + 7)] = k == 0 ? 0.0 : 0.01;
    }
    flat[2 * 30 + 7] = 0.1;
    ASSERT_TRUE (curve.load (flat));
    EXPECT_FALSE (curve.normalize());
    EXPECT_FLOAT_EQ (curve.point (1).y(), 0.4f * height);

    // The heights are now 48 and 72 pixels; normalizing stretches that range to 0 and 120.
    curve.moveHandle (1, CurveModel::mainHandle, width, 0.6f * height);
    ASSERT_TRUE (curve.normalize());
    EXPECT_FLOAT_EQ (curve.point (0).y(), 0.0f);
    EXPECT_FLOAT_EQ (curve.point (1).y(), height);
}
