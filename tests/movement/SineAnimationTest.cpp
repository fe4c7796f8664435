// Sine animation: the drift integrates amplitude * sin(frequency * t) into the matrix's fourth
// column, which the placement rule carries into the drawn position.

#include <cmath>

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>

#include "movement/SineAnimation.h"
#include "movement/SineAnimationSystem.h"
#include "movement/Transform.h"
#include "tests/support/GlmTesting.h"
#include "tests/support/ScopedWorld.h"

namespace {

using glmtest::near;

// Ticks a world holding one animated entity and compares its accumulated drift with the closed
// form of the integral. A tick adds the frame time to the system's elapsed time, then moves the
// matrix by amplitude * sin(frequency * elapsed) * frame time. The origin stays apart from this,
// and world_matrix adds the two. Elapsed time lives in the system, not in the entity, so a test
// that needs time zero needs a new system.
class SineAnimationTest : public testing::Test {
protected:
    SineAnimationTest()
    {
        w->registerSystem(&system);
        monkey = w->create();
        monkey->assign<Transform>()->set_origin(glm::vec3(0.0f, 1.0f, -3.0f));
        monkey->assign<SineAnimation>(glm::vec3(0.0f, 0.3f, 0.0f), 0.5);
    }

    // Runs `seconds` of animation in frames of `frame` seconds.
    void run(double seconds, float frame)
    {
        // Rounds to the nearest whole frame: pi seconds at 0.001 gives 3142 frames, so the time
        // reached is off by at most half a frame.
        const long frames = std::lround(seconds / frame);
        for (long i = 0; i < frames; ++i)
            w->tick(frame);
    }

    glm::vec4 drift() { return monkey->get<Transform>()->matrix[3]; }

    SineAnimationSystem system;
    ScopedWorld w;
    ECS::Entity* monkey = nullptr;
};

TEST_F(SineAnimationTest, DriftFollowsTheIntegralOfTheSine)
{
    // amplitude / frequency * (1 - cos(frequency * t)): 0 .. 1.2 units for the scene's values.
    const double pi = glm::pi<double>();
    // With amplitude 0.3 and frequency 0.5 the drift is 0.6 * (1 - cos(t / 2)) and the period 4 pi
    // seconds. At t = pi the cosine is 0, giving 0.6; at 2 pi it is -1, giving 1.2.
    const struct {
        const char* name;
        double seconds;
        float expectedY;
    } cases[] = {
        {"a quarter period", pi, 0.6f},
        {"half a period, the top of the swing", 2.0 * pi, 1.2f},
        {"a whole period, back at the start", 4.0 * pi, 0.0f},
        {"two whole periods", 8.0 * pi, 0.0f},
    };
    // Rows continue one animation, so they must stay in ascending time; the second runs just the
    // stretch from pi to 2 pi.
    double done = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.seconds - done, 0.001f);
        done = c.seconds;
        EXPECT_TRUE(near(drift(), glm::vec4(0.0f, c.expectedY, 0.0f, 1.0f), 0.01f));
        EXPECT_EQ(monkey->get<Transform>()->get_origin(), glm::vec3(0.0f, 1.0f, -3.0f));
    }
}

TEST_F(SineAnimationTest, TheDriftReachesThePlacement)
{
    run(2.0 * glm::pi<double>(), 0.001f);

    // Origin height 1 plus the peak drift of 1.2 gives 2.2.
    EXPECT_TRUE(near(monkey->get<Transform>()->world_matrix()[3], glm::vec4(0.0f, 2.2f, -3.0f, 1.0f), 0.01f));
}

TEST_F(SineAnimationTest, FirstTickSamplesAfterAddingTheFrameTime)
{
    // Replaces the fixture's animation, so no drift along Y is expected.
    monkey->assign<SineAnimation>(glm::vec3(1.0f, 0.0f, 0.0f), 1.0f);

    w->tick(1.0f);

    EXPECT_EQ(system.elapsed, 1.0f);
    // Sampling before the time is added would use sin(0) and leave the entity unmoved.
    EXPECT_TRUE(near(drift(), glm::vec4(std::sin(1.0f), 0.0f, 0.0f, 1.0f), 1e-6f));
}

TEST_F(SineAnimationTest, OffsetIsTakenInTheMatrixFrame)
{
    // Local +Y turned onto world -X.
    monkey->get<Transform>()->rotate(90.0f, glm::vec3(0.0f, 0.0f, 1.0f));

    run(2.0 * glm::pi<double>(), 0.001f);

    // The peak of 1.2 along local Y appears as -1.2 along world X.
    EXPECT_TRUE(near(drift(), glm::vec4(-1.2f, 0.0f, 0.0f, 1.0f), 0.01f));
}

TEST_F(SineAnimationTest, StillCases)
{
    const struct {
        const char* name;
        float frequency;
        float frame;
    } cases[] = {
        {"frequency 0", 0.0f, 0.1f},
        {"frame time 0", 0.5f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new system for each row keeps the elapsed time of one from leaking into the next.
        SineAnimationSystem fresh;
        ScopedWorld world;
        world->registerSystem(&fresh);
        ECS::Entity* e = world->create();
        e->assign<Transform>();
        e->assign<SineAnimation>(glm::vec3(1.0f, 2.0f, 3.0f), c.frequency);

        for (int i = 0; i < 100; ++i)
            world->tick(c.frame);

        EXPECT_EQ(e->get<Transform>()->matrix, glm::mat4(1.0f));
        // Time advances even when nothing moves; the tolerance absorbs the rounding of 100 float
        // additions.
        EXPECT_NEAR(fresh.elapsed, 100 * c.frame, 1e-4f);
    }
}

} // namespace
