#include "movement/KeyboardMovementSystem.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <glm/glm.hpp>

#include "movement/Movement.h"
#include "movement/Transform.h"

namespace {

// Local axes: x points right, z points backward, so forward is -z.
struct KeyBinding {
    int key;
    int axis;
    int sign; // count change on press; the release undoes it
};

constexpr KeyBinding bindings[] = {
    {GLFW_KEY_W, 2, -1},
    {GLFW_KEY_S, 2, +1},
    {GLFW_KEY_A, 0, -1},
    {GLFW_KEY_D, 0, +1},
};

} // namespace

void KeyboardMovementSystem::configure(ECS::World* world)
{
    configuredWorld = world;
    world->subscribe<InputEvent>(this);
}

void KeyboardMovementSystem::unconfigure(ECS::World* world)
{
    world->unsubscribeAll(static_cast<ECS::EventSubscriber<InputEvent>*>(this));
}

void KeyboardMovementSystem::receive(ECS::World* world, const InputEvent& event)
{
    // A press adds one held key, its release takes it away; repeats arrive while a key is
    // held and change nothing.
    int step = 0;
    if (event.action == GLFW_PRESS)
        step = 1;
    else if (event.action == GLFW_RELEASE)
        step = -1;
    else
        return;

    const KeyBinding* binding = nullptr;
    for (const KeyBinding& candidate : bindings)
        if (candidate.key == event.key)
            binding = &candidate;
    if (binding == nullptr)
        return;

    // Counted whether or not the movement is active, so that switching back to free flight
    // moves according to the keys held at that moment.
    const int change = step * binding->sign;
    world->each<Movement>([&](ECS::Entity*, ECS::ComponentHandle<Movement> movement) {
        movement->direction[binding->axis] += change;
    });
}

void KeyboardMovementSystem::tick(ECS::World* world, float deltaTime)
{
    world->each<Transform, Movement>(
        [&](ECS::Entity*, ECS::ComponentHandle<Transform> transform, ECS::ComponentHandle<Movement> movement) {
            if (!movement->is_active)
                return;
            // The displacement is not normalised: a diagonal is faster than a single key.
            const glm::vec3 local = glm::vec3(movement->direction) * movement->speed * deltaTime;
            // w = 0: only the orientation (including mouse-look pitch) turns it into world space.
            transform->add_to_origin(glm::vec3(transform->matrix * glm::vec4(local, 0.0f)));
        });
}
