#include "paths/InteractivePathSystem.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "movement/MouseLook.h"
#include "movement/Movement.h"
#include "movement/Transform.h"
#include "paths/PathMove.h"

void InteractivePathSystem::configure(ECS::World* world)
{
    configuredWorld = world;
    world->subscribe<InputEvent>(this);
}

void InteractivePathSystem::unconfigure(ECS::World* world)
{
    world->unsubscribeAll(static_cast<ECS::EventSubscriber<InputEvent>*>(this));
}

void InteractivePathSystem::receive(ECS::World* world, const InputEvent& event)
{
    // Only presses act: holding a key (repeats) must not toggle again.
    if (event.action != GLFW_PRESS)
        return;

    if (event.key == GLFW_KEY_P) {
        // The three flags flip together, so exactly one mode is active. Positions, speed and
        // progress stay: the path resumes where it stopped, mouse look rebuilds its view.
        world->each<PathMove, Movement, MouseLook>([](ECS::Entity*, ECS::ComponentHandle<PathMove> move,
                                                      ECS::ComponentHandle<Movement> movement,
                                                      ECS::ComponentHandle<MouseLook> look) {
            move->is_active = !move->is_active;
            movement->is_active = !move->is_active;
            look->is_active = !move->is_active;
        });
    } else if (event.key == GLFW_KEY_R) {
        // In path mode the position is where the path put the entity last tick, while the view
        // is the one mouse look built last, at the end of free flight. Point and view go in
        // together, so the two lists stay index for index.
        world->each<PathMove, Movement, MouseLook, Transform>(
            [](ECS::Entity*, ECS::ComponentHandle<PathMove> move, ECS::ComponentHandle<Movement>,
               ECS::ComponentHandle<MouseLook> look, ECS::ComponentHandle<Transform> transform) {
                move->path.add_point(transform->get_origin());
                move->views.add_view(look->rotation);
            });
    }
}
