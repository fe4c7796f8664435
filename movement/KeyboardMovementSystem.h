#pragma once
// Free flight from the keyboard: W/S along the entity's own forward axis, A/D along its right
// axis. Key events only count the held keys per axis in each Movement; the tick applies the
// counts once per frame, scaled by the frame time.

#include "app/InputEvents.h"
#include "ecs/World.h"

class KeyboardMovementSystem : public ECS::EntitySystem, public ECS::EventSubscriber<InputEvent> {
public:
    KeyboardMovementSystem() = default;

    void configure(ECS::World* world) override;
    void unconfigure(ECS::World* world) override;
    void tick(ECS::World* world, float deltaTime) override;
    void receive(ECS::World* world, const InputEvent& event) override;

private:
    ECS::World* configuredWorld = nullptr; // not owned; kept for the interface (a system keeps its world), never read
};
