// Collection of draw items: distance bands, levels of detail, the two lists and their order,
// materials, and what one item's render() leaves in GL.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include "ecs/World.h"
#include "movement/Transform.h"
#include "rendering/Material.h"
#include "rendering/RenderSystem.h"
#include "rendering/Texture.h"
#include "tests/rendering/Support.h"

namespace {

using Lists = std::vector<std::vector<RenderSystem::RenderObject>>;

// A world seen from the origin; entities are placed along +X at the distance a case needs.
class Collection : public testing::Test {
protected:
    // googletest runs this once per test suite, and the fixtures derived from this one inherit it,
    // so near and far are loaded anew for each of those suites.
    static void SetUpTestSuite()
    {
        const std::string path = rendertest::writeFile("triangle.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                                                       "vt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n");
        // The same triangle is loaded twice on purpose: the two meshes get different vertex
        // arrays, and the tests tell by the VAO which of them was collected. Both have the
        // distance band 0 to 1000.
        near = new ObjMesh(rendertest::loadObjMesh(path, ObjMesh::Settings(0.0f, 1000.0f, true)));
        far = new ObjMesh(rendertest::loadObjMesh(path, ObjMesh::Settings(0.0f, 1000.0f, true)));
        ASSERT_NE(near->VAO, far->VAO);
        ASSERT_EQ(near->indexCount, 3);
    }

    // Every test gets a world of its own, so entities from one test cannot appear in the lists of
    // another.
    void SetUp() override { world = ECS::World::createWorld(); }
    void TearDown() override { ECS::World::destroyWorld(world); }

    // Works on a copy, so the shared near and far keep their 0 to 1000 band for other tests. The
    // copy keeps the VAO of its source, by which a level is recognised later.
    static ObjMesh band(const ObjMesh& mesh, float minDistance, float maxDistance)
    {
        ObjMesh copy = mesh;
        copy.minDistance = minDistance;
        copy.maxDistance = maxDistance;
        return copy;
    }

    // With the default camera at the origin, the distance of the item equals the x coordinate
    // given here.
    ECS::Entity* placed(float distance)
    {
        ECS::Entity* entity = world->create();
        entity->assign<Transform>()->set_origin(glm::vec3(distance, 0.0f, 0.0f));
        return entity;
    }

    // A mesh entity with a texture whose names are made up (nothing is drawn here).
    ECS::Entity* textured(float distance, bool transparent, uint32_t textureId = 11, uint32_t normalmapId = 12)
    {
        ECS::Entity* entity = placed(distance);
        entity->assign<ObjMesh>(*near);
        giveTexture(entity, transparent, textureId, normalmapId);
        return entity;
    }

    // Assigns a copy of the prototype and then overwrites its names and flag, so no image is
    // needed per entity. The flag decides the list: opaque items go to lists[0], transparent ones
    // to lists[1].
    static void giveTexture(ECS::Entity* entity, bool transparent, uint32_t textureId, uint32_t normalmapId)
    {
        Texture* texture = entity->assign<Texture>(*texturePrototype()).component;
        texture->id = textureId;
        texture->normalmapId = normalmapId;
        texture->transparent = transparent;
    }

    // Built on first use and then kept, so the constructor runs once per process. Its console
    // output is captured and dropped; googletest allows one stdout capture at a time, so the first
    // call must not happen inside another capture.
    static Texture* texturePrototype()
    {
        static Texture* prototype = [] {
            testing::internal::CaptureStdout();
            Texture* texture = new Texture(rendertest::scratchPath("unused.png"), Texture::Settings(false), false);
            testing::internal::GetCapturedStdout();
            return texture;
        }();
        return prototype;
    }

    // Reads the world member at the moment of the call, so a test that swaps the member collects
    // from the other world.
    Lists collect(glm::vec3 camera = glm::vec3(0.0f))
    {
        return rendertest::sharedRenderSystem().getRenderObjects(world, camera);
    }

    static ObjMesh* near;
    static ObjMesh* far;
    ECS::World* world = nullptr;
};

ObjMesh* Collection::near = nullptr;
ObjMesh* Collection::far = nullptr;

TEST_F(Collection, BandLimitsAreExclusive)
{
    // An item is drawn for a distance strictly between 0 and 1000: both 0 and 1000 give none,
    // while 999.9 gives one.
    struct Case {
        const char* name;
        float distance;
        size_t items;
    };
    const Case cases[] = {{"inside", 5.0f, 1}, {"on the camera", 0.0f, 0}, {"at the far limit", 1000.0f, 0},
                          {"beyond", 1500.0f, 0}, {"just inside the far limit", 999.9f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world per case keeps the entities of earlier cases out of the count. The swap
        // puts it in the member that textured() and collect() use, and parks the fixture's world
        // in own.
        ECS::World* own = ECS::World::createWorld();
        std::swap(world, own);
        textured(c.distance, false);

        const Lists lists = collect();

        ASSERT_EQ(lists.size(), 2u);
        EXPECT_EQ(lists[0].size(), c.items);
        EXPECT_TRUE(lists[1].empty());
        // Swapping back first means that the case's world is destroyed here and the fixture's
        // world is left for TearDown().
        std::swap(world, own);
        ECS::World::destroyWorld(own);
    }
}

TEST_F(Collection, NanDistanceDrawsNothing)
{
    textured(0.0f, false);

    // A NaN camera coordinate makes the distance NaN, and every ordered comparison with NaN is
    // false. A check that the distance lies inside the band therefore rejects the item, whereas a
    // check that it lies outside would let it through.
    const Lists lists = collect(glm::vec3(std::nanf(""), 0.0f, 0.0f));

    EXPECT_TRUE(lists[0].empty());
    EXPECT_TRUE(lists[1].empty());
}

// One entity with two levels, each with its own distance band, seen from one distance. The numbers
// in levels index the meshes array of the test: 0 is near, 1 is far.
struct LodCase {
    const char* name;
    float firstMin, firstMax, secondMin, secondMax;
    float distance;
    std::vector<int> levels; // which levels are drawn, in order
};

// Both limits are exclusive for each level. At distance 8 the bands 0 to 8 and 8 to 100 both miss,
// so nothing is drawn; at 7 the bands 0 to 10 and 5 to 20 both hit, so both levels are drawn.
const LodCase kLodCases[] = {
    {"NearLevel", 0, 8, 8, 100, 3, {0}},
    {"SharedLimitDrawsNeither", 0, 8, 8, 100, 8, {}},
    {"FarLevel", 0, 8, 8, 100, 50, {1}},
    {"BeyondBoth", 0, 8, 8, 100, 150, {}},
    {"OverlapDrawsBothInLevelOrder", 0, 10, 5, 20, 7, {0, 1}},
    {"GapDrawsNone", 0, 4, 6, 20, 5, {}},
};

// googletest finds this overload by the argument's type and prints the case's name in messages
// instead of its raw bytes.
void PrintTo(const LodCase& c, std::ostream* out)
{
    *out << c.name;
}

// WithParamInterface only adds GetParam(). Collection already derives from testing::Test, so
// TestWithParam would bring in a second Test base.
class LevelsOfDetail : public Collection, public testing::WithParamInterface<LodCase> {};

TEST_P(LevelsOfDetail, EveryLevelIsTestedOnItsOwn)
{
    const LodCase& c = GetParam();
    const ObjMesh* meshes[] = {near, far};
    ECS::Entity* entity = placed(c.distance);
    // The order of this vector sets the level numbers, so it must match the order of meshes above.
    entity->assign<LODObjMesh>(std::vector<ObjMesh>{band(*near, c.firstMin, c.firstMax),
                                                    band(*far, c.secondMin, c.secondMax)});

    const Lists lists = collect();

    // An ASSERT, because the loop below indexes lists[0] by the expected count and would run past
    // the end of a shorter list.
    ASSERT_EQ(lists[0].size(), c.levels.size());
    for (size_t i = 0; i < c.levels.size(); ++i) {
        EXPECT_EQ(lists[0][i].mesh.VAO, meshes[c.levels[i]]->VAO) << "item " << i;
        EXPECT_EQ(lists[0][i].distance, c.distance);
        // Without a Texture the item binds nothing.
        EXPECT_EQ(lists[0][i].textureId, 0u);
        EXPECT_EQ(lists[0][i].normalmapId, 0u);
    }
    EXPECT_TRUE(lists[1].empty());
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Bands, LevelsOfDetail, testing::ValuesIn(kLodCases),
                         [](const testing::TestParamInfo<LodCase>& info) { return info.param.name; });

TEST_F(Collection, LevelsTakeTheEntitysTextureAndList)
{
    ECS::Entity* entity = placed(5.0f);
    giveTexture(entity, true, 21, 22);
    // Distance 5 lies in both bands, so both levels must come out, and in the blended list,
    // because the entity's texture is transparent.
    entity->assign<LODObjMesh>(std::vector<ObjMesh>{band(*near, 0, 10), band(*far, 0, 10)});

    const Lists lists = collect();

    EXPECT_TRUE(lists[0].empty());
    ASSERT_EQ(lists[1].size(), 2u);
    EXPECT_EQ(lists[1][0].textureId, 21u);
    EXPECT_EQ(lists[1][1].normalmapId, 22u);
}

TEST_F(Collection, OpaqueKeepWorldOrderAndBlendedAreFarthestFirst)
{
    // Neither rising nor falling, so sorting this list by distance in either direction would break
    // the expected order. The texture ids 100, 101 and 102 record the order of creation.
    const float opaque[] = {7.0f, 2.0f, 30.0f};
    for (size_t i = 0; i < 3; ++i)
        textured(opaque[i], false, static_cast<uint32_t>(100 + i));
    const float blended[] = {2.0f, 9.0f, 5.0f};
    for (float distance : blended)
        textured(distance, true);

    const Lists lists = collect();

    ASSERT_EQ(lists[0].size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lists[0][i].textureId, 100 + i);
        EXPECT_EQ(lists[0][i].distance, opaque[i]);
    }
    ASSERT_EQ(lists[1].size(), 3u);
    // Created at 2, 9 and 5, expected at 9, 5 and 2: blending mixes a surface with what is already
    // drawn, so farther surfaces have to come first.
    EXPECT_EQ(lists[1][0].distance, 9.0f);
    EXPECT_EQ(lists[1][1].distance, 5.0f);
    EXPECT_EQ(lists[1][2].distance, 2.0f);
}

// Each of the three entities lacks one of the needed components. The texture is required only for
// a single mesh: levels of detail are collected without one, as EveryLevelIsTestedOnItsOwn shows.
TEST_F(Collection, SingleMeshesNeedATransformAndATexture)
{
    placed(5.0f)->assign<ObjMesh>(*near);                  // no Texture
    world->create()->assign<Texture>(*texturePrototype()); // no mesh
    ECS::Entity* unplaced = world->create(); // mesh and texture, no Transform
    unplaced->assign<ObjMesh>(*near);
    giveTexture(unplaced, false, 11, 12);

    const Lists lists = collect();

    EXPECT_TRUE(lists[0].empty());
    EXPECT_TRUE(lists[1].empty());
}

TEST_F(Collection, ItemsCarryPlacementNamesAndMaterial)
{
    ECS::Entity* plain = textured(3.0f, false, 31, 32);
    // The rotation makes the matrix differ from the identity, so an item with a default transform
    // would not match.
    plain->get<Transform>()->rotate(90.0f, glm::vec3(0.0f, 1.0f, 0.0f));
    ECS::Entity* shiny = textured(4.0f, false);
    shiny->assign<Material>(0.5f, 0.9f);

    const Lists lists = collect();

    ASSERT_EQ(lists[0].size(), 2u);
    const RenderSystem::RenderObject& first = lists[0][0];
    EXPECT_EQ(first.transform, plain->get<Transform>()->matrix);
    EXPECT_EQ(first.origin, glm::vec3(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(first.textureId, 31u);
    EXPECT_EQ(first.normalmapId, 32u);
    EXPECT_EQ(first.distance, 3.0f);
    // The first entity has no Material, so its item carries the default values 0.8, 0.2 and 3.0.
    EXPECT_EQ(first.material.diffuseStrength, 0.8f);
    EXPECT_EQ(first.material.specularStrength, 0.2f);
    EXPECT_EQ(first.material.normalScale, 3.0f);
    EXPECT_EQ(lists[0][1].material.diffuseStrength, 0.5f);
    EXPECT_EQ(lists[0][1].material.specularStrength, 0.9f);
    // The material was given two values only, so its normalScale keeps the default of 3.0.
    EXPECT_EQ(lists[0][1].material.normalScale, 3.0f);
}

TEST_F(Collection, ItemsShareTheMeshDataInsteadOfCopyingIt)
{
    ECS::Entity* entity = textured(5.0f, false);
    // A reference to the component inside the world, so the comparison below is with the entity's
    // own lists and not with a copy made by the test.
    const ObjMesh& component = *entity->get<ObjMesh>().component;

    const Lists lists = collect();

    ASSERT_EQ(lists[0].size(), 1u);
    EXPECT_TRUE(lists[0][0].mesh.vertices.sharesWith(component.vertices));
    EXPECT_TRUE(lists[0][0].mesh.indices.sharesWith(component.indices));
    EXPECT_EQ(lists[0][0].mesh.VAO, component.VAO);
}

// render() of one item on the lit program: the uniforms and bindings it leaves.
class ItemRender : public Collection {
protected:
    // The base SetUp() has to run as well, since it creates the world that the inherited
    // TearDown() destroys. The program is made current because uniforms are set on the program in
    // use.
    void SetUp() override
    {
        Collection::SetUp();
        lit = rendertest::framePrograms().lit;
        lit.use();
    }
    // If the program has no active uniform of this name, the location is -1, the query raises a GL
    // error and the result stays 0.
    float uniform(const char* name) const
    {
        float value = 0;
        glGetUniformfv(lit.id, glGetUniformLocation(lit.id, name), &value);
        return value;
    }
    // Takes the GL enum, such as GL_TEXTURE1, not a plain index. The unit asked about stays active
    // afterwards.
    static GLuint boundOnUnit(GLenum unit)
    {
        glActiveTexture(unit);
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return static_cast<GLuint>(name);
    }
    Shader lit{rendertest::framePrograms().lit};
};

TEST_F(ItemRender, SetsModelMaterialAndBindsUnitsOneAndTwo)
{
    GLuint names[4] = {};
    // This only reserves names; a name becomes a texture when it is first bound, here by render().
    // No image is needed, as nothing samples them.
    glGenTextures(4, names);
    glm::mat4 rotated = glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), glm::vec3(0, 0, 1));
    const RenderSystem::RenderObject withMap(rotated, glm::vec3(1, 2, 3), names[0], names[1], *near, 4.0f,
                                             Material(0.6f, 0.1f));
    // Normal map name 0 stands for no map. The other arguments differ from those of withMap, so
    // values left over from the first render() can be told from new ones.
    const RenderSystem::RenderObject withoutMap(glm::mat4(1.0f), glm::vec3(0.0f), names[2], 0, *near, 4.0f,
                                                Material());

    withMap.render(lit);

    float model[16] = {};
    glGetUniformfv(lit.id, glGetUniformLocation(lit.id, "model"), model);
    const glm::mat4 expected = Transform::placement(rotated, glm::vec3(1, 2, 3));
    EXPECT_EQ(glm::make_mat4(model), expected);
    // Checks the translation column against plain numbers, so the test does not rest on
    // Transform::placement alone.
    EXPECT_EQ(glm::vec3(expected[3]), glm::vec3(1, 2, 3));
    EXPECT_EQ(uniform("diffuseStrength"), 0.6f);
    EXPECT_EQ(uniform("specularStrength"), 0.1f);
    EXPECT_EQ(uniform("normalScale"), 3.0f);
    EXPECT_EQ(boundOnUnit(GL_TEXTURE1), names[0]);
    EXPECT_EQ(boundOnUnit(GL_TEXTURE2), names[1]);

    // A missing normal map binds nothing: the previous item's map stays on unit 2.
    withoutMap.render(lit);

    EXPECT_EQ(boundOnUnit(GL_TEXTURE1), names[2]);
    // Unit 2 still holds the first item's map although unit 1 has changed, so a caller must not
    // take the binding on unit 2 as belonging to the item just rendered.
    EXPECT_EQ(boundOnUnit(GL_TEXTURE2), names[1]);
    EXPECT_EQ(uniform("diffuseStrength"), 0.8f);
    // Also catches a misspelt uniform name above, since querying location -1 sets an error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
