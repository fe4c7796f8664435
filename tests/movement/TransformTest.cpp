// The spatial components: the placement rule, orientation updates, look direction and the
// camera projection.

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "movement/Camera.h"
#include "movement/MouseLook.h"
#include "movement/Movement.h"
#include "movement/SineAnimation.h"
#include "movement/Transform.h"
#include "tests/support/GlmTesting.h"
#include "tests/support/ScopedWorld.h"

namespace {

using glmtest::near;

// Checks the spatial components on their own, without running any system. Transform keeps two
// separate parts: a matrix, changed by rotate, translate and set_rotation_from_quat, and an origin
// with its own setters. They meet in world_matrix, which adds the origin to the matrix's fourth
// column. The remaining tests cover the look direction taken from a quaternion, the camera's
// projection and the values components hold right after assignment.
const glm::vec3 yAxis(0.0f, 1.0f, 0.0f);

TEST(Transform, RotateThenTranslateMovesAlongTheTurnedAxis)
{
    Transform transform;

    transform.rotate(90.0f, yAxis);
    // A w of 0 makes this a direction, so the fourth column cannot affect it.
    const glm::vec3 turnedX = glm::vec3(transform.matrix * glm::vec4(1.0f, 0.0f, 0.0f, 0.0f));
    transform.translate(glm::vec3(1.0f, 0.0f, 0.0f));

    EXPECT_TRUE(near(turnedX, glm::vec3(0.0f, 0.0f, -1.0f), 1e-6f));
    // The translation is taken in the turned frame: one unit along local X lands at world -Z.
    EXPECT_TRUE(near(transform.matrix[3], glm::vec4(0.0f, 0.0f, -1.0f, 1.0f), 1e-6f));
    EXPECT_EQ(transform.get_origin(), glm::vec3(0.0f));
}

TEST(Transform, SetRotationFromQuatKeepsTheTranslationAndDropsEarlierRotations)
{
    Transform transform;
    transform.rotate(35.0f, glm::vec3(1.0f, 0.0f, 0.0f));
    transform.translate(glm::vec3(1.0f, 2.0f, 3.0f));
    // Saved rather than written out, because the earlier 35 degree turn means the column is not
    // simply (1, 2, 3).
    const glm::vec4 fourth = transform.matrix[3];
    // angleAxis expects a unit axis, hence the normalize.
    const glm::quat q = glm::angleAxis(glm::radians(50.0f), glm::normalize(glm::vec3(1.0f, 1.0f, 0.0f)));

    transform.set_rotation_from_quat(q);

    glm::mat4 expected = glm::mat4_cast(q);
    expected[3] = fourth;
    EXPECT_EQ(transform.matrix, expected);
    EXPECT_EQ(transform.get_origin(), glm::vec3(0.0f));
}

TEST(Transform, OriginAndMatrixAreIndependent)
{
    Transform transform;
    transform.rotate(30.0f, yAxis);
    const glm::mat4 turned = transform.matrix;

    transform.set_origin(glm::vec3(1.0f, 2.0f, 3.0f));
    transform.add_to_origin(glm::vec3(0.5f, -1.0f, 2.0f));

    EXPECT_EQ(transform.matrix, turned);
    // The offset is added in world axes, untouched by the 30 degree turn: 1 + 0.5, 2 - 1 and 3 +
    // 2. These sums are exact in float.
    EXPECT_EQ(transform.get_origin(), glm::vec3(1.5f, 1.0f, 5.0f));
}

TEST(Transform, WorldMatrixAddsTheOriginToTheFourthColumn)
{
    Transform transform;
    transform.rotate(90.0f, yAxis);
    transform.set_origin(glm::vec3(4.0f, 5.0f, 6.0f));

    // Never translated: the fourth column is simply (origin, 1).
    glm::mat4 expected = transform.matrix;
    expected[3] = glm::vec4(4.0f, 5.0f, 6.0f, 1.0f);
    EXPECT_EQ(transform.world_matrix(), expected);

    // A drift written by translate is carried on top of the origin.
    transform.translate(glm::vec3(0.0f, 1.0f, 0.0f));
    // A turn about Y leaves the Y axis in place, so the local step of 1 raises the height from 5
    // to 6.
    EXPECT_TRUE(near(transform.world_matrix()[3], glm::vec4(4.0f, 6.0f, 6.0f, 1.0f), 1e-6f));
}

TEST(MouseLook, LookDirection)
{
    // The glm::quat constructor takes w first, so (1, 0, 0, 0) is the identity.
    const struct {
        const char* name;
        glm::quat rotation;
        glm::vec3 expected;
    } cases[] = {
        {"identity looks along -Z", glm::quat(1.0f, 0.0f, 0.0f, 0.0f), {0.0f, 0.0f, -1.0f}},
        {"+90 yaw looks along -X", glm::angleAxis(glm::radians(90.0f), yAxis), {-1.0f, 0.0f, 0.0f}},
        {"+90 pitch looks up", glm::angleAxis(glm::radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f)), {0.0f, 1.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MouseLook look(0.1f);
        look.rotation = c.rotation;
        EXPECT_TRUE(near(look.get_look_direction(), c.expected, 1e-6f));
    }
}

TEST(Camera, AspectComesFromWidthAndHeight)
{
    ScopedWorld w;
    ECS::Entity* camera = w->create();

    // The scene's argument list: width and height arrive as ints.
    const glm::mat4 projection = camera->assign<Camera>(70.0f, 900, 600, 0.1f, 100.0f)->projection;

    // The aspect must be computed in floating point: 900 / 600 is 1.5, while integer division
    // would give 1.
    EXPECT_EQ(projection, glm::perspective(glm::radians(70.0f), 1.5f, 0.1f, 100.0f));
    // The vertical scale is 1 / tan(fov / 2) and the horizontal one is that divided by the aspect,
    // so their ratio gives the aspect back independently of glm::perspective.
    EXPECT_NEAR(projection[1][1] / projection[0][0], 1.5f, 1e-6f);
}

TEST(Components, SceneArgumentListsGiveTheStartingState)
{
    ScopedWorld w;
    ECS::Entity* e = w->create();

    // These handles are read after further assign calls on the same entity, so they have to remain
    // usable across them.
    auto movement = e->assign<Movement>(glm::vec3(5.0f, 5.0f, 5.0f));
    auto look = e->assign<MouseLook>(0.1);
    auto animation = e->assign<SineAnimation>(glm::vec3(0.0f, 0.3f, 0.0f), 0.5);
    auto transform = e->assign<Transform>();

    EXPECT_EQ(movement->direction, glm::ivec3(0));
    EXPECT_TRUE(movement->is_active);
    // The double 0.1 passed in must be narrowed to float for this exact comparison to hold.
    EXPECT_EQ(look->sensitivity, 0.1f);
    EXPECT_EQ(look->yaw, 0.0);
    EXPECT_EQ(look->pitch, 0.0);
    EXPECT_EQ(look->rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    // Movement and mouse look both start active, so an entity begins in free flight.
    EXPECT_TRUE(look->is_active);
    EXPECT_EQ(animation->frequency, 0.5f);
    EXPECT_EQ(transform->matrix, glm::mat4(1.0f));
    EXPECT_EQ(transform->get_origin(), glm::vec3(0.0f));
}

} // namespace
