/*
 * Builds small worlds of meshes, viewers and targets, runs a CollisionSystem over them, and checks
 * the tree it makes and the lines it prints. A case fills a world, registers the system, calls its
 * build to turn mesh corners into KDTree points, and may then tick the world so that viewers cast
 * rays and a hit moves the target. The order matters: a build before registration sees no meshes,
 * and a tick before a build casts nothing. Output is captured around builds and ticks, both to
 * compare it and to keep it out of the test log. Later cases compare whole trees with reference
 * trees built from points directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "collision/CollisionSystem.h"
#include "model/ObjMesh.h"
#include "movement/MouseLook.h"
#include "movement/Transform.h"
#include "tests/support/SceneBuilder.h"
#include "tests/support/ScopedWorld.h"

namespace {

const std::string kData = std::string(TEST_DATA_DIR) + "/collision/";
// A regular expression, not literal text, because the measured time differs from run to run. It
// includes the newline, so patterns for further lines can be appended directly.
const char* const kTimingLine = "Intersection took [0-9]+ microseconds\n";

// Walks the tree with an explicit stack and gives the nodes' own point pointers, the root's first.
// Null children are pushed too and dropped when popped, so an empty tree needs no special case and
// gives an empty vector.
std::vector<Point*> treePoints(const KDTree& tree)
{
    std::vector<Point*> points;
    std::vector<const Node*> pending = {tree.root};
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        points.push_back(node->point);
        pending.push_back(node->left);
        pending.push_back(node->right);
    }
    return points;
}

// Positions in the map's order (z, then y, then x), with how many triangles each point lists.
std::vector<std::pair<Vector, size_t>> sortedPositions(const KDTree& tree)
{
    std::vector<std::pair<Vector, size_t>> positions;
    for (const Point* point : treePoints(tree))
        positions.emplace_back(point->position, point->triangles.size());
    // Only positions are compared, so points at equal positions come out in no fixed order among
    // themselves. Callers must not rely on which of two such points is first.
    std::sort(positions.begin(), positions.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return positions;
}

// Each component must differ by less than 1e-5, so a NaN is never near anything. Around 1500
// neighbouring floats are about 1.2e-4 apart, so there the check amounts to equality.
bool near(const Vector& a, const glm::vec3& b)
{
    return glm::all(glm::lessThan(glm::abs(glm::vec3(a[0], a[1], a[2]) - b), glm::vec3(1e-5f)));
}

class CollisionSystemTest : public testing::Test {
protected:
    // The defaults give a collidable mesh at the world's origin. The Transform is part of the
    // recipe because a mesh without one gives the tree no points.
    ECS::Entity* addMesh(const std::string& file, glm::vec3 origin = glm::vec3(0.0f), bool collidable = true)
    {
        ECS::Entity* entity = world->create();
        entity->assign<ObjMesh>(kData + file, ObjMesh::Settings(0.0f, 1000.0f, collidable));
        entity->assign<Transform>()->set_origin(origin);
        return entity;
    }

    // Transform together with MouseLook is what makes an entity cast on a tick. With MouseLook
    // left as constructed the ray runs towards negative z, so a viewer must stand at a larger z
    // than what it is to hit.
    ECS::Entity* addViewer(glm::vec3 origin)
    {
        ECS::Entity* entity = world->create();
        entity->assign<Transform>()->set_origin(origin);
        entity->assign<MouseLook>(0.1f);
        return entity;
    }

    // Has no MouseLook, so the target adds no cast, and no timing line, of its own.
    ECS::Entity* addTarget(glm::vec3 origin)
    {
        ECS::Entity* entity = world->create();
        entity->assign<Transform>()->set_origin(origin);
        return entity;
    }

    // Registers and builds, returning what the build wrote.
    std::string build(CollisionSystem& system)
    {
        // Must come before the build, since registration is how the system gets a world to gather
        // from. Tests that register the system themselves call its build directly instead of this
        // helper.
        world->registerSystem(&system);
        testing::internal::CaptureStdout();
        system.build();
        return testing::internal::GetCapturedStdout();
    }

    // Ticks the whole world once and returns everything printed meanwhile, which is empty when
    // nothing was cast.
    std::string tick()
    {
        testing::internal::CaptureStdout();
        world->tick(0.016f);
        return testing::internal::GetCapturedStdout();
    }

    // Shared by the helpers above within one test. Tests that loop over placements mostly make a
    // second, fresh world per case, so that meshes of earlier cases add no points.
    ScopedWorld world;
};

TEST_F(CollisionSystemTest, OnlyCollidableObjMeshesWithATransformGivePoints)
{
    struct Case {
        const char* name;
        std::function<void()> setup;
        // Both the expected tree size and the number in the printed line. A cube's triangles share
        // its 8 corners, and meshes share none, so a cube and a triangle give 8 + 3 = 11.
        size_t points;
    };
    const Case cases[] = {
        {"collidable cube", [this] { addMesh("cube.obj"); }, 8},
        {"cube not collidable", [this] { addMesh("cube.obj", glm::vec3(0.0f), false); }, 0},
        {"mesh without transform",
         [this] { world->create()->assign<ObjMesh>(kData + "cube.obj"); }, 0},
        {"levels of detail only",
         [this] {
             ECS::Entity* e = world->create();
             e->assign<LODObjMesh>(std::vector<ObjMesh>{ObjMesh(kData + "cube.obj")});
             e->assign<Transform>();
         },
         0},
        {"pending destruction", [this] { addMesh("cube.obj")->pendingDestroy = true; }, 0},
        {"missing file", [this] { addMesh("missing.obj"); }, 0},
        {"cube and triangle", [this] { addMesh("cube.obj"), addMesh("triangle.obj"); }, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the world before the next setup, as leftovers would add their points to this
        // case. Marking comes first and one cleanup follows, so indices do not shift during the
        // loop. The entity that a setup marks itself is still in the world when the build runs.
        for (size_t i = 0; i < world->getCount(); ++i)
            world->getByIndex(i)->pendingDestroy = true;
        world->cleanup();
        c.setup();
        CollisionSystem system(nullptr);

        const std::string output = build(system);

        // A tree is made even when no mesh qualifies; it then simply holds no points.
        ASSERT_NE(system.kdtree, nullptr);
        EXPECT_EQ(treePoints(*system.kdtree).size(), c.points);
        EXPECT_THAT(output, testing::MatchesRegex("Building tree with " + std::to_string(c.points) +
                                                  " points took [0-9]+ microseconds\n"));
    }
}

TEST_F(CollisionSystemTest, CubeCornersSharePointsListingEveryTriangle)
{
    struct Case {
        const char* name;
        glm::vec3 origin;
    };
    for (const Case& c : {Case{"at the origin", glm::vec3(0.0f)}, Case{"moved to z = -6", glm::vec3(0, 0, -6)}}) {
        SCOPED_TRACE(c.name);
        ScopedWorld fresh;
        ECS::Entity* cube = fresh->create();
        cube->assign<ObjMesh>(kData + "cube.obj");
        cube->assign<Transform>()->set_origin(c.origin);
        CollisionSystem system(nullptr);
        fresh->registerSystem(&system);
        testing::internal::CaptureStdout();
        system.build();
        testing::internal::GetCapturedStdout();

        const auto positions = sortedPositions(*system.kdtree);

        ASSERT_EQ(positions.size(), 8u);
        size_t entries = 0;
        // The bits of i spell the corner: bit 0 is x, bit 1 is y, bit 2 is z. For i = 5 that is
        // (1, -1, 1), or (1, -1, -5) when the cube is moved to z = -6.
        for (size_t i = 0; i < positions.size(); ++i) {
            // Map order: z, then y, then x, each -1 before +1.
            const glm::vec3 expected(i & 1 ? 1 : -1, i & 2 ? 1 : -1, (i & 4 ? 1.0f : -1.0f) + c.origin.z);
            EXPECT_TRUE(near(positions[i].first, expected)) << "corner " << i;
            entries += positions[i].second;
        }
        // 12 triangles with 3 corners each are listed once per corner, 36 entries spread over the
        // 8 points.
        EXPECT_EQ(entries, 36u);
    }
}

TEST_F(CollisionSystemTest, CornersArePlacedByMatrixThenOrigin)
{
    struct Case {
        const char* name;
        std::function<void(Transform&)> place;
        glm::vec3 corners[3]; // of the unit triangle (0,0,0), (1,0,0), (0,1,0)
    };
    // In the quarter turn, (1, 0, 0) becomes (0, 0, -1) and the origin then takes it to (0, 0,
    // -7). Adding the origin before turning would give a different place, so this case pins the
    // order.
    const Case cases[] = {
        {"origin only", [](Transform& t) { t.set_origin({2, 3, 4}); }, {{2, 3, 4}, {3, 3, 4}, {2, 4, 4}}},
        {"quarter turn about y", [](Transform& t) { t.rotate(90, {0, 1, 0}), t.set_origin({0, 0, -6}); },
         {{0, 0, -6}, {0, 0, -7}, {0, 1, -6}}},
        {"scaled by the matrix", [](Transform& t) { t.matrix[0][0] = 3, t.matrix[1][1] = 2; }, {{0, 0, 0}, {3, 0, 0}, {0, 2, 0}}},
        {"translated and moved", [](Transform& t) { t.translate({1, 0, 0}), t.set_origin({0, 0, 5}); },
         {{1, 0, 5}, {2, 0, 5}, {1, 1, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedWorld fresh;
        ECS::Entity* mesh = fresh->create();
        mesh->assign<ObjMesh>(kData + "triangle.obj");
        c.place(*mesh->assign<Transform>().get());
        CollisionSystem system(nullptr);
        fresh->registerSystem(&system);
        testing::internal::CaptureStdout();
        system.build();
        testing::internal::GetCapturedStdout();

        const std::vector<Point*> points = treePoints(*system.kdtree);

        ASSERT_EQ(points.size(), 3u);
        // The mesh has a single triangle, so whichever point comes first lists it. Its p1, p2 and
        // p3 keep the mesh's corner order, which lets them be compared one by one.
        const Triangle* triangle = points[0]->triangles.front();
        EXPECT_TRUE(near(triangle->p1, c.corners[0]));
        EXPECT_TRUE(near(triangle->p2, c.corners[1]));
        EXPECT_TRUE(near(triangle->p3, c.corners[2]));
    }
}

TEST_F(CollisionSystemTest, MeshesNeverShareAPoint)
{
    addMesh("triangle.obj");
    addMesh("triangle.obj");
    CollisionSystem system(nullptr);

    build(system);

    const auto positions = sortedPositions(*system.kdtree);
    // Two identical triangles in the same place give 6 points and not 3: corners are merged within
    // a mesh only.
    ASSERT_EQ(positions.size(), 6u);
    // After sorting, coinciding corners are neighbours, giving the pairs 0-1, 2-3 and 4-5. Neither
    // being less than the other is how this order says equal.
    for (size_t i = 0; i < 6; i += 2) {
        EXPECT_FALSE(positions[i].first < positions[i + 1].first || positions[i + 1].first < positions[i].first);
        EXPECT_EQ(positions[i].second, 1u);
    }
}

// The system hands its triangles to the search itself, in the order that makes it the search
// the tree's points alone give: the same triangles in the same leaves. Built twice, so that
// the meshes' arrays of the second build lie in other places than in the world's order.
TEST_F(CollisionSystemTest, SearchIsTheOneThePointsAloneGive)
{
    addMesh("cube.obj", glm::vec3(0, 0, -6));
    addMesh("wide_triangle.obj");
    addMesh("cube.obj", glm::vec3(3, 1, 0));
    addMesh("triangle.obj", glm::vec3(1, 0, 0));
    addMesh("cube.obj", glm::vec3(-2, 0, 1));
    CollisionSystem system(nullptr);
    world->registerSystem(&system);

    for (int build_number = 0; build_number < 2; ++build_number) {
        SCOPED_TRACE(testing::Message() << "build " << build_number);
        testing::internal::CaptureStdout();
        system.build();
        // Made while output is still captured, so anything this construction writes stays out of
        // the log as well.
        const KDTree gathered(treePoints(*system.kdtree));
        testing::internal::GetCapturedStdout();

        const std::vector<const Triangle*> kept = system.kdtree->triangle_search().kept();
        // Three cubes of 12 triangles and two single triangles make 38. The floor keeps two empty
        // or truncated lists from passing as equal.
        EXPECT_GE(kept.size(), 3u * 12u + 2u);
        // Compares pointers, so both searches must hold the very same triangle objects in the same
        // order, not merely equal ones.
        EXPECT_EQ(kept, gathered.triangle_search().kept());
    }
}

TEST_F(CollisionSystemTest, IndicesWithoutAVertexRecordAreSkipped)
{
    ECS::Entity* mesh = addMesh("cube.obj");
    ObjMesh* obj = mesh->get<ObjMesh>().get();
    std::vector<unsigned int> indices = obj->indices;
    // Position 4 lies in the second triangle, made of indices 3, 4 and 5. One bad index drops that
    // whole triangle, not just one corner.
    indices[4] = 36; // one past the last record: the second triangle goes
    indices.push_back(0);
    obj->indices = SharedList<unsigned int>(indices);
    // The count is kept in step with the replaced list: 37 indices are 12 full triangles and one
    // left over.
    obj->indexCount = static_cast<int32_t>(indices.size()); // and a trailing index short of a triangle
    CollisionSystem system(nullptr);

    build(system);

    size_t entries = 0;
    for (const auto& [position, count] : sortedPositions(*system.kdtree))
        entries += count;
    // 36 entries less the 3 of the dropped triangle; the leftover index adds none.
    EXPECT_EQ(entries, 33u);
}

TEST_F(CollisionSystemTest, NaNCornersGetPointsOfTheirOwn)
{
    ECS::Entity* mesh = addMesh("cube.obj");
    ObjMesh* obj = mesh->get<ObjMesh>().get();
    std::vector<float> vertices = obj->vertices;
    // Two records of the corner (-1, -1, -1) lose their x; they still share one point.
    for (size_t record = 0; record < vertices.size() / Mesh::kFloatsPerVertex; ++record)
        if (vertices[record * Mesh::kFloatsPerVertex] == -1 && vertices[record * Mesh::kFloatsPerVertex + 1] == -1 &&
            vertices[record * Mesh::kFloatsPerVertex + 2] == -1 && record % 2 == 0)
            vertices[record * Mesh::kFloatsPerVertex] = std::numeric_limits<float>::quiet_NaN();
    obj->vertices = SharedList<float>(vertices);
    CollisionSystem system(nullptr);

    build(system);

    size_t entries = 0;
    const auto positions = sortedPositions(*system.kdtree);
    for (const auto& [position, count] : positions)
        entries += count;
    // The corner (-1, -1, -1) keeps its own point through the records left unchanged, so the 8
    // corners remain and the NaN records add one.
    EXPECT_EQ(positions.size(), 9u);
    // No triangle is dropped for having a NaN corner.
    EXPECT_EQ(entries, 36u);
}

TEST_F(CollisionSystemTest, HitIsWrittenAndTheTargetMovesToIt)
{
    addMesh("wide_triangle.obj", glm::vec3(0, 0, -1500));
    addViewer(glm::vec3(0.25f, 0.25f, -1400));
    ECS::Entity* target = addTarget(glm::vec3(9, 9, 9));
    CollisionSystem system(target);
    build(system);

    const std::string output = tick();

    // Distances this large show the number format too: the far corner is printed with six
    // significant digits, in exponent form. The bars are escaped because they would otherwise mean
    // alternatives.
    EXPECT_THAT(output, testing::MatchesRegex(std::string(kTimingLine) +
                                              "Point: 0.25, 0.25, -1500 \\|\\| Triangle: -1, -1, -1500  \\|  "
                                              "1.23457e\\+06, -1, -1500  \\|  -1, 3, -1500\n"));
    EXPECT_TRUE(near(Vector(target->get<Transform>()->origin.x, target->get<Transform>()->origin.y,
                            target->get<Transform>()->origin.z),
                     glm::vec3(0.25f, 0.25f, -1500)));
}

TEST_F(CollisionSystemTest, MissesWriteOnlyTheTimingLineAndLeaveTheTarget)
{
    struct Case {
        const char* name;
        glm::vec3 viewer;
    };
    // The second viewer is lined up with the triangle, so only the distance of 1000 makes it miss.
    // The third stands at z = -1 and looks towards negative z, away from the triangle at z = 0.
    const Case cases[] = {
        {"looking past the mesh", {5, 5, 1}},
        {"a thousand units away", {0.25f, 0.25f, 1000}},
        {"mesh behind the viewer", {0.25f, 0.25f, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedWorld fresh;
        ECS::Entity* mesh = fresh->create();
        mesh->assign<ObjMesh>(kData + "triangle.obj");
        mesh->assign<Transform>();
        ECS::Entity* viewer = fresh->create();
        viewer->assign<Transform>()->set_origin(c.viewer);
        viewer->assign<MouseLook>(0.1f);
        ECS::Entity* target = fresh->create();
        target->assign<Transform>()->set_origin({9, 9, 9});
        CollisionSystem system(target);
        fresh->registerSystem(&system);
        testing::internal::CaptureStdout();
        system.build();
        testing::internal::GetCapturedStdout();

        testing::internal::CaptureStdout();
        fresh->tick(0.016f);
        const std::string output = testing::internal::GetCapturedStdout();

        // The whole output must match, so the cast is still timed but no hit line may follow.
        EXPECT_THAT(output, testing::MatchesRegex(kTimingLine));
        EXPECT_EQ(target->get<Transform>()->origin, glm::vec3(9, 9, 9));
    }
}

TEST_F(CollisionSystemTest, TargetWithoutTransformStillGetsTheLine)
{
    addMesh("triangle.obj");
    addViewer(glm::vec3(0.25f, 0.25f, 2));
    ECS::Entity* target = world->create();
    CollisionSystem system(target);
    build(system);

    const std::string output = tick();

    EXPECT_THAT(output, testing::MatchesRegex(std::string(kTimingLine) +
                                              "Point: 0.25, 0.25, 0 \\|\\| Triangle: 0, 0, 0  \\|  1, 0, 0  \\|  0, 1, 0\n"));
    // The hit is reported, yet the target is not given a Transform to hold it.
    EXPECT_FALSE(target->has<Transform>());
}

TEST_F(CollisionSystemTest, EveryViewerCastsAndTheLastHitPlacesTheTarget)
{
    addMesh("cube.obj");
    addViewer(glm::vec3(0.5f, 0, 5));
    addViewer(glm::vec3(-0.5f, 0, 5));
    ECS::Entity* target = addTarget(glm::vec3(0));
    CollisionSystem system(target);
    build(system);

    const std::string output = tick();

    // Only z = 1, the cube face towards the viewers, is fixed here. Which of the face's triangles
    // is hit, and how its corners print, is left open.
    const std::string hit = "Point: [-0-9.]+, [-0-9.]+, 1 \\|\\| Triangle: [-0-9., |]+\n";
    EXPECT_THAT(output, testing::MatchesRegex(kTimingLine + hit + kTimingLine + hit));
    // The viewer added second stands at x = -0.5, and its hit overwrites the one at x = 0.5.
    EXPECT_EQ(target->get<Transform>()->origin, glm::vec3(-0.5f, 0, 1));
}

// A viewer with a triangle in front of it is present, so the silence comes from the lack of a
// tree. Not even the timing line is printed, and the tick does not build a tree on its own.
TEST_F(CollisionSystemTest, TickBeforeBuildCastsNothing)
{
    addMesh("triangle.obj");
    addViewer(glm::vec3(0.25f, 0.25f, 2));
    CollisionSystem system(nullptr);
    world->registerSystem(&system);

    EXPECT_EQ(tick(), "");
    EXPECT_EQ(system.kdtree, nullptr);
}

// Compares bytes and not values: -0.0 and 0.0 differ here, while a NaN equals a NaN with the same
// bits. Comparing floats with == would do the opposite in both cases.
bool sameBits(const Vector& a, const Vector& b)
{
    return std::memcmp(&a, &b, sizeof(Vector)) == 0;
}

// Compares corners because the two trees hold separate Triangle objects, whose addresses cannot
// agree.
bool sameTriangle(const Triangle* a, const Triangle* b)
{
    return sameBits(a->p1, b->p1) && sameBits(a->p2, b->p2) && sameBits(a->p3, b->p3);
}

// Node by node: the same split, the same point (by position), the same triangles in order.
void expectSameTree(const Node* actual, const Node* expected)
{
    // After this check, a non-null actual means a non-null expected. A failed ASSERT leaves only
    // the current call, so the callers still go on to compare the remaining branches.
    ASSERT_EQ(actual == nullptr, expected == nullptr);
    if (!actual)
        return;
    ASSERT_EQ(actual->axis, expected->axis);
    ASSERT_TRUE(sameBits(actual->point->position, expected->point->position)) << actual->point->position;
    const TriangleView& got = actual->point->triangles;
    const TriangleView& want = expected->point->triangles;
    ASSERT_EQ(got.size(), want.size()) << actual->point->position;
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_TRUE(sameTriangle(got.begin()[i], want.begin()[i])) << actual->point->position << " entry " << i;
    expectSameTree(actual->left, expected->left);
    expectSameTree(actual->right, expected->right);
}

// A mesh whose corners take few values (signed zeros and NaN among them), so that positions
// coincide in every way, gives the tree that the points of a map by position give.
TEST_F(CollisionSystemTest, PointsAreThoseOfAMapByPositionInItsOrder)
{
    const float values[] = {-1.0f, -0.0f, 0.0f, 0.5f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
    // The fixed seed gives the same mesh on every run, so a failure can be repeated.
    std::mt19937 rng(12111);
    std::vector<float> vertices;
    for (int record = 0; record < 400; ++record) {
        std::vector<float> floats(Mesh::kFloatsPerVertex, 0.0f);
        for (int a = 0; a < 3; ++a)
            floats[a] = values[rng() % (record % 7 == 0 ? 6 : 5)]; // NaN now and then
        vertices.insert(vertices.end(), floats.begin(), floats.end());
    }
    std::vector<unsigned int> indices;
    // 1500 triangles draw on only 400 records, so corners coincide both through a reused record
    // and through different records with equal positions.
    for (int i = 0; i < 3 * 1500; ++i)
        indices.push_back(rng() % 400);
    // The cube only supplies a collidable entity; its vertices, indices and count are all replaced
    // before the build.
    ECS::Entity* entity = addMesh("cube.obj");
    ObjMesh* mesh = entity->get<ObjMesh>().get();
    mesh->vertices = SharedList<float>(vertices);
    mesh->indices = SharedList<unsigned int>(indices);
    mesh->indexCount = static_cast<int32_t>(indices.size());
    // World corners as the collision system makes them, under the entity's (identity) transform.
    const Transform& transform = *entity->get<Transform>().get();
    std::vector<Triangle> world_triangles;
    for (size_t i = 0; i < indices.size(); i += 3) {
        Vector corners[3];
        for (int k = 0; k < 3; ++k) {
            const float* p = vertices.data() + Mesh::kFloatsPerVertex * indices[i + k];
            // Repeats the system's arithmetic, down to adding the zero origin, because the trees
            // are compared bit by bit and a shortcut could change the sign of a zero.
            const glm::vec4 w = transform.matrix * glm::vec4(p[0], p[1], p[2], 1.0f) + glm::vec4(transform.origin, 0.0f);
            corners[k] = Vector(w.x, w.y, w.z);
        }
        world_triangles.emplace_back(corners[0], corners[1], corners[2]);
    }
    // The reference for the gathering, which sorts corners where the builder keeps a map.
    SceneBuilder reference;
    reference.addMesh(world_triangles);
    CollisionSystem system(nullptr);

    build(system);
    testing::internal::CaptureStdout();
    const KDTree expected(reference.list);
    testing::internal::GetCapturedStdout();

    expectSameTree(system.kdtree->root, expected.root);
}

// The cube is in the fixture's world, but the unregistered system has no way to it. The build
// still leaves a tree, with a null root, where a system never built has a null tree.
TEST_F(CollisionSystemTest, BuildBeforeRegistrationGivesAnEmptyTree)
{
    addMesh("cube.obj");
    CollisionSystem system(nullptr);

    testing::internal::CaptureStdout();
    system.build();
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_THAT(output, testing::MatchesRegex("Building tree with 0 points took [0-9]+ microseconds\n"));
    ASSERT_NE(system.kdtree, nullptr);
    EXPECT_EQ(system.kdtree->root, nullptr);
}

} // namespace
