// A model too large for memory: loading it, and building the collision tree over it, each
// fail with one line and leave the viewer able to carry on. Memory runs out on purpose: while
// an AllocationLimit is alive, every request to the global operator new above its size fails
// with std::bad_alloc (this binary replaces the operator; all other requests go to malloc).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include <glm/glm.hpp>

#include "collision/CollisionSystem.h"
#include "model/ObjMesh.h"
#include "movement/MouseLook.h"
#include "movement/Transform.h"
#include "tests/support/SceneBuilder.h"
#include "tests/support/ScopedWorld.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/WallModel.h"

namespace {

std::atomic<size_t> largestAllocation{std::numeric_limits<size_t>::max()};

class AllocationLimit {
public:
    explicit AllocationLimit(size_t bytes) { largestAllocation = bytes; }
    ~AllocationLimit() { largestAllocation = std::numeric_limits<size_t>::max(); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};

constexpr size_t kLimit = size_t(1) << 20; // the model's lists each need several times this

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class OutOfMemory : public testing::Test {
protected:
    OutOfMemory() : directory("kelvane-oom"), wall(directory.path("Wall.obj")) { EXPECT_TRUE(writeWall(wall, 100000)); }

    ECS::Entity* addWall()
    {
        testing::internal::CaptureStdout(); // the reader's progress
        ECS::Entity* entity = world->create();
        entity->assign<Transform>();
        entity->assign<ObjMesh>(wall);
        testing::internal::GetCapturedStdout();
        return entity;
    }

    ScopedWorld world;
    ScratchDirectory directory;
    std::string wall;
};

TEST_F(OutOfMemory, AModelMemoryCannotHoldIsSkippedWithOneLine)
{
    testing::internal::CaptureStdout();
    {
        AllocationLimit limit(kLimit);
        ObjMesh mesh(wall);
        EXPECT_TRUE(mesh.vertices.empty());
        EXPECT_TRUE(mesh.indices.empty());
        EXPECT_EQ(mesh.indexCount, 0);
    }
    const std::string output = testing::internal::GetCapturedStdout();

    // On a line of its own, after the reader's progress line.
    EXPECT_EQ(occurrences(output, "\nNot enough memory to load " + wall + ": skipped\n"), 1u) << output;
    EXPECT_EQ(occurrences(output, "Not enough memory"), 1u) << output;
    // The same model loads when memory allows.
    testing::internal::CaptureStdout();
    const ObjMesh loaded(wall);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(loaded.indexCount, static_cast<int32_t>(3 * gridFor(100000).triangles()));
}

TEST_F(OutOfMemory, ACollisionTreeMemoryCannotHoldLeavesNoneAndTicksCastNothing)
{
    addWall();
    ECS::Entity* viewer = world->create();
    viewer->assign<Transform>()->set_origin(glm::vec3(0, 2, 5));
    viewer->assign<MouseLook>(0.1f);
    CollisionSystem collision(nullptr);
    CollisionSystem* system = &collision;
    world->registerSystem(system);

    testing::internal::CaptureStdout();
    {
        AllocationLimit limit(kLimit);
        system->build();
    }
    world->tick(0.016f);
    const std::string failed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(failed, "Not enough memory for the collision tree: the view ray hits nothing\n");
    EXPECT_EQ(system->kdtree, nullptr);

    // A later build, with memory to spare, makes the tree, and the view ray finds the wall.
    testing::internal::CaptureStdout();
    system->build();
    world->tick(0.016f);
    const std::string built = testing::internal::GetCapturedStdout();
    ASSERT_NE(system->kdtree, nullptr);
    EXPECT_THAT(built, testing::ContainsRegex("Building tree with [0-9]+ points took [0-9]+ microseconds\n"));
    EXPECT_THAT(built, testing::HasSubstr("Point: 0, 2, 0 || Triangle: "));
}

// Running out inside the tree's own build ends its open console line before the failure
// goes on to whoever reports it.
TEST_F(OutOfMemory, TheTreeEndsItsBuildLineWhenMemoryRunsOut)
{
    // 90,000 points: their list (8 bytes each) is copied within the limit, the tree's own
    // arrays of them (16 bytes each and more) are not.
    SceneBuilder scene;
    for (int i = 0; i < 30000; ++i)
        scene.add(Vector(float(i), 0, 0), Vector(float(i) + 0.5f, 1, 0), Vector(float(i), 1, 0.5f));

    testing::internal::CaptureStdout();
    {
        AllocationLimit limit(kLimit);
        EXPECT_THROW(KDTree tree(scene.list), std::bad_alloc);
    }
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(output, "Building tree with " + std::to_string(scene.list.size()) + " points took \n");
}

} // namespace

// The replaced allocation functions. The array forms, and the sized and nothrow deletes, go
// through these in the standard library. The deletes are kept out of line: inlined where a
// pointer came from a new-expression, the compiler would take the free for a mismatch.
void* operator new(std::size_t size)
{
    if (size > largestAllocation.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept
{
    std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
