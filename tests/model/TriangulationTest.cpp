#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/ObjLoader.h"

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

} // namespace
