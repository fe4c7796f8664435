#include "movement/MouseLookSystem.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "movement/Camera.h"
#include "movement/MouseLook.h"
#include "movement/Transform.h"

namespace {

constexpr double maxPitch = 80.0; // degrees either way; keeps the view off the poles

} // namespace

void MouseLookSystem::configure(ECS::World* world)
{
    configuredWorld = world;
    world->subscribe<MouseMoveEvent>(this);
}

void MouseLookSystem::unconfigure(ECS::World* world)
{
    world->unsubscribeAll(static_cast<ECS::EventSubscriber<MouseMoveEvent>*>(this));
}

void MouseLookSystem::receive(ECS::World* world, const MouseMoveEvent& event)
{
    // The remembered position moves on inside the per-entity step: the first entity visited
    // takes the whole motion, any further one sees none, and with no entity the motion is
    // kept for the next event. The flag is not consulted, so the angles keep following the
    // mouse while the camera is on its path.
    world->each<Transform, MouseLook, Camera>(
        [&](ECS::Entity*, ECS::ComponentHandle<Transform>, ECS::ComponentHandle<MouseLook> look,
            ECS::ComponentHandle<Camera>) {
            // Cursor right turns right (lower yaw); cursor down tilts down (lower pitch).
            const double dx = last_x - event.xpos;
            const double dy = last_y - event.ypos;
            last_x = event.xpos;
            last_y = event.ypos;
            look->yaw += static_cast<double>(look->sensitivity) * dx;
            look->pitch += static_cast<double>(look->sensitivity) * dy;
        });
}

void MouseLookSystem::tick(ECS::World* world, float)
{
    world->each<Transform, MouseLook, Camera>(
        [&](ECS::Entity*, ECS::ComponentHandle<Transform> transform, ECS::ComponentHandle<MouseLook> look,
            ECS::ComponentHandle<Camera>) {
            if (!look->is_active)
                return;
            look->pitch = glm::clamp(look->pitch, -maxPitch, maxPitch);

            // Pitch about the camera's own X axis first, then yaw about the world's Y axis.
            const glm::quat yaw =
                glm::angleAxis(glm::radians(static_cast<float>(look->yaw)), glm::vec3(0.0f, 1.0f, 0.0f));
            const glm::quat pitch =
                glm::angleAxis(glm::radians(static_cast<float>(look->pitch)), glm::vec3(1.0f, 0.0f, 0.0f));
            look->rotation = yaw * pitch;
            transform->set_rotation_from_quat(look->rotation);
        });
}
