#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "collision/KDTree.h"
#include "tests/support/QuietCout.h"
#include "tests/support/RoomScene.h"
#include "tests/support/SceneBuilder.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool same(const Vector& a, const Vector& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The outline of the box from lo to hi as the tree draws a cell: twelve edges, each a pair of
// corners named by which of lo (-) or hi (+) gives its x, y and z.
std::vector<Vector> outline(Vector lo, Vector hi)
{
    static const char* const kEdges[12][2] = {{"---", "+--"}, {"+--", "++-"}, {"++-", "-+-"}, {"-+-", "---"},
                                              {"--+", "+-+"}, {"+-+", "+++"}, {"+++", "-++"}, {"-++", "--+"},
                                              {"---", "--+"}, {"+--", "+-+"}, {"-+-", "-++"}, {"++-", "+++"}};
    std::vector<Vector> points;
    for (const auto& edge : kEdges)
        for (const char* corner : edge)
            points.emplace_back(corner[0] == '+' ? hi[0] : lo[0], corner[1] == '+' ? hi[1] : lo[1],
                                corner[2] == '+' ? hi[2] : lo[2]);
    return points;
}

void expectSameLines(const std::vector<Vector>& actual, const std::vector<Vector>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_TRUE(same(actual[i], expected[i])) << "point " << i << ": " << actual[i] << " instead of " << expected[i];
}

const Vector kCubeMin(-1000, -1000, -1000);
const Vector kCubeMax(1000, 1000, 1000);

// --- Construction and cell lines -------------------------------------------------------------

TEST(KDTreeBuild, EmptyTreeHasNoRootNoLinesAndStillReportsEveryQuery)
{
    testing::internal::CaptureStdout();
    KDTree tree({});
    const std::string built = testing::internal::GetCapturedStdout();

    Vector hit(1, 2, 3);
    testing::internal::CaptureStdout();
    const Triangle* result = tree.intersect_ray(Ray({0, 0, 0}, {0, 0, -1}), hit);
    const std::string queried = testing::internal::GetCapturedStdout();

    EXPECT_THAT(built, testing::MatchesRegex("Building tree with 0 points took [0-9]+ microseconds\n"));
    EXPECT_EQ(tree.root, nullptr);
    EXPECT_EQ(tree.max_depth, 500);
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(same(hit, Vector(1, 2, 3)));
    EXPECT_THAT(queried, testing::MatchesRegex("Intersection took [0-9]+ microseconds\n"));
    EXPECT_TRUE(tree.get_lines().empty());
}

TEST(KDTreeBuild, BuildLineCountsPoints)
{
    SceneBuilder scene;
    scene.add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    scene.add_point({4, 4, 4});

    testing::internal::CaptureStdout();
    KDTree tree(scene.list);
    const std::string built = testing::internal::GetCapturedStdout();

    EXPECT_THAT(built, testing::MatchesRegex("Building tree with 4 points took [0-9]+ microseconds\n"));
}

TEST(KDTreeBuild, SinglePointIsOneLeafOnAxisZeroOutlinedByTheCube)
{
    SceneBuilder scene;
    scene.add_point({3, -2, 7});
    QuietCout quiet;

    KDTree tree(scene.list);

    ASSERT_NE(tree.root, nullptr);
    EXPECT_EQ(tree.root->axis, 0);
    EXPECT_EQ(tree.root->point, scene.list[0]);
    EXPECT_EQ(tree.root->left, nullptr);
    EXPECT_EQ(tree.root->right, nullptr);
    expectSameLines(tree.get_lines(), outline(kCubeMin, kCubeMax));
}

TEST(KDTreeBuild, TwoPointsSplitOnYWithTheMedianAtTheRoot)
{
    SceneBuilder scene;
    scene.add_point({0, 0, 0});
    scene.add_point({0, 5, 0});
    QuietCout quiet;

    KDTree tree(scene.list);

    ASSERT_NE(tree.root, nullptr);
    EXPECT_EQ(tree.root->axis, 1);
    EXPECT_EQ(tree.root->point, scene.list[1]);
    EXPECT_EQ(tree.root->right, nullptr);
    ASSERT_NE(tree.root->left, nullptr);
    EXPECT_EQ(tree.root->left->point, scene.list[0]);
    EXPECT_EQ(tree.root->left->axis, 0);
    EXPECT_EQ(tree.root->left->left, nullptr);
    EXPECT_EQ(tree.root->left->right, nullptr);
    std::vector<Vector> expected = outline(kCubeMin, kCubeMax);
    const std::vector<Vector> left_cell = outline(kCubeMin, Vector(1000, 5, 1000));
    expected.insert(expected.end(), left_cell.begin(), left_cell.end());
    expectSameLines(tree.get_lines(), expected);
}

TEST(KDTreeBuild, LinesSplitCellsDepthFirstLeftBeforeRight)
{
    // x spread 4 wins at the root (median x = 2); each side keeps one point.
    SceneBuilder scene;
    scene.add_point({0, 0, 0});
    scene.add_point({2, 1, 0});
    scene.add_point({4, 0, 0});
    QuietCout quiet;

    KDTree tree(scene.list);

    std::vector<Vector> expected = outline(kCubeMin, kCubeMax);
    for (const auto& cell : {outline(kCubeMin, Vector(2, 1000, 1000)), outline(Vector(2, -1000, -1000), kCubeMax)})
        expected.insert(expected.end(), cell.begin(), cell.end());
    expectSameLines(tree.get_lines(), expected);
}

// The cells, outlined point by point, are the tree's lines.
TEST(KDTreeBuild, CellsOutlineTheLines)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coordinate(-30, 30);
    SceneBuilder scene;
    for (int i = 0; i < 700; ++i)
        scene.add_point(Vector(float(coordinate(rng)), float(coordinate(rng)) * 0.25f, float(coordinate(rng))));
    QuietCout quiet;
    KDTree tree(scene.list);

    std::vector<Vector> outlined;
    for (const KDTree::Cell& cell : tree.get_cells())
        for (int i = 0; i < 24; ++i)
            outlined.push_back(KDTree::cell_point(cell, i));

    EXPECT_EQ(tree.get_cells().size(), scene.list.size());
    expectSameLines(outlined, tree.get_lines());
}

struct AxisCase {
    const char* name;
    std::vector<Vector> points;
    int axis;
};

class KDTreeAxis : public testing::TestWithParam<AxisCase> {};

TEST_P(KDTreeAxis, RootSplitsOnTheLargestSpread)
{
    SceneBuilder scene;
    for (const Vector& p : GetParam().points)
        scene.add_point(p);
    QuietCout quiet;

    KDTree tree(scene.list);

    ASSERT_NE(tree.root, nullptr);
    EXPECT_EQ(tree.root->axis, GetParam().axis);
}

const AxisCase kAxisCases[] = {
    {"EqualXAndYSpreadsPickX", {{0, 0, 0}, {2, 0, 1}, {0, 2, 0}, {2, 2, 1}}, 0},
    {"EqualYAndZSpreadsPickY", {{0, 0, 0}, {1, 3, 0}, {0, 0, 3}}, 1},
    {"LargestZ", {{0, 0, 0}, {1, 1, 9}, {0, 0, -1}}, 2},
    {"CoincidentPointsUseX", {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}, 0},
    {"NegativeCoordinates", {{-10, 0, 0}, {-11, 0, 4}, {-10, 0, 1}}, 2},
    {"NaNSpreadNeverWins", {{kNaN, 0, 0}, {100, 1, 0}, {-100, 0, 0}}, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, KDTreeAxis, testing::ValuesIn(kAxisCases),
                         [](const testing::TestParamInfo<AxisCase>& info) { return std::string(info.param.name); });

// Checks that no point of the subtree at `node` lies on the wrong side of `node`'s split.
void expectOnSide(const Node* node, const Node* subtree, bool left)
{
    const float split = node->point->position[node->axis];
    std::vector<const Node*> pending = {subtree};
    while (!pending.empty()) {
        const Node* n = pending.back();
        pending.pop_back();
        if (!n)
            continue;
        if (left)
            EXPECT_LE(n->point->position[node->axis], split);
        else
            EXPECT_GE(n->point->position[node->axis], split);
        pending.push_back(n->left);
        pending.push_back(n->right);
    }
}

// Every point in exactly one node, every node's point the median of its subtree: nothing on
// the left above the split, nothing on the right below it, and the left half holding
// m = n / 2 points. Returns the subtree's node count.
int checkSubtree(const Node* node, std::set<const Point*>& seen)
{
    if (!node)
        return 0;
    EXPECT_TRUE(seen.insert(node->point).second) << "point in two nodes";
    expectOnSide(node, node->left, true);
    expectOnSide(node, node->right, false);
    const int left_count = checkSubtree(node->left, seen);
    const int count = left_count + checkSubtree(node->right, seen) + 1;
    EXPECT_EQ(left_count, count / 2);
    return count;
}

TEST(KDTreeBuild, MedianSplitsHoldEveryPointOnce)
{
    std::mt19937 rng(12111);
    std::uniform_int_distribution<int> coordinate(-20, 20); // integers, so ties are common
    SceneBuilder scene;
    for (int i = 0; i < 1500; ++i)
        scene.add_point(Vector(float(coordinate(rng)), float(coordinate(rng)) * 0.5f, float(coordinate(rng)) * 2.0f));
    QuietCout quiet;

    KDTree tree(scene.list);

    std::set<const Point*> seen;
    EXPECT_EQ(checkSubtree(tree.root, seen), int(scene.list.size()));
    EXPECT_EQ(seen.size(), scene.list.size());
}

// --- Queries ---------------------------------------------------------------------------------

struct DistanceCase {
    const char* name;
    float plane_z;    // a triangle around the z axis in this plane, the ray from the origin along -z
    float direction;  // length of the ray direction
    bool reported;
};

class KDTreeDistance : public testing::TestWithParam<DistanceCase> {};

TEST_P(KDTreeDistance, OnlyHitsBelowAThousandStepsAreReported)
{
    const DistanceCase& c = GetParam();
    SceneBuilder scene;
    scene.add({-1, -1, c.plane_z}, {1, -1, c.plane_z}, {0, 1, c.plane_z});
    QuietCout quiet;
    KDTree tree(scene.list);
    Vector hit;

    const Triangle* result = tree.intersect_ray(Ray({0, 0, 0}, {0, 0, -c.direction}), hit);

    EXPECT_EQ(result != nullptr, c.reported);
}

const DistanceCase kDistanceCases[] = {
    {"AtAThousand", -1000.0f, 1.0f, false},
    {"JustBelowAThousand", -999.9f, 1.0f, true},
    {"BeyondAThousand", -1200.0f, 1.0f, false},
    {"FarButLongDirection", -1200.0f, 2.0f, true},
    {"NearButShortDirection", -600.0f, 0.5f, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, KDTreeDistance, testing::ValuesIn(kDistanceCases),
                         [](const testing::TestParamInfo<DistanceCase>& info) { return std::string(info.param.name); });

// A wall whose corners all lie in cells off the ray's path: the root splits on y at the far
// triangle's top corner (y = 0.2), and its left child splits on y at -0.2, so a ray along -z
// at y = 0 visits neither the wall's corner below (y = -10) nor those above (y = 2 and 10).
TEST(KDTreeQuery, FindsAWallWhoseCornersLieInCellsOffTheRay)
{
    SceneBuilder scene;
    const Triangle* wall = scene.add({-3, -10, -5}, {-3, 10, -5}, {3, 2, -5});
    const Triangle* behind = scene.add({0.3f, -0.2f, -8}, {0.7f, -0.2f, -8}, {0.5f, 0.2f, -8});
    QuietCout quiet;
    KDTree tree(scene.list);
    ASSERT_EQ(tree.root->axis, 1);
    const Ray ray({0.5f, 0, 0}, {0, 0, -1});
    Vector hit;

    const Triangle* result = tree.intersect_ray(ray, hit);

    EXPECT_EQ(result, wall);
    EXPECT_NEAR(hit[0], 0.5f, 1e-6f);
    EXPECT_NEAR(hit[1], 0.0f, 1e-6f);
    EXPECT_NEAR(hit[2], -5.0f, 1e-5f);
    Vector through;
    EXPECT_EQ(tree.intersect_ray(Ray({0.5f, 0, -6}, {0, 0, -1}), through), behind);
}

// Generates a scene like the viewer's: a ground, walls and a few long slanted triangles
// among many small ones, some of them in meshes with shared corners, some degenerate.
class RandomScene {
public:
    explicit RandomScene(uint32_t seed) : rng(seed) {}

    float uniform(float lo, float hi) { return lo + (hi - lo) * float(rng() >> 8) * (1.0f / 16777216.0f); }
    Vector inBox() { return {uniform(-55, 55), uniform(-2, 22), uniform(-55, 55)}; }
    Vector onSphere()
    {
        for (;;) {
            const Vector v(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
            const float length2 = v.dot(v);
            if (length2 > 1e-4f && length2 <= 1.0f)
                return v * (1.0f / std::sqrt(length2));
        }
    }

    void fill(SceneBuilder& scene)
    {
        // Ground and four walls, two triangles each.
        const float e = 60.0f;
        scene.add({-e, 0, -e}, {e, 0, -e}, {e, 0, e});
        scene.add({-e, 0, -e}, {e, 0, e}, {-e, 0, e});
        for (int side = 0; side < 4; ++side) {
            const float s = side < 2 ? -e : e;
            const bool along_x = side % 2 == 0;
            const Vector a = along_x ? Vector(-e, 0, s) : Vector(s, 0, -e);
            const Vector b = along_x ? Vector(e, 0, s) : Vector(s, 0, e);
            const Vector up(0, 20, 0);
            scene.add(a, b, b + up);
            scene.add(a, b + up, a + up);
        }
        // Long slanted triangles crossing many cells.
        for (int i = 0; i < 12; ++i)
            scene.add(inBox(), inBox(), inBox());
        // Small scattered triangles of widely varying size.
        for (int i = 0; i < 2500; ++i) {
            const Vector centre = inBox();
            const float size = uniform(0.02f, 2.5f);
            scene.add(centre + onSphere() * size, centre + onSphere() * size, centre + onSphere() * size);
        }
        // A bumpy patch with shared corners, like a model mesh.
        const int n = 24;
        auto corner = [&](int i, int j) {
            return Vector(10 + i * 0.5f, 3 + std::sin(i * 0.7f) * std::cos(j * 0.4f), -20 + j * 0.5f);
        };
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                scene.add(corner(i, j), corner(i + 1, j), corner(i + 1, j + 1));
                scene.add(corner(i, j), corner(i + 1, j + 1), corner(i, j + 1));
            }
        // Degenerate ones: a repeated corner and three collinear corners.
        const Vector p = inBox();
        scene.add(p, p, p + Vector(1, 0, 0));
        scene.add(p, p + Vector(1, 1, 1), p + Vector(2, 2, 2));
    }

    // Rays of every kind that stresses the pruning: anywhere, aimed exactly at corners and
    // edges, along the axes (zero direction components), and grazing the big planes.
    Ray ray(const SceneBuilder& scene, int i)
    {
        const Vector origin = inBox();
        const Triangle& target = scene.triangles[rng() % scene.triangles.size()];
        switch (i % 6) {
        case 0:
            return Ray(origin, onSphere());
        case 1:
            return Ray(origin, (i % 12 == 1 ? target.p1 : target.p3) - origin);
        case 2: {
            const float w = uniform(0, 1);
            return Ray(origin, target.p1 * w + target.p2 * (1 - w) - origin);
        }
        case 3: {
            Vector d(0, 0, 0);
            d[int(rng() % 3)] = rng() % 2 ? 1.0f : -1.0f;
            if (i % 12 == 9)
                d[(int(rng() % 2) + 1 + (d[0] != 0 ? 0 : d[1] != 0 ? 1 : 2)) % 3] = uniform(-1, 1);
            return Ray(origin, d);
        }
        case 4: {
            // Just above the ground, nearly level.
            const Vector start(uniform(-50, 50), uniform(0, 0.01f), uniform(-50, 50));
            Vector d = onSphere();
            d[1] = uniform(-1e-3f, 1e-3f);
            return Ray(start, d);
        }
        default: {
            // From a point on a random triangle, so the origin sits in a plane of the scene.
            const float u = uniform(0, 1), v = uniform(0, 1 - u);
            return Ray(target.p1 + (target.p2 - target.p1) * u + (target.p3 - target.p1) * v, onSphere());
        }
        }
    }

    std::mt19937 rng;
};

// Runs `rays` through the tree and the reference, and reports the first disagreements.
template <typename MakeRay>
void expectSameAsBruteForce(const SceneBuilder& scene, const KDTree& tree, int rays, int min_hits, MakeRay make_ray)
{
    QuietCout quiet;
    int mismatches = 0;
    int hits = 0;
    for (int i = 0; i < rays; ++i) {
        const Ray ray = make_ray(i);
        Vector expected_hit, hit;
        float expected_t = 0.0f;
        const Triangle* expected = scene.brute_force(ray, expected_hit, expected_t);
        const Triangle* result = tree.intersect_ray(ray, hit);
        hits += expected != nullptr;

        bool agree = (result == nullptr) == (expected == nullptr);
        float t = 0.0f;
        if (agree && result) {
            // Between equal t any tied triangle will do; the reported one must give that t.
            Vector again;
            agree = ray.intersects_triangle(result, again, t) && t == expected_t && same(hit, expected_hit) &&
                    same(again, expected_hit);
        }
        if (!agree && ++mismatches <= 5)
            ADD_FAILURE() << "ray " << i << ": " << ray << "\n  brute force: "
                          << (expected ? testing::PrintToString(expected_t) : std::string("no hit")) << "\n  tree: "
                          << (result ? testing::PrintToString(t) : std::string("no hit"));
    }
    EXPECT_EQ(mismatches, 0) << "of " << rays << " rays";
    EXPECT_GE(hits, min_hits) << "too few hits for the comparison to mean much";
}

TEST(KDTreeQuery, NearestHitEqualsBruteForceOverAGeneratedScene)
{
    for (uint32_t seed : {12111u, 7u, 2024u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        RandomScene generator(seed);
        SceneBuilder scene;
        generator.fill(scene);
        QuietCout quiet;
        KDTree tree(scene.list);

        expectSameAsBruteForce(scene, tree, 8000, 4000, [&](int i) { return generator.ray(scene, i); });
    }
}

// The huge ground and wall triangles of a room crossing thousands of small ones, from the
// viewer's region and from anywhere in and around the room, and with the rays of every kind
// above aimed at them.
TEST(KDTreeQuery, NearestHitEqualsBruteForceAmongHugeTrianglesCrossingSmallOnes)
{
    for (uint32_t seed : {12111u, 99u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        RoomScene room(seed);
        SceneBuilder scene;
        room.fill(8000, [&](Vector a, Vector b, Vector c) { scene.add(a, b, c); });
        const std::vector<Ray> rays = room.rays(4000);
        RandomScene aimed(seed);
        QuietCout quiet;
        KDTree tree(scene.list);

        expectSameAsBruteForce(scene, tree, 8000, 4000,
                               [&](int i) { return i % 2 == 0 ? rays[i / 2] : aimed.ray(scene, i / 2); });
    }
}

// The search keeps every triangle with area at least once and no other, and a triangle cut
// by splits of space is kept in several leaves, within a budget of half the triangle count.
TEST(KDTreeQuery, SearchKeepsEveryTriangleWithAreaWithinTheSplitBudget)
{
    RandomScene generator(99);
    SceneBuilder mixed;
    generator.fill(mixed);
    SceneBuilder room;
    RoomScene(5).fill(3000, [&](Vector a, Vector b, Vector c) { room.add(a, b, c); });
    for (const SceneBuilder* scene : {&mixed, &room}) {
        SCOPED_TRACE(scene == &mixed ? "mixed scene" : "room");
        QuietCout quiet;

        KDTree tree(scene->list);

        const std::vector<const Triangle*> kept = tree.triangle_search().kept();
        std::map<const Triangle*, size_t> times;
        for (const Triangle* t : kept)
            ++times[t];
        size_t with_area = 0;
        for (const Triangle& t : scene->triangles) {
            const bool has_area = Ray::has_area(t.p2 - t.p1, t.p3 - t.p1);
            with_area += has_area;
            EXPECT_EQ(times.count(&t), size_t(has_area)) << t.p1 << t.p2 << t.p3;
        }
        EXPECT_EQ(times.size(), with_area) << "a triangle the scene does not have";
        EXPECT_LE(kept.size(), with_area + with_area / 2);
        if (scene == &room) {
            EXPECT_GT(kept.size(), with_area) << "the walls and the ground were never cut";
        }
    }
}

TEST(KDTreeQuery, NonFiniteAndHugeCoordinatesNeitherCrashNorDiffer)
{
    RandomScene generator(5);
    SceneBuilder scene;
    for (int i = 0; i < 300; ++i) {
        const Vector c = generator.inBox();
        scene.add(c, c + generator.onSphere() * 2.0f, c + generator.onSphere() * 2.0f);
    }
    scene.add({kNaN, 0, 0}, {1, 0, 0}, {0, 1, 0});
    scene.add({kInf, 1, -3}, {0, 1, -3}, {0, 2, -3});
    scene.add({-kInf, 0, 0}, {kInf, 0, 0}, {0, kNaN, 0});
    scene.add({-1e20f, 5, -1e20f}, {1e20f, 5, -1e20f}, {0, 5, 1e20f}); // a plane far beyond the padding's range
    scene.add({-1e11f, 8, -1e11f}, {1e11f, 8, -1e11f}, {0, 8, 1e11f});
    scene.add_point({kNaN, kNaN, kNaN});
    scene.add_point({kInf, -kInf, 0});
    QuietCout quiet;
    KDTree tree(scene.list);

    const Ray special[] = {
        Ray({kNaN, 0, 0}, {0, 0, -1}),   Ray({0, 0, 0}, {kNaN, 0, -1}),      Ray({0, 0, 0}, {kInf, 0, -1}),
        Ray({0, 0, 0}, {0, 0, 0}),       Ray({1e12f, 3, 0}, {-1, 0, 0}),     Ray({0, 3, 0}, {0, 1e7f, 0}),
        Ray({0.2f, 0.2f, 1}, {0, 0, -1}), Ray({0, 1.5f, 0}, {0, 0, -1}),     Ray({0, 0, 0}, {0, 1, 0}),
    };
    expectSameAsBruteForce(scene, tree, 9, 1, [&](int i) { return special[i]; });
    expectSameAsBruteForce(scene, tree, 3000, 300, [&](int i) { return generator.ray(scene, i); });
}

} // namespace
