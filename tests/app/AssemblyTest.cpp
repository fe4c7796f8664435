// The assembled program's world, built for real from the generated scene files: systems in
// their order, the twelve entities with their components, the blended walls and what the
// kd-tree covers.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Assembly.h"
#include "collision/CollisionSystem.h"
#include "model/ObjMesh.h"
#include "movement/Camera.h"
#include "movement/KeyboardMovementSystem.h"
#include "movement/MouseLook.h"
#include "movement/MouseLookSystem.h"
#include "movement/Movement.h"
#include "movement/SineAnimation.h"
#include "movement/SineAnimationSystem.h"
#include "movement/Transform.h"
#include "paths/InteractivePathSystem.h"
#include "paths/PathMove.h"
#include "paths/PathMoveSystem.h"
#include "rendering/DirectionalLight.h"
#include "rendering/Lines.h"
#include "rendering/Material.h"
#include "rendering/RenderSystem.h"
#include "rendering/Texture.h"
#include "tests/support/ScopedWorld.h"

namespace {

// Builds one world for the whole suite and lets each test inspect a different side of it. The
// world, the assembly result and the text printed while assembling are held in static pointers
// that the tests share, so a change one test made to them would be seen by the tests after it.
// Entities are looked up by id, while the systems, the subscriber lists and the kd-tree are read
// straight from the world and the assembly.
class Assembled : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scene = new ScopedWorld();
        // Capture has to begin before assemble runs: the tree-building line and any load failures
        // are printed during that call, and later tests search for them in this text.
        testing::internal::CaptureStdout();
        assembly = new Assembly(assemble(*scene));
        console = new std::string(testing::internal::GetCapturedStdout());
    }
    static void TearDownTestSuite()
    {
        // The systems go first, while the world that lists them still exists. The collision and
        // render pointers in the assembly name two of these same objects, so they must not be
        // followed after this loop.
        for (ECS::EntitySystem* system : (*scene)->systems)
            delete system;
        delete assembly;
        delete console;
        delete scene;
    }

    // Ids start at 1 and indexes at 0, so entity(1) reads index 0. An id of 0 would wrap round to
    // the largest size_t.
    static ECS::Entity* entity(size_t id) { return (*scene)->getByIndex(id - 1); }

    static ScopedWorld* scene;
    static Assembly* assembly;
    static std::string* console;
};
ScopedWorld* Assembled::scene = nullptr;
Assembly* Assembled::assembly = nullptr;
std::string* Assembled::console = nullptr;

// Counts by recursion, with null as an empty subtree: a root with two leaf children gives 1 + 1 +
// 1 = 3. The depth of the calls equals the height of the tree.
size_t countNodes(const Node* node)
{
    return node == nullptr ? 0 : 1 + countNodes(node->left) + countNodes(node->right);
}

TEST_F(Assembled, SevenSystemsInTickOrder)
{
    const std::vector<ECS::EntitySystem*>& systems = (*scene)->systems;
    // An assertion rather than an expectation, since the indexing below would run past the end of
    // a shorter list.
    ASSERT_EQ(systems.size(), 7u);
    EXPECT_NE(dynamic_cast<KeyboardMovementSystem*>(systems[0]), nullptr);
    EXPECT_NE(dynamic_cast<MouseLookSystem*>(systems[1]), nullptr);
    EXPECT_NE(dynamic_cast<PathMoveSystem*>(systems[2]), nullptr);
    EXPECT_NE(dynamic_cast<SineAnimationSystem*>(systems[3]), nullptr);
    EXPECT_NE(dynamic_cast<InteractivePathSystem*>(systems[4]), nullptr);
    EXPECT_EQ(systems[5], assembly->collision);
    EXPECT_EQ(systems[6], assembly->render);
}

TEST_F(Assembled, KeyEventsReachTheirFourConsumersInOrder)
{
    const auto& keys = (*scene)->subscribers.at(ECS::getTypeIndex<InputEvent>());
    const std::vector<ECS::EntitySystem*>& systems = (*scene)->systems;
    ASSERT_EQ(keys.size(), 4u);
    // Each system is cast down to its concrete type and then up to its subscriber base, because
    // two bases of one object can lie at different addresses.
    EXPECT_EQ(keys[0], static_cast<ECS::EventSubscriber<InputEvent>*>(dynamic_cast<KeyboardMovementSystem*>(systems[0])));
    EXPECT_EQ(keys[1], static_cast<ECS::EventSubscriber<InputEvent>*>(dynamic_cast<PathMoveSystem*>(systems[2])));
    EXPECT_EQ(keys[2], static_cast<ECS::EventSubscriber<InputEvent>*>(dynamic_cast<InteractivePathSystem*>(systems[4])));
    EXPECT_EQ(keys[3], static_cast<ECS::EventSubscriber<InputEvent>*>(assembly->render));
    EXPECT_EQ((*scene)->subscribers.at(ECS::getTypeIndex<MouseMoveEvent>()).size(), 1u);
}

TEST_F(Assembled, TwelveEntitiesWithTheirComponents)
{
    ASSERT_EQ((*scene)->getCount(), 12u);
    // Confirms the id-to-index mapping that entity() relies on in the other tests.
    for (size_t id = 1; id <= 12; ++id)
        EXPECT_EQ(entity(id)->id, id);

    // The extra parentheses keep the macro from splitting its argument at the commas of the
    // template list.
    EXPECT_TRUE((entity(1)->has<Transform, ObjMesh, Texture, Material>()));
    EXPECT_TRUE((entity(2)->has<Transform, Movement, MouseLook, Camera, PathMove>()));
    EXPECT_TRUE((entity(3)->has<Transform, LODObjMesh, Texture, SineAnimation, Material>()));
    for (size_t id = 4; id <= 10; ++id)
        EXPECT_TRUE((entity(id)->has<Transform, ObjMesh, Texture, Material>())) << "entity " << id;
    EXPECT_TRUE(entity(11)->has<DirectionalLight>());
    EXPECT_TRUE(entity(12)->has<Lines>());
    EXPECT_EQ(entity(12)->get<Lines>()->pointCount % 24, 0);

    // Ids are collected rather than counted, so a stray second camera or light shows up by id in
    // the failure message.
    std::vector<size_t> cameras, lights;
    (*scene)->each<Camera, Transform>([&](ECS::Entity* e, auto, auto) { cameras.push_back(e->id); });
    (*scene)->each<DirectionalLight>([&](ECS::Entity* e, auto) { lights.push_back(e->id); });
    EXPECT_EQ(cameras, std::vector<size_t>{2});
    EXPECT_EQ(lights, std::vector<size_t>{11});
}

TEST_F(Assembled, TheCameraStartsInFreeFlightAtItsPlace)
{
    ECS::Entity* camera = entity(2);
    EXPECT_EQ(camera->get<Transform>()->origin, glm::vec3(0.0f, 3.0f, 4.0f));
    EXPECT_TRUE(camera->get<Movement>()->is_active);
    EXPECT_TRUE(camera->get<MouseLook>()->is_active);
    EXPECT_FALSE(camera->get<PathMove>()->is_active);
    EXPECT_EQ(camera->get<PathMove>()->path.points.size(), 7u);
    // A unit quaternion with x and z at zero turns about the y axis alone; a quarter turn, for
    // example, has w and y both near 0.7071.
    for (const glm::quat& view : camera->get<PathMove>()->views.views) {
        EXPECT_NEAR(glm::length(view), 1.0f, 1e-6f);
        EXPECT_EQ(view.x, 0.0f);
        EXPECT_EQ(view.z, 0.0f);
    }
}

TEST_F(Assembled, OnlyTheFourWallsAreBlendedAndTheyComeFarthestFirst)
{
    const std::vector<std::vector<RenderSystem::RenderObject>> lists =
        assembly->render->getRenderObjects(*scene, glm::vec3(0.0f, 3.0f, 4.0f));

    ASSERT_EQ(lists.size(), 2u);
    // A set compares the positions whatever their order, but it would also hide a wall listed
    // twice, which is why the list's size is checked separately.
    std::set<std::pair<float, float>> blendedAt;
    for (const RenderSystem::RenderObject& item : lists[1])
        blendedAt.insert({item.origin.x, item.origin.z});
    EXPECT_EQ(blendedAt, (std::set<std::pair<float, float>>{{0, -2}, {0, -10}, {4, -6}, {-4, -6}}));
    ASSERT_EQ(lists[1].size(), 4u);
    // Ties must pass: measured along the ground from (0, 4), the walls lie 14, about 10.8 twice,
    // and 6 units away.
    for (size_t i = 1; i < lists[1].size(); ++i)
        EXPECT_GE(lists[1][i - 1].distance, lists[1][i].distance);
    // sphere, ground, bench, ring and one monkey level (the camera is 10 units from it)
    EXPECT_EQ(lists[0].size(), 5u);
}

TEST_F(Assembled, TheTreeHoldsTheCornersOfWallsGroundBenchAndRingOnly)
{
    // The same count of distinct corners per mesh as the tree must have: the marker sphere
    // and the monkey are not collidable and add nothing.
    size_t expected = 0;
    for (size_t id = 4; id <= 10; ++id) {
        const ObjMesh& mesh = *entity(id)->get<ObjMesh>().get();
        const Transform& transform = *entity(id)->get<Transform>().get();
        // A fresh set for each mesh merges corners shared by its triangles, yet a corner where two
        // meshes meet is still counted once for each.
        std::set<Vector> corners;
        for (size_t i = 0; i < mesh.indices.size(); ++i) {
            // Vertices are a flat run of floats, 14 to a vertex with the position in the first
            // three, so index 2 starts at float 28.
            const float* p = &mesh.vertices[mesh.indices[i] * 14];
            const glm::vec4 w = transform.matrix * glm::vec4(p[0], p[1], p[2], 1.0f) + glm::vec4(transform.origin, 0.0f);
            corners.insert(Vector(w.x, w.y, w.z));
        }
        EXPECT_GT(corners.size(), 0u) << "entity " << id;
        expected += corners.size();
    }
    EXPECT_EQ(countNodes(assembly->collision->kdtree->root), expected);
    // The searched text stops before the duration, which differs from run to run.
    EXPECT_NE(console->find("Building tree with " + std::to_string(expected) + " points took "), std::string::npos);
    EXPECT_FALSE(entity(1)->get<ObjMesh>()->collidable);
    for (const ObjMesh& level : entity(3)->get<LODObjMesh>()->levels)
        EXPECT_FALSE(level.collidable);
}

TEST_F(Assembled, EveryFileWasReadWithoutAFailure)
{
    // These are the openings of the messages that Texture and Shader print when a file cannot be
    // loaded, compiled or linked.
    EXPECT_EQ(console->find("Failed to"), std::string::npos);
    EXPECT_EQ(console->find("ERROR::"), std::string::npos);
    for (size_t id : {1, 4, 8, 9, 10})
        EXPECT_GT(entity(id)->get<ObjMesh>()->indexCount, 0) << "entity " << id;
    for (const ObjMesh& level : entity(3)->get<LODObjMesh>()->levels)
        EXPECT_GT(level.indexCount, 0);
}

} // namespace
