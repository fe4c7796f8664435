#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/ObjLoader.h"
#include "tests/model/DirectTriangulation.h"

namespace {

using objl::Vector3;
using objl::Vertex;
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

const std::vector<Vector3> kLShape = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};

struct PolygonCase {
    const char* name;
    std::vector<Vertex> vertices;
    Indices indices;
};

const PolygonCase kPolygonCases[] = {
    {"TooFewCorners", face({{0, 0, 0}, {1, 0, 0}}), {}},
    {"Triangle", face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), {0, 1, 2}},
    {"ConvexQuad", face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), {0, 1, 3, 1, 2, 3}},
    {"ConcaveQuad", face({{0, 0, 0}, {2, 0, 0}, {0.5f, 0.5f, 0}, {0, 2, 0}}), {0, 1, 3, 1, 2, 3}},
    {"ConvexPentagon", face({{0, 0, 5}, {2, 0, 5}, {3, 2, 5}, {1, 3, 5}, {-1, 2, 5}}), {0, 1, 4, 1, 2, 4, 2, 3, 4}},
    {"LShapeThroughOrigin", face(kLShape), {0, 1, 2, 0, 2, 3, 0, 3, 5, 3, 4, 5}},
    {"LShapeAtZ5", face(kLShape, 5), {0, 1, 5, 1, 2, 5, 2, 3, 5, 3, 4, 5}},
    {"StraightFirstCorner", face({{1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}}), {0, 1, 2, 0, 2, 4, 2, 3, 4}},
    {"AllCollinear", face({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}), {}},
};

class Triangulation : public testing::TestWithParam<PolygonCase> {};

TEST_P(Triangulation, CutsTheSpecifiedTriangles)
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

// The ear clipping exactly as it is meant for faces of distinct positions: corners appended by
// position, the ear removed by position, passes repeated until nothing changes. It can run
// forever, so it gives up after a number of passes and reports whether it finished.
bool referenceTriangulation(const std::vector<Vertex>& in, Indices& out)
{
    using namespace objl;
    const auto append = [&](Vector3 c1, Vector3 c2, Vector3 c3) {
        for (unsigned int j = 0; j < in.size(); ++j) {
            if (in[j].Position == c1)
                out.push_back(j);
            if (in[j].Position == c2)
                out.push_back(j);
            if (in[j].Position == c3)
                out.push_back(j);
        }
    };
    std::vector<Vertex> polygon = in;
    for (int pass = 0; pass < 100; ++pass) {
        for (size_t i = 0; i < polygon.size(); ++i) {
            const Vector3 prev = polygon[i == 0 ? polygon.size() - 1 : i - 1].Position;
            const Vector3 cur = polygon[i].Position;
            const Vector3 next = polygon[i + 1 == polygon.size() ? 0 : i + 1].Position;
            if (polygon.size() == 4) {
                append(cur, prev, next);
                Vector3 fourth;
                for (const Vertex& v : polygon)
                    if (v.Position != cur && v.Position != prev && v.Position != next) {
                        fourth = v.Position;
                        break;
                    }
                append(prev, next, fourth);
                polygon.clear();
                break;
            }
            const float angle = static_cast<float>(math::AngleBetweenV3(prev - cur, next - cur) * (180 / 3.14159265359));
            if (angle <= 0 || angle >= 180)
                continue;
            bool inside = false;
            for (const Vertex& v : in)
                if (algorithm::inTriangle(v.Position, prev, cur, next) && v.Position != prev && v.Position != cur &&
                    v.Position != next)
                    inside = true;
            if (inside)
                continue;
            append(cur, prev, next);
            for (size_t k = 0; k < polygon.size(); ++k)
                if (polygon[k].Position == cur) {
                    polygon.erase(polygon.begin() + static_cast<long>(k));
                    break;
                }
            i = static_cast<size_t>(-1);
        }
        if (out.empty() || polygon.empty())
            return true;
    }
    return false;
}

// Random simple-or-not polygons of distinct positions on a small grid, in the plane z = 0 (where
// the containment test is live) and z = 5 (where it never holds).
TEST(Triangulation, MatchesTheReferenceOnRandomFacesOfDistinctPositions)
{
    std::mt19937 random(12111);
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        const size_t n = 5 + random() % 5;
        std::vector<Vector3> positions;
        while (positions.size() < n) {
            const Vector3 p{float(random() % 7), float(random() % 7), 0};
            bool seen = false;
            for (const Vector3& q : positions)
                seen = seen || q == p;
            if (!seen)
                positions.push_back(p);
        }
        const std::vector<Vertex> vertices = face(positions, round % 2 ? 5.0f : 0.0f);
        Indices expected;
        if (!referenceTriangulation(vertices, expected))
            continue;  // the reference would not have ended; the property test covers that
        ++compared;
        ASSERT_EQ(triangulate(vertices), expected) << "round " << round;
    }
    EXPECT_GT(compared, 2000);
}

// Repeated positions, NaN positions, polygons without ears: whatever the face, the result ends
// and is whole triangles of distinct corners of the face.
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
    // A quad whose first and third corners coincide, and a hexagon that passes twice through
    // one point (a bow tie).
    EXPECT_EQ(triangulate(face({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}})), (Indices{0, 1, 3, 1, 2, 3}));
    const Indices bowTie = triangulate(face({{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 0, 5}, {-1, 0, 5}, {-1, -1, 5}}));
    EXPECT_EQ(bowTie.size(), 12u);
}

// Shapes for the larger faces below, in the plane z = 0 before they are moved.
std::vector<Vector3> starShape(size_t n, std::mt19937& random)
{
    // Corners at sorted random angles and random distances: concave, often with corners whose
    // ear holds other corners.
    std::vector<float> angles;
    for (size_t i = 0; i < n; ++i)
        angles.push_back(std::uniform_real_distribution<float>(0, 6.2831853f)(random));
    std::sort(angles.begin(), angles.end());
    std::vector<Vector3> positions;
    for (const float angle : angles) {
        const float r = std::uniform_real_distribution<float>(0.2f, 1.0f)(random);
        positions.push_back({r * std::cos(angle), r * std::sin(angle), 0});
    }
    return positions;
}

// Teeth one unit wide and three high, one apart, closed below them through `closing`.
std::vector<Vector3> combShape(size_t n, Vector3 closing = {-1, -1, 0})
{
    std::vector<Vector3> positions;
    for (size_t k = 0; positions.size() + 6 <= n; ++k) {
        const float x = 2.0f * float(k);
        positions.insert(positions.end(), {{x, 0, 0}, {x, 3, 0}, {x + 1, 3, 0}, {x + 1, 0, 0}});
    }
    const float end = positions.empty() ? 1 : positions.back().X + 1;
    positions.insert(positions.end(), {{end, -1, 0}, closing});
    return positions;
}

// A flat arc of a large circle: every corner is nearly straight, so the ears are slivers.
std::vector<Vector3> flatArc(size_t n)
{
    std::vector<Vector3> positions;
    for (size_t i = 0; i < n; ++i) {
        const double angle = 0.02 * double(i) / double(n);
        positions.push_back({float(1e4 * std::cos(angle)) - 1e4f, float(1e4 * std::sin(angle)), 0});
    }
    positions.push_back({-1, 100, 0});
    return positions;
}

std::vector<Vector3> randomSpace(size_t n, std::mt19937& random)
{
    std::vector<Vector3> positions;
    std::uniform_real_distribution<float> coordinate(-1, 1);
    for (size_t i = 0; i < n; ++i)
        positions.push_back({coordinate(random), coordinate(random), coordinate(random)});
    return positions;
}

// Corners drawn from a pool of few positions: many repeats.
std::vector<Vector3> fewPositions(size_t n, std::mt19937& random)
{
    const std::vector<Vector3> pool = starShape(12, random);
    std::vector<Vector3> positions;
    for (size_t i = 0; i < n; ++i)
        positions.push_back(pool[random() % pool.size()]);
    return positions;
}

std::vector<Vector3> transformed(std::vector<Vector3> positions, float scale, Vector3 tilt, Vector3 offset)
{
    // A rotation about the axis `tilt` by its length (radians), then the scale and the offset.
    const double angle = std::sqrt(double(tilt.X) * tilt.X + double(tilt.Y) * tilt.Y + double(tilt.Z) * tilt.Z);
    for (Vector3& p : positions) {
        double x = p.X, y = p.Y, z = p.Z;
        if (angle > 0) {
            const double ux = tilt.X / angle, uy = tilt.Y / angle, uz = tilt.Z / angle;
            const double c = std::cos(angle), s = std::sin(angle), dotted = ux * x + uy * y + uz * z;
            const double rx = x * c + (uy * z - uz * y) * s + ux * dotted * (1 - c);
            const double ry = y * c + (uz * x - ux * z) * s + uy * dotted * (1 - c);
            const double rz = z * c + (ux * y - uy * x) * s + uz * dotted * (1 - c);
            x = rx, y = ry, z = rz;
        }
        p = {float(x * scale + offset.X), float(y * scale + offset.Y), float(z * scale + offset.Z)};
    }
    return positions;
}

// (x, y, 0) to (x, x, y).
std::vector<Vector3> onDiagonalPlane(std::vector<Vector3> positions)
{
    for (Vector3& p : positions)
        p = {p.X, p.X, p.Y};
    return positions;
}

Indices direct(const std::vector<Vertex>& vertices)
{
    Indices out;
    testing_support::directTriangulation(vertices, out);
    return out;
}

// Faces that repeat positions (0 and -0 among them), hold NaN or infinite corners, or have
// straight and folded corners: the result is what the direct way cuts.
TEST(Triangulation, MatchesTheDirectWayOnFacesThatRepeatPositionsOrHoldNaN)
{
    std::mt19937 random(777);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0, -0.0f, 1, 2, 0.5f};
    for (int round = 0; round < 4000; ++round) {
        const size_t n = 4 + random() % 80;  // above 32 corners the tree is searched
        std::vector<Vector3> positions;
        for (size_t i = 0; i < n; ++i) {
            Vector3 p{values[random() % 5], values[random() % 5], round % 3 == 0 ? values[random() % 5] : 0};
            if (random() % 24 == 0)
                p.X = random() % 2 ? nan : -inf;
            positions.push_back(p);
        }
        const std::vector<Vertex> vertices = face(positions);
        ASSERT_EQ(triangulate(vertices), direct(vertices)) << "round " << round;
    }
}

// Faces large enough that containment is searched in a tree, in the plane z = 0, in tilted
// planes through the origin, in planes just off and far off the origin, out of any plane, at
// scales where the arithmetic overflows or underflows, and with slivers and repeats.
TEST(Triangulation, MatchesTheDirectWayOnLargerFaces)
{
    std::mt19937 random(31337);
    const Vector3 none{0, 0, 0};
    const Vector3 tilt{0.3f, -0.7f, 0.2f};
    struct Kind {
        const char* name;
        std::function<std::vector<Vector3>(size_t)> make;
    };
    const Kind kinds[] = {
        {"star", [&](size_t n) { return starShape(n, random); }},
        {"star tilted", [&](size_t n) { return transformed(starShape(n, random), 3, tilt, none); }},
        // The plane x = y holds the origin exactly: the projection onto its normal is 0.
        {"star in the plane x = y", [&](size_t n) { return onDiagonalPlane(starShape(n, random)); }},
        {"comb in the plane x = y", [&](size_t n) { return onDiagonalPlane(combShape(n)); }},
        {"star at 1e10", [&](size_t n) { return transformed(starShape(n, random), 1e10f, none, none); }},
        {"star just off the origin", [&](size_t n) { return transformed(starShape(n, random), 1, none, {0, 0, 1e-6f}); }},
        {"star at z 5", [&](size_t n) { return transformed(starShape(n, random), 1, tilt, {1, 2, 5}); }},
        {"star at 1e15", [&](size_t n) { return transformed(starShape(n, random), 1e15f, tilt, none); }},
        {"star at 1e-20", [&](size_t n) { return transformed(starShape(n, random), 1e-20f, none, none); }},
        {"comb", [&](size_t n) { return combShape(n); }},
        {"comb tilted", [&](size_t n) { return transformed(combShape(n), 0.1f, tilt, none); }},
        {"flat arc", [&](size_t n) { return flatArc(n); }},
        {"flat arc tilted", [&](size_t n) { return transformed(flatArc(n), 1, tilt, none); }},
        {"random in space", [&](size_t n) { return randomSpace(n, random); }},
        {"few positions", [&](size_t n) { return fewPositions(n, random); }},
        {"few positions tilted", [&](size_t n) { return transformed(fewPositions(n, random), 2, tilt, none); }},
    };
    for (const Kind& kind : kinds) {
        for (const size_t n : {20, 60, 150, 300, 1000}) {
            const std::vector<Vertex> vertices = face(kind.make(n));
            const Indices indices = triangulate(vertices);
            ASSERT_EQ(indices, direct(vertices)) << kind.name << ", " << n << " corners";
            if (std::string(kind.name) != "star at 1e-20") {  // its ears are too small to project
                EXPECT_GT(indices.size(), 3 * vertices.size() / 4) << kind.name << ", " << n << " corners";
            }
        }
    }
}

// Larger faces of distinct positions against the ear clipping exactly as it is meant.
TEST(Triangulation, MatchesTheReferenceOnLargerFacesOfDistinctPositions)
{
    std::mt19937 random(99);
    int compared = 0;
    for (int round = 0; round < 60; ++round) {
        const size_t n = 20 + random() % 180;
        const std::vector<Vector3> shape = round % 4 == 3 ? combShape(n) : starShape(n, random);
        const std::vector<Vertex> vertices =
            face(round % 2 ? transformed(shape, 2, {0.1f, 0.9f, -0.4f}, {0, 0, 0}) : shape);
        Indices expected;
        if (!referenceTriangulation(vertices, expected))
            continue;  // a polygon left without ears: the reference would not have ended
        ++compared;
        ASSERT_EQ(triangulate(vertices), expected) << "round " << round;
    }
    EXPECT_GT(compared, 20);
}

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

// A star of n corners whose tips are about square: every other corner a little further out.
std::vector<Vector3> crownShape(size_t n)
{
    const double pi = 3.141592653589793, inner = 100 / (1 + 2 * pi / double(n));
    std::vector<Vector3> positions;
    for (size_t i = 0; i < n; ++i) {
        const double angle = 2 * pi * double(i) / double(n), r = i % 2 ? inner : 100;
        positions.push_back({float(r * std::cos(angle)), float(r * std::sin(angle)), 0});
    }
    return positions;
}

// Faces of 100,000 corners (the unusual ones of 10,000): whole triangles of corners of the
// face, and most of the face cut.
TEST(Triangulation, CutsFacesOfAHundredThousandCornersIntoWholeTriangles)
{
    constexpr size_t kCorners = 100000;
    std::mt19937 random(5);
    std::vector<Vector3> circle;
    for (size_t i = 0; i < kCorners; ++i) {
        const double angle = 6.283185307179586 * double(i) / kCorners;
        circle.push_back({float(100 * std::cos(angle)), float(100 * std::sin(angle)), 0});
    }
    std::vector<Vector3> square;
    for (size_t i = 0; i < kCorners; ++i)
        square.push_back({float(i % 4 == 1 || i % 4 == 2), float(i % 4 >= 2), 0});
    const struct {
        const char* name;
        std::vector<Vector3> positions;
    } cases[] = {
        {"circle", circle},
        {"circle tilted", transformed(circle, 1, {0.5f, 0.5f, 0}, {0, 0, 0})},
        {"crown", crownShape(kCorners)},
        {"comb", combShape(kCorners)},
        {"comb at z 5", transformed(combShape(kCorners), 1, {0, 0, 0}, {0, 0, 5})},
        {"four positions repeated", square},
        {"spiky star", starShape(kCorners / 10, random)},
        {"random in space", randomSpace(kCorners / 10, random)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Indices indices = triangulate(face(c.positions));
        expectWholeTriangles(indices, c.positions.size());
        EXPECT_GT(indices.size(), 3 * c.positions.size() / 2);
    }
}

// A face whose plane does not hold the origin and that has no straight corner becomes a fan
// around its last corner, at any size.
TEST(Triangulation, LargeFaceOffTheOriginBecomesAFanAroundItsLastCorner)
{
    // Closed far away, so that no corner turns straight in single precision as the fan grows.
    const std::vector<Vector3> comb = combShape(100000, {-1e5f, -1e5f, 0});
    const Indices indices = triangulate(face(comb, 5));
    const auto last = static_cast<unsigned int>(comb.size() - 1);
    Indices fan;
    for (unsigned int k = 0; k + 2 <= last; ++k)
        fan.insert(fan.end(), {k, k + 1, last});
    EXPECT_EQ(indices, fan);
}

} // namespace
