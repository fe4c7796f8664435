// Path following: the path component, speed control from W and S, travel along the spline
// with the phantom end points, orientation between the views, the loop, and paths the
// follower must survive (too short, inconsistent, zero-length segments, far-apart views).

#include <cmath>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "app/InputEvents.h"
#include "movement/Transform.h"
#include "paths/CatmullRom.h"
#include "paths/PathMove.h"
#include "paths/PathMoveSystem.h"
#include "tests/support/GlmTesting.h"
#include "tests/paths/ReferenceSpline.h"
#include "tests/paths/ScenePath.h"
#include "tests/support/ScopedWorld.h"

namespace {

using glmtest::near;

// ---- The path component -------------------------------------------------------------------

TEST(Path, DistancesOnePerConsecutivePair)
{
    const struct {
        const char* name;
        std::vector<glm::vec3> points;
        std::vector<float> distances;
    } cases[] = {
        {"no points", {}, {}},
        {"one point", {{1, 2, 3}}, {}},
        {"two points", {{0, 0, 0}, {3, 4, 0}}, {5.0f}},
        {"three points in order", {{0, 0, 0}, {3, 4, 0}, {3, 4, 2}}, {5.0f, 2.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PathMove::Path path(c.points);
        EXPECT_EQ(path.points, c.points);
        EXPECT_EQ(path.distances, c.distances);
    }
}

TEST(Path, AddPointExtendsTheDistances)
{
    PathMove::Path path({});

    path.add_point({1, 1, 1});
    EXPECT_EQ(path.points.size(), 1u);
    EXPECT_TRUE(path.distances.empty());

    path.add_point({1, 4, 5});
    path.add_point({1, 4, 5});
    EXPECT_EQ(path.points, (std::vector<glm::vec3>{{1, 1, 1}, {1, 4, 5}, {1, 4, 5}}));
    EXPECT_EQ(path.distances, (std::vector<float>{5.0f, 0.0f}));
}

TEST(PathMoveComponent, StartsInactiveAtTheFirstSegment)
{
    const PathMove move = scene::pathMove();

    EXPECT_FALSE(move.is_active);
    EXPECT_EQ(move.speed, 3.0);
    EXPECT_EQ(move.progress, 0.0f);
    EXPECT_EQ(move.current_index, 0);
    EXPECT_EQ(move.speed_change, 0);
    EXPECT_EQ(move.path.points, scene::points());
    EXPECT_EQ(move.views.views, scene::views());
}

// ---- The system ---------------------------------------------------------------------------

class PathFollowing : public testing::Test {
protected:
    PathFollowing()
    {
        w->registerSystem(&system);
        camera = w->create();
        camera->assign<Transform>()->set_origin(glm::vec3(0.0f, 3.0f, 4.0f));
        camera->assign<PathMove>(scene::pathMove());
    }

    PathMove& move() { return *camera->get<PathMove>().get(); }
    Transform& transform() { return *camera->get<Transform>().get(); }
    void key(int key, int action) { w->emit(InputEvent{key, action}); }

    // Where the follower should be: the spline of the current segment, with the phantom end
    // points, evaluated by the oracle.
    glm::vec3 expectedPosition()
    {
        const std::vector<glm::vec3>& p = move().path.points;
        const size_t i = static_cast<size_t>(move().current_index);
        const size_t last = p.size() - 1;
        const glm::vec3 p0 = i == 0 ? 2.0f * p[0] - p[1] : p[i - 1];
        const glm::vec3 p3 = i + 1 == last ? 3.0f * p[last] - 2.0f * p[last - 1] : p[i + 2];
        return reference::catmul(1.0, p0, p[i], p[i + 1], p3, move().progress);
    }

    PathMoveSystem system;
    ScopedWorld w;
    ECS::Entity* camera = nullptr;
};

TEST_F(PathFollowing, InactivePathLeavesTheEntityAlone)
{
    key(GLFW_KEY_W, GLFW_PRESS);

    w->tick(0.1f);

    EXPECT_EQ(transform().get_origin(), glm::vec3(0.0f, 3.0f, 4.0f));
    EXPECT_EQ(transform().matrix, glm::mat4(1.0f));
    EXPECT_EQ(move().progress, 0.0f);
    EXPECT_EQ(move().speed, 3.0);
    // The key is still counted, ready for path mode.
    EXPECT_EQ(move().speed_change, 1);
}

TEST_F(PathFollowing, ProgressPerTickIsSpeedOverTheChord)
{
    move().is_active = true;
    const float perTick = 3.0f * 0.1f / std::sqrt(1.25f); // about 0.268

    for (int tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE(testing::Message() << "tick " << tick);
        w->tick(0.1f);
        EXPECT_NEAR(move().progress, tick * perTick, 1e-5f);
        EXPECT_EQ(move().current_index, 0);
        EXPECT_TRUE(near(transform().get_origin(), expectedPosition(), 1e-4f));
    }
}

TEST_F(PathFollowing, AtTheStartOfEachSegmentTheEntityIsAtItsPointAndView)
{
    move().is_active = true;
    move().speed = 0.0;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(testing::Message() << "segment " << i);
        move().current_index = i;

        w->tick(0.1f);

        EXPECT_TRUE(near(transform().get_origin(), scene::points()[static_cast<size_t>(i)], 1e-5f));
        EXPECT_TRUE(near(transform().matrix, glm::mat4_cast(scene::views()[static_cast<size_t>(i)]), 1e-5f));
    }
}

// The orientation over the scene's whole path against the double-precision oracle of the
// views' spline. Its first three views are evenly spaced, where an inner control point is
// the view itself.
TEST_F(PathFollowing, RotationFollowsTheViewSplineOverTheWholePath)
{
    move().is_active = true;
    move().speed = 0.0;
    const std::vector<glm::quat> views = scene::views();
    // A tick at progress 1 moves on to the next segment, so a segment's end is sampled at
    // the largest progress below 1.
    std::vector<float> samples;
    for (int tenth = 0; tenth < 10; ++tenth)
        samples.push_back(static_cast<float>(tenth) / 10.0f);
    samples.push_back(std::nextafter(1.0f, 0.0f));

    for (int i = 0; i < 6; ++i) {
        for (float u : samples) {
            SCOPED_TRACE(testing::Message() << "segment " << i << ", progress " << u);
            move().current_index = i;
            move().progress = u;

            w->tick(0.1f);

            ASSERT_EQ(move().current_index, i);
            ASSERT_EQ(move().progress, u);
            const glm::dmat3 rotation(glm::mat3(transform().matrix));
            const glm::dmat3 expected = glm::mat3_cast(reference::view(views, static_cast<size_t>(i), u));
            EXPECT_LT(reference::degreesBetween(rotation, expected), 0.01);
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(glm::length(rotation[axis]), 1.0, 1e-5) << "axis " << axis;
            EXPECT_NEAR(glm::determinant(rotation), 1.0, 1e-5);
        }
    }
}

TEST_F(PathFollowing, EvenlySpacedViewsTurnHalfAStepHalfwayThroughTheFirstSegment)
{
    // Three views a step apart along one arc, on evenly spaced points: the middle view's
    // inner control point is the view itself. (The view before the start, a normalised
    // linear extrapolation, falls short of a whole step, by 0.075 degrees for a step of 10,
    // which moves the middle of the segment by under 0.005 degrees.)
    const glm::vec3 tilted = glm::normalize(glm::vec3(1.0f, 2.0f, 3.0f));
    const struct {
        const char* name;
        glm::quat first;
        glm::vec3 axis;
        float step; // degrees
    } cases[] = {
        {"left about +Y, as the scene's path starts", scene::yaw(0), {0, 1, 0}, 10.0f},
        {"right about +Y", scene::yaw(40), {0, 1, 0}, -10.0f},
        {"about a tilted axis from a tilted view", glm::angleAxis(0.7f, glm::vec3(1, 0, 0)), tilted, 5.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<glm::quat> views;
        for (int k = 0; k < 3; ++k)
            views.push_back(c.first * glm::angleAxis(glm::radians(c.step * static_cast<float>(k)), c.axis));
        move() = PathMove(0.0, PathMove::Path({{0, 0, 0}, {0, 0, -1}, {0, 0, -2}}), PathMove::Views(views));
        move().is_active = true;
        move().progress = 0.5f;

        w->tick(0.1f);

        const glm::dmat3 rotation(glm::mat3(transform().matrix));
        const glm::quat halfStep = c.first * glm::angleAxis(glm::radians(c.step / 2.0f), c.axis);
        EXPECT_LT(reference::degreesBetween(rotation, glm::mat3_cast(glm::dquat(halfStep))), 0.01);
    }
}

TEST_F(PathFollowing, SpeedKeysAndLimits)
{
    const struct {
        const char* name;
        int key;
        int seconds;
        double expected;
    } cases[] = {
        {"W adds a unit per second", GLFW_KEY_W, 2, 5.0},
        {"W stops at 10", GLFW_KEY_W, 20, 10.0},
        {"S removes a unit per second", GLFW_KEY_S, 1, 2.0},
        {"S stops at 0", GLFW_KEY_S, 20, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        move() = scene::pathMove();
        move().is_active = true;
        key(c.key, GLFW_PRESS);
        key(c.key, GLFW_REPEAT);

        for (int frame = 0; frame < c.seconds * 10; ++frame)
            w->tick(0.1f);
        key(c.key, GLFW_RELEASE);

        EXPECT_NEAR(move().speed, c.expected, 1e-4);
        EXPECT_EQ(move().speed_change, 0);
    }
}

TEST_F(PathFollowing, PhantomPointsContinueTheEndChords)
{
    // One chord before the start and twice the last chord past the end. With chordal knots
    // only the direction of a phantom point shapes the curve, not its distance, so the
    // contrast is an end clamped onto its own point.
    const std::vector<glm::vec3> p = scene::points();
    const struct {
        const char* name;
        int segment;
        glm::vec3 p0, p1, p2, p3;
        glm::vec3 clamped0, clamped3;
    } cases[] = {
        {"first segment", 0, p[0] + (p[0] - p[1]), p[0], p[1], p[2], p[0], p[2]},
        {"last segment", 5, p[4], p[5], p[6], p[6] + 2.0f * (p[6] - p[5]), p[4], p[6]},
    };
    move().is_active = true;
    move().speed = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        move().current_index = c.segment;
        move().progress = 0.5f;

        w->tick(0.1f);

        const glm::vec3 expected = reference::catmul(1.0, c.p0, c.p1, c.p2, c.p3, 0.5);
        EXPECT_TRUE(near(transform().get_origin(), expected, 1e-5f));
        const glm::vec3 clamped = catmul(1.0f, c.clamped0, c.p1, c.p2, c.clamped3, 0.5f);
        EXPECT_GT(glm::distance(expected, clamped), 1e-2f);
    }
}

TEST_F(PathFollowing, AtAStandstillTheEntityIsHeldOnThePath)
{
    move().is_active = true;
    move().progress = 0.4f;
    move().current_index = 3;
    key(GLFW_KEY_S, GLFW_PRESS);
    for (int frame = 0; frame < 40; ++frame)
        w->tick(0.1f);
    ASSERT_EQ(move().speed, 0.0);
    const float progress = move().progress;
    const int index = move().current_index;

    // Knocked off the path (by anything), it is put back on the next tick.
    transform().set_origin(glm::vec3(50.0f));
    transform().set_rotation_from_quat(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    w->tick(0.1f);

    EXPECT_EQ(move().progress, progress);
    EXPECT_EQ(move().current_index, index);
    EXPECT_TRUE(near(transform().get_origin(), expectedPosition(), 1e-4f));
    EXPECT_NE(transform().matrix, glm::mat4(1.0f));
}

TEST_F(PathFollowing, SpeedKeyCounts)
{
    const struct {
        const char* name;
        std::vector<InputEvent> events;
        int expected;
    } cases[] = {
        {"W press", {{GLFW_KEY_W, GLFW_PRESS}}, 1},
        {"S press", {{GLFW_KEY_S, GLFW_PRESS}}, -1},
        {"W press and release", {{GLFW_KEY_W, GLFW_PRESS}, {GLFW_KEY_W, GLFW_RELEASE}}, 0},
        {"W and S held", {{GLFW_KEY_W, GLFW_PRESS}, {GLFW_KEY_S, GLFW_PRESS}}, 0},
        {"repeats", {{GLFW_KEY_W, GLFW_PRESS}, {GLFW_KEY_W, GLFW_REPEAT}, {GLFW_KEY_S, GLFW_REPEAT}}, 1},
        {"other keys", {{GLFW_KEY_A, GLFW_PRESS}, {GLFW_KEY_D, GLFW_PRESS}, {GLFW_KEY_P, GLFW_PRESS}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        move().speed_change = 0;
        for (const InputEvent& event : c.events)
            w->emit(event);
        EXPECT_EQ(move().speed_change, c.expected);
    }
}

TEST_F(PathFollowing, AfterTheLastSegmentTravelJumpsToTheFirstPoint)
{
    move().is_active = true;
    move().current_index = 5;
    move().progress = 0.99f;
    const float step = 3.0f * 0.1f / glm::distance(scene::points()[5], scene::points()[6]);

    w->tick(0.1f);

    EXPECT_EQ(move().current_index, 0);
    EXPECT_NEAR(move().progress, 0.99f + step - 1.0f, 1e-5f);
    EXPECT_TRUE(near(transform().get_origin(), expectedPosition(), 1e-4f));
    EXPECT_LT(glm::distance(transform().get_origin(), scene::points()[0]), 0.1f);
}

TEST_F(PathFollowing, ALongFrameAdvancesOneSegmentPerTick)
{
    move().is_active = true;
    move().speed = 10.0;

    w->tick(1.0f);
    const float overshoot = 10.0f / std::sqrt(1.25f) - 1.0f; // about 7.94
    EXPECT_EQ(move().current_index, 1);
    EXPECT_NEAR(move().progress, overshoot, 1e-4f);
    // Evaluated beyond its segment for this frame, still finite.
    EXPECT_TRUE(glmtest::finite(transform().get_origin()));
    EXPECT_TRUE(near(transform().get_origin(), expectedPosition(), 1e-2f));

    w->tick(0.0f);
    EXPECT_EQ(move().current_index, 2);
    EXPECT_NEAR(move().progress, overshoot - 1.0f, 1e-4f);
}

class TwoPointPath : public PathFollowing {
protected:
    TwoPointPath()
    {
        move() = PathMove(2.0, PathMove::Path({{0, 0, 0}, {2, 0, 0}}),
                          PathMove::Views({scene::yaw(0), scene::yaw(60)}));
        move().is_active = true;
    }
};

TEST_F(TwoPointPath, TravelRunsAlongTheChord)
{
    // Both phantom points lie on the chord's line, and chordal knots reproduce a line.
    w->tick(0.5f);

    ASSERT_NEAR(move().progress, 0.5f, 1e-6f);
    EXPECT_TRUE(near(transform().get_origin(), glm::vec3(1.0f, 0.0f, 0.0f), 1e-5f));
}

TEST_F(TwoPointPath, ExtrapolatedViewsTurnAtANearlySteadyRate)
{
    // The phantom views continue the turn, so a quarter of the way holds about a quarter of
    // it; views clamped at the ends would ease in and lag behind.
    const struct {
        float progress;
        float degrees;
    } cases[] = {{0.25f, 15.0f}, {0.5f, 30.0f}, {0.75f, 45.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "progress " << c.progress);
        move().speed = 0.0;
        move().progress = c.progress;
        w->tick(0.1f);
        const glm::vec3 forward = -glm::vec3(transform().matrix[2]);
        EXPECT_NEAR(glm::degrees(std::atan2(-forward.x, -forward.z)), c.degrees, 1.0f);
        EXPECT_NEAR(forward.y, 0.0f, 1e-6f);
    }
}

TEST_F(TwoPointPath, EveryTraversalStartsOverAtTheFirstPoint)
{
    move().progress = 0.95f;

    w->tick(0.1f); // a tenth of the chord

    EXPECT_EQ(move().current_index, 0);
    EXPECT_NEAR(move().progress, 0.05f, 1e-5f);
    EXPECT_TRUE(near(transform().get_origin(), expectedPosition(), 1e-5f));
    EXPECT_LT(transform().get_origin().x, 0.2f);
}

TEST_F(PathFollowing, UnusablePathsLeaveTheEntityWhereItIs)
{
    const struct {
        const char* name;
        PathMove move;
    } cases[] = {
        {"no points", PathMove(3.0, PathMove::Path({}), PathMove::Views({}))},
        {"one point", PathMove(3.0, PathMove::Path({{1, 1, 1}}), PathMove::Views({scene::yaw(0)}))},
        {"fewer views than points", PathMove(3.0, PathMove::Path(scene::points()), PathMove::Views({scene::yaw(0)}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        move() = c.move;
        move().is_active = true;
        transform().set_origin(glm::vec3(0.0f, 3.0f, 4.0f));

        for (int frame = 0; frame < 5; ++frame)
            w->tick(0.1f);

        EXPECT_EQ(transform().get_origin(), glm::vec3(0.0f, 3.0f, 4.0f));
        EXPECT_EQ(transform().matrix, glm::mat4(1.0f));
        EXPECT_EQ(move().progress, 0.0f);
    }
}

TEST_F(PathFollowing, ATamperedPathIsNeverReadPastItsEnd)
{
    const struct {
        const char* name;
        int index;
        size_t distances;
    } cases[] = {
        {"index past the last segment", 6, 6},
        {"negative index", -3, 6},
        {"distances cut short", 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        move() = scene::pathMove();
        move().is_active = true;
        move().current_index = c.index;
        move().path.distances.resize(c.distances);

        for (int frame = 0; frame < 5; ++frame) {
            w->tick(0.1f);
            ASSERT_GE(move().current_index, 0);
            ASSERT_LT(move().current_index, 6);
            ASSERT_TRUE(glmtest::finite(transform().get_origin()));
        }
    }
}

// Runs a whole loop and more over a path with zero-length segments: the camera must stay
// finite, keep travelling and never jump.
TEST_F(PathFollowing, ZeroLengthSegmentsArePassedOverAndStayFinite)
{
    const glm::vec3 a(0, 2, 0), b(0, 2.5f, -1), c(0, 2.5f, -2), d(3, 3, -3);
    const struct {
        const char* name;
        std::vector<glm::vec3> points;
    } cases[] = {
        {"R pressed twice mid path", {a, b, b, c, d}},
        {"first segment", {a, a, b, c}},
        {"last segment", {a, b, c, c}},
        {"three in a row", {a, b, b, b, c}},
        {"only two equal points", {b, b}},
        {"all points equal", {c, c, c, c}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<glm::quat> views;
        for (size_t i = 0; i < k.points.size(); ++i)
            views.push_back(scene::yaw(25.0f * static_cast<float>(i)));
        move() = PathMove(3.0, PathMove::Path(k.points), PathMove::Views(views));
        move().is_active = true;

        std::vector<int> visits(k.points.size(), 0);
        glm::vec3 previous = k.points[0];
        int previousIndex = 0;
        float previousProgress = 0.0f;
        for (int frame = 0; frame < 400; ++frame) {
            w->tick(0.05f);
            const glm::vec3 position = transform().get_origin();
            ASSERT_TRUE(glmtest::finite(position)) << "frame " << frame;
            ASSERT_TRUE(glmtest::finite(transform().matrix)) << "frame " << frame;
            ASSERT_TRUE(std::isfinite(move().progress)) << "frame " << frame;
            ++visits[static_cast<size_t>(move().current_index)];
            // 0.15 units per frame on the chords; the jump back to the first point aside.
            const bool startedOver = move().current_index < previousIndex ||
                                     (move().current_index == previousIndex && move().progress < previousProgress);
            if (!startedOver) {
                ASSERT_LT(glm::distance(position, previous), 0.5f) << "frame " << frame;
            }
            previous = position;
            previousIndex = move().current_index;
            previousProgress = move().progress;
        }
        for (size_t i = 0; i + 1 < k.points.size(); ++i)
            EXPECT_GT(visits[i], 0) << "segment " << i << " never reached";
    }
}

TEST_F(PathFollowing, AStepOverAZeroLengthSegmentCarriesOnIntoTheNext)
{
    // Speed 3 for 0.1 s is a step of 0.3 units. Passing a segment between two equal points
    // costs none of it, so the whole step is travelled on the following segment, on top of
    // the leftover progress brought into the zero-length one.
    const glm::vec3 a(0, 2, 0), b(0, 2.5f, -1), c(0, 2.5f, -2), d(0, 2.5f, -1.25f);
    const float ab = std::sqrt(1.25f); // the other chords: b to c 1, b to d 0.25
    const struct {
        const char* name;
        std::vector<glm::vec3> points;
        int index;
        float progress;
        int expectedIndex;
        float expectedProgress;
    } cases[] = {
        {"mid path", {a, b, b, c}, 1, 0.2f, 2, 0.2f + 0.3f / 1.0f},
        {"first segment", {a, a, b, c}, 0, 0.0f, 1, 0.3f / ab},
        {"last segment, into the first", {a, b, c, c}, 2, 0.2f, 0, 0.2f + 0.3f / ab},
        // Nothing to measure the step against: the next tick passes this one over too.
        {"into a second zero-length segment", {a, b, b, b, c}, 1, 0.2f, 2, 0.2f},
        {"out of the second zero-length segment", {a, b, b, b, c}, 2, 0.2f, 3, 0.2f + 0.3f / 1.0f},
        // One segment change per tick: beyond a short next segment for one frame.
        {"into a segment shorter than the step", {a, b, b, d}, 1, 0.2f, 2, 0.2f + 0.3f / 0.25f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<glm::quat> views(k.points.size(), scene::yaw(30));
        move() = PathMove(3.0, PathMove::Path(k.points), PathMove::Views(views));
        move().is_active = true;
        move().current_index = k.index;
        move().progress = k.progress;

        w->tick(0.1f);

        EXPECT_EQ(move().current_index, k.expectedIndex);
        EXPECT_NEAR(move().progress, k.expectedProgress, 1e-5f);
        EXPECT_TRUE(glmtest::finite(transform().get_origin()));
        EXPECT_TRUE(glmtest::finite(transform().matrix));
    }
}

TEST_F(PathFollowing, ZeroLengthSegmentAtAStandstillHoldsItsPoint)
{
    const glm::vec3 a(0, 2, 0), b(0, 2.5f, -1), c(0, 2.5f, -2);
    move() = PathMove(0.0, PathMove::Path({a, b, b, c}), PathMove::Views(scene::views()));
    move().is_active = true;
    move().current_index = 1;

    w->tick(0.1f);

    EXPECT_EQ(move().current_index, 1);
    EXPECT_EQ(move().progress, 0.0f);
    EXPECT_TRUE(near(transform().get_origin(), b, 1e-6f));
    EXPECT_TRUE(near(transform().matrix, glm::mat4_cast(scene::views()[1]), 1e-5f));
}

TEST_F(PathFollowing, FarApartViewsStillGiveARotation)
{
    // A full circle of mouse look between two recordings gives views of opposite sign (or
    // nearly), where the quaternion blends degenerate.
    for (float end : {359.0f, 360.0f}) {
        SCOPED_TRACE(testing::Message() << "second view at " << end << " degrees");
        move() = PathMove(3.0, PathMove::Path({{0, 0, 0}, {0, 0, -2}, {0, 0, -4}}),
                          PathMove::Views({scene::yaw(0), scene::yaw(end), scene::yaw(end + 10)}));
        move().is_active = true;
        for (int frame = 0; frame < 30; ++frame) {
            w->tick(0.05f);
            const glm::mat3 rotation(transform().matrix);
            ASSERT_TRUE(glmtest::finite(transform().matrix)) << "frame " << frame;
            for (int axis = 0; axis < 3; ++axis)
                ASSERT_NEAR(glm::length(rotation[axis]), 1.0f, 1e-4f) << "frame " << frame << " axis " << axis;
            ASSERT_NEAR(glm::determinant(rotation), 1.0f, 1e-4f) << "frame " << frame;
        }
    }
}

TEST_F(PathFollowing, UnconfigureWithdrawsTheSubscription)
{
    system.unconfigure(w);

    key(GLFW_KEY_W, GLFW_PRESS);

    EXPECT_EQ(move().speed_change, 0);
}

} // namespace
