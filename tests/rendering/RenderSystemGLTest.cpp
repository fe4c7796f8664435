// The frame drawn for real on a small world, read back pixel by pixel: shadows, clear colour,
// line sets, cameras; plus the light-space matrix and the multisampling toggle.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include "app/InputEvents.h"
#include "ecs/World.h"
#include "movement/Camera.h"
#include "movement/Transform.h"
#include "rendering/DirectionalLight.h"
#include "rendering/Lines.h"
#include "rendering/RenderSystem.h"
#include "rendering/Texture.h"
#include "tests/rendering/Support.h"
#include "tests/support/GLContext.h"
#include "tests/support/GlmTesting.h"

namespace {

constexpr float kEpsilon = 1e-5f;

glm::vec4 lightSpace(glm::vec3 direction, glm::vec3 point)
{
    return RenderSystem::lightSpaceMatrix(direction) * glm::vec4(point, 1.0f);
}

TEST(LightSpace, DirectionAlongZMapsTheWorkedPoints)
{
    const glm::vec4 p = lightSpace(glm::vec3(0, 0, 1), glm::vec3(10, 5, 0));
    EXPECT_NEAR(p.x, 0.5f, kEpsilon);
    EXPECT_NEAR(p.y, 0.25f, kEpsilon);
    EXPECT_NEAR(p.z, -21.0f / 99.0f, kEpsilon);
    EXPECT_NEAR(p.w, 1.0f, kEpsilon);
    // The near and far planes lie 1 and 100 units from the eye at 40 along the direction.
    EXPECT_NEAR(lightSpace(glm::vec3(0, 0, 1), glm::vec3(0, 0, 39)).z, -1.0f, kEpsilon);
    EXPECT_NEAR(lightSpace(glm::vec3(0, 0, 1), glm::vec3(0, 0, -60)).z, 1.0f, kEpsilon);
}

TEST(LightSpace, UnusableDirectionsGetSoundFallbacks)
{
    struct Case {
        const char* name;
        glm::vec3 direction;
        glm::vec3 used; // what the passes work with
    };
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const Case cases[] = {
        {"straight up", {0, 1, 0}, {0, 1, 0}},
        {"straight down", {0, -1, 0}, {0, -1, 0}},
        {"almost straight up", {1e-4f, 1, 0}, {1e-4f, 1, 0}},
        {"zero", {0, 0, 0}, RenderSystem::defaultLightDirection},
        {"not a number", {nan, 1, 0}, RenderSystem::defaultLightDirection},
        {"infinite", {0, inf, 0}, RenderSystem::defaultLightDirection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RenderSystem::usableLightDirection(c.direction), c.used);
        const glm::mat4 matrix = RenderSystem::lightSpaceMatrix(c.direction);
        ASSERT_TRUE(glmtest::finite(matrix));
        // The light looks at the scene's centre from 40 units out along the direction used.
        const glm::vec4 centre = matrix * glm::vec4(0, 0, 0, 1);
        EXPECT_NEAR(centre.x, 0.0f, 1e-4f);
        EXPECT_NEAR(centre.y, 0.0f, 1e-4f);
        const float distance = 40.0f * glm::length(c.used);
        EXPECT_NEAR(centre.z, (distance - 1.0f) / 99.0f * 2.0f - 1.0f, 1e-4f);
        // Still a proper frame: one unit across the box is 1/20 in clip space.
        const glm::vec3 side = glm::cross(glm::normalize(c.used), glm::vec3(0, 0, 1));
        const glm::vec3 axis = glm::length(side) > 0.1f ? glm::normalize(side) : glm::vec3(1, 0, 0);
        const glm::vec4 moved = matrix * glm::vec4(axis, 1);
        EXPECT_NEAR(glm::length(glm::vec2(moved) - glm::vec2(centre)), 0.05f, 1e-4f);
    }
}

// A 12 by 12 plane at y = 0, seen straight down from 10 units up, lit from above at 45
// degrees along +X, with an optional unit box over it.
class Frame : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        plane = new ObjMesh(rendertest::loadObjMesh(rendertest::writeFile("plane.obj", rendertest::planeObj(6.0f))));
        cube = new ObjMesh(rendertest::loadObjMesh(rendertest::writeFile("cube.obj", rendertest::cubeObj())));
        const std::vector<unsigned char> white(4 * 4 * 3, 255);
        testing::internal::CaptureStdout();
        whiteTexture = new Texture(rendertest::writePng("white.png", 4, 4, 3, white), Texture::Settings(true), false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }

    void SetUp() override
    {
        // The fixed state of the program entry.
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        world = ECS::World::createWorld();
    }
    void TearDown() override
    {
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        ECS::World::destroyWorld(world);
    }

    ECS::Entity* addCamera(glm::vec3 origin, float pitchDegrees)
    {
        ECS::Entity* camera = world->create();
        Transform* transform = camera->assign<Transform>().component;
        transform->rotate(pitchDegrees, glm::vec3(1, 0, 0));
        transform->set_origin(origin);
        camera->assign<Camera>(60.0f, 1280.0f, 720.0f, 0.1f, 100.0f);
        return camera;
    }
    void addLookingDown() { addCamera(glm::vec3(0, 10, 0), -90.0f); }

    void addMesh(const ObjMesh& mesh, glm::vec3 origin, bool transparent)
    {
        ECS::Entity* entity = world->create();
        entity->assign<ObjMesh>(mesh);
        entity->assign<Transform>()->set_origin(origin);
        Texture texture = *whiteTexture;
        texture.transparent = transparent;
        entity->assign<Texture>(texture);
    }
    void addPlaneAndLight()
    {
        addMesh(*plane, glm::vec3(0.0f), false);
        world->create()->assign<DirectionalLight>(glm::normalize(glm::vec3(1, 1, 0)));
    }

    void draw()
    {
        const rendertest::Programs& programs = rendertest::framePrograms();
        rendertest::sharedRenderSystem().render(world, programs.lit, programs.depth, programs.debug, programs.line);
        glFinish();
    }

    // The pixel where a world point appears to a camera looking down from `camera`.
    static testgl::Rgba seen(glm::vec3 point, glm::vec3 camera = glm::vec3(0, 10, 0))
    {
        const glm::mat4 view = glm::inverse(Transform::placement(
            glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(1, 0, 0)), camera));
        const glm::vec4 clip = Camera(60.0f, 1280.0f, 720.0f, 0.1f, 100.0f).projection * view * glm::vec4(point, 1);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        return testgl::readPixel(static_cast<int>((ndc.x * 0.5f + 0.5f) * 1280.0f),
                                 static_cast<int>((ndc.y * 0.5f + 0.5f) * 720.0f));
    }
    static int brightness(testgl::Rgba p) { return p.r + p.g + p.b; }

    static ObjMesh* plane;
    static ObjMesh* cube;
    static Texture* whiteTexture;
    ECS::World* world = nullptr;
};

ObjMesh* Frame::plane = nullptr;
ObjMesh* Frame::cube = nullptr;
Texture* Frame::whiteTexture = nullptr;

TEST_F(Frame, ClearsToTheSkyColour)
{
    addLookingDown();

    draw();

    const testgl::Rgba sky = testgl::readPixel(640, 360);
    EXPECT_NEAR(sky.r, 153, 1);
    EXPECT_NEAR(sky.g, 230, 1);
    EXPECT_NEAR(sky.b, 230, 1);
}

TEST_F(Frame, WithoutACameraNothingIsDrawnOrCleared)
{
    addPlaneAndLight();
    glViewport(0, 0, 1280, 720);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    draw();

    const testgl::Rgba untouched = testgl::readPixel(640, 360);
    EXPECT_NEAR(untouched.r, 51, 1);
    EXPECT_NEAR(untouched.g, 102, 1);
    EXPECT_NEAR(untouched.b, 153, 1);
}

// The box floats from y = 1 to 2; light falling along -(1, 1, 0) throws its shadow onto
// x in [-2.5, -0.5], clear of the box itself as seen from above.
struct ShadowCase {
    const char* name;
    bool box;
    bool transparent;
    bool shadowed;
};

const ShadowCase kShadowCases[] = {
    {"NoBox", false, false, false},
    {"OpaqueBoxCastsAShadow", true, false, true},
    {"TransparentBoxCastsNone", true, true, false},
};

void PrintTo(const ShadowCase& c, std::ostream* out)
{
    *out << c.name;
}

class Shadows : public Frame, public testing::WithParamInterface<ShadowCase> {};

TEST_P(Shadows, DarkenThePlaneOnlyUnderOpaqueCasters)
{
    const ShadowCase& c = GetParam();
    addLookingDown();
    addPlaneAndLight();
    if (c.box)
        addMesh(*cube, glm::vec3(0, 1.5f, 0), c.transparent);

    draw();

    const int inShadow = brightness(seen(glm::vec3(-1.5f, 0, 0)));
    const int lit = brightness(seen(glm::vec3(-1.5f, 0, 3.0f)));
    if (c.shadowed) {
        EXPECT_LT(inShadow, lit * 3 / 4) << "the shadow should be clearly darker";
    } else {
        EXPECT_NEAR(inShadow, lit, 6) << "no shadow expected";
    }
}

INSTANTIATE_TEST_SUITE_P(Casters, Shadows, testing::ValuesIn(kShadowCases),
                         [](const testing::TestParamInfo<ShadowCase>& info) { return info.param.name; });

TEST_F(Frame, LitPlaneHasNoAcneAndThinCastersKeepTheirShadows)
{
    addLookingDown();
    addPlaneAndLight();
    // A thin slab whose top is 0.05 above the plane: its shadow lies only 0.05 along X from
    // it, and a bias big enough to detach shadows from their casters loses it altogether.
    addMesh(*cube, glm::vec3(0, 0.04f, 0), false);
    Transform* slab = nullptr;
    world->each<ObjMesh, Transform>([&](ECS::Entity*, ECS::ComponentHandle<ObjMesh>, ECS::ComponentHandle<Transform> t) {
        slab = t.component; // the last one added
    });
    slab->matrix = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 0.02f, 1.0f));

    draw();

    // Self-shadowing would speckle the lit plane: neighbouring pixels must vary smoothly.
    int worstStep = 0;
    testgl::Rgba previous = seen(glm::vec3(1.0f, 0, 2.0f));
    for (float x = 1.0f; x < 4.0f; x += 0.01f) {
        const testgl::Rgba p = seen(glm::vec3(x, 0, 2.0f));
        worstStep = std::max(worstStep, std::abs(brightness(p) - brightness(previous)));
        previous = p;
    }
    EXPECT_LE(worstStep, 6);
    // The strip of shadow that shows beside the slab (which hides x > -0.503 from above).
    const int beside = brightness(seen(glm::vec3(-0.53f, 0, 0)));
    const int open = brightness(seen(glm::vec3(-0.53f, 0, 2.0f)));
    EXPECT_LT(beside, open * 3 / 4);
}

// Nothing is culled, so a one-sided sheet is seen from behind as well (the scene's walls are
// such sheets): it must be lit on the side that faces the viewer, as its front would be.
TEST_F(Frame, BackFacesAreLitOnTheSideTheViewerSees)
{
    addLookingDown();
    addPlaneAndLight();
    draw();
    const int front = brightness(seen(glm::vec3(1, 0, 1)));
    ECS::World::destroyWorld(world);
    world = ECS::World::createWorld();
    addLookingDown();
    addPlaneAndLight();
    // Turned over: the same square, now facing -Y, so the camera above sees its back.
    world->each<ObjMesh, Transform>([](ECS::Entity*, ECS::ComponentHandle<ObjMesh>, ECS::ComponentHandle<Transform> t) {
        t->rotate(180.0f, glm::vec3(1, 0, 0));
    });

    draw();

    const int back = brightness(seen(glm::vec3(1, 0, 1)));
    EXPECT_GT(front, 3 * 200) << "the front is in full light";
    EXPECT_NEAR(back, front, 6);
}

TEST_F(Frame, OutsideTheLightsBoxIsLit)
{
    // The light's box reaches 20 units from the centre; this plane lies wholly beyond it.
    const glm::vec3 far(30, 0, 0);
    addCamera(far + glm::vec3(0, 10, 0), -90.0f);
    addMesh(*plane, far, false);
    world->create()->assign<DirectionalLight>(glm::normalize(glm::vec3(1, 1, 0)));

    draw();

    const int outside = brightness(seen(far + glm::vec3(1, 0, 1), far + glm::vec3(0, 10, 0)));
    EXPECT_GT(outside, 3 * 220) << "lit, as in the open inside the box";
}

TEST_F(Frame, LitProgramGetsTheLightAndItsMatrix)
{
    addLookingDown();
    world->create()->assign<DirectionalLight>(glm::vec3(1, 0, 0));
    world->create()->assign<DirectionalLight>(glm::vec3(0, 0, 1)); // the last one wins

    draw();

    const GLuint lit = rendertest::framePrograms().lit.id;
    float matrix[16] = {};
    glGetUniformfv(lit, glGetUniformLocation(lit, "lightSpaceMatrix"), matrix);
    const glm::vec4 p = glm::make_mat4(matrix) * glm::vec4(10, 5, 0, 1);
    EXPECT_NEAR(p.x, 0.5f, kEpsilon);
    EXPECT_NEAR(p.y, 0.25f, kEpsilon);
    EXPECT_NEAR(p.z, -21.0f / 99.0f, kEpsilon);
    EXPECT_NEAR(p.w, 1.0f, kEpsilon);
    float direction[3] = {};
    glGetUniformfv(lit, glGetUniformLocation(lit, "lightDirection"), direction);
    EXPECT_EQ(glm::make_vec3(direction), glm::vec3(0, 0, 1));
    float camera[3] = {};
    glGetUniformfv(lit, glGetUniformLocation(lit, "cameraPosition"), camera);
    EXPECT_EQ(glm::make_vec3(camera), glm::vec3(0, 10, 0));
}

TEST_F(Frame, WithoutALightTheDefaultDirectionIsUsed)
{
    addLookingDown();
    addMesh(*plane, glm::vec3(0.0f), false);

    draw();

    const GLuint lit = rendertest::framePrograms().lit.id;
    float direction[3] = {};
    glGetUniformfv(lit, glGetUniformLocation(lit, "lightDirection"), direction);
    EXPECT_EQ(glm::make_vec3(direction), RenderSystem::defaultLightDirection);
    // And the plane is lit by it, not left black or sky-coloured.
    const testgl::Rgba p = seen(glm::vec3(1, 0, 1));
    EXPECT_GT(brightness(p), 3 * 150);
}

TEST_F(Frame, LinesWithoutATransformAreDrawnInWorldCoordinates)
{
    addLookingDown();
    world->create()->assign<Lines>(std::vector<Vector>{Vector(-5, 0, 0), Vector(5, 0, 0)});

    draw();

    // Along the screen column through the line's image, the sky turns toward the line's
    // orange: more red, less blue. Smoothing spreads the line over about two rows.
    int shifted = 0;
    for (int y = 350; y <= 370; ++y) {
        const testgl::Rgba p = testgl::readPixel(640, y);
        if (p.r > 153 + 10 && p.b < 230 - 20)
            ++shifted;
    }
    EXPECT_GE(shifted, 1);
    EXPECT_LE(shifted, 3);
    const testgl::Rgba away = testgl::readPixel(640, 100);
    EXPECT_EQ(away.r, 153) << "only the line is drawn";
}

TEST_F(Frame, LastCameraVisitedShowsOnScreen)
{
    addPlaneAndLight();
    addLookingDown();
    addCamera(glm::vec3(0, 10, 0), 90.0f); // looking up into the empty sky

    draw();

    const testgl::Rgba centre = testgl::readPixel(640, 360);
    EXPECT_NEAR(centre.r, 153, 1);
    EXPECT_NEAR(centre.g, 230, 1);
    EXPECT_NEAR(centre.b, 230, 1);
}

TEST(Multisampling, QTogglesOnPressOnly)
{
    struct Case {
        const char* name;
        std::vector<InputEvent> events;
        bool toggled;
    };
    const Case cases[] = {
        {"press", {{GLFW_KEY_Q, GLFW_PRESS}}, true},
        {"press twice", {{GLFW_KEY_Q, GLFW_PRESS}, {GLFW_KEY_Q, GLFW_PRESS}}, false},
        {"press held and released",
         {{GLFW_KEY_Q, GLFW_PRESS}, {GLFW_KEY_Q, GLFW_REPEAT}, {GLFW_KEY_Q, GLFW_REPEAT}, {GLFW_KEY_Q, GLFW_RELEASE}},
         true},
        {"repeat", {{GLFW_KEY_Q, GLFW_REPEAT}}, false},
        {"release", {{GLFW_KEY_Q, GLFW_RELEASE}}, false},
        {"other key", {{GLFW_KEY_W, GLFW_PRESS}}, false},
    };
    ECS::World* world = ECS::World::createWorld();
    world->registerSystem(&rendertest::sharedRenderSystem());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool before = glIsEnabled(GL_MULTISAMPLE);

        for (const InputEvent& event : c.events)
            world->emit(event);

        EXPECT_EQ(glIsEnabled(GL_MULTISAMPLE) == GL_TRUE, c.toggled ? !before : before);
    }
    ECS::World::destroyWorld(world);
}

} // namespace
