// Recording and mode switching: P flips between free flight and the path, R appends the
// current position and the last mouse-look view; together with the other systems, a path
// recorded on the spot stays usable.

#include <cmath>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <ostream>

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "app/InputEvents.h"
#include "movement/Camera.h"
#include "movement/KeyboardMovementSystem.h"
#include "movement/MouseLook.h"
#include "movement/MouseLookSystem.h"
#include "movement/Movement.h"
#include "movement/Transform.h"
#include "paths/InteractivePathSystem.h"
#include "paths/PathMove.h"
#include "paths/PathMoveSystem.h"
#include "tests/support/GlmTesting.h"
#include "tests/paths/ScenePath.h"
#include "tests/support/ScopedWorld.h"

namespace {

using glmtest::near;

// Sends key and cursor events to a world and checks how the path recorder switches modes and
// extends a path. The Recording fixture registers the recorder alone, so its tests see the effect
// of events without any tick. The Flight fixture adds the keyboard, mouse look and path following
// systems, and its ticks move the entity between events. Both use a camera with every component
// the recorder needs and a scene path of seven points and seven views.
ECS::Entity* makeCamera(ECS::World* world)
{
    ECS::Entity* camera = world->create();
    camera->assign<Transform>()->set_origin(glm::vec3(0.0f, 3.0f, 4.0f));
    camera->assign<Movement>(glm::vec3(5.0f, 5.0f, 5.0f));
    camera->assign<MouseLook>(0.1);
    camera->assign<Camera>(70.0f, 900, 600, 0.1f, 100.0f);
    camera->assign<PathMove>(scene::pathMove());
    return camera;
}

class Recording : public testing::Test {
protected:
    Recording()
    {
        // No other system is registered, so a changed position or view in these tests could come
        // from the recorder alone.
        w->registerSystem(&recorder);
        camera = makeCamera(w);
    }

    void key(int key, int action) { w->emit(InputEvent{key, action}); }
    // Fetches the component on every call, so no reference is kept between uses.
    PathMove& move() { return *camera->get<PathMove>().get(); }

    InteractivePathSystem recorder;
    ScopedWorld w;
    ECS::Entity* camera = nullptr;
};

struct ToggleCase {
    const char* name;
    std::vector<int> actions; // of the P key
    // Expected state of PathMove after the actions; Movement and MouseLook must hold the opposite.
    bool pathMode;
};
// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.name; }

class PToggle : public Recording, public testing::WithParamInterface<ToggleCase> {};

TEST_P(PToggle, FlipsAllThreeFlagsOnPressOnly)
{
    // Actions are sent in order with no tick between, so the flags have to change while the event
    // is handled.
    for (int action : GetParam().actions)
        key(GLFW_KEY_P, action);

    EXPECT_EQ(move().is_active, GetParam().pathMode);
    EXPECT_EQ(camera->get<Movement>()->is_active, !GetParam().pathMode);
    EXPECT_EQ(camera->get<MouseLook>()->is_active, !GetParam().pathMode);
}

// The outcome depends on the number of GLFW_PRESS entries: odd ends on the path, even in free
// flight. Press, repeat, repeat, release counts as one.
const ToggleCase toggleCases[] = {
    {"StartsInFreeFlight", {}, false},
    {"PressSwitchesToThePath", {GLFW_PRESS}, true},
    {"ReleaseDoesNothing", {GLFW_PRESS, GLFW_RELEASE}, true},
    {"HoldingDoesNotToggleAgain", {GLFW_PRESS, GLFW_REPEAT, GLFW_REPEAT, GLFW_RELEASE}, true},
    {"SecondPressReturnsToFreeFlight", {GLFW_PRESS, GLFW_RELEASE, GLFW_PRESS}, false},
    {"LoneReleaseDoesNothing", {GLFW_RELEASE}, false},
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// the case names contain no spaces.
INSTANTIATE_TEST_SUITE_P(Recording, PToggle, testing::ValuesIn(toggleCases),
                         [](const testing::TestParamInfo<ToggleCase>& info) { return std::string(info.param.name); });

TEST_F(Recording, PLeavesPositionAndTravelAlone)
{
    // Values other than the starting 0, 0 and 3, so that a reset on switching would be noticed.
    move().progress = 0.3f;
    move().current_index = 2;
    move().speed = 7.0;

    key(GLFW_KEY_P, GLFW_PRESS);

    EXPECT_EQ(move().progress, 0.3f);
    EXPECT_EQ(move().current_index, 2);
    EXPECT_EQ(move().speed, 7.0);
    EXPECT_EQ(camera->get<Transform>()->get_origin(), glm::vec3(0.0f, 3.0f, 4.0f));
}

TEST_F(Recording, RAppendsOnePointAndOneView)
{
    camera->get<Transform>()->set_origin(glm::vec3(1.0f, 2.0f, -12.0f));
    // Set directly, as no mouse look system runs here to build it from the angles.
    camera->get<MouseLook>()->rotation = scene::yaw(200.0f);

    key(GLFW_KEY_R, GLFW_PRESS);
    key(GLFW_KEY_R, GLFW_REPEAT);
    key(GLFW_KEY_R, GLFW_RELEASE);

    // Three events, one recording: repeat and release must not append. Points and views stay equal
    // in number, with one distance fewer.
    ASSERT_EQ(move().path.points.size(), 8u);
    ASSERT_EQ(move().path.distances.size(), 7u);
    ASSERT_EQ(move().views.views.size(), 8u);
    EXPECT_EQ(move().path.points.back(), glm::vec3(1.0f, 2.0f, -12.0f));
    // The new point differs from the last by (1, 0, -2), so the distance is the square root of 5,
    // about 2.236.
    EXPECT_FLOAT_EQ(move().path.distances.back(), std::sqrt(1.0f + 4.0f)); // from (0, 2, -10)
    EXPECT_EQ(move().views.views.back(), scene::yaw(200.0f));
}

TEST_F(Recording, RTwiceOnTheSpotAppendsTheSamePointTwice)
{
    key(GLFW_KEY_R, GLFW_PRESS);
    key(GLFW_KEY_R, GLFW_PRESS);

    ASSERT_EQ(move().path.points.size(), 9u);
    // Equal points are kept, not merged, and leave a segment of length 0 that the follower has to
    // cope with.
    EXPECT_EQ(move().path.points[7], move().path.points[8]);
    EXPECT_EQ(move().path.distances.back(), 0.0f);
    EXPECT_EQ(move().views.views.size(), 9u);
}

TEST_F(Recording, EntitiesWithoutFreeFlightComponentsAreLeftAlone)
{
    // One entity lacks both Movement and MouseLook, the other just MouseLook; missing either kind
    // must exclude the entity from both keys.
    ECS::Entity* pathOnly = w->create();
    pathOnly->assign<Transform>();
    pathOnly->assign<PathMove>(scene::pathMove());
    ECS::Entity* noLook = w->create();
    noLook->assign<Transform>();
    noLook->assign<Movement>(glm::vec3(1.0f));
    noLook->assign<PathMove>(scene::pathMove());

    key(GLFW_KEY_P, GLFW_PRESS);
    key(GLFW_KEY_R, GLFW_PRESS);

    for (ECS::Entity* e : {pathOnly, noLook}) {
        EXPECT_FALSE(e->get<PathMove>()->is_active);
        EXPECT_EQ(e->get<PathMove>()->path.points.size(), 7u);
        EXPECT_EQ(e->get<PathMove>()->views.views.size(), 7u);
    }
    // The complete camera still reacts to the same events, so the others were skipped
    // individually.
    EXPECT_TRUE(move().is_active);
    EXPECT_EQ(move().path.points.size(), 8u);
}

TEST_F(Recording, UnconfigureWithdrawsTheSubscription)
{
    recorder.unconfigure(w);

    // Both keys are sent because they share the withdrawn subscription.
    key(GLFW_KEY_P, GLFW_PRESS);
    key(GLFW_KEY_R, GLFW_PRESS);

    EXPECT_FALSE(move().is_active);
    EXPECT_EQ(move().path.points.size(), 7u);
}

// All four systems in the program's order, driven by events as the window would send them.
class Flight : public testing::Test {
protected:
    Flight()
    {
        w->registerSystem(&keyboard);
        w->registerSystem(&mouse);
        w->registerSystem(&follower);
        w->registerSystem(&recorder);
        camera = makeCamera(w);
    }

    void key(int key, int action) { w->emit(InputEvent{key, action}); }
    // The parameter hides the member function of the same name, so this-> is required. The comma
    // operator guarantees that the press goes out before the release.
    void press(int key) { this->key(key, GLFW_PRESS), this->key(key, GLFW_RELEASE); }
    PathMove& move() { return *camera->get<PathMove>().get(); }
    Transform& transform() { return *camera->get<Transform>().get(); }

    KeyboardMovementSystem keyboard;
    // Remembers (640, 360) as the cursor position until the first motion is used.
    MouseLookSystem mouse{1280, 720};
    PathMoveSystem follower;
    InteractivePathSystem recorder;
    ScopedWorld w;
    ECS::Entity* camera = nullptr;
};

TEST_F(Flight, RInPathModeRecordsThePathPositionWithTheLastFreeFlightView)
{
    w->emit(MouseMoveEvent{1040.0, 360.0}); // 40 degrees to the right
    w->tick(0.016f);
    // Taken after the tick, which is what turns the yaw of -40 into a rotation.
    const glm::quat freeFlightView = camera->get<MouseLook>()->rotation;

    press(GLFW_KEY_P);
    for (int frame = 0; frame < 5; ++frame)
        w->tick(0.1f);
    w->emit(MouseMoveEvent{1440.0, 360.0}); // turning on: counted, not applied
    w->tick(0.1f);
    // Read after the last tick and before R, so it is the position that R has to store.
    const glm::vec3 onPath = transform().get_origin();
    press(GLFW_KEY_R);

    EXPECT_EQ(move().path.points.back(), onPath);
    EXPECT_EQ(move().views.views.back(), freeFlightView);
    // Guards the check above: if the path's orientation happened to equal the free flight view,
    // that check could not tell which was recorded. Going through mat3 drops the fourth column and
    // leaves the rotation.
    EXPECT_NE(glm::mat4_cast(freeFlightView), glm::mat4(glm::mat3(transform().matrix)));
    // Another 400 units were counted on the path: -40 - 40 = -80, although the rotation stayed at
    // -40.
    EXPECT_NEAR(camera->get<MouseLook>()->yaw, -80.0, 1e-4);
}

TEST_F(Flight, BackInFreeFlightTheMouseLookViewReturns)
{
    press(GLFW_KEY_P);
    for (int frame = 0; frame < 20; ++frame)
        w->tick(0.1f);
    // Makes sure that following the path really turned the camera, or the final comparison would
    // prove nothing.
    ASSERT_NE(transform().matrix, glm::mat4(1.0f));
    w->emit(MouseMoveEvent{740.0, 360.0});

    press(GLFW_KEY_P);
    w->tick(0.1f);

    // The yaw is (640 - 740) * 0.1 = -10, gathered while on the path. Comparing the whole matrix
    // also shows that path travel left no drift in the fourth column.
    EXPECT_TRUE(near(transform().matrix, glm::mat4_cast(scene::yaw(-10.0f)), 1e-5f));
}

TEST_F(Flight, APathRecordedWithoutMovingStaysFinite)
{
    // Fly a little, record twice on the spot, turn, record again, then follow the path.
    key(GLFW_KEY_W, GLFW_PRESS);
    w->tick(0.5f);
    // Released before recording, so the camera stays put: points 7, 8 and 9 coincide and the last
    // two segments have no length, while the third view differs.
    key(GLFW_KEY_W, GLFW_RELEASE);
    press(GLFW_KEY_R);
    press(GLFW_KEY_R);
    w->emit(MouseMoveEvent{900.0, 300.0});
    w->tick(0.016f);
    press(GLFW_KEY_R);
    ASSERT_EQ(move().path.points.size(), 10u);

    press(GLFW_KEY_P);
    // Half a unit per frame, for 2000 frames or 100 seconds of travel.
    move().speed = 10.0;
    bool passedTheRecordedPoints = false;
    for (int frame = 0; frame < 2000; ++frame) {
        w->tick(0.05f);
        ASSERT_TRUE(glmtest::finite(transform().get_origin())) << "frame " << frame;
        ASSERT_TRUE(glmtest::finite(transform().matrix)) << "frame " << frame;
        // Latched, because segment 8 is the last one of ten points and travel then returns to
        // segment 0. Without this flag, a path that never got to the recorded points would pass
        // the finite checks unnoticed.
        passedTheRecordedPoints = passedTheRecordedPoints || move().current_index == 8;
    }
    EXPECT_TRUE(passedTheRecordedPoints);
}

} // namespace
