#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/ObjLoader.h"
#include "model/Triangulation.h"
#include "tests/model/TriangulationCheck.h"

namespace {

using objl::Vector3;
using objl::Vertex;
using testing_support::Point2d;
using Indices = std::vector<unsigned int>;

std::vector<Vertex> face(const std::vector<Vector3>& positions, float z = 0)
{
    std::vector<Vertex> vertices;
    for (const Vector3& p : positions)
        vertices.push_back({{p.X, p.Y, p.Z + z}, {}, {}});
    return vertices;
}

Indices triangulate(const std::vector<Vertex>& vertices)
{
    Indices out;
    objl::Loader().VertexTriangluation(out, vertices);
    return out;
}

// A polygon drawn in its own plane and placed in space: turned about `axis` (a unit vector) by
// `angle` radians, then moved by `offset`.
struct Placement {
    Vector3 axis{1, 0, 0};
    double angle = 0;
    Vector3 offset{0, 0, 0};
};

std::vector<Vertex> placed(const std::vector<Point2d>& polygon, const Placement& where)
{
    const double ux = where.axis.X, uy = where.axis.Y, uz = where.axis.Z;
    const double c = std::cos(where.angle), s = std::sin(where.angle);
    std::vector<Vertex> vertices;
    for (const Point2d& p : polygon) {
        const double x = p.x, y = p.y, z = 0, dotted = ux * x + uy * y + uz * z;
        const double rx = x * c + (uy * z - uz * y) * s + ux * dotted * (1 - c);
        const double ry = y * c + (uz * x - ux * z) * s + uy * dotted * (1 - c);
        const double rz = z * c + (ux * y - uy * x) * s + uz * dotted * (1 - c);
        vertices.push_back({{float(rx + where.offset.X), float(ry + where.offset.Y), float(rz + where.offset.Z)}, {}, {}});
    }
    return vertices;
}

std::vector<Point2d> uShape()
{
    return {{0, 0}, {6, 0}, {6, 4}, {4, 4}, {4, 1}, {2, 1}, {2, 4}, {0, 4}};  // area 18
}

std::vector<Point2d> lShape()
{
    return {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};  // area 3
}

// x rounded to single precision, as the face's positions are. (Through a volatile: GCC 12 at
// -O2 was seen to keep the double value of float(r * std::cos(angle)) stored into a double.)
double single(double x)
{
    volatile float rounded = static_cast<float>(x);
    return rounded;
}

std::vector<Point2d> reversed(std::vector<Point2d> polygon)
{
    std::reverse(polygon.begin(), polygon.end());
    return polygon;
}

// Corners at random angles and random distances from the centre, one in each of n equal
// sectors (so that rounding to single precision cannot bring two out of their order around the
// centre): simple, and concave with corners whose ear holds other corners.
std::vector<Point2d> randomStar(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> within(0.1, 0.9), radius(0.2, 1.0);
    std::vector<Point2d> polygon;
    for (size_t i = 0; i < n; ++i) {
        const double angle = 6.283185307179586 * (double(i) + within(random)) / double(n), r = radius(random);
        polygon.push_back({single(r * std::cos(angle)), single(r * std::sin(angle))});
    }
    return polygon;
}

// Teeth one unit wide and three high, one apart, over a base below them.
std::vector<Point2d> comb(size_t n)
{
    std::vector<Point2d> polygon;
    for (size_t k = 0; polygon.size() + 6 <= n; ++k) {
        const double x = 2.0 * double(k);
        polygon.insert(polygon.end(), {{x, 0}, {x, 3}, {x + 1, 3}, {x + 1, 0}});
    }
    const double end = polygon.empty() ? 1 : polygon.back().x + 1;
    polygon.insert(polygon.end(), {{end, -1}, {-1, -1}});
    return polygon;
}

// A band wound `turns` times around the centre: out along one edge, back along the other.
std::vector<Point2d> spiral(size_t n, double turns)
{
    std::vector<Point2d> polygon;
    const size_t half = n / 2;
    for (int side = 0; side < 2; ++side) {
        for (size_t i = 0; i < half; ++i) {
            const double t = double(side == 0 ? i : half - 1 - i) / double(half - 1);
            const double angle = 6.283185307179586 * turns * t, r = 1 + 2 * turns * t + (side == 0 ? 0 : 1);
            polygon.push_back({single(r * std::cos(angle)), single(r * std::sin(angle))});
        }
    }
    return polygon;
}

void expectCoversExactly(const std::vector<Point2d>& polygon, const Indices& indices, double tolerance, int samples)
{
    const testing_support::Coverage c = testing_support::measure(polygon, indices, samples);
    ASSERT_TRUE(c.indicesWhole);
    EXPECT_EQ(c.triangles, polygon.size() - 2);
    EXPECT_NEAR(c.area, std::fabs(testing_support::doubledArea(polygon)) / 2, tolerance);
    EXPECT_EQ(c.outside, 0u);
    EXPECT_EQ(c.wound, c.triangles) << "every triangle winds as the face does";
    EXPECT_EQ(c.samplesWrong, 0u);
}

// Small faces whose triangles are known: three and four corners keep the cuts they always had
// where convex, a quad concave at its first or third corner is cut along its inner diagonal, a
// convex face is a fan around its last corner, and a face on one line has no area to cut.
struct PolygonCase {
    const char* name;
    std::vector<Vertex> vertices;
    Indices indices;
};

const PolygonCase kPolygonCases[] = {
    {"TooFewCorners", face({{0, 0, 0}, {1, 0, 0}}), {}},
    {"Triangle", face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), {0, 1, 2}},
    {"ConvexQuad", face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), {0, 1, 3, 1, 2, 3}},
    {"ConvexQuadClockwiseAtZ5", face({{0, 0, 5}, {0, 1, 5}, {1, 1, 5}, {1, 0, 5}}), {0, 1, 3, 1, 2, 3}},
    {"QuadConcaveAtItsThirdCorner", face({{0, 0, 0}, {2, 0, 0}, {0.5f, 0.5f, 0}, {0, 2, 0}}), {0, 1, 2, 0, 2, 3}},
    {"QuadConcaveAtItsFirstCornerInThePlaneX3", face({{3, 0.5f, 0.5f}, {3, 0, 0}, {3, 2, 0}, {3, 0, 2}}),
     {0, 1, 2, 0, 2, 3}},
    {"QuadConcaveAtItsSecondCorner", face({{0, 0, 7}, {0.5f, 0.5f, 7}, {0, 2, 7}, {-2, 0, 7}}), {0, 1, 3, 1, 2, 3}},
    {"ConvexPentagon", face({{0, 0, 5}, {2, 0, 5}, {3, 2, 5}, {1, 3, 5}, {-1, 2, 5}}), {0, 1, 4, 1, 2, 4, 2, 3, 4}},
    {"AllCollinear", face({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}), {}},
};

class Triangulation : public testing::TestWithParam<PolygonCase> {};

TEST_P(Triangulation, CutsTheFaceIntoTheseTriangles)
{
    EXPECT_EQ(triangulate(GetParam().vertices), GetParam().indices);
}

INSTANTIATE_TEST_SUITE_P(Polygons, Triangulation, testing::ValuesIn(kPolygonCases),
                         [](const testing::TestParamInfo<PolygonCase>& info) { return std::string(info.param.name); });

TEST(Triangulation, AppendsToWhatTheListAlreadyHolds)
{
    Indices out = {7};
    objl::Loader().VertexTriangluation(out, face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(out, (Indices{7, 0, 1, 2}));
}

// Concave faces in planes that do or do not hold the origin, flat or tilted: n - 2 triangles,
// inside the polygon, covering it once, in its winding.
struct PlacedCase {
    const char* name;
    std::vector<Point2d> polygon;
    Placement where;
};

const double kThirtyDegrees = 3.141592653589793 / 6;

const PlacedCase kPlacedCases[] = {
    {"UInThePlaneZHalf", uShape(), {{1, 0, 0}, 0, {0, 0, 0.5f}}},
    {"UInThePlaneZ0", uShape(), {}},
    {"LInThePlaneZ5", lShape(), {{1, 0, 0}, 0, {0, 0, 5}}},
    {"Star30InThePlaneZ0", randomStar(30, 1), {}},
    {"Star300InThePlaneZ2", randomStar(300, 2), {{1, 0, 0}, 0, {0, 0, 2}}},
    {"Star3000InThePlaneZ0", randomStar(3000, 3), {}},
    {"UTiltedThirtyDegreesAboutXAndMoved", uShape(), {{1, 0, 0}, kThirtyDegrees, {3, -2, 7}}},
    {"UClockwiseTiltedThirtyDegreesAboutXAndMoved", reversed(uShape()),
     {{1, 0, 0}, kThirtyDegrees, {3, -2, 7}}},
    {"LUpright", lShape(), {{1, 0, 0}, 3.141592653589793 / 2, {0, 4, 0}}},
    {"CombTilted", comb(200), {{0.6f, 0.8f, 0}, 1.1, {-4, 1, 9}}},
    // Tilted, the comb's base turns into a chain of corners a hair off straight, cut in a fan
    // whose long thin ears run along the chain: ear clipping hands such a face to the sweep.
    {"LongCombTilted", comb(5000), {{0.6f, 0.8f, 0}, 1.1, {-4, 1, 9}}},
    {"SpiralTilted", spiral(400, 3), {{0, 0.6f, 0.8f}, 2.0, {1, 1, 1}}},
};

class PlacedPolygon : public testing::TestWithParam<PlacedCase> {};

TEST_P(PlacedPolygon, IsCutIntoTrianglesThatCoverItExactly)
{
    const PlacedCase& c = GetParam();
    expectCoversExactly(c.polygon, triangulate(placed(c.polygon, c.where)), 1e-4, 400);
}

INSTANTIATE_TEST_SUITE_P(Faces, PlacedPolygon, testing::ValuesIn(kPlacedCases),
                         [](const testing::TestParamInfo<PlacedCase>& info) { return std::string(info.param.name); });

// A random simple polygon: random points in the unit square, joined in random order, with
// crossing edges undone (reversing the stretch between two crossing edges shortens the polygon,
// so this ends). Points too near an edge that is not theirs are refused, so that placing the
// polygon in space, in single precision, keeps it simple.
bool randomSimplePolygon(size_t n, std::mt19937& random, std::vector<Point2d>& polygon)
{
    using testing_support::crossProperly;
    std::uniform_real_distribution<double> unit(0, 1);
    polygon.clear();
    for (size_t i = 0; i < n; ++i)
        polygon.push_back({unit(random), unit(random)});
    for (bool crossed = true; crossed;) {
        crossed = false;
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = i + 2; j < n; ++j) {
                if (i == 0 && j == n - 1)
                    continue;
                if (crossProperly(polygon[i], polygon[i + 1], polygon[j], polygon[(j + 1) % n])) {
                    std::reverse(polygon.begin() + long(i) + 1, polygon.begin() + long(j) + 1);
                    crossed = true;
                }
            }
        }
    }
    for (size_t p = 0; p < n; ++p) {
        for (size_t e = 0; e < n; ++e) {
            if (e != p && (e + 1) % n != p &&
                testing_support::distanceToSegment(polygon[p], polygon[e], polygon[(e + 1) % n]) < 1e-3)
                return false;
        }
    }
    return true;
}

TEST(Triangulation, CoversRandomSimplePolygonsInRandomPlanesExactly)
{
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> unit(-1, 1);
    int checked = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<Point2d> polygon;
        if (!randomSimplePolygon(5 + random() % 20, random, polygon))
            continue;
        const double scale = std::pow(10.0, unit(random) * 2);
        for (Point2d& p : polygon)
            p = {p.x * scale, p.y * scale};
        Vector3 axis{float(unit(random)), float(unit(random)), float(unit(random))};
        const float length = std::sqrt(axis.X * axis.X + axis.Y * axis.Y + axis.Z * axis.Z);
        if (!(length > 0.1f))
            continue;
        axis = axis / length;
        const Placement where{axis, unit(random) * 3.141592653589793,
                              {float(unit(random) * 10), float(unit(random) * 10), float(unit(random) * 10)}};
        SCOPED_TRACE("round " + std::to_string(round));
        expectCoversExactly(polygon, triangulate(placed(polygon, where)), 1e-9 * scale * scale, 30);
        if (HasFailure())
            return;
        ++checked;
    }
    EXPECT_GT(checked, 3000);
}

// Faces that are not simple (repeated positions, NaN corners, corners on one line, polygons
// without ears): the triangulation ends with whole triangles of distinct corners of the face,
// at most n - 2 of them.
TEST(Triangulation, EndsWithWholeTrianglesOnAnyFace)
{
    std::mt19937 random(4242);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int round = 0; round < 5000; ++round) {
        const size_t n = 3 + random() % 10;
        std::vector<Vector3> positions;
        for (size_t i = 0; i < n; ++i) {
            // Three values per axis make repeated and collinear positions common.
            Vector3 p{float(random() % 3), float(random() % 3), float(random() % 2)};
            if (random() % 16 == 0)
                p.Y = nan;
            positions.push_back(p);
        }
        const Indices indices = triangulate(face(positions));
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(indices.size() % 3, 0u);
        for (size_t i = 0; i < indices.size(); i += 3) {
            ASSERT_LT(indices[i + 2], n);
            ASSERT_LT(indices[i], indices[i + 1]);
            ASSERT_LT(indices[i + 1], indices[i + 2]);
        }
        ASSERT_LE(indices.size(), 3 * (n - 2));
    }
}

TEST(Triangulation, RepeatedPositionsGiveWholeTriangles)
{
    // A quad whose first and third corners coincide keeps the usual cut.
    EXPECT_EQ(triangulate(face({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}})), (Indices{0, 1, 3, 1, 2, 3}));
    // A hexagon that passes twice through one point (a bow tie) is its two triangles; what is
    // left after them lies on one line and is dropped.
    EXPECT_EQ(triangulate(face({{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 0, 5}, {-1, 0, 5}, {-1, -1, 5}})),
              (Indices{0, 1, 2, 3, 4, 5}));
}

// Corners with a NaN or infinite coordinate have no place in the face's plane: the polygon of
// the others is cut.
TEST(Triangulation, LeavesOutCornersThatAreNoNumber)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<Point2d> l = lShape();
    std::vector<Vertex> vertices = placed(l, {{1, 0, 0}, 0, {0, 0, 5}});
    vertices.insert(vertices.begin() + 3, Vertex{{nan, 1, 5}, {}, {}});
    vertices.push_back(Vertex{{0, inf, 5}, {}, {}});
    Indices kept;
    for (const unsigned int index : triangulate(vertices)) {
        ASSERT_NE(index, 3u);
        ASSERT_LT(index, 7u);
        kept.push_back(index > 3 ? index - 1 : index);
    }
    expectCoversExactly(l, kept, 1e-6, 100);
}

// Whole triangles of corners of the face, at most n - 2 of them.
void expectWholeTriangles(const Indices& indices, size_t n)
{
    ASSERT_EQ(indices.size() % 3, 0u);
    ASSERT_LE(indices.size(), 3 * (n - 2));
    for (size_t i = 0; i < indices.size(); i += 3) {
        ASSERT_LT(indices[i], indices[i + 1]);
        ASSERT_LT(indices[i + 1], indices[i + 2]);
        ASSERT_LT(indices[i + 2], n);
    }
}

// A polygon that crosses itself, and corners at random in space, are cut into whole triangles.
TEST(Triangulation, CutsFacesThatAreNotSimpleIntoWholeTriangles)
{
    std::vector<Vertex> pentagram;
    for (int k = 0; k < 5; ++k) {
        const double angle = 6.283185307179586 * 2 * k / 5;
        pentagram.push_back({{float(std::cos(angle)), float(std::sin(angle)), 3}, {}, {}});
    }
    const Indices star = triangulate(pentagram);
    expectWholeTriangles(star, 5);
    EXPECT_EQ(star.size(), 9u);

    std::mt19937 random(8);
    std::uniform_real_distribution<float> unit(-1, 1);
    for (const size_t n : {5, 40, 1000}) {
        std::vector<Vertex> vertices;
        for (size_t i = 0; i < n; ++i)
            vertices.push_back({{unit(random), unit(random), unit(random)}, {}, {}});
        const Indices indices = triangulate(vertices);
        expectWholeTriangles(indices, n);
        EXPECT_GT(indices.size(), 3 * n / 2);
    }
}

// The sum of the triangles' areas, each counted with its winding in the plane the polygon was
// drawn in: for triangles that all wind as the polygon does, this is the area they cover.
// Slivers within rounding of zero area do not count against the winding.
double windingArea(const std::vector<Point2d>& polygon, const Indices& indices, size_t& againstWinding)
{
    const double sign = testing_support::doubledArea(polygon) > 0 ? 1 : -1;
    const double sliver = 1e-9 * std::pow(testing_support::boxSize(polygon), 2);  // see measure()
    double area = 0;
    againstWinding = 0;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const double twice = testing_support::cross(polygon[indices[i]], polygon[indices[i + 1]], polygon[indices[i + 2]]);
        area += sign * twice / 2;
        againstWinding += sign * twice < -sliver;
    }
    return area;
}

// Simple faces of 100,000 corners, and faces of corners repeated or strewn in space: n - 2 whole
// triangles that wind as the polygon does and add up to its area, or, for the faces that are no
// polygon, whole triangles.
TEST(Triangulation, CutsFacesOfAHundredThousandCornersIntoWholeTriangles)
{
    constexpr size_t kCorners = 100000;
    std::vector<Point2d> circle;
    for (size_t i = 0; i < kCorners; ++i) {
        const double angle = 6.283185307179586 * double(i) / kCorners;
        circle.push_back({single(100 * std::cos(angle)), single(100 * std::sin(angle))});
    }
    const struct {
        const char* name;
        std::vector<Point2d> polygon;
        Placement where;
    } simple[] = {
        {"circle", circle, {}},
        {"circle tilted", circle, {{0.6f, 0.8f, 0}, 0.7, {0, 0, 3}}},
        {"comb", comb(kCorners), {}},
        {"comb at z 5", comb(kCorners), {{1, 0, 0}, 0, {0, 0, 5}}},
        {"random star", randomStar(kCorners, 5), {{1, 0, 0}, 0, {0, 0, 3}}},
        {"random star upright", randomStar(kCorners, 6), {{1, 0, 0}, 3.141592653589793 / 2, {0, 0, 0}}},
        {"spiral", spiral(kCorners, 20), {}},
    };
    for (const auto& c : simple) {
        SCOPED_TRACE(c.name);
        const Indices indices = triangulate(placed(c.polygon, c.where));
        const size_t n = c.polygon.size();
        expectWholeTriangles(indices, n);
        EXPECT_EQ(indices.size(), 3 * (n - 2));
        size_t against = 0;
        const double area = windingArea(c.polygon, indices, against);
        const double expected = std::fabs(testing_support::doubledArea(c.polygon)) / 2;
        EXPECT_NEAR(area, expected, 1e-6 * expected);
        EXPECT_EQ(against, 0u);
    }

    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::vector<Vertex> square, strewn;
    for (size_t i = 0; i < kCorners; ++i) {
        square.push_back({{float(i % 4 == 1 || i % 4 == 2), float(i % 4 >= 2), 0}, {}, {}});
        strewn.push_back({{unit(random), unit(random), unit(random)}, {}, {}});
    }
    for (const auto* vertices : {&square, &strewn}) {
        const Indices indices = triangulate(*vertices);
        expectWholeTriangles(indices, kCorners);
        EXPECT_GE(indices.size(), 3 * kCorners / 2);
    }
}

// ---- Quads against the plain reference -----------------------------------------------------

// The quad cut as testing_support::referenceCutsFromFirst says, against cutQuad, for one quad;
// counts the quads and those cut from the first corner.
struct QuadAgreement {
    size_t quads = 0;
    size_t fromFirst = 0;
    size_t disagreements = 0;
    std::string firstDisagreement;

    void check(const float (&p)[4][3])
    {
        std::vector<Vertex> quad(4);
        for (int k = 0; k < 4; ++k)
            quad[k].Position = {p[k][0], p[k][1], p[k][2]};
        unsigned int corners[6];
        objl::cutQuad(quad.data(), corners);
        const bool expectFirst = testing_support::referenceCutsFromFirst(p);
        const Indices expected = expectFirst ? Indices{0, 1, 2, 0, 2, 3} : Indices{0, 1, 3, 1, 2, 3};
        ++quads;
        fromFirst += expectFirst;
        if (Indices(corners, corners + 6) != expected && disagreements++ == 0) {
            char text[512];
            std::snprintf(text, sizeof text, "(%a %a %a) (%a %a %a) (%a %a %a) (%a %a %a), expected from the %s corner",
                          p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2], p[2][0], p[2][1], p[2][2], p[3][0],
                          p[3][1], p[3][2], expectFirst ? "first" : "second");
            firstDisagreement = text;
        }
    }
};

float fromBits(uint32_t bits)
{
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Quads of every kind the reader may meet, each kind from a generator of one quad: the cut of
// every one must be the reference's, NaN, infinities and values near the float limits included.
struct QuadKind {
    const char* name;
    size_t count;
    std::function<void(std::mt19937&, float (&)[4][3])> make;
    bool bothCutsMet;  // the kind holds quads of both cuts (a check on the generator)
};

// A quad drawn in the plane, turned into a random plane, scaled and moved; the corners rounded
// to single precision.
void placeQuad(std::mt19937& random, const double (&flat)[4][2], double scale, double offset, float (&p)[4][3])
{
    std::uniform_real_distribution<double> unit(-1, 1);
    double e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = unit(random);
        e2[k] = unit(random);
    }
    // Now and then an axis plane itself, and a plane tilted at exactly 45 degrees, where the
    // normal's largest components tie.
    const unsigned special = random() % 8;
    if (special == 0) {
        const int axis = int(random() % 3);
        for (int k = 0; k < 3; ++k) {
            e1[k] = k == (axis + 1) % 3;
            e2[k] = k == (axis + 2) % 3;
        }
    } else if (special == 1) {
        e1[0] = 1, e1[1] = 1, e1[2] = 0;
        e2[0] = 0, e2[1] = 0, e2[2] = 1;
    }
    const double o[3] = {offset * unit(random), offset * unit(random), offset * unit(random)};
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 3; ++k)
            p[c][k] = float(o[k] + scale * (flat[c][0] * e1[k] + flat[c][1] * e2[k]));
    }
}

// Moves x by up to `most` units in the last place, either way.
void nudge(std::mt19937& random, float& x, unsigned most)
{
    for (unsigned steps = random() % (most + 1); steps > 0; --steps)
        x = std::nextafter(x, random() % 2 ? INFINITY : -INFINITY);
}

double anyScale(std::mt19937& random)
{
    return std::ldexp(1.0, int(random() % 270) - 140);  // 2^-140 to 2^129
}

std::vector<QuadKind> quadKinds()
{
    const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                             -std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(),
                             std::nextafter(std::numeric_limits<float>::max(), 0.0f),
                             std::numeric_limits<float>::denorm_min(),
                             -std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::min(),
                             0.0f,
                             -0.0f,
                             1.0f,
                             -1.0f};
    return {
        {"AnyBits", 300000,
         [](std::mt19937& random, float (&p)[4][3]) {
             for (auto& corner : p)
                 for (float& x : corner)
                     x = fromBits(uint32_t(random()));
         },
         true},
        {"AllExponents", 300000,
         [](std::mt19937& random, float (&p)[4][3]) {
             std::uniform_real_distribution<float> unit(-1, 1);
             const int around = int(random() % 280) - 150;
             for (auto& corner : p)
                 for (float& x : corner)
                     x = std::ldexp(unit(random), around + int(random() % 9) - 4);
         },
         true},
        {"SpecialValuesAmongOrdinaryOnes", 300000,
         [special](std::mt19937& random, float (&p)[4][3]) {
             std::uniform_real_distribution<float> unit(-1, 1);
             for (auto& corner : p)
                 for (float& x : corner)
                     x = random() % 6 == 0 ? special[random() % (sizeof special / sizeof *special)] : unit(random);
         },
         true},
        {"NearTheFloatLimits", 300000,
         [](std::mt19937& random, float (&p)[4][3]) {
             // Differences of these overflow single precision, and their products would
             // overflow it many times over.
             const float big = std::numeric_limits<float>::max();
             for (auto& corner : p)
                 for (float& x : corner)
                     x = (random() % 2 ? 1 : -1) * (random() % 4 == 0 ? big : fromBits(0x7f7fffffu - uint32_t(random() % 4096)));
         },
         true},
        {"ConvexInRandomPlanes", 600000,
         [](std::mt19937& random, float (&p)[4][3]) {
             std::uniform_real_distribution<double> jitter(-0.45, 0.45);
             double flat[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
             for (auto& corner : flat)
                 for (double& x : corner)
                     x += jitter(random);
             const double scale = anyScale(random);
             placeQuad(random, flat, scale, scale * std::ldexp(1.0, int(random() % 30)), p);
         },
         false},
        {"AnyShapeInRandomPlanes", 600000,
         [](std::mt19937& random, float (&p)[4][3]) {
             // Convex, concave at any corner, crossing itself or straight somewhere.
             std::uniform_real_distribution<double> unit(-1, 1);
             double flat[4][2];
             for (auto& corner : flat)
                 for (double& x : corner)
                     x = random() % 4 == 0 ? double(random() % 3) - 1 : unit(random);
             const double scale = anyScale(random);
             placeQuad(random, flat, scale, random() % 2 ? 0 : scale * std::ldexp(1.0, int(random() % 30)), p);
         },
         true},
        {"NearlyStraightCorners", 600000,
         [](std::mt19937& random, float (&p)[4][3]) {
             // One corner on the line between its neighbours, or a few units in the last place
             // off it: the cases the filter must leave to the exact test.
             std::uniform_real_distribution<double> unit(-1, 1), along(0.05, 0.95);
             double flat[4][2];
             for (auto& corner : flat)
                 for (double& x : corner)
                     x = unit(random);
             const int k = int(random() % 4);
             const double (&before)[2] = flat[(k + 3) % 4];
             const double (&after)[2] = flat[(k + 1) % 4];
             const double t = along(random);
             for (int i = 0; i < 2; ++i)
                 flat[k][i] = before[i] + t * (after[i] - before[i]);
             const double scale = anyScale(random);
             placeQuad(random, flat, scale, random() % 2 ? 0 : scale * std::ldexp(1.0, int(random() % 20)), p);
             nudge(random, p[k][random() % 3], 3);
         },
         true},
        {"NearlyStraightAcrossScales", 600000,
         [](std::mt19937& random, float (&p)[4][3]) {
             // As above, with one neighbour of the straight corner very near the origin and the
             // other far out: the differences of their coordinates are no longer exact in double,
             // and only the bound tells the rounded estimate from the exact sign.
             std::uniform_real_distribution<double> unit(-1, 1), along(0.05, 0.95);
             const double scale = anyScale(random) * 0x1p-30;
             const int k = int(random() % 4), near = random() % 2 ? (k + 3) % 4 : (k + 1) % 4;
             const int far = near == (k + 3) % 4 ? (k + 1) % 4 : (k + 3) % 4;
             for (float& x : p[near])
                 x = float(std::ldexp(scale * unit(random), -30 - int(random() % 30)));
             for (float& x : p[far])
                 x = float(scale * unit(random));
             for (float& x : p[(k + 2) % 4])
                 x = float(scale * unit(random));
             const double t = along(random);
             for (int i = 0; i < 3; ++i)
                 p[k][i] = float(p[near][i] + t * (double(p[far][i]) - p[near][i]));
             nudge(random, p[k][random() % 3], 2);
         },
         true},
        {"StraightWhereDifferencesRound", 300000,
         [](std::mt19937& random, float (&p)[4][3]) {
             // Three corners exactly on the line v = 3u (or -3u) in an axis plane, one of them
             // very near the origin: the determinant is zero, but its estimate in double is a
             // rounding error of either sign, which only the bound keeps from being taken as a
             // turn.
             const auto onGrid = [&](int exponent) {
                 return std::ldexp(double(int(random() % (1u << 21)) - (1 << 20)), exponent);
             };
             const double slope = random() % 2 ? 3 : -3;
             const int k = int(random() % 4), near = random() % 2 ? (k + 3) % 4 : (k + 1) % 4;
             const int u = int(random() % 3), v = (u + 1 + int(random() % 2)) % 3, w = 3 - u - v;
             const int exponent = int(random() % 200) - 100;
             const float plane = float(onGrid(exponent));
             for (int c = 0; c < 4; ++c) {
                 const double x = onGrid(c == near ? exponent - 30 - int(random() % 40) : exponent);
                 p[c][u] = float(x);
                 p[c][v] = c == (k + 2) % 4 ? float(onGrid(exponent)) : float(slope * x);
                 p[c][w] = plane;
             }
         },
         true},
        {"NearlyFlat", 300000,
         [](std::mt19937& random, float (&p)[4][3]) {
             // All four corners on one line, or nearly so, and repeated corners.
             std::uniform_real_distribution<double> unit(-1, 1);
             const double scale = anyScale(random);
             double from[3], direction[3];
             for (int k = 0; k < 3; ++k) {
                 from[k] = scale * unit(random);
                 direction[k] = scale * unit(random);
             }
             for (auto& corner : p) {
                 const double t = random() % 3 == 0 ? 0.5 : unit(random);
                 for (int k = 0; k < 3; ++k)
                     corner[k] = float(from[k] + t * direction[k]);
                 if (random() % 3 == 0)
                     corner[random() % 3] = std::nextafter(corner[0], INFINITY);
             }
             if (random() % 4 == 0)
                 std::memcpy(p[random() % 4], p[random() % 4], sizeof p[0]);
         },
         true},
    };
}

// The reference's sums are exact where double sums are not: terms far apart in size, and terms
// that cancel but for a remainder far below them.
TEST(CutQuad, ReferenceSignsAreExact)
{
    const double tiny = std::ldexp(1.0, -297), huge = std::ldexp(1.0, 255);
    const struct {
        double products[6];
        int sign;
    } cases[] = {
        {{huge, -huge, tiny, 0, 0, 0}, 1},
        {{huge, tiny, -huge, 0, 0, 0}, 1},
        {{-huge, -tiny, huge, 0, 0, 0}, -1},
        {{1, -1, 0, 0, 0, 0}, 0},
        {{0, 0, 0, 0, 0, 0}, 0},
        {{1, 0x1p-53, -1, -0x1p-53, 0x1p-100, 0}, 1},
        {{3, -1, -1, -1, 0x1p-200, -0x1p-199}, -1},
        {{-tiny, -tiny, tiny, tiny, -tiny, tiny}, 0},
        {{huge, huge, huge, -huge, -huge, -huge}, 0},
        {{-tiny, 0, 0, 0, 0, 0}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testing_support::signOfProductSum(c.products), c.sign);
    // Corners almost on a line through a point near the origin, where the determinant in double
    // comes out as zero.
    const testing_support::PlanePoint a{-0x1.4925b4p+9f, -0x1.edb88ep+8f}, b{0x1.44d81cp+6f, 0x1.e7442ap+5f};
    const testing_support::PlanePoint c{0x1.853e28p-41f, 0x1.26c058p-41f};
    ASSERT_EQ((double(a.u) - c.u) * (double(b.v) - c.v) - (double(a.v) - c.v) * (double(b.u) - c.u), 0.0);
    EXPECT_EQ(testing_support::exactTurn(a, b, c), 1);
    EXPECT_EQ(testing_support::exactTurn(b, a, c), -1);
    EXPECT_EQ(testing_support::exactTurn({1, 1}, {2, 2}, {3, 3}), 0);
}

TEST(CutQuad, AgreesWithThePlainExactReferenceOnQuadsOfEveryKind)
{
    for (const QuadKind& kind : quadKinds()) {
        SCOPED_TRACE(kind.name);
        std::mt19937 random(99);
        QuadAgreement agreement;
        float p[4][3];
        for (size_t q = 0; q < kind.count; ++q) {
            kind.make(random, p);
            agreement.check(p);
        }
        EXPECT_EQ(agreement.disagreements, 0u) << "first at " << agreement.firstDisagreement;
        if (kind.bothCutsMet) {
            EXPECT_GT(agreement.fromFirst, 0u) << "the kind never meets a quad cut from its first corner";
        }
        EXPECT_LT(agreement.fromFirst, agreement.quads);
    }
}

// Every quad whose corners have coordinates 0, 1 or 2: every way four corners of a small lattice
// can repeat, line up, fold, cross or stand out of a plane.
TEST(CutQuad, AgreesWithThePlainExactReferenceOnEveryQuadOfASmallLattice)
{
    QuadAgreement agreement;
    float p[4][3];
    for (uint32_t code = 0; code < 531441; ++code) {  // 3^12
        uint32_t rest = code;
        for (auto& corner : p) {
            for (float& x : corner) {
                x = float(rest % 3);
                rest /= 3;
            }
        }
        agreement.check(p);
    }
    EXPECT_EQ(agreement.disagreements, 0u) << "first at " << agreement.firstDisagreement;
    EXPECT_GT(agreement.fromFirst, 1000u);
}

} // namespace
