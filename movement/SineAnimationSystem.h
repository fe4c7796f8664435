#pragma once
// Drifts every entity with a Transform and a SineAnimation back and forth: each frame it moves
// the entity's matrix by a velocity of amplitude * sin(frequency * time since start).
//
// The offset accumulates in the fourth column of Transform::matrix (through translate) and
// the placement rule adds that column to the origin, so the drawn object and its collision
// corners follow the drift while `origin` stays where the scene put it.

#include "ecs/World.h"

class SineAnimationSystem : public ECS::EntitySystem {
public:
    SineAnimationSystem() = default;

    void tick(ECS::World* world, float deltaTime) override;

    float elapsed = 0.0f; // sum of all frame times seen, seconds; never reset
};
