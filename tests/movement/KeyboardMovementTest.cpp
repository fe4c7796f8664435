// Keyboard flight: held-key counts from key events and the per-frame motion along the view.

#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <ostream>

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "app/InputEvents.h"
#include "movement/KeyboardMovementSystem.h"
#include "movement/MouseLook.h"
#include "movement/Movement.h"
#include "movement/Transform.h"
#include "tests/support/GlmTesting.h"
#include "tests/support/ScopedWorld.h"

namespace {

using glmtest::near;

// Fixture with one camera entity that has both components. A key event changes the camera's
// direction counts at once; a tick then turns those counts into a change of origin. Tests can
// therefore check either half alone.
class KeyboardMovement : public testing::Test {
protected:
    // The system is registered before any key is emitted, since a press it doesn't hear is never
    // counted. The speed is 5 on each axis, which the expected distances below rely on.
    KeyboardMovement()
    {
        w->registerSystem(&system);
        camera = w->create();
        camera->assign<Transform>();
        camera->assign<Movement>(glm::vec3(5.0f, 5.0f, 5.0f));
    }

    void press(int key) { w->emit(InputEvent{key, GLFW_PRESS}); }
    void release(int key) { w->emit(InputEvent{key, GLFW_RELEASE}); }
    glm::ivec3 direction() { return camera->get<Movement>()->direction; }
    glm::vec3 origin() { return camera->get<Transform>()->get_origin(); }

    // Declared before the world, so destroyed after it: members go in reverse order, and the world
    // works with this object through a pointer.
    KeyboardMovementSystem system;
    ScopedWorld w;
    ECS::Entity* camera = nullptr;
};

struct KeyCase {
    const char* name;
    std::vector<InputEvent> events;
    glm::ivec3 expected;
};
// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Joins the fixture's world and camera with a table row. GoogleTest builds a new fixture for each
// row, so counts start from zero every time.
class KeyCounts : public KeyboardMovement, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyCounts, FollowPressesAndReleases)
{
    // No tick follows: emitting alone must update the counts.
    for (const InputEvent& event : GetParam().events)
        w->emit(event);

    EXPECT_EQ(direction(), GetParam().expected);
}

// The expected value is a sum over held keys: A and D give -1 and +1 on x, W and S give -1 and +1
// on z. In the row where S is released, z goes -1, 0, -1.
const KeyCase keyCases[] = {
    {"WPressed", {{GLFW_KEY_W, GLFW_PRESS}}, {0, 0, -1}},
    {"SPressed", {{GLFW_KEY_S, GLFW_PRESS}}, {0, 0, 1}},
    {"APressed", {{GLFW_KEY_A, GLFW_PRESS}}, {-1, 0, 0}},
    {"DPressed", {{GLFW_KEY_D, GLFW_PRESS}}, {1, 0, 0}},
    {"WPressedAndReleased", {{GLFW_KEY_W, GLFW_PRESS}, {GLFW_KEY_W, GLFW_RELEASE}}, {0, 0, 0}},
    {"RepeatsChangeNothing",
     {{GLFW_KEY_W, GLFW_PRESS}, {GLFW_KEY_W, GLFW_REPEAT}, {GLFW_KEY_W, GLFW_REPEAT}, {GLFW_KEY_D, GLFW_REPEAT}},
     {0, 0, -1}},
    {"WAndSTogetherCancel", {{GLFW_KEY_W, GLFW_PRESS}, {GLFW_KEY_S, GLFW_PRESS}}, {0, 0, 0}},
    {"WAndSThenSReleased",
     {{GLFW_KEY_W, GLFW_PRESS}, {GLFW_KEY_S, GLFW_PRESS}, {GLFW_KEY_S, GLFW_RELEASE}},
     {0, 0, -1}},
    {"DiagonalWD", {{GLFW_KEY_W, GLFW_PRESS}, {GLFW_KEY_D, GLFW_PRESS}}, {1, 0, -1}},
    // A key already held when the window opened: its lone release leaves the axis one off.
    {"UnmatchedReleaseOfW", {{GLFW_KEY_W, GLFW_RELEASE}}, {0, 0, 1}},
    {"OtherKeysIgnored", {{GLFW_KEY_Q, GLFW_PRESS}, {GLFW_KEY_P, GLFW_PRESS}, {GLFW_KEY_UP, GLFW_PRESS}}, {0, 0, 0}},
};

// GoogleTest needs row names that are unique and free of spaces, as they become part of the test
// name.
INSTANTIATE_TEST_SUITE_P(KeyboardMovement, KeyCounts, testing::ValuesIn(keyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(KeyboardMovement, MovesFiveUnitsPerSecondAlongTheView)
{
    // Any view: yaw and pitch as mouse look would build them.
    MouseLook look(0.1f);
    // The right-hand factor acts first, so pitch is applied about X and then yaw about the Y axis.
    look.rotation = glm::angleAxis(glm::radians(30.0f), glm::vec3(0.0f, 1.0f, 0.0f)) *
                    glm::angleAxis(glm::radians(20.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    camera->get<Transform>()->set_rotation_from_quat(look.rotation);
    camera->get<Transform>()->set_origin(glm::vec3(1.0f, 2.0f, 3.0f));
    press(GLFW_KEY_W);

    w->tick(1.0f);
    EXPECT_TRUE(near(origin(), glm::vec3(1.0f, 2.0f, 3.0f) + 5.0f * look.get_look_direction(), 1e-5f));

    // Linear in the frame time.
    w->tick(0.5f);
    // The second tick adds 5 * 0.5 = 2.5 to the 5 units already covered, giving 7.5 from the
    // start.
    EXPECT_TRUE(near(origin(), glm::vec3(1.0f, 2.0f, 3.0f) + 7.5f * look.get_look_direction(), 1e-5f));
}

TEST_F(KeyboardMovement, UnrotatedAxes)
{
    const struct {
        const char* name;
        int key;
        glm::vec3 expected;
    } cases[] = {
        {"W moves along -Z", GLFW_KEY_W, {0.0f, 0.0f, -1.0f}},
        {"S moves along +Z", GLFW_KEY_S, {0.0f, 0.0f, 1.0f}},
        {"A moves along -X", GLFW_KEY_A, {-1.0f, 0.0f, 0.0f}},
        {"D moves along +X", GLFW_KEY_D, {1.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the origin here and releasing the key after the tick keep the rows
        // independent; a key left held would add to the next row's motion.
        camera->get<Transform>()->set_origin(glm::vec3(0.0f));
        press(c.key);
        // 5 units per second for 0.2 seconds is one unit, so the expected positions are unit
        // vectors.
        w->tick(0.2f);
        release(c.key);
        EXPECT_TRUE(near(origin(), c.expected, 1e-6f));
    }
}

// Each axis gets its full speed, so two keys cover 5 * sqrt(2), about 7.07 units, in a second.
TEST_F(KeyboardMovement, DiagonalIsNotNormalised)
{
    press(GLFW_KEY_W);
    press(GLFW_KEY_D);

    w->tick(1.0f);

    EXPECT_TRUE(near(origin(), glm::vec3(5.0f, 0.0f, -5.0f), 1e-6f));
}

TEST_F(KeyboardMovement, TheMatrixTranslationPlaysNoPart)
{
    // The origin stays at zero after this call. If the translation counted, the camera would end
    // at (7, 8, 4).
    camera->get<Transform>()->translate(glm::vec3(7.0f, 8.0f, 9.0f));
    press(GLFW_KEY_W);

    w->tick(1.0f);

    EXPECT_TRUE(near(origin(), glm::vec3(0.0f, 0.0f, -5.0f), 1e-6f));
}

TEST_F(KeyboardMovement, ZeroFrameTimeMovesNothing)
{
    press(GLFW_KEY_W);

    w->tick(0.0f);

    // Compared exactly, since a zero step leaves no rounding error.
    EXPECT_EQ(origin(), glm::vec3(0.0f));
}

TEST_F(KeyboardMovement, InactiveCountsKeysButDoesNotMove)
{
    camera->get<Movement>()->is_active = false;
    press(GLFW_KEY_W);
    press(GLFW_KEY_D);
    release(GLFW_KEY_W);

    w->tick(1.0f);
    EXPECT_EQ(origin(), glm::vec3(0.0f));
    EXPECT_EQ(direction(), glm::ivec3(1, 0, 0));

    // Switched back on, it moves with the keys held at that moment.
    camera->get<Movement>()->is_active = true;
    // No key is pressed again: D's count, taken while inactive, is what moves the camera.
    w->tick(1.0f);
    EXPECT_TRUE(near(origin(), glm::vec3(5.0f, 0.0f, 0.0f), 1e-6f));
}

TEST_F(KeyboardMovement, OnlyEntitiesWithBothComponentsMove)
{
    // Each of these two entities lacks one component: the first still counts keys without having a
    // place to move, the second must stay put.
    ECS::Entity* countsOnly = w->create();
    countsOnly->assign<Movement>(glm::vec3(1.0f));
    ECS::Entity* placedOnly = w->create();
    placedOnly->assign<Transform>();

    press(GLFW_KEY_S);
    w->tick(1.0f);

    EXPECT_EQ(countsOnly->get<Movement>()->direction, glm::ivec3(0, 0, 1));
    EXPECT_EQ(placedOnly->get<Transform>()->get_origin(), glm::vec3(0.0f));
    EXPECT_TRUE(near(origin(), glm::vec3(0.0f, 0.0f, 5.0f), 1e-6f));
}

TEST_F(KeyboardMovement, UnconfigureWithdrawsOnlyThisSubscription)
{
    KeyboardMovementSystem other;
    w->registerSystem(&other);

    system.unconfigure(w);
    press(GLFW_KEY_W);

    // Only the other system still counts.
    EXPECT_EQ(direction(), glm::ivec3(0, 0, -1));
    other.unconfigure(w);
    press(GLFW_KEY_W);
    EXPECT_EQ(direction(), glm::ivec3(0, 0, -1));
}

} // namespace
