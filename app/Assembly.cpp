#include "app/Assembly.h"

#include <iostream>
#include <new>

#include "app/Scene.h"
#include "collision/CollisionSystem.h"
#include "ecs/World.h"
#include "movement/KeyboardMovementSystem.h"
#include "movement/MouseLookSystem.h"
#include "movement/SineAnimationSystem.h"
#include "paths/InteractivePathSystem.h"
#include "paths/PathMoveSystem.h"
#include "rendering/RenderSystem.h"

Assembly assemble(ECS::World* world)
{
    // 1. The systems that act on input and time, in tick order. Systems live until the
    //    process ends.
    world->registerSystem(new KeyboardMovementSystem());
    world->registerSystem(new MouseLookSystem(1280, 720));
    world->registerSystem(new PathMoveSystem());
    world->registerSystem(new SineAnimationSystem());
    world->registerSystem(new InteractivePathSystem());

    // 2. The hit marker first, since the collision system is made with it as its target.
    ECS::Entity* marker = buildHitMarker(world);

    // 3 and 4. Collision, then rendering (whose constructor makes the shadow map).
    auto* collision = static_cast<CollisionSystem*>(world->registerSystem(new CollisionSystem(marker)));
    auto* render = static_cast<RenderSystem*>(world->registerSystem(new RenderSystem()));

    // 5. The rest of the scene, ending with the light.
    buildScene(world);

    // 6 and 7. The kd-tree over the scene as it now stands, and its cells as lines. Without a
    // tree (memory could not hold one) there are no lines; if only the lines do not fit, the
    // viewer goes on without them.
    collision->build();
    if (collision->kdtree) {
        try {
            buildTreeLines(world, *collision->kdtree);
        } catch (const std::bad_alloc&) {
            std::cout << "Not enough memory for the collision tree's lines: skipped\n";
        }
    }

    // 8. The programs: lit, depth, debug, line (a braced list is evaluated in order).
    return Assembly{collision,
                    render,
                    Shader("Shaders/default-vertex.vs", "Shaders/default-fragment.fs"),
                    Shader("Shaders/shadow-vertex.vs", "Shaders/shadow-fragment.fs"),
                    Shader("Shaders/debug-vertex.vs", "Shaders/debug-fragment.fs"),
                    Shader("Shaders/line-vertex.vs", "Shaders/line-fragment.fs")};
}

void Assembly::drawFrame(ECS::World* world) const
{
    render->render(world, lit, depth, debug, line);
}
