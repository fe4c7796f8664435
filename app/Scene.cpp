#include "app/Scene.h"

#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "collision/KDTree.h"
#include "ecs/World.h"
#include "model/ObjMesh.h"
#include "movement/Camera.h"
#include "movement/MouseLook.h"
#include "movement/Movement.h"
#include "movement/SineAnimation.h"
#include "movement/Transform.h"
#include "paths/PathMove.h"
#include "rendering/DirectionalLight.h"
#include "rendering/Lines.h"
#include "rendering/Material.h"
#include "rendering/Texture.h"

namespace {

const Texture::Settings kMipmapped(true);

// A textured, normal-mapped model standing in the scene (entities 4 to 10).
struct Prop {
    const char* model;
    const char* colour;
    bool transparent;
    const char* normalMap;
    float diffuse, specular;
    glm::vec3 origin;
    float yawDegrees; // about +Y, 0 for none
};

void buildProp(ECS::World* world, const Prop& prop)
{
    ECS::Entity* entity = world->create();
    entity->assign<Transform>();
    entity->assign<ObjMesh>(ObjMesh(prop.model, ObjMesh::Settings()));
    entity->assign<Texture>(std::string(prop.colour), kMipmapped, prop.transparent);
    entity->get<Texture>()->addNormalmap(prop.normalMap, kMipmapped);
    entity->assign<Material>(prop.diffuse, prop.specular);
    entity->get<Transform>()->set_origin(prop.origin);
    if (prop.yawDegrees != 0.0f)
        entity->get<Transform>()->rotate(prop.yawDegrees, glm::vec3(0.0f, 1.0f, 0.0f));
}

glm::quat viewAbout(float degrees)
{
    return glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, 1.0f, 0.0f));
}

} // namespace

ECS::Entity* buildHitMarker(ECS::World* world)
{
    ECS::Entity* sphere = world->create();
    sphere->assign<Transform>();
    // Not collidable: the ray must never hit the marker it moves.
    sphere->assign<ObjMesh>(ObjMesh("Resources/sphere.obj", ObjMesh::Settings(0.0f, 1000.0f, false)));
    sphere->assign<Texture>("Resources/red.png", kMipmapped, false);
    sphere->assign<Material>(0.1, 0.9);
    return sphere;
}

void buildScene(ECS::World* world)
{
    // 2. The camera: free flight at the start, with a recorded path to ride.
    ECS::Entity* camera = world->create();
    camera->assign<Transform>();
    camera->assign<Movement>(glm::vec3(5.0f, 5.0f, 5.0f));
    camera->assign<MouseLook>(0.1);
    camera->assign<Camera>(70.0f, 900, 600, 0.1f, 100.0f);
    const PathMove::Path path(std::vector<glm::vec3>{{0.0f, 2.0f, 0.0f}, {0.0f, 2.5f, -1.0f}, {0.0f, 2.5f, -2.0f},
                                                     {3.0f, 3.0f, -3.0f}, {4.0f, 2.0f, -4.0f}, {3.0f, 2.0f, -5.0f},
                                                     {0.0f, 2.0f, -10.0f}});
    const PathMove::Views views(std::vector<glm::quat>{viewAbout(0), viewAbout(10), viewAbout(20), viewAbout(40),
                                                       viewAbout(90), viewAbout(120), viewAbout(180)});
    camera->assign<PathMove>(3.0, path, views);
    camera->get<Transform>()->set_origin(glm::vec3(0.0f, 3.0f, 4.0f));

    // 3. The monkey head: the detailed model up close, the simple one from 8 units on.
    ECS::Entity* monkey = world->create();
    monkey->assign<Transform>();
    std::vector<ObjMesh> levels;
    levels.push_back(ObjMesh("Resources/Monkey.obj", ObjMesh::Settings(0.0f, 8.0f, false)));
    levels.push_back(ObjMesh("Resources/MonkeySimple.obj", ObjMesh::Settings(8.0f, 100.0f, false)));
    monkey->assign<LODObjMesh>(levels);
    monkey->assign<Texture>("Resources/Marble010_2K_Color.jpg", kMipmapped, false);
    monkey->get<Texture>()->addNormalmap("Resources/Marble010_2K_Normal.jpg", kMipmapped);
    monkey->assign<SineAnimation>(glm::vec3(0.0f, 0.3f, 0.0f), 0.5);
    monkey->assign<Material>(0.6, 0.6);
    monkey->get<Transform>()->set_origin(glm::vec3(0.0f, 2.0f, -6.0f));

    // 4 to 10. Walls A to D close a room around the monkey; ground, bench and ring.
    const Prop props[] = {
        {"Resources/Wall.obj", "Resources/Facade001_2K_Color.png", true, "Resources/Facade001_2K_Normal.jpg", 0.2f,
         0.8f, {0.0f, 0.0f, -2.0f}, 0.0f},
        {"Resources/Wall.obj", "Resources/Facade001_2K_Color.png", true, "Resources/Facade001_2K_Normal.jpg", 0.2f,
         0.8f, {0.0f, 0.0f, -10.0f}, 0.0f},
        {"Resources/Wall.obj", "Resources/Facade001_2K_Color.png", true, "Resources/Facade001_2K_Normal.jpg", 0.2f,
         0.8f, {4.0f, 0.0f, -6.0f}, 90.0f},
        {"Resources/Wall.obj", "Resources/Facade001_2K_Color.png", true, "Resources/Facade001_2K_Normal.jpg", 0.2f,
         0.8f, {-4.0f, 0.0f, -6.0f}, 90.0f},
        {"Resources/Ground.obj", "Resources/Ground003_2K_Color.jpg", false, "Resources/Ground003_2K_Normal.jpg", 1.0f,
         0.0f, {0.0f, 0.0f, 0.0f}, 0.0f},
        {"Resources/bench.obj", "Resources/Wood048_2K_Color.jpg", false, "Resources/Wood048_2K_Normal.jpg", 0.8f, 0.2f,
         {8.0f, 0.0f, 0.0f}, -90.0f},
        {"Resources/ring.obj", "Resources/Metal007_2K_Color.jpg", false, "Resources/Metal007_2K_Normal.jpg", 0.1f, 0.9f,
         {-5.0f, 2.0f, 0.0f}, 0.0f},
    };
    for (const Prop& prop : props)
        buildProp(world, prop);

    // 11. The light, from above and to the right, toward the front.
    world->create()->assign<DirectionalLight>(glm::normalize(glm::vec3(1.0f, 1.0f, 1.0f)));
}

ECS::Entity* buildTreeLines(ECS::World* world, KDTree& tree)
{
    ECS::Entity* lines = world->create();
    // The points of KDTree::get_lines, streamed to the line set from the tree's cells (which
    // it frees once it has them all) rather than listed first: a list of them would be as
    // large as the line set's own buffer.
    std::vector<KDTree::Cell> cells = tree.get_cells();
    const size_t points = 24 * cells.size();
    lines->assign<Lines>(points, [cells = std::move(cells)](size_t i) { return KDTree::cell_point(cells[i / 24], int(i % 24)); });
    return lines;
}
