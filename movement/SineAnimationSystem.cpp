#include "movement/SineAnimationSystem.h"

#include <cmath>

#include "movement/SineAnimation.h"
#include "movement/Transform.h"

void SineAnimationSystem::tick(ECS::World* world, float deltaTime)
{
    // Advanced once per tick, before any entity, so the first tick samples at t = dt.
    elapsed = deltaTime + elapsed;

    world->each<Transform, SineAnimation>(
        [&](ECS::Entity*, ECS::ComponentHandle<Transform> transform,
            ECS::ComponentHandle<SineAnimation> animation) {
            // Velocity times frame time: summed over frames this integrates to
            // amplitude / frequency * (1 - cos(frequency * t)).
            const float s = std::sin(animation->frequency * elapsed);
            const glm::vec3 velocity = animation->amplitude * s;
            transform->translate(velocity * deltaTime);
        });
}
