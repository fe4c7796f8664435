// Mouse look: yaw and pitch from cursor motion, the pitch limit and the orientation the tick
// writes into the Transform.

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "app/InputEvents.h"
#include "movement/Camera.h"
#include "movement/MouseLook.h"
#include "movement/MouseLookSystem.h"
#include "movement/Transform.h"
#include "tests/support/GlmTesting.h"
#include "tests/support/ScopedWorld.h"

namespace {

using glmtest::near;

// Drives the mouse look system with cursor events and world ticks. An event changes the yaw and
// pitch stored in MouseLook and moves the cursor position remembered by the system; the next tick
// limits the pitch, builds the rotation from both angles and writes it into the Transform. A
// fixture test starts with a fresh 1280 by 720 system, so its first motion is measured from (640,
// 360), and with one camera turning 0.1 degrees per unit of motion.
ECS::Entity* makeCamera(ECS::World* world)
{
    ECS::Entity* camera = world->create();
    camera->assign<Transform>();
    camera->assign<MouseLook>(0.1);
    camera->assign<Camera>(70.0f, 900, 600, 0.1f, 100.0f);
    return camera;
}

class MouseLookTest : public testing::Test {
protected:
    MouseLookTest() : system(1280, 720)
    {
        w->registerSystem(&system);
        camera = makeCamera(w);
    }

    // Callers read the angles straight after this, so the event has to be handled inside emit,
    // with no tick in between.
    void moveTo(double x, double y) { w->emit(MouseMoveEvent{x, y}); }
    ECS::ComponentHandle<MouseLook> look() { return camera->get<MouseLook>(); }

    // Declared before the world, so the world is torn down while the system registered with it
    // still exists.
    MouseLookSystem system;
    ScopedWorld w;
    ECS::Entity* camera = nullptr;
};

TEST(MouseLookSystemConstruction, StartsAtTheWindowCentre)
{
    const struct {
        const char* name;
        int width, height;
        double x, y;
    } cases[] = {
        {"the program's window", 1280, 720, 640.0, 360.0},
        {"odd sizes divide in double", 1281, 721, 640.5, 360.5},
    };
    // Halves are exact in a double, so the comparison can be exact; integer division would give
    // 640 instead of 640.5 for a width of 1281.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MouseLookSystem system(c.width, c.height);
        EXPECT_EQ(system.last_x, c.x);
        EXPECT_EQ(system.last_y, c.y);
    }
}

TEST_F(MouseLookTest, YawThenPitchFromCursorMotion)
{
    // 100 units right of the centre: (640 - 740) * 0.1 = -10 degrees, so moving right lowers the
    // yaw.
    moveTo(740.0, 360.0);
    EXPECT_NEAR(look()->yaw, -10.0, 1e-5);
    EXPECT_EQ(look()->pitch, 0.0);

    moveTo(740.0, 460.0);
    EXPECT_NEAR(look()->yaw, -10.0, 1e-5);
    EXPECT_NEAR(look()->pitch, -10.0, 1e-5);
    // The second motion is measured from here, not from the centre, which is why the yaw stayed at
    // -10 above.
    EXPECT_EQ(system.last_x, 740.0);
    EXPECT_EQ(system.last_y, 460.0);
}

TEST_F(MouseLookTest, PitchIsLimitedAtTheTickAndStoredBack)
{
    const struct {
        const char* name;
        double pitch;
        double expected;
    } cases[] = {
        {"above the limit", 95.0, 80.0},
        {"below the limit", -95.0, -80.0},
        {"inside the limits", 30.0, 30.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Motion is added to the stored pitch, so the previous row's value has to be cleared
        // first. The 95 degree row then needs 950 units of upward motion.
        look()->pitch = 0.0;
        // Cursor motion alone may carry the pitch past the limit between two ticks.
        moveTo(system.last_x, system.last_y - c.pitch / 0.1);
        EXPECT_NEAR(look()->pitch, c.pitch, 1e-4);

        w->tick(0.016f);

        EXPECT_NEAR(look()->pitch, c.expected, 1e-4);
        // The height of a unit look direction is the sine of the pitch, whatever the yaw, so the
        // arcsine gives the angle back and shows that the rotation used the limited pitch too.
        const glm::vec3 forward = look()->get_look_direction();
        EXPECT_NEAR(glm::degrees(std::asin(forward.y)), c.expected, 1e-3);
    }
}

TEST_F(MouseLookTest, TickAppliesYawAfterPitch)
{
    // The last row tells the two orders apart. Pitch first lifts -Z to (0, 0.707, -0.707) and yaw
    // swings that to (-0.707, 0.707, 0); yaw first would give -X, which a pitch about X leaves
    // unchanged at (-1, 0, 0).
    const struct {
        const char* name;
        double yaw, pitch;
        glm::vec3 forward;
    } cases[] = {
        {"no turn", 0.0, 0.0, {0.0f, 0.0f, -1.0f}},
        {"yaw only", 90.0, 0.0, {-1.0f, 0.0f, 0.0f}},
        {"pitch only", 0.0, 45.0, {0.0f, 0.70710677f, -0.70710677f}},
        // Pitch about the camera's own X axis, then yaw about the world's Y axis.
        {"yaw and pitch", 90.0, 45.0, {-0.70710677f, 0.70710677f, 0.0f}},
    };
    Transform& transform = *camera->get<Transform>().get();
    // Origin and drift both get non-zero values, so a tick that overwrote either one would show.
    transform.set_origin(glm::vec3(1.0f, 2.0f, 3.0f));
    transform.translate(glm::vec3(0.0f, 0.5f, 0.0f));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        look()->yaw = c.yaw;
        look()->pitch = c.pitch;

        w->tick(0.016f);

        EXPECT_TRUE(near(look()->get_look_direction(), c.forward, 1e-6f));
        glm::mat4 expected = glm::mat4_cast(look()->rotation);
        expected[3] = glm::vec4(0.0f, 0.5f, 0.0f, 1.0f);
        EXPECT_EQ(transform.matrix, expected);
        EXPECT_EQ(transform.get_origin(), glm::vec3(1.0f, 2.0f, 3.0f));
    }
}

TEST_F(MouseLookTest, InactiveKeepsFollowingTheMouseButLeavesTheTransform)
{
    look()->is_active = false;
    // A roll about Z cannot come from yaw and pitch, so any write by the system would change this
    // matrix.
    camera->get<Transform>()->rotate(20.0f, glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::mat4 before = camera->get<Transform>()->matrix;

    moveTo(640.0, -640.0); // 100 degrees up, past the limit

    w->tick(0.016f);
    EXPECT_EQ(camera->get<Transform>()->matrix, before);
    // The limit belongs to the active step, so the stored pitch stays at (360 + 640) * 0.1 = 100
    // until then.
    EXPECT_NEAR(look()->pitch, 100.0, 1e-4);
    EXPECT_EQ(look()->rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

    // Back in free flight the first tick rebuilds the view from the angles.
    look()->is_active = true;
    w->tick(0.016f);
    EXPECT_NEAR(look()->pitch, 80.0, 1e-9);
    // The matrix's third column is the camera's +Z axis in the world, the opposite of the look
    // direction.
    EXPECT_TRUE(near(glm::vec3(camera->get<Transform>()->matrix[2]), -look()->get_look_direction(), 1e-6f));
}

TEST_F(MouseLookTest, RememberedPositionMovesOnlyInsideTheEntityStep)
{
    // Without a Camera the entity is not visited, and the motion is not used up either.
    ScopedWorld empty;
    MouseLookSystem lonely(1280, 720);
    empty->registerSystem(&lonely);
    ECS::Entity* noCamera = empty->create();
    noCamera->assign<Transform>();
    noCamera->assign<MouseLook>(0.1);

    empty->emit(MouseMoveEvent{700.0, 300.0});
    EXPECT_EQ(lonely.last_x, 640.0);
    EXPECT_EQ(lonely.last_y, 360.0);
    EXPECT_EQ(noCamera->get<MouseLook>()->yaw, 0.0);

    // With two cameras the first one visited takes the whole motion, the second none.
    ECS::Entity* second = makeCamera(w);
    // (640 - 700) * 0.1 = -6 and (360 - 300) * 0.1 = 6. Visiting the first camera moves the
    // remembered position to (700, 300), which leaves a difference of zero for the second.
    moveTo(700.0, 300.0);
    EXPECT_NEAR(look()->yaw, -6.0, 1e-5);
    EXPECT_NEAR(look()->pitch, 6.0, 1e-5);
    EXPECT_EQ(second->get<MouseLook>()->yaw, 0.0);
    EXPECT_EQ(second->get<MouseLook>()->pitch, 0.0);
}

TEST_F(MouseLookTest, UnconfigureWithdrawsTheSubscription)
{
    system.unconfigure(w);

    moveTo(740.0, 460.0);

    EXPECT_EQ(look()->yaw, 0.0);
    // The remembered position is checked as well, since a handler that still ran would have moved
    // it to 740.
    EXPECT_EQ(system.last_x, 640.0);
}

} // namespace
