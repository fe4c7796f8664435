#pragma once
// Moves every entity with a Transform and an active PathMove along a chordal Catmull-Rom
// spline through its points, turns it between its views with spherical quadrangle
// interpolation, loops back to the first point after the last segment, and lets W and S
// accelerate and brake the travel.

#include "app/InputEvents.h"
#include "ecs/World.h"

class PathMoveSystem : public ECS::EntitySystem, public ECS::EventSubscriber<InputEvent> {
public:
    PathMoveSystem() = default;

    void configure(ECS::World* world) override;
    void unconfigure(ECS::World* world) override;
    void tick(ECS::World* world, float deltaTime) override;
    void receive(ECS::World* world, const InputEvent& event) override;

private:
    ECS::World* configuredWorld = nullptr; // not owned; kept for the interface (a system keeps its world), never read
};
