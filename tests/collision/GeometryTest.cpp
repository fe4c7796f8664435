#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <ostream>
#include <vector>
#include <string>

#include "collision/Geometry.h"
#include "tests/support/SceneBuilder.h"

namespace {

// The unit right triangle in z = 0.
const Triangle kTriangle(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));

struct RayCase {
    const char* name;
    Vector origin;
    Vector direction;
    bool hits;
    bool writes_t;  // t is written on a hit and on a t rejected at or behind the origin
    float t;        // expected t where written
    Vector point;   // expected hit point on a hit
};

// Here t counts lengths of the direction, so covering a distance of 1 with direction (0, 0, 4)
// gives 0.25. Edges and corners belong to the triangle: (0.5, 0.5) lies on the hypotenuse and
// hits, while (0.75, 0.75) has x + y = 1.5 and misses.
const RayCase kRayCases[] = {
    {"FromBelow", {0.25f, 0.25f, -1}, {0, 0, 1}, true, true, 1.0f, {0.25f, 0.25f, 0}},
    {"FromAboveBackFace", {0.25f, 0.25f, 1}, {0, 0, -1}, true, true, 1.0f, {0.25f, 0.25f, 0}},
    {"LongDirectionCountsInMultiples", {0.25f, 0.25f, -1}, {0, 0, 4}, true, true, 0.25f, {0.25f, 0.25f, 0}},
    {"ThroughCorner", {0, 0, -2}, {0, 0, 1}, true, true, 2.0f, {0, 0, 0}},
    {"ThroughFarCorner", {1, 0, -2}, {0, 0, 1}, true, true, 2.0f, {1, 0, 0}},
    {"ThroughHypotenuse", {0.5f, 0.5f, -2}, {0, 0, 1}, true, true, 2.0f, {0.5f, 0.5f, 0}},
    {"StartsInPlaneInside", {0.25f, 0.25f, 0}, {0, 0, 1}, false, true, 0.0f, {}},
    {"TriangleBehindOrigin", {0.25f, 0.25f, 1}, {0, 0, 1}, false, true, -1.0f, {}},
    {"ParallelToPlane", {0.25f, 0.25f, 1}, {1, 0, 0}, false, false, 0.0f, {}},
    {"PassesBesideEdge", {0.75f, 0.75f, -1}, {0, 0, 1}, false, false, 0.0f, {}},
    {"PassesBelowXAxis", {0.5f, -0.01f, -1}, {0, 0, 1}, false, false, 0.0f, {}},
};

class RayTriangle : public testing::TestWithParam<RayCase> {};

TEST_P(RayTriangle, HitsAndOutputs)
{
    const RayCase& c = GetParam();
    const Ray ray(c.origin, c.direction);
    // No case expects 123 or (7, 8, 9), so finding them afterwards means the call did not write
    // that output.
    const float untouched_t = 123.0f;
    const Vector untouched_point(7, 8, 9);
    float t = untouched_t;
    Vector point = untouched_point;

    const bool hit = ray.intersects_triangle(&kTriangle, point, t);

    EXPECT_EQ(hit, c.hits);
    if (c.writes_t)
        EXPECT_FLOAT_EQ(t, c.t);
    else
        EXPECT_EQ(t, untouched_t);
    // The point is written on a hit alone. StartsInPlaneInside sets t to 0 yet must leave the
    // point at (7, 8, 9).
    const Vector expected = c.hits ? c.point : untouched_point;
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(point[i], expected[i]) << "component " << i << " of " << point;
}

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RayTriangle, testing::ValuesIn(kRayCases),
                         [](const testing::TestParamInfo<RayCase>& info) { return std::string(info.param.name); });

TEST(VectorOrder, ZThenYThenX)
{
    struct Case {
        Vector a, b;
        bool less;
    };
    const Case cases[] = {
        {{1, 5, 0}, {0, 0, 1}, true},   // z decides first
        {{0, 1, 0}, {5, 0, 0}, false},  // equal z: y decides before x
        {{5, 0, 0}, {0, 1, 0}, true},
        {{0, 0, 0}, {1, 0, 0}, true},   // equal z and y: x decides
        {{1, 0, 0}, {0, 0, 0}, false},
        {{2, 3, 4}, {2, 3, 4}, false},  // equal vectors are one key
        {{-0.0f, 0, 0}, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " < " << c.b);
        EXPECT_EQ(c.a < c.b, c.less);
    }
}

TEST(VectorArithmetic, CrossDotAndOperators)
{
    const Vector a(1, 2, 3);
    const Vector b(-4, 5, 0.5f);

    const Vector cross = a.cross(b);
    const Vector sum = a + b;
    const Vector difference = a - b;
    const Vector scaled = a * -2.0f;

    // The cross product works out to (-14, -12.5, 13). All values are small multiples of a half,
    // which floats hold exactly, so exact comparison is fine.
    const float expected[4][3] = {{2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4}, {-3, 7, 3.5f}, {5, -3, 2.5f}, {-2, -4, -6}};
    const Vector* results[4] = {&cross, &sum, &difference, &scaled};
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ((*results[r])[i], expected[r][i]) << "result " << r << " component " << i;
    EXPECT_EQ(a.dot(b), -4 + 10 + 1.5f);
}

// A point's triangle list keeps the order of its entries. A point made from a view reads the
// array it was given, and so do its copies; a point made from a list keeps a copy of its
// own, which its copies and moves carry on with after the list and the point are gone.
TEST(PointTriangles, KeepOrderAndReadTheirArrayOrTheirOwnCopy)
{
    Triangle a = kTriangle, b = kTriangle, c = kTriangle;
    const auto entries = [](const TriangleView& list) { return std::vector<Triangle*>(list.begin(), list.end()); };

    Triangle* kept[3] = {&a, &b, &c};
    const Point viewing(Vector(0, 0, 0), TriangleView(kept, 2));
    const Point viewing_copy = viewing;
    kept[1] = &c;
    EXPECT_EQ(entries(viewing.triangles), (std::vector<Triangle*>{&a, &c})) << "a view reads its array";
    EXPECT_EQ(viewing_copy.triangles.begin(), &kept[0]) << "a copy of a view owns nothing";
    EXPECT_EQ(viewing.triangles[1], &c);
    EXPECT_EQ(viewing.triangles.front(), &a);
    EXPECT_EQ(viewing.triangles.back(), &c);

    auto listed = std::make_unique<Point>(Vector(1, 2, 3), std::list<Triangle*>{&b, &a, &c});
    Point copy = *listed;
    Point assigned(Vector(0, 0, 0), TriangleView());
    assigned = *listed;
    EXPECT_NE(copy.triangles.begin(), listed->triangles.begin()) << "a copy of an owned list shares it";
    Point moved = std::move(*listed);
    listed.reset();
    const std::vector<Triangle*> expected{&b, &a, &c};
    EXPECT_EQ(entries(copy.triangles), expected);
    EXPECT_EQ(entries(assigned.triangles), expected);
    EXPECT_EQ(entries(moved.triangles), expected);
    EXPECT_EQ(moved.position[2], 3.0f);
    EXPECT_TRUE(TriangleView().empty());
    EXPECT_TRUE(Point(Vector(0, 0, 0), std::list<Triangle*>{}).triangles.empty());
}

} // namespace
