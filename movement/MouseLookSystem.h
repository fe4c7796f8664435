#pragma once
// First-person mouse look. Cursor events accumulate yaw and pitch in each MouseLook; once per
// frame the tick limits the pitch, builds the orientation from both angles and writes it into
// the entity's Transform. Acts on entities with Transform, MouseLook and Camera.

#include "app/InputEvents.h"
#include "ecs/World.h"

class MouseLookSystem : public ECS::EntitySystem, public ECS::EventSubscriber<MouseMoveEvent> {
public:
    // The first motion is measured from the window centre.
    MouseLookSystem(int width, int height) : last_x(width / 2.0), last_y(height / 2.0) {}

    void configure(ECS::World* world) override;
    void unconfigure(ECS::World* world) override;
    void tick(ECS::World* world, float deltaTime) override;
    void receive(ECS::World* world, const MouseMoveEvent& event) override;

    double last_x; // cursor position of the previous event, screen coordinates
    double last_y;

private:
    ECS::World* configuredWorld = nullptr; // not owned; kept for the interface (a system keeps its world), never read
};
