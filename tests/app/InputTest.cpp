// The window callbacks publish every key action and cursor position through the global
// world, unchanged; Escape (press only) sets the window's close flag.

#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "app/Input.h"
#include "app/InputEvents.h"
#include "ecs/World.h"
#include "tests/support/GLContext.h"

namespace {

// Each event type has its own base class, so a single object collects both kinds, in the order
// they are delivered.
struct Recorded : ECS::EventSubscriber<InputEvent>, ECS::EventSubscriber<MouseMoveEvent> {
    std::vector<std::pair<int, int>> keys;
    std::vector<std::pair<double, double>> positions;
    void receive(ECS::World*, const InputEvent& e) override { keys.emplace_back(e.key, e.action); }
    void receive(ECS::World*, const MouseMoveEvent& e) override { positions.emplace_back(e.xpos, e.ypos); }
};

class Input : public ::testing::Test {
protected:
    void SetUp() override
    {
        world->subscribe<InputEvent>(&recorded);
        world->subscribe<MouseMoveEvent>(&recorded);
        // The close flag belongs to the window, not to the fixture, so a flag set by an Escape
        // press in one test would still be set for the next test using that window.
        glfwSetWindowShouldClose(testgl::window(), GLFW_FALSE);
    }
    void TearDown() override
    {
        // The recorder dies with the fixture, so both subscriptions must end here. It has two
        // subscriber bases, and each cast picks the base through which that event type was
        // subscribed.
        world->unsubscribeAll(static_cast<ECS::EventSubscriber<InputEvent>*>(&recorded));
        world->unsubscribeAll(static_cast<ECS::EventSubscriber<MouseMoveEvent>*>(&recorded));
    }
    Recorded recorded;
};

TEST_F(Input, KeyActionsArePublishedAsDeliveredWithoutScanCodeOrModifiers)
{
    key_callback(testgl::window(), GLFW_KEY_W, 17, GLFW_PRESS, GLFW_MOD_SHIFT);
    key_callback(testgl::window(), GLFW_KEY_W, 17, GLFW_REPEAT, 0);
    key_callback(testgl::window(), GLFW_KEY_W, 17, GLFW_RELEASE, 0);

    // GLFW numbers release 0, press 1 and repeat 2, and the W key is 87. The literals pin the
    // published values themselves.
    EXPECT_EQ(recorded.keys, (std::vector<std::pair<int, int>>{{87, 1}, {87, 2}, {87, 0}}));
    EXPECT_FALSE(glfwWindowShouldClose(testgl::window()));
}

TEST_F(Input, EscapeReleaseAndRepeatDoNotClose)
{
    key_callback(testgl::window(), GLFW_KEY_ESCAPE, 9, GLFW_REPEAT, 0);
    key_callback(testgl::window(), GLFW_KEY_ESCAPE, 9, GLFW_RELEASE, 0);

    EXPECT_FALSE(glfwWindowShouldClose(testgl::window()));
    // Both actions still reach subscribers; they just leave the close flag alone.
    EXPECT_EQ(recorded.keys.size(), 2u);
}

TEST_F(Input, EscapePressClosesAndIsStillPublished)
{
    key_callback(testgl::window(), GLFW_KEY_ESCAPE, 9, GLFW_PRESS, 0);

    EXPECT_TRUE(glfwWindowShouldClose(testgl::window()));
    // 256 is GLFW's code for Escape, so closing does not swallow the event.
    EXPECT_EQ(recorded.keys, (std::vector<std::pair<int, int>>{{256, 1}}));
}

TEST_F(Input, CursorPositionsArePublishedUnchangedEvenOutsideTheWindow)
{
    mouse_callback(testgl::window(), 740.0, 360.0);
    // A negative x and a large y show that nothing is clamped.
    mouse_callback(testgl::window(), -35.5, 2000.25);

    EXPECT_EQ(recorded.positions, (std::vector<std::pair<double, double>>{{740.0, 360.0}, {-35.5, 2000.25}}));
    EXPECT_TRUE(recorded.keys.empty());
}

} // namespace
