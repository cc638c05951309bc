/*
 * Checks the drawing geometry against numbers worked out by hand, on a screen where y grows
 * downwards: rotation, the cuts of partly filled images, radial fills and nested clips. Radial
 * fills are read as a flat list of points, three to a triangle.
 */
#include "draw_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace spire::platform::detail {
namespace {

// Half the cross product of two edges; fabs makes the winding irrelevant. For (0,0), (4,0), (0,2)
// it is 8 / 2 = 4.
float TriangleArea(const TexturedPoint& a, const TexturedPoint& b, const TexturedPoint& c) {
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
}

TEST(DrawGeometry, RotatesCounterClockwiseOnScreen) {
    // A point right of the centre goes up (smaller y) when turned 90° counter-clockwise.
    Vector2 p = RotateOnScreen({11, 5}, {10, 5}, 90);
    // The point lies (1, 0) from the centre; the turn makes that (0, -1), hence (10, 4).
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 4, 1e-5);
    EXPECT_TRUE(RotateOnScreen({3, 4}, {0, 0}, 0) == Vector2(3, 4));
}

TEST(DrawGeometry, RotatedCornersKeepTheCentre) {
    auto corners = RotatedCorners({0, 0, 20, 10}, 90);
    // Turned a quarter: the top-left corner is now bottom-left of a 10x20 upright box.
    EXPECT_NEAR(corners[0].x, 5, 1e-4);
    // The centre is (10, 5). The top-left corner, (-10, -5) from it, turns to (-5, 10) and lands
    // on (5, 15); the opposite corner lands on (15, -5).
    EXPECT_NEAR(corners[0].y, 15, 1e-4);
    EXPECT_NEAR(corners[2].x, 15, 1e-4);
    EXPECT_NEAR(corners[2].y, -5, 1e-4);
}

TEST(DrawGeometry, FillCuts) {
    // Vertical fills grow from the bottom: a quarter of 40 is 10, so the destination starts at 20
    // + 40 - 10 = 50 and the source at 8 - 2 = 6. Mirrored, the left half on screen shows the
    // right half of the source, hence x = 4.
    const Rect fullSrc{0, 0, 8, 8};
    const Rect fullDest{10, 20, 100, 40};
    struct Case {
        const char* name;
        FillMethod method;
        float fill;
        bool flipX;
        Rect src, dest;
    } cases[] = {
        {"horizontal half", FillMethod::Horizontal, 0.5f, false, {0, 0, 4, 8}, {10, 20, 50, 40}},
        {"horizontal half mirrored",
         FillMethod::Horizontal,
         0.5f,
         true,
         {4, 0, 4, 8},
         {10, 20, 50, 40}},
        {"vertical quarter from the bottom",
         FillMethod::Vertical,
         0.25f,
         false,
         {0, 6, 8, 2},
         {10, 50, 100, 10}},
        {"empty keeps a texel", FillMethod::Horizontal, 0.f, false, {0, 0, 1, 8}, {10, 20, 0, 40}},
        {"over-full clamps", FillMethod::Vertical, 2.f, false, fullSrc, fullDest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillCut cut = CutForFill(fullSrc, fullDest, c.method, c.fill, c.flipX);
        EXPECT_EQ(cut.src, c.src);
        EXPECT_EQ(cut.dest, c.dest);
    }
}

TEST(DrawGeometry, RadialFillCoversItsShare) {
    const Rect dest{0, 0, 40, 20};
    for (float fill : {0.f, 0.1f, 0.125f, 0.3f, 0.5f, 0.8f, 1.f}) {
        SCOPED_TRACE(fill);
        auto points = RadialFillTriangles(dest, 0, {0, 0}, {1, 1}, false, fill);
        // Whole triangles only, or the loop below would read past the end.
        ASSERT_EQ(points.size() % 3, 0u);
        float area = 0;
        for (size_t i = 0; i < points.size(); i += 3)
            area += TriangleArea(points[i], points[i + 1], points[i + 2]);
        // Angles are taken in the unit square, so at the corners' shares the area is exact.
        if (fill == 0.f || fill == 0.125f || fill == 0.5f || fill == 1.f) {
            // 0.125 is 45°, exactly at a corner, and covers 800 / 8 = 100. Between such shares
            // angle and area differ: 0.1 covers about 73, not 80, so only the range is checked.
            EXPECT_NEAR(area, 800 * fill, 1e-2);
        } else {
            EXPECT_GT(area, 0);
            EXPECT_LT(area, 800);
        }
    }
}

TEST(DrawGeometry, RadialFillStartsAtTheTopGoingClockwise) {
    auto points = RadialFillTriangles({0, 0, 10, 10}, 0, {0, 0}, {1, 1}, false, 0.25f);
    ASSERT_FALSE(points.empty());
    // First spoke at the top middle, last at the right middle.
    EXPECT_NEAR(points[1].x, 5, 1e-4);
    EXPECT_NEAR(points[1].y, 0, 1e-4);
    EXPECT_NEAR(points.back().x, 10, 1e-4);
    EXPECT_NEAR(points.back().y, 5, 1e-4);
    // The right edge of the image has u = 1, and u = 0 once mirrored.
    EXPECT_NEAR(points.back().u, 1, 1e-4);
    // Mirrored, the texture coordinates run the other way.
    auto mirrored = RadialFillTriangles({0, 0, 10, 10}, 0, {0, 0}, {1, 1}, true, 0.25f);
    EXPECT_NEAR(mirrored.back().u, 0, 1e-4);
}

TEST(DrawGeometry, IntersectNestsClips) {
    // The overlap runs from max(0, 5) = 5 to min(10, 15) = 10 on both axes.
    EXPECT_EQ(Intersect({0, 0, 10, 10}, {5, 5, 10, 10}), (Rect{5, 5, 5, 5}));
    Rect none = Intersect({0, 0, 10, 10}, {20, 20, 5, 5});
    // Clips that do not meet would give 10 - 20 = -10; the size has to stop at 0.
    EXPECT_EQ(none.w, 0);
    EXPECT_EQ(none.h, 0);
}

}  // namespace
}  // namespace spire::platform::detail
